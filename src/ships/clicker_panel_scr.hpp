#pragma once
// Tap hints. clicker_panel_scr: an endless tapping hand -- the hand grows and
// shrinks twice a second and a tap mark flashes as it comes down.
// clicker_panel_2: a ring that grows and fades wherever its panel is pressed.
#include "platform/engine.hpp"

namespace game {

class clicker_panel_scr : public qm::component {
public:
    qm::object_id hand;      // grows and shrinks
    qm::object_id hand_tik;  // the tap mark

    static void reflect(qm::type_builder<clicker_panel_scr>& t);
    void start() override;
    void anim_1();
    void anim_2();

private:
    qm::routine tik_wait();
};

class clicker_panel_2 : public qm::component {
public:
    qm::object_id cember;         // ring template, with a UI image
    qm::object_id clicker_panel;  // where the rings go

    static void reflect(qm::type_builder<clicker_panel_2>& t);
    /// A press went down on the panel: a ring at the pointer.
    void click_Down();
};

}  // namespace game
