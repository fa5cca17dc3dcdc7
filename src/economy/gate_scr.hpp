#pragma once
// A canal lock gate: a lane boat entering its volume pays one gate payment and
// swings the leaf open; the leaf swings back once the last boat has left.
#include <vector>

#include "platform/engine.hpp"

namespace game {

class gate_scr : public qm::component {
public:
    qm::object_id mentese_1;              // the hinged leaf
    std::vector<qm::object_id> trig_objs;  // lane boats inside, in order of entry
    bool act_scene = true;                 // false: the gate only swings

    static void reflect(qm::type_builder<gate_scr>& t);
    void on_trigger_enter(qm::object& other) override;
    void on_trigger_exit(qm::object& other) override;

    /// True for the four lane tags.
    static bool is_lane_tag(const qm::object& o);
};

}  // namespace game
