/*
 * Holds a cruiser at its dock, pays one bonus and sends it off. dock_stop() halts the ship and
 * docked() does the rest, sharing its two waits with stop_seconds(), which reports 3 + 4 = 7 s.
 */
#include "boats/big_cruzer_scr.hpp"

#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "game/rules.hpp"

namespace game {

namespace {
constexpr float kCruise = rules::cruise_speed;
constexpr double kBonusAfter = 3;  // seconds from docking to the cruiser's bonus
constexpr double kLeaveAfterBonus = 4;
}  // namespace

void big_cruzer_scr::reflect(qm::type_builder<big_cruzer_scr>& t) {
    t.field("minCoefficient", &big_cruzer_scr::minCoefficient)
        .field("maxCoefficient", &big_cruzer_scr::maxCoefficient)
        .op("dock_stop", &big_cruzer_scr::dock_stop);
}

void big_cruzer_scr::dock_stop() {
    set_speed(0);
    start_routine(docked());
}

float big_cruzer_scr::stop_seconds() const { return static_cast<float>(kBonusAfter + kLeaveAfterBonus); }

qm::routine big_cruzer_scr::docked() {
    co_await qm::wait{kBonusAfter};
    float factor = w().rng().range(minCoefficient, maxCoefficient);
    const PerminCalculator* permin = PerminCalculator::Instance(w());
    // The estimate is read when the bonus is paid, not at docking: a factor of 1.1 on 500 a minute
    // pays 550. If either instance is missing, the bonus is skipped and the ship still leaves.
    if (money_scr* m = money(); m && permin) m->static_add_money(obj().id(), factor * permin->totalIncomePerMinute);
    co_await qm::wait{kLeaveAfterBonus};
    set_speed(kCruise);
}

}  // namespace game
