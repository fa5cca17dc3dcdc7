#pragma once
// The fishing boat, a special ship that offers a bonus for a rewarded ad.
// For now it carries the state the island upgrades hand it; its lap, offer
// and payout come with the special ships.
#include "platform/engine.hpp"

namespace game {

class fisherman_boat_scr : public qm::component {
public:
    bool action = false;          // busy with an offer: island changes leave it alone
    bool pass = false;            // its next lap passes the offer point by
    qm::object_id video_uiuse;    // the offer's "watch an ad" badge
    qm::object_id click_2;        // the boat's tap prompt
    int route_changes = 0;        // how often set_roads_and_pos ran (for scripts)

    static void reflect(qm::type_builder<fisherman_boat_scr>& t);
    /// Picks the route of the current island stage.
    void set_roads_and_pos();
};

}  // namespace game
