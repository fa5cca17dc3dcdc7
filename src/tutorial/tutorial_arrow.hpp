#pragma once
// The tutorial's pointer arrow: moves back and forth between two points,
// half a second each way, for as long as it exists. The end points are read
// afresh at every leg, so the arrow follows them if they move.
#include "platform/engine.hpp"

namespace game {

class tutorial_arrow : public qm::component {
public:
    qm::object_id arrow_pos_1, arrow_pos_2;

    static void reflect(qm::type_builder<tutorial_arrow>& t);
    void start() override;
    void anim_1();  // towards arrow_pos_2, then anim_2
    void anim_2();  // towards arrow_pos_1, then anim_1

private:
    void leg(qm::object_id to, bool second);
};

}  // namespace game
