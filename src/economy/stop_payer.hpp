#pragma once
// A vessel of the later islands that stops once a lap on its own path and
// pays there. The income estimate asks it what a lap brings and how long it
// stands still, so that the vessel counts for what it really earns.
#include "platform/engine.hpp"

namespace game {

class stop_payer : public qm::component {
public:
    /// Seconds the vessel stands at its stop each lap.
    virtual float stop_seconds() const = 0;
    /// Gate payments a lap, each of the latest gate amount.
    virtual float gate_payments_per_lap() const { return 0; }
    /// Bonus a lap, as a multiple of the income-per-minute estimate (its
    /// expected value when the bonus is drawn at random).
    virtual float minutes_of_income_per_lap() const { return 0; }
};

}  // namespace game
