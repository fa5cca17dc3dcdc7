#pragma once
// The per-build ad configuration: the mediation SDK's account key and the
// three ad unit ids. The app fills it at start-up (build values, then the
// settings file); components read it when they are constructed.
#include <string>

namespace game {

struct ad_config {
    std::string sdk_key;       // 86 letters and digits; a secret: never logged or shown
    std::string banner;        // ad unit ids: 16 lowercase hexadecimal characters each
    std::string interstitial;
    std::string rewarded;
};

/// The configuration in use (empty strings until the app sets it).
const ad_config& ad_settings();
void set_ad_settings(ad_config c);

}  // namespace game
