/*
 * Sets a boat's speed by what a forward ray meets. start finds the parent boat's follower and
 * clicker. On a clear ray update eases the boat to its clicker's wanted speed; when the ray meets
 * another boat's tagged cube, it eases this boat to zero and the other to its own wanted speed.
 */
#include "boats/traffic_control_scr.hpp"

#include "boats/players_clicker.hpp"
#include "game/scene_roles.hpp"

namespace game {

namespace {
constexpr float kEaseSeconds = 0.3f;

players_clicker* clicker_of(qm::object* boat) {
    qm::object* tap = boat ? boat_tap_target(*boat) : nullptr;
    return tap ? tap->get<players_clicker>() : nullptr;
}
}  // namespace

void traffic_control_scr::reflect(qm::type_builder<traffic_control_scr>& t) {
    t.field("distince", &traffic_control_scr::distince)
        .field("playerClicker", &traffic_control_scr::playerClicker)
        .field("otherClicker", &traffic_control_scr::otherClicker);
}

void traffic_control_scr::start() {
    qm::object* boat = obj().parent();
    own_ = boat ? boat->get<qm::path_follower>() : nullptr;
    playerClicker = clicker_of(boat);
}

void traffic_control_scr::update() {
    static const qm::tag_id traffic_cube = qm::intern_tag("traffic_cube");
    auto* own = own_.get(w());
    if (!own) return;
    auto& tw = w().tweens();
    auto hit = w().collision().raycast(obj().position(), obj().forward(), distince);
    if (!hit) {
        if (auto* mine = playerClicker.get(w())) tw.to_float(own->id(), &own->speed, mine->speed, kEaseSeconds);
        return;
    }
    qm::object* hit_obj = w().get(hit->object);
    // Hitting anything else changes neither speed; a halted boat is set going again from here only
    // by a clear ray.
    if (!hit_obj || hit_obj->tag_key() != traffic_cube) return;
    qm::object* ahead = hit_obj->parent();
    auto* ahead_clicker = clicker_of(ahead);
    if (!ahead_clicker) return;
    otherClicker = ahead_clicker;
    auto* ahead_follower = ahead->get<qm::path_follower>();
    // May be null: the boat ahead then gets no tween, but this boat still stops.
    other_ = ahead_follower;
    if (ahead_follower) tw.to_float(ahead_follower->id(), &ahead_follower->speed, ahead_clicker->speed, kEaseSeconds);
    tw.to_float(own->id(), &own->speed, 0.0f, kEaseSeconds);
}

}  // namespace game
