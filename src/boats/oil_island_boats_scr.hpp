#pragma once
// The oil island's ships: at their stop they make three gate payments 1 s
// apart and sail on.
#include "boats/island_vessel.hpp"

namespace game {

class oil_island_boats_scr : public island_vessel {
public:
    static void reflect(qm::type_builder<oil_island_boats_scr>& t);

    /// At the stop point: stop and pay three times.
    void drop_point();

    float stop_seconds() const override;
    float gate_payments_per_lap() const override { return 3; }

private:
    qm::routine stop();
};

}  // namespace game
