#include "economy/MoneyContributionCalculation.hpp"

#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "game/rules.hpp"

namespace game {

namespace {
constexpr float kNormalSpeed = rules::cruise_speed;  // a boost is not counted
}

void MoneyContributionCalculation::reflect(qm::type_builder<MoneyContributionCalculation>& t) {
    t.field("laneLength", &MoneyContributionCalculation::laneLength)
        .field("timeToFinishLane", &MoneyContributionCalculation::timeToFinishLane)
        .field("contribution", &MoneyContributionCalculation::contribution)
        .field("readyAndSet", &MoneyContributionCalculation::readyAndSet)
        .field("extraCoefficient", &MoneyContributionCalculation::extraCoefficient)
        .op("SetCalculationSystem", &MoneyContributionCalculation::SetCalculationSystem)
        .op("CalculateContribution", &MoneyContributionCalculation::CalculateContribution);
}

void MoneyContributionCalculation::on_enable() { invoke("SetCalculationSystem", 0.2); }

void MoneyContributionCalculation::on_disable() {
    if (auto* permin = PerminCalculator::Instance(w())) permin->RemoveMeFromList(this);
}

void MoneyContributionCalculation::update() {
    if (readyAndSet) CalculateContribution();
}

void MoneyContributionCalculation::SetCalculationSystem() {
    if (auto* permin = PerminCalculator::Instance(w())) permin->AddMeToList(this);
    follower_ = obj().get<qm::path_follower>();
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
        path_ = path_obj ? path_obj->get<qm::spline_path>() : nullptr;
    }
    auto* path = path_.get(w());
    auto* money = money_.get(w());
    if (!path || !money) return;
    laneLength = path->length();
    timeToFinishLane = laneLength / kNormalSpeed;
    contribution = timeToFinishLane > 0 ? (60.0f / timeToFinishLane) * money->money_amount : 0;
    if (extraCoefficient != 0) contribution *= static_cast<float>(extraCoefficient);
    readyAndSet = true;
}

}  // namespace game
