/*
 * Shrinks the image to nothing, pops it to full size and then keeps it swelling and shrinking,
 * while a click asks the world for the game scene. The pulse needs no timer or flag: each tween's
 * completion callback starts the opposite one, so anim_1 and anim_2 hand over to each other.
 */
#include "progress/main_scene_scr.hpp"

namespace game {

namespace {
const char* const kGameScene = "Material Scene";
}

void main_scene_scr::reflect(qm::type_builder<main_scene_scr>& t) {
    t.field("tap_to_continue_image", &main_scene_scr::tap_to_continue_image)
        .op("start_click", &main_scene_scr::start_click)
        .op("anim_1", &main_scene_scr::anim_1)
        .op("anim_2", &main_scene_scr::anim_2);
}

void main_scene_scr::start() {
    qm::object* image = w().get(tap_to_continue_image);
    if (!image) return;
    // Set before the tween, so the image is invisible during the one-second delay.
    image->set_local_scale(qm::vec3(0.0f));
    w().tweens().scale(image->id(), qm::vec3(1.0f), 1.0f,
                       {.ease = qm::ease::out_back, .delay = 1.0f,
                        .on_complete = qm::while_alive(*this, [](main_scene_scr& s) { s.anim_1(); }),
                        .motion = qm::motion::pop});
}

void main_scene_scr::anim_1() {
    // The id is looked up again on each round, so the pulse simply ends once the image is gone.
    if (w().get(tap_to_continue_image))
        w().tweens().scale(tap_to_continue_image, qm::vec3(1.1f), 1.0f,
                           {.on_complete = qm::while_alive(*this, [](main_scene_scr& s) { s.anim_2(); }),
                            .motion = qm::motion::idle});
}

void main_scene_scr::anim_2() {
    if (w().get(tap_to_continue_image))
        w().tweens().scale(tap_to_continue_image, qm::vec3(1.0f), 1.0f,
                           {.on_complete = qm::while_alive(*this, [](main_scene_scr& s) { s.anim_1(); }),
                            .motion = qm::motion::idle});
}

void main_scene_scr::start_click() { w().request_scene(kGameScene); }

}  // namespace game
