#pragma once
// The first-run tutorial. For now only its entry on the first frame of the
// game scene: a finished tutorial hands lane 1 its first boat; a first run
// starts from the first-run values with the welcome gift.
#include "platform/engine.hpp"

namespace game {

class tutorial_scr : public qm::component {
public:
    qm::object_id player_1_first;  // the first boat (hidden in the scene)
    qm::object_id player_1;        // template of an ordinary lane-1 boat

    static void reflect(qm::type_builder<tutorial_scr>& t);
    void start() override;
    /// The first-frame decision; runs once. The world restore calls it first
    /// so that it restores the world the entry leaves.
    void entry();

    /// The stage that follows the first canal purchase.
    void asama_10();

private:
    bool entered_ = false;
};

}  // namespace game
