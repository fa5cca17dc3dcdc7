/*
 * Draws only a target in awake and leaves speed untouched, so no pause from set_pos delays the
 * first walk.
 */
#include "scenery/walk_car_scr.hpp"

namespace game {

walk_car_scr::walk_car_scr() : walker(8, 1.5f) {}

void walk_car_scr::reflect(qm::type_builder<walk_car_scr>& t) {
    t.field("poslar", &walk_car_scr::poslar).field("speed", &walk_car_scr::speed).op("set_pos", &walk_car_scr::set_pos);
}

void walk_car_scr::awake() { target_pos = random_waypoint(); }

}  // namespace game
