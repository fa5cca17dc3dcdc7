/*
 * Carries the text size and reduced motion from the settings to the engine, once at setup and
 * again at the end of a frame in which the settings' revision has moved. Captions are read but not
 * passed on here.
 */
#include "game/accessibility.hpp"

#include "game/player_settings.hpp"
#include "platform/ui.hpp"

namespace game {

accessibility accessibility::read(const qm::settings* s) {
    accessibility a;
    if (!s) return a;
    a.text_size = player_settings::text_size_of(*s);
    a.reduced_motion = player_settings::reduced_motion_on(*s);
    a.captions = player_settings::captions_on(*s);
    return a;
}

void accessibility::apply(qm::world& w) const {
    // The setting is in per cent, the engine's scale a factor: 125 becomes 1.25.
    qm::set_text_scale(w, static_cast<float>(text_size) / 100.0f);
    w.tweens().set_reduced_motion(reduced_motion);
}

void follow_accessibility(qm::world& w) {
    accessibility::read(w.svc().choices).apply(w);
    // Read again only when a setting changed (settings in memory only too).
    const qm::settings* s = w.svc().choices;
    w.end_of_frame.push_back([seen = s ? s->revision() : 0](qm::world& at) mutable {
        const qm::settings* now = at.svc().choices;
        if (!now || now->revision() == seen) return;
        seen = now->revision();
        accessibility::read(now).apply(at);
    });
}

}  // namespace game
