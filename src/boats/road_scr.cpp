/*
 * Holds the route sets that boats choose from. current returns a lane's set by reference and
 * chenge_roads overwrites the same sets in place, so later choices see the new routes.
 */
#include "boats/road_scr.hpp"

namespace game {

void road_scr::reflect(qm::type_builder<road_scr>& t) {
    t.field("first_roads", &road_scr::first_roads)
        .field("second_roads", &road_scr::second_roads)
        .field("third_roads", &road_scr::third_roads)
        .field("fourth_roads", &road_scr::fourth_roads)
        .field("first_roads_2", &road_scr::first_roads_2)
        .field("second_roads_2", &road_scr::second_roads_2)
        .field("third_roads_2", &road_scr::third_roads_2)
        .field("fourth_roads_2", &road_scr::fourth_roads_2)
        .field("dril_splines", &road_scr::dril_splines)
        .op("chenge_roads", &road_scr::chenge_roads);
}

road_scr::paths& road_scr::current(int lane) {
    switch (lane) {
        case 1: return first_roads;
        case 2: return second_roads;
        case 3: return third_roads;
        // Lane 4, and also any number outside 1..3.
        default: return fourth_roads;
    }
}

void road_scr::chenge_roads() {
    auto copy = [](paths& now, const paths& later) {
        // Stops at the shorter set: with 4 current and 3 later entries, the fourth keeps its old
        // route.
        for (size_t i = 0; i < now.size() && i < later.size(); ++i) now[i] = later[i];
    };
    copy(first_roads, first_roads_2);
    copy(second_roads, second_roads_2);
    copy(third_roads, third_roads_2);
    copy(fourth_roads, fourth_roads_2);
}

}  // namespace game
