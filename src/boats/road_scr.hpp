#pragma once
// The route sets of the four lanes: the current set of each lane, the set used
// from the second island on, and the drill paths.
#include <vector>

#include "platform/engine.hpp"

namespace game {

class road_scr : public qm::component {
public:
    using paths = std::vector<qm::object_id>;  // objects carrying a spline_path
    paths first_roads = paths(4), second_roads = paths(4), third_roads = paths(4), fourth_roads = paths(4);
    paths first_roads_2 = paths(4), second_roads_2 = paths(4), third_roads_2 = paths(4), fourth_roads_2 = paths(4);
    paths dril_splines = paths(4);

    static void reflect(qm::type_builder<road_scr>& t);

    /// Switches every lane to its second route set; boats keep their current
    /// path and pick from the new set at their next wrap.
    void chenge_roads();

    /// The current route set of lane 1..4.
    paths& current(int lane);
};

}  // namespace game
