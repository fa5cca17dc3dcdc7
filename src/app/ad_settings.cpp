/*
 * Builds the ad configuration in layers: load_ad_config starts from the compiled-in values, lets
 * read_ad_config replace single fields from the settings file, then logs the collected notices and
 * passes the result to the game. The kSettings table drives the overrides, tying each JSON key to
 * its ad_config member, its check and the wording used when that check fails.
 */
#include "app/ad_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/log.hpp"

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSdkKeyLength = 86;
constexpr size_t kAdUnitLength = 16;

struct setting {
    const char* key;
    // A pointer to member, so that one loop in read_ad_config can write whichever field the row
    // names.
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

std::string settings_file() {
    fs::path dir;
    // A variable set to nothing counts as unset. With only HOME=/h the result is
    // /h/.config/quillmoor/settings.json; with neither variable it is empty, which makes
    // read_ad_config return its base unchanged.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        dir = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = fs::path(home) / ".config";
    else
        return {};
    return (dir / "quillmoor" / "settings.json").string();
}

bool valid_sdk_key(const std::string& s) {
    // isalnum follows the C locale, so the 0x80 limit keeps the key to ASCII; taking unsigned char
    // keeps high bytes within the range isalnum accepts.
    return s.size() == kSdkKeyLength &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0 && c < 0x80; });
}

bool valid_ad_unit(const std::string& s) {
    return s.size() == kAdUnitLength &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

game::ad_config read_ad_config(const std::string& path, game::ad_config base, std::vector<std::string>& notices) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return base;
    const std::string name = fs::path(path).filename().string();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        notices.push_back("cannot read the settings file " + name + "; using this build's ad settings");
        return base;
    }
    // With exceptions turned off, malformed text, an empty file included, comes back as a
    // discarded value instead of a throw.
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        notices.push_back("the settings file " + name + " is not a JSON object; using this build's ad settings");
        return base;
    }
    for (const setting& s : kSettings) {
        auto it = j.find(s.key);
        if (it == j.end()) continue;
        // The value itself is never repeated: one of them is a secret.
        if (!it->is_string() || !s.valid(it->get<std::string>())) {
            notices.push_back(std::string(name) + ": \"" + s.key + "\" must be " + s.form +
                              "; using this build's value");
            // A refused value costs only its own field; the remaining rows are still applied.
            continue;
        }
        base.*s.value = it->get<std::string>();
    }
    return base;
}

void load_ad_config() {
    std::vector<std::string> notices;
    game::ad_config c = read_ad_config(settings_file(), built_ad_config(), notices);
    for (auto& n : notices) qm::log::notice(n);
    game::set_ad_settings(std::move(c));
}

}  // namespace app
