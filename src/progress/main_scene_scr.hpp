#pragma once
// The title screen: the tap-to-continue image pops in after a second and
// then pulses; the start control loads the game scene.
#include "platform/engine.hpp"

namespace game {

class main_scene_scr : public qm::component {
public:
    qm::object_id tap_to_continue_image;

    static void reflect(qm::type_builder<main_scene_scr>& t);
    void start() override;

    /// Loads the game scene, replacing the title.
    void start_click();
    void anim_1();  // grow to 1.1 over 1 s, then anim_2
    void anim_2();  // back to 1 over 1 s, then anim_1
};

}  // namespace game
