/*
 * Keeps the list of earning objects and solves for their joint income per minute each frame.
 * Objects add and remove themselves, matched by component id. Money and fractions are summed
 * separately, because the fractions refer to the very total being computed.
 */
#include "economy/PerminCalculator.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "economy/MoneyContributionCalculation.hpp"
#include "platform/log.hpp"

namespace game {

void PerminCalculator::reflect(qm::type_builder<PerminCalculator>& t) {
    t.field("contributors", &PerminCalculator::contributors)
        .field("totalIncomePerMinute", &PerminCalculator::totalIncomePerMinute)
        .field("extrasFromIslands", &PerminCalculator::extrasFromIslands)
        .op("RecalculateIncomePerMinute", &PerminCalculator::RecalculateIncomePerMinute);
}

void PerminCalculator::awake() {
    w().claim_instance(*this);
}

void PerminCalculator::update() { RecalculateIncomePerMinute(); }

void PerminCalculator::AddMeToList(MoneyContributionCalculation* mc) {
    if (!mc) return;
    // A repeated registration changes nothing, so no object is counted twice.
    for (auto& c : contributors)
        if (c.id == mc->id()) return;
    contributors.emplace_back(mc);
}

void PerminCalculator::RemoveMeFromList(MoneyContributionCalculation* mc) {
    if (!mc) return;
    auto it = std::find_if(contributors.begin(), contributors.end(), [&](auto& c) { return c.id == mc->id(); });
    if (it != contributors.end()) contributors.erase(it);
}

void PerminCalculator::RecalculateIncomePerMinute() {
    float sum = 0, share = 0;
    for (auto& c : contributors)
        if (auto* mc = c.get(w())) {
            sum += mc->gateContribution;
            share += mc->shareOfTotal;
        }
    sum += extrasFromIslands;
    if (share > kMaxShareOfTotal) {
        if (!share_warned_) qm::log::line("PerminCalculator: the vessels' bonuses would outgrow the estimate");
        share_warned_ = true;
        // The cap keeps the divisor below at 0.1 or more, so the total stays finite and positive
        // for a positive sum.
        share = kMaxShareOfTotal;
    }
    // From T = sum + share x T follows T = sum / (1 - share): 80 with a share of 0.2 gives 100.
    if (share > 0) sum /= 1 - share;
    totalIncomePerMinute = static_cast<float>(static_cast<int32_t>(std::floor(sum)));
}

}  // namespace game
