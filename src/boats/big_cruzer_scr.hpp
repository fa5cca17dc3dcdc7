#pragma once
// The big cruisers: 3 s after docking they pay a bonus of about a minute's
// income (a random factor times the estimate) and leave 4 s later.
#include "boats/island_vessel.hpp"

namespace game {

class big_cruzer_scr : public island_vessel {
public:
    float minCoefficient = 0.9f;  // bonus factor on the income per minute, drawn in [min, max]
    float maxCoefficient = 1.2f;

    static void reflect(qm::type_builder<big_cruzer_scr>& t);

    /// At the dock: stop, one bonus, leave.
    void dock_stop();

    float stop_seconds() const override;
    float minutes_of_income_per_lap() const override { return (minCoefficient + maxCoefficient) / 2; }

private:
    qm::routine docked();
};

}  // namespace game
