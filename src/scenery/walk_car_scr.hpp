#pragma once
// A walker over eight waypoints that walks from its creation and strolls at
// 1.5 after each pause.
#include "scenery/walker.hpp"

namespace game {

/// Walks at once from creation, over eight waypoints, at 1.5 after each pause.
class walk_car_scr : public walker {
public:
    walk_car_scr();
    static void reflect(qm::type_builder<walk_car_scr>& t);
    void awake() override;
};

}  // namespace game
