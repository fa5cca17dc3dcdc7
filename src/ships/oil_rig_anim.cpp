/*
 * Poses the parts as functions of one running total, played_, which grows by the frame time times
 * speed. Because no pose builds on the one before it, a pause keeps the parts still and resuming
 * continues without a jump.
 */
#include "ships/oil_rig_anim.hpp"

#include <cmath>
#include <numbers>

namespace game {

void oil_rig_anim::reflect(qm::type_builder<oil_rig_anim>& t) {
    t.field("speed", &oil_rig_anim::speed)
        .field("beam", &oil_rig_anim::beam)
        .field("drill", &oil_rig_anim::drill)
        .field("flame", &oil_rig_anim::flame)
        .field("cycle", &oil_rig_anim::cycle)
        .field("nod_degrees", &oil_rig_anim::nod_degrees)
        .field("drill_turns", &oil_rig_anim::drill_turns);
}

void oil_rig_anim::update() {
    if (speed <= 0) return;
    played_ += static_cast<double>(w().delta()) * speed;
    const double tau = 2 * std::numbers::pi;
    // A cycle of 0 would divide by zero, so the beam keeps its pose then. At 1.6 s and 18 degrees
    // it reaches +18 after 0.4 s played.
    if (qm::object* b = w().get(beam); b && cycle > 0)
        b->set_local_euler({nod_degrees * static_cast<float>(std::sin(tau * played_ / cycle)), 0, 0});
    if (qm::object* d = w().get(drill))
        d->set_local_euler({0, static_cast<float>(std::fmod(360.0 * drill_turns * played_, 360.0)), 0});
    if (qm::object* f = w().get(flame)) {
        const float flicker = 1.0f + 0.18f * static_cast<float>(std::sin(tau * played_ * 3.1) * std::sin(tau * played_ * 1.7));
        f->set_local_scale({flicker, flicker * 1.15f, flicker});
    }
}

}  // namespace game
