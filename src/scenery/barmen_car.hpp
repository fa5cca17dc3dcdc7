#pragma once
// A walker over three waypoints that stands first and strolls at 0.7 after
// each pause (bar staff, dock hands).
#include "scenery/walker.hpp"

namespace game {

/// Stands first, over three waypoints, strolling at 0.7 after each pause.
class barmen_car : public walker {
public:
    barmen_car();
    static void reflect(qm::type_builder<barmen_car>& t);
    void start() override;
};

}  // namespace game
