/*
 * leg() tweens to the given end point and its completion callback starts the next leg: second true
 * means anim_2, false means anim_1. If an end point is missing, no tween starts and the movement
 * stops until anim_1 or anim_2 is called again.
 */
#include "tutorial/tutorial_arrow.hpp"

namespace game {

void tutorial_arrow::reflect(qm::type_builder<tutorial_arrow>& t) {
    t.field("arrow_pos_1", &tutorial_arrow::arrow_pos_1)
        .field("arrow_pos_2", &tutorial_arrow::arrow_pos_2)
        .op("anim_1", &tutorial_arrow::anim_1)
        .op("anim_2", &tutorial_arrow::anim_2);
}

void tutorial_arrow::start() { anim_1(); }

void tutorial_arrow::anim_1() { leg(arrow_pos_2, true); }
void tutorial_arrow::anim_2() { leg(arrow_pos_1, false); }

void tutorial_arrow::leg(qm::object_id to, bool second) {
    qm::object* target = w().get(to);
    if (!target) return;
    w().tweens().move(obj().id(), target->position(), 0.5f,
                      {.on_complete = qm::while_alive(*this, [second](tutorial_arrow& a) {
                           second ? a.anim_2() : a.anim_1();
                       }),
                       .motion = qm::motion::idle});
}

}  // namespace game
