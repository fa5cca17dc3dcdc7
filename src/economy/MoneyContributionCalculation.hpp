#pragma once
// One earning object's share of the income-per-minute estimate: one gate
// payment per run of its path at the normal speed.
#include "platform/engine.hpp"

namespace game {

class money_scr;

class MoneyContributionCalculation : public qm::component {
public:
    float laneLength = 0;        // whole length of the object's path
    float timeToFinishLane = 0;  // seconds per run at the cruising speed
    float contribution = 0;      // money per minute
    bool readyAndSet = false;    // true after the first calculation
    int extraCoefficient = 0;    // whole-number factor; 0 = none

    static void reflect(qm::type_builder<MoneyContributionCalculation>& t);
    void on_enable() override;
    void on_disable() override;
    void update() override;

    void SetCalculationSystem();
    void CalculateContribution();

private:
    qm::comp_ref<qm::path_follower> follower_;  // found when the system is set
    qm::comp_ref<money_scr> money_;
    qm::object_id path_object_;  // the follower's path when path_ was found
    qm::comp_ref<qm::spline_path> path_;
};

}  // namespace game
