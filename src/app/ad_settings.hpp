#pragma once
// The ad configuration of this build (CMake cache values QUILLMOOR_AD_*,
// compiled in), which the settings file may override with the keys
// "ad_sdk_key", "ad_unit_banner", "ad_unit_interstitial", "ad_unit_rewarded".
// A value of the wrong form is refused with one notice naming the setting;
// the build value then stands. The SDK key is never written anywhere.
#include <string>
#include <vector>

#include "ads/ad_config.hpp"
#include "platform/settings.hpp"

namespace app {

/// The values compiled into this build.
game::ad_config built_ad_config();
/// 86 letters and digits.
bool valid_sdk_key(const std::string& s);
/// 16 lowercase hexadecimal characters.
bool valid_ad_unit(const std::string& s);

/// `base` with the overrides that `choices` holds; a refused value is one
/// notice, said by the settings.
game::ad_config read_ad_config(const qm::settings& choices, game::ad_config base);

/// This build's values with the overrides of `choices`, handed to the game's
/// components.
void load_ad_config(const qm::settings& choices);

}  // namespace app
