/*
 * Begins with set_pos, so the first target is drawn at once but walking waits out the pause.
 */
#include "scenery/barmen_car.hpp"

namespace game {

barmen_car::barmen_car() : walker(3, 0.7f) {}

void barmen_car::reflect(qm::type_builder<barmen_car>& t) {
    t.field("poslar", &barmen_car::poslar).field("speed", &barmen_car::speed).op("set_pos", &barmen_car::set_pos);
}

void barmen_car::start() { set_pos(); }

}  // namespace game
