#pragma once
// The player's settings: every key of the settings file with its kind, what
// it allows and its default. Their one home: the desktop, the settings panel
// and every component that follows a setting read them through here.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.hpp"

namespace game::player_settings {

inline constexpr const char* sound = "sound";                    // bool, true
inline constexpr const char* volume = "volume";                  // number 0..1, 1
inline constexpr const char* vibration = "vibration";            // bool, true
inline constexpr const char* fullscreen = "fullscreen";          // bool, false
inline constexpr const char* window = "window";                  // {"w","h","x","y"}, unset: 540x960 centred
inline constexpr const char* quality = "quality";                // "auto", "low", "medium", "high"; "auto"
inline constexpr const char* max_fps = "max_fps";                // 0 (the display's rate) or 20..240; 0
inline constexpr const char* welcome_back = "welcome_back";      // bool, true
inline constexpr const char* text_size = "text_size";            // 100, 125 or 150 (per cent); 100
inline constexpr const char* reduced_motion = "reduced_motion";  // bool, false
inline constexpr const char* captions = "captions";              // bool, false

/// The windowed game's size (window units) and position (screen pixels).
struct window_place {
    int w = 540, h = 960, x = 0, y = 0;
};

bool sound_on(const qm::settings& s);
double volume_of(const qm::settings& s);
bool vibration_on(const qm::settings& s);
bool fullscreen_on(const qm::settings& s);
std::optional<window_place> window_of(const qm::settings& s);
void remember_window(qm::settings& s, const window_place& place);
std::string quality_of(const qm::settings& s);
/// 0: the display's rate.
int max_fps_of(const qm::settings& s);
bool welcome_back_on(const qm::settings& s);
/// Per cent of the normal text size.
int text_size_of(const qm::settings& s);
bool reduced_motion_on(const qm::settings& s);
bool captions_on(const qm::settings& s);

/// Every key, in the file's order of the list above.
const std::vector<std::string>& keys();
/// The value `key` reads as (its default when unset or not allowed); null
/// for a key that is not a setting or has no default (an unset window).
nlohmann::json value(const qm::settings& s, std::string_view key);
/// Sets `key` to `v`; false, changing nothing, when `key` is not a setting
/// or does not allow `v`.
bool choose(qm::settings& s, std::string_view key, const nlohmann::json& v);

}  // namespace game::player_settings
