// The settings that act on the session's devices; shared by the desktop, the
// headless runs and the web build.
#include "app/session.hpp"
#include "game/accessibility.hpp"
#include "game/player_settings.hpp"

namespace app {

void switched_haptics::vibrate(int milliseconds) {
    if (device && (!choices || game::player_settings::vibration_on(*choices))) device->vibrate(milliseconds);
}

void follow_settings(session& s) {
    s.vibration.choices = &s.choices;
    if (!s.vibration.device) s.vibration.device = &s.haptics;
    s.world.svc().vibration = &s.vibration;
    s.world.end_of_frame.push_back([&s, seen = ~uint64_t{0}, on = static_cast<qm::audio_device*>(nullptr)](qm::world& w) mutable {
        if (s.choices.revision() == seen && w.svc().audio == on) return;
        seen = s.choices.revision();
        on = w.svc().audio;
        if (on) on->set_master_volume(static_cast<float>(game::player_settings::volume_of(s.choices)));
    });
    game::follow_accessibility(s.world);
}

}  // namespace app
