/*
 * Gives typed access to the settings store, with the default and the allowed values of a key
 * written in its getter. value maps a key name to its getter, and choose relies on value to vet a
 * new entry before storing it. A new key therefore needs a getter, a branch in value and a place
 * in keys; without the branch, choose refuses it.
 */
#include "game/player_settings.hpp"

#include <cmath>

namespace game::player_settings {

namespace {

constexpr int kMinSide = 200, kMaxSide = 16384;  // as --size allows
constexpr int kFarScreen = 65536;                // pixels a window may sit off the first screen's corner

// Compared as long long, so a number too big for int is refused before window_of narrows it. 200
// and 16384 pass; 199 and the non-integer 540.0 don't.
bool side(const nlohmann::json& j) {
    return j.is_number_integer() && j.get<long long>() >= kMinSide && j.get<long long>() <= kMaxSide;
}
bool offset(const nlohmann::json& j) {
    return j.is_number_integer() && std::llabs(j.get<long long>()) <= kFarScreen;
}
// The size test refuses extra members. Each contains must come before its [], because reading a
// missing key of a const JSON object is undefined.
bool valid_window(const nlohmann::json& j) {
    return j.size() == 4 && j.contains("w") && side(j["w"]) && j.contains("h") && side(j["h"]) && j.contains("x") &&
           offset(j["x"]) && j.contains("y") && offset(j["y"]);
}

}  // namespace

bool sound_on(const qm::settings& s) { return s.get_bool(sound, true); }
double volume_of(const qm::settings& s) { return s.get_number(volume, 0, 1, 1); }
bool vibration_on(const qm::settings& s) { return s.get_bool(vibration, true); }
bool fullscreen_on(const qm::settings& s) { return s.get_bool(fullscreen, false); }

std::optional<window_place> window_of(const qm::settings& s) {
    auto j = s.get_object(window, valid_window, "{\"w\",\"h\",\"x\",\"y\"} with a size of 200 to 16384");
    if (!j) return std::nullopt;
    return window_place{(*j)["w"].get<int>(), (*j)["h"].get<int>(), (*j)["x"].get<int>(), (*j)["y"].get<int>()};
}

void remember_window(qm::settings& s, const window_place& p) {
    s.set_object(window, {{"w", p.w}, {"h", p.h}, {"x", p.x}, {"y", p.y}});
}

std::string quality_of(const qm::settings& s) { return s.get_choice(quality, {"auto", "low", "medium", "high"}, "auto"); }
// The trailing {0} admits 0 although it lies below the range: 60 reads as 60, while 10 falls back
// to 0.
int max_fps_of(const qm::settings& s) { return s.get_int(max_fps, 20, 240, 0, {0}); }
bool welcome_back_on(const qm::settings& s) { return s.get_bool(welcome_back, true); }
int text_size_of(const qm::settings& s) { return s.get_int_of(text_size, {100, 125, 150}, 100); }
bool reduced_motion_on(const qm::settings& s) { return s.get_bool(reduced_motion, false); }
bool captions_on(const qm::settings& s) { return s.get_bool(captions, false); }

const std::vector<std::string>& keys() {
    static const std::vector<std::string> all = {sound,     volume,       max_fps,   quality,   fullscreen, window,
                                                 vibration, welcome_back, text_size, reduced_motion, captions};
    return all;
}

nlohmann::json value(const qm::settings& s, std::string_view key) {
    if (key == sound) return sound_on(s);
    if (key == volume) return volume_of(s);
    if (key == vibration) return vibration_on(s);
    if (key == fullscreen) return fullscreen_on(s);
    if (key == quality) return quality_of(s);
    if (key == max_fps) return max_fps_of(s);
    if (key == welcome_back) return welcome_back_on(s);
    if (key == text_size) return text_size_of(s);
    if (key == reduced_motion) return reduced_motion_on(s);
    if (key == captions) return captions_on(s);
    if (key == window) {
        if (auto p = window_of(s)) return {{"w", p->w}, {"h", p->h}, {"x", p->x}, {"y", p->y}};
    }
    // Reached by an unknown key and by a window without a usable value; choose takes this null as
    // a refusal.
    return nullptr;
}

bool choose(qm::settings& s, std::string_view key, const nlohmann::json& v) {
    // Checked by reading it back from a scratch copy: the getters are the one
    // statement of what each key allows.
    qm::settings trial;
    trial.set_override(key, v);
    const nlohmann::json read = value(trial, key);
    // A text_size of 130 reads back as 100, differs and is refused; 125 comes back unchanged. The
    // null test is needed as well, since a null `v` for an unknown key would otherwise compare
    // equal.
    if (read.is_null() || read != v) return false;
    // The integer test has to stand before is_number, which is also true for integers. A volume of
    // 1 equals the 1.0 read back, as JSON numbers compare by value, and is stored as an integer.
    if (v.is_boolean())
        s.set_bool(key, v.get<bool>());
    else if (v.is_number_integer())
        s.set_int(key, v.get<int>());
    else if (v.is_number())
        s.set_number(key, v.get<double>());
    else if (v.is_string())
        s.set_text(key, v.get<std::string>());
    else
        s.set_object(key, v);
    return true;
}

}  // namespace game::player_settings
