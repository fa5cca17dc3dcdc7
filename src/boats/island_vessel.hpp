#pragma once
// The vessels of the later islands: each circles its own path, is stopped
// once a lap by a route marker at its pier or dock, pays there and sails on
// at the cruising speed (game/rules.hpp). Which of them exist follows the
// road level (ui_scr_2, save_load_scr).
//  - ada_3_boat: the island-3 boats; three gate payments 1 s apart, and a
//    group of three walkers ashore from the second payment until 31 s after
//    the stop.
//  - oil_island_boats_scr: the oil island's ships; three gate payments.
//  - big_cruzer_scr: the big cruisers; one bonus of about a minute's income
//    3 s after docking, off again 4 s later.
#include "economy/stop_payer.hpp"
#include "platform/engine.hpp"

namespace game {

class money_scr;

/// What the three kinds share: the follower beside them and the payments.
class island_vessel : public stop_payer {
protected:
    qm::path_follower* follower() const { return obj().get<qm::path_follower>(); }
    void set_speed(float s) const;
    money_scr* money() const;
    /// A gate payment, its pop-up rising from this vessel.
    void pay() const;
};

}  // namespace game
