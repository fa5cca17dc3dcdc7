#include "app/ad_settings.hpp"

#include <algorithm>
#include <cctype>

namespace app {

namespace {

constexpr size_t kSdkKeyLength = 86;
constexpr size_t kAdUnitLength = 16;

struct setting {
    const char* key;
    std::string game::ad_config::*value;
    bool (*valid)(const std::string&);
    const char* form;
};

const setting kSettings[] = {
    {"ad_sdk_key", &game::ad_config::sdk_key, valid_sdk_key, "86 letters and digits"},
    {"ad_unit_banner", &game::ad_config::banner, valid_ad_unit, "16 lowercase hexadecimal characters"},
    {"ad_unit_interstitial", &game::ad_config::interstitial, valid_ad_unit, "16 lowercase hexadecimal characters"},
    {"ad_unit_rewarded", &game::ad_config::rewarded, valid_ad_unit, "16 lowercase hexadecimal characters"},
};

}  // namespace

game::ad_config built_ad_config() {
    return {QM_AD_SDK_KEY, QM_AD_UNIT_BANNER, QM_AD_UNIT_INTERSTITIAL, QM_AD_UNIT_REWARDED};
}

bool valid_sdk_key(const std::string& s) {
    return s.size() == kSdkKeyLength &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; });
}

bool valid_ad_unit(const std::string& s) {
    return s.size() == kAdUnitLength &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

game::ad_config read_ad_config(const qm::settings& choices, game::ad_config base) {
    for (const setting& s : kSettings)
        if (std::optional<std::string> v = choices.get_text(s.key, s.valid, s.form)) base.*s.value = std::move(*v);
    return base;
}

void load_ad_config(const qm::settings& choices) { game::set_ad_settings(read_ad_config(choices, built_ad_config())); }

}  // namespace app
