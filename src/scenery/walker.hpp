#pragma once
// Walkers: figures that stroll between waypoints and pause at each. The
// figure (the walker's first child) carries an animator with the boolean
// parameters "to_walk" (legs swinging) and "to_zip" (standing). Scenery only:
// no game state is read or changed. The island-3 boats put walkers ashore
// through set_pos.
#include <vector>

#include "platform/engine.hpp"

namespace game {

class walker : public qm::component {
public:
    std::vector<qm::object_id> poslar;  // the waypoints
    float speed = 1.5f;                 // world units per second; 0 while pausing

    void update() override;

    /// Picks the next waypoint and stands for a while before walking there.
    void set_pos();

protected:
    walker(size_t waypoints, float walking_speed);
    /// `wait`: the pause, then walking again at the walking speed.
    qm::routine wait();
    /// A random waypoint's position; the draw range is fixed by the kind of
    /// walker, not by the list (a shorter list draws empty slots: no move).
    qm::vec3 random_waypoint();
    void animate(bool walking);

    qm::vec3 target_pos{0.0f};

private:
    qm::vec3 facing_{0.0f};  // the target the walker last turned to
    size_t draw_range_;    // waypoints drawn from, indices 0 .. draw_range_ - 1
    float walking_speed_;  // after a pause
};

}  // namespace game
