/*
 * Estimates what one object earns per minute. Enabling it schedules SetCalculationSystem, which
 * registers it with PerminCalculator, finds the components it needs and makes the first
 * calculation; after that update repeats the calculation each frame. The result has two parts,
 * plain money in gateContribution and a fraction in shareOfTotal, which PerminCalculator combines
 * into a total that is read back here.
 */
#include "economy/MoneyContributionCalculation.hpp"

#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "economy/stop_payer.hpp"
#include "game/rules.hpp"

namespace game {

namespace {
constexpr float kNormalSpeed = rules::cruise_speed;  // a boost is not counted
}

void MoneyContributionCalculation::reflect(qm::type_builder<MoneyContributionCalculation>& t) {
    t.field("laneLength", &MoneyContributionCalculation::laneLength)
        .field("timeToFinishLane", &MoneyContributionCalculation::timeToFinishLane)
        .field("contribution", &MoneyContributionCalculation::contribution)
        .field("gateContribution", &MoneyContributionCalculation::gateContribution)
        .field("shareOfTotal", &MoneyContributionCalculation::shareOfTotal)
        .field("readyAndSet", &MoneyContributionCalculation::readyAndSet)
        .field("extraCoefficient", &MoneyContributionCalculation::extraCoefficient)
        .op("SetCalculationSystem", &MoneyContributionCalculation::SetCalculationSystem)
        .op("CalculateContribution", &MoneyContributionCalculation::CalculateContribution);
}

void MoneyContributionCalculation::on_enable() { invoke("SetCalculationSystem", 0.2); }

void MoneyContributionCalculation::on_disable() {
    // Leaving the list takes this object's earnings out of the total while it is disabled.
    if (auto* permin = PerminCalculator::Instance(w())) permin->RemoveMeFromList(this);
}

void MoneyContributionCalculation::update() {
    if (readyAndSet) CalculateContribution();
}

void MoneyContributionCalculation::SetCalculationSystem() {
    if (auto* permin = PerminCalculator::Instance(w())) permin->AddMeToList(this);
    follower_ = obj().get<qm::path_follower>();
    vessel_ = obj().get<stop_payer>();
    if (qm::object* cam = w().main_camera()) money_ = cam->get<money_scr>();
    CalculateContribution();
}

void MoneyContributionCalculation::CalculateContribution() {
    auto* follower = follower_.get(w());
    if (!follower) return;
    // Runs every frame: the path component is looked up again only when the
    // follower is given another path.
    if (follower->path != path_object_ || !path_.get(w())) {
        path_object_ = follower->path;
        qm::object* path_obj = w().get(path_object_);
        // If the object has no spline, path_ stays null and the lookup is repeated on the next
        // call.
        path_ = path_obj ? path_obj->get<qm::spline_path>() : nullptr;
    }
    auto* path = path_.get(w());
    auto* money = money_.get(w());
    if (!path || !money) return;
    laneLength = path->length();
    timeToFinishLane = laneLength / kNormalSpeed;
    // A lane boat pays once a lap and never stops.
    float lap = timeToFinishLane, payments = 1, minutes = 0;
    if (const stop_payer* v = vessel_.get(w())) {
        // The stop lengthens the lap: a 28 s run with a 2 s stop makes 30 s, or 2 laps per minute.
        // With 3 payments of 10 each, that gives 2 x 3 x 10 = 60 per minute.
        lap += v->stop_seconds();
        payments = v->gate_payments_per_lap();
        minutes = v->minutes_of_income_per_lap();
    }
    // A lap of zero length counts as no laps, which avoids dividing by zero.
    float laps_per_minute = lap > 0 ? 60.0f / lap : 0;
    gateContribution = laps_per_minute * payments * money->money_amount;
    shareOfTotal = laps_per_minute * minutes;
    if (extraCoefficient != 0) {
        gateContribution *= static_cast<float>(extraCoefficient);
        shareOfTotal *= static_cast<float>(extraCoefficient);
    }
    const PerminCalculator* permin = PerminCalculator::Instance(w());
    // Uses the total as last computed. PerminCalculator sums the two parts and not contribution,
    // so this value doesn't feed back into the total.
    contribution = gateContribution + (permin ? shareOfTotal * permin->totalIncomePerMinute : 0);
    readyAndSet = true;
}

}  // namespace game
