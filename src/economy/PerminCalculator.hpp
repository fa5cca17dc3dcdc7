#pragma once
// The income-per-minute estimate: the sum of every registered contributor's
// share, recomputed every frame.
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
};

}  // namespace game
