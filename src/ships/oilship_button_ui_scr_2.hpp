#pragma once
// Bobs the oil ship's floating button: 56 canvas units up over 1 s, down
// again over 1 s, without end. Each half starts from wherever the button is.
#include "platform/engine.hpp"

namespace game {

class oilship_button_ui_scr_2 : public qm::component {
public:
    static void reflect(qm::type_builder<oilship_button_ui_scr_2>& t);
    void start() override;
    void anim_1();
    void anim_2();
};

}  // namespace game
