#pragma once
// The island-3 boats: at their pier they stop, make three gate payments 1 s
// apart, put three walkers ashore for 31 s and sail on.
#include "boats/island_vessel.hpp"

namespace game {

class ada_3_boat : public island_vessel {
public:
    qm::object_id Bungalov_1;                        // the walker group: walkers as children 0, 1, 2
    qm::vec3 pos_1{0.0f}, pos_2{0.0f}, pos_3{0.0f};  // the walkers' world positions at the first frame

    static void reflect(qm::type_builder<ada_3_boat>& t);
    void start() override;

    /// At the pier: stop, pay three times, put the walkers ashore.
    void drop_point();

    float stop_seconds() const override;
    float gate_payments_per_lap() const override { return 3; }

private:
    qm::routine pier();
    qm::routine walkers_ashore();
};

}  // namespace game
