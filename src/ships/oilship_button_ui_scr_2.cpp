/*
 * Two tween legs that start each other: the completion callback of one begins the opposite one, so
 * no per-frame update is needed. A button at y 100 goes to 156 and back to 100; as both targets
 * are computed from the current position, the legs must alternate to keep it in place.
 */
#include "ships/oilship_button_ui_scr_2.hpp"

namespace game {

namespace {
constexpr float kBob = 56;          // canvas units
constexpr float kHalfSeconds = 1;
}  // namespace

void oilship_button_ui_scr_2::reflect(qm::type_builder<oilship_button_ui_scr_2>& t) {
    t.op("anim_1", &oilship_button_ui_scr_2::anim_1).op("anim_2", &oilship_button_ui_scr_2::anim_2);
}

void oilship_button_ui_scr_2::start() { anim_1(); }

void oilship_button_ui_scr_2::anim_1() {
    w().tweens().move_local_axis(obj().id(), qm::axis::y, obj().local_position().y + kBob, kHalfSeconds,
                                 {.on_complete = qm::while_alive(*this, [](oilship_button_ui_scr_2& b) { b.anim_2(); }),
                                  .motion = qm::motion::idle});
}

void oilship_button_ui_scr_2::anim_2() {
    w().tweens().move_local_axis(obj().id(), qm::axis::y, obj().local_position().y - kBob, kHalfSeconds,
                                 {.on_complete = qm::while_alive(*this, [](oilship_button_ui_scr_2& b) { b.anim_1(); }),
                                  .motion = qm::motion::idle});
}

}  // namespace game
