/*
 * Gives a vessel its speed control and its gate payments; without a follower, main camera or
 * money_scr the calls do nothing.
 */
#include "boats/island_vessel.hpp"

#include "economy/money_scr.hpp"

namespace game {

void island_vessel::set_speed(float s) const {
    if (qm::path_follower* f = follower()) f->speed = s;
}

money_scr* island_vessel::money() const {
    qm::object* cam = w().main_camera();
    return cam ? cam->get<money_scr>() : nullptr;
}

void island_vessel::pay() const {
    if (money_scr* m = money()) m->add_money(obj().id());
}

}  // namespace game
