#pragma once
// One earning object's share of the income-per-minute estimate: one gate
// payment per run of its path at the normal speed. A vessel that stops and
// pays (stop_payer beside the follower) counts its own payments per lap, over
// a lap that includes its stop; a bonus sized by the estimate itself counts as
// a share of the estimate, which PerminCalculator solves for.
#include "platform/engine.hpp"

namespace game {

class money_scr;
class stop_payer;

class MoneyContributionCalculation : public qm::component {
public:
    float laneLength = 0;        // whole length of the object's path
    float timeToFinishLane = 0;  // seconds per run at the cruising speed
    float contribution = 0;      // money per minute
    float gateContribution = 0;  // the part of it paid as gate payments
    float shareOfTotal = 0;      // the rest, as a fraction of the estimate per minute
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
    qm::comp_ref<stop_payer> vessel_;  // null for a lane boat
};

}  // namespace game
