/*
 * Moves a figure toward target_pos each frame; on arrival set_pos draws the next target, zeroes
 * the speed and starts wait, which restores the walking speed after the pause. The speed field
 * therefore doubles as the pause flag.
 */
#include "scenery/walker.hpp"

#include <cmath>

#include "game/scene_roles.hpp"
#include "platform/animator.hpp"

namespace game {

namespace {
constexpr double kPause = 2.0;  // seconds standing at a waypoint
// Closer than about 0.00001 units (squared distance) counts as arrived.
constexpr float kArrived = 9.9999994e-11f;
}  // namespace

walker::walker(size_t waypoints, float walking_speed)
    : poslar(waypoints), draw_range_(waypoints), walking_speed_(walking_speed) {}

void walker::update() {
    qm::object& o = obj();
    qm::vec3 here = o.position();
    // A pausing walker neither moves nor turns: it already faces its target.
    const bool moving = speed > 0;
    if (moving) {
        qm::vec3 to = target_pos - here;
        float step = speed * w().delta();
        float dist = std::sqrt(glm::dot(to, to));
        // Landing exactly on the target when the step covers the distance prevents overshooting
        // and a division by zero.
        here = dist <= step ? target_pos : here + to * (step / dist);
        o.set_position(here);
    }
    if (moving || target_pos != facing_) {
        o.look_at(target_pos);
        facing_ = target_pos;
    }
    qm::vec3 left = target_pos - here;
    // This also runs while standing, so drawing the waypoint already underfoot leads to another
    // draw on the next frame.
    if (glm::dot(left, left) < kArrived) set_pos();
}

void walker::set_pos() {
    target_pos = random_waypoint();
    speed = 0;
    animate(false);
    start_routine(wait());
}

qm::routine walker::wait() {
    co_await qm::wait{kPause};
    animate(true);
    speed = walking_speed_;
}

qm::vec3 walker::random_waypoint() {
    size_t k = static_cast<size_t>(w().rng().range(static_cast<int>(draw_range_)));
    // An empty or missing slot yields the walker's own position, which update then treats as an
    // arrival.
    qm::object* p = k < poslar.size() ? w().get(poslar[k]) : nullptr;
    return p ? p->position() : obj().position();
}

void walker::animate(bool walking) {
    qm::object* figure = walker_figure(obj());
    auto* anim = figure ? figure->get<qm::animator>() : nullptr;
    if (!anim) return;
    anim->set_bool("to_zip", !walking);
    anim->set_bool("to_walk", walking);
}

}  // namespace game
