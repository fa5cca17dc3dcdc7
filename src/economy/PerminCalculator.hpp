#pragma once
// The income-per-minute estimate: the sum of every registered contributor's
// share, recomputed every frame. Bonuses sized by the estimate itself (the
// big cruisers pay about a minute's income a lap) are shares of the total:
// the total T solves T = gate shares + extras + (sum of those fractions) x T.
#include <vector>

#include "platform/engine.hpp"

namespace game {

class MoneyContributionCalculation;

class PerminCalculator : public qm::component {
public:
    /// The world's single instance, or null.
    static PerminCalculator* Instance(const qm::world& w) { return w.instance<PerminCalculator>(); }

    std::vector<qm::comp_ref<MoneyContributionCalculation>> contributors;  // registration order, no duplicates
    float totalIncomePerMinute = 0;  // a whole number
    float extrasFromIslands = 0;     // fixed amount per minute, set in the scene

    static void reflect(qm::type_builder<PerminCalculator>& t);
    void awake() override;
    void update() override;

    void AddMeToList(MoneyContributionCalculation* mc);
    void RemoveMeFromList(MoneyContributionCalculation* mc);
    void RecalculateIncomePerMinute();

    /// The largest part of the estimate that bonuses sized by it may make; a
    /// scene whose vessels would pay more (their bonuses outgrowing the
    /// estimate) is counted at this share, with one log line.
    static constexpr float kMaxShareOfTotal = 0.9f;

private:
    bool share_warned_ = false;
};

}  // namespace game
