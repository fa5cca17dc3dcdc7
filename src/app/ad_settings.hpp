#pragma once
// The ad configuration of this build (CMake cache values QUILLMOOR_AD_*,
// compiled in), which a settings file may override:
// $XDG_CONFIG_HOME/quillmoor/settings.json (or ~/.config/quillmoor/...),
// keys "ad_sdk_key", "ad_unit_banner", "ad_unit_interstitial",
// "ad_unit_rewarded". A file that cannot be read, or a value of the wrong
// form, is refused with one notice naming the file or the setting; the build
// value then stands. The SDK key is never written anywhere.
#include <string>
#include <vector>

#include "ads/ad_config.hpp"

namespace app {

/// The values compiled into this build.
game::ad_config built_ad_config();
/// $XDG_CONFIG_HOME/quillmoor/settings.json, or ~/.config/quillmoor/settings.json.
std::string settings_file();

/// 86 letters and digits.
bool valid_sdk_key(const std::string& s);
/// 16 lowercase hexadecimal characters.
bool valid_ad_unit(const std::string& s);

/// `base` with the overrides of the settings file at `path` (a missing file
/// overrides nothing); `notices` gets one line per refused file or value.
game::ad_config read_ad_config(const std::string& path, game::ad_config base, std::vector<std::string>& notices);

/// Reads the settings file, reports what it refused and hands the result to
/// the game's components.
void load_ad_config();

}  // namespace app
