/*
 * Takes one boat through its scripted laps. update changes the path at the end of a lap, first to
 * second_road and later to random entries of road_scr's first_roads. The two stop operations ease
 * the follower's speed to zero and call a stage of tutorial_scr, and get_fast sets the boat moving
 * again through a routine.
 */
#include "boats/player_1_first_scr.hpp"

#include "boats/road_scr.hpp"
#include "game/rules.hpp"
#include "tutorial/tutorial_scr.hpp"

namespace game {

namespace {
constexpr double kEndOfPath = 0.99;
constexpr float kCruise = rules::cruise_speed;
constexpr float kBurst = rules::boost_speed;

tutorial_scr* tutorial(qm::world& w) {
    qm::object* cam = w.main_camera();
    return cam ? cam->get<tutorial_scr>() : nullptr;
}
}  // namespace

void player_1_first_scr::reflect(qm::type_builder<player_1_first_scr>& t) {
    t.field("second_road", &player_1_first_scr::second_road)
        .field("first_test", &player_1_first_scr::first_test)
        .field("second_ride_first_flag", &player_1_first_scr::second_ride_first_flag)
        .op("after_first_money", &player_1_first_scr::after_first_money)
        .op("second_stop", &player_1_first_scr::second_stop)
        .op("get_fast", &player_1_first_scr::get_fast);
}

qm::path_follower* player_1_first_scr::follower() const { return obj().get<qm::path_follower>(); }

void player_1_first_scr::update() {
    qm::path_follower* f = follower();
    if (!f || f->current_position() <= kEndOfPath) return;
    qm::object_id next;
    if (first_test) {
        // Cleared even if second_road is null; in that case the next frame already draws from
        // first_roads.
        first_test = false;
        next = second_road;
    } else if (qm::object* cam = w().main_camera()) {
        if (auto* roads = cam->get<road_scr>(); roads && !roads->first_roads.empty())
            next = roads->first_roads[static_cast<size_t>(w().rng().range(static_cast<int>(roads->first_roads.size())))];
    }
    // With no path to go to, the boat keeps its path and position, and the choice is tried again
    // next frame.
    if (!next) return;
    f->set_path(next);
    f->set_position(0, true);
}

void player_1_first_scr::after_first_money() {
    // This only starts the tween, so asama_11 is called while the boat is still slowing down.
    if (qm::path_follower* f = follower()) w().tweens().to_float(f->id(), &f->speed, 0, 1.0f);
    if (tutorial_scr* t = tutorial(w())) t->asama_11();
}

void player_1_first_scr::second_stop() {
    if (!second_ride_first_flag) {
        // The flag stays set, so a third call stops the boat just as the second does.
        second_ride_first_flag = true;
        return;
    }
    if (qm::path_follower* f = follower()) w().tweens().to_float(f->id(), &f->speed, 0, 0.3f);
    if (tutorial_scr* t = tutorial(w())) t->asama_16();
}

void player_1_first_scr::get_fast() { start_routine(fast()); }

qm::routine player_1_first_scr::fast() {
    if (qm::path_follower* f = follower()) f->speed = kBurst;
    co_await qm::wait{1.0};
    if (qm::path_follower* f = follower()) f->speed = kCruise;
}

}  // namespace game
