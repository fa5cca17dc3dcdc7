#pragma once
// The first boat while the tutorial runs: a scripted lane-1 boat. Its first
// lap leads onto a fixed second path, it stops twice so the tutorial can talk
// (route markers call the stops), and the closing tap sends it off with a
// burst of speed. Afterwards the tutorial hands it to player_1_scr.
#include "platform/engine.hpp"

namespace game {

class player_1_first_scr : public qm::component {
public:
    qm::object_id second_road;            // the path after the first lap
    bool first_test = true;               // true until the first lap has ended
    bool second_ride_first_flag = false;  // the first second_stop only arms the second

    static void reflect(qm::type_builder<player_1_first_scr>& t);
    void update() override;

    /// First stop: slow to a halt over 1 s; the tutorial congratulates.
    void after_first_money();
    /// Second stop, on its second call: halt over 0.3 s; the tutorial's last stage.
    void second_stop();
    /// The boost speed for a second, then the cruising speed (game/rules.hpp).
    void get_fast();

private:
    qm::routine fast();
    qm::path_follower* follower() const;
};

}  // namespace game
