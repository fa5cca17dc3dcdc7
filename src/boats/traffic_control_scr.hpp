#pragma once
// Keeps a boat behind the boat ahead: a short look-ahead ray stops this boat
// when another is close in front and drives that one to its own wanted speed.
#include "platform/engine.hpp"

namespace game {

class players_clicker;

class traffic_control_scr : public qm::component {
public:
    float distince = 5;  // reach of the look-ahead ray
    qm::comp_ref<players_clicker> playerClicker;  // own boat's tap component
    qm::comp_ref<players_clicker> otherClicker;   // the boat last seen ahead

    static void reflect(qm::type_builder<traffic_control_scr>& t);
    void start() override;
    void update() override;

private:
    qm::comp_ref<qm::path_follower> own_;
    qm::comp_ref<qm::path_follower> other_;
};

}  // namespace game
