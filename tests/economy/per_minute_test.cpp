// The income-per-minute estimate from its parts: each earning boat is paid
// once per run of its path at the cruising speed 15, and the calculator adds
// the boats' shares and rounds the sum down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "economy/stop_payer.hpp"
#include "support/game_fixture.hpp"

namespace {

using game_test::game_world;

TEST(per_minute_test, each_boat_earns_its_payment_once_per_run_of_its_lane_at_cruising_speed) {
    struct lane_case {
        float lane_length;  // world units, a straight open path
        float amount;       // the latest gate payment
        int boats;          // on that lane, each carrying its own share
        float sailing_at;   // the followers' actual speed, which the estimate ignores
        float share;        // 60 / (lane_length / 15) x amount
        float per_minute;   // boats x share, rounded down
    };
    // Shares with a fraction, so the rounding down shows, and lengths, amounts
    // and boat counts that each give a different total when taken wrongly.
    const lane_case cases[] = {
        {300, 10.1f, 1, 15, 30.3f, 30},
        {150, 8.1f, 3, 15, 48.6f, 145},
        {450, 5.3f, 2, 40, 10.6f, 21},  // tapped boats: still counted at 15
        {90, 12.35f, 3, 15, 123.5f, 370},
    };
    for (const lane_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lane_length) + " long, " + std::to_string(c.amount) + " a pass, " +
                     std::to_string(c.boats) + " boats");
        game_world g;
        g.build();
        qm::object& lane = g.line_path("lane", 0, 0, c.lane_length);
        ASSERT_NEAR(lane.get<qm::spline_path>()->length(), c.lane_length, 1e-3f);
        std::vector<game::MoneyContributionCalculation*> shares;
        for (int k = 0; k < c.boats; ++k) {
            qm::object& boat = g.w.create("boat_" + std::to_string(k), g.traffic);
            auto& f = boat.add<qm::path_follower>();
            f.path = lane.id();
            f.speed = c.sailing_at;
            f.position = 0.1 * k;
            shares.push_back(&boat.add<game::MoneyContributionCalculation>());
        }
        g.w.activate_pending();
        g.frames(1);  // money_scr's first frame takes the income level's amount
        g.money->money_amount = c.amount;
        g.run_for(0.5);  // each share registers 0.2 s after it is switched on
        for (auto* mc : shares) EXPECT_NEAR(mc->contribution, c.share, 1e-3f);
        EXPECT_EQ(g.permin->contributors.size(), static_cast<size_t>(c.boats));
        EXPECT_EQ(g.permin->totalIncomePerMinute, c.per_minute);
    }
}

}  // namespace

namespace {

/// A vessel that stops `stop` seconds a lap and pays `gates` gate payments and
/// `minutes` minutes of the estimate there.
class test_vessel : public game::stop_payer {
public:
    float stop = 0, gates = 0, minutes = 0;
    float stop_seconds() const override { return stop; }
    float gate_payments_per_lap() const override { return gates; }
    float minutes_of_income_per_lap() const override { return minutes; }
    static void reflect(qm::type_builder<test_vessel>&) {}
};

TEST(per_minute_test, a_vessel_counts_its_payments_per_lap_over_a_lap_that_includes_its_stop) {
    qm::register_type<test_vessel>("test_vessel");
    struct vessel_case {
        float path;     // world units: 15 a second at cruising speed
        float stop;     // seconds a lap at the stop
        float gates;    // gate payments a lap
        float minutes;  // bonus a lap, in minutes of the estimate
        float extras;   // extrasFromIslands
        float share;    // gate payers: expected contribution at an amount of 10 a pass
        float total;    // gate payers: expected estimate
    };
    const vessel_case cases[] = {
        {300, 2, 3, 0, 0, 81.818f, 81},      // 60 / (20 + 2) x 3 x 10
        {510, 7, 0, 1.05f, 600, 0, 0},       // 60/41 x 1.05 of itself: more than all of it, counted at 0.9
        {5250, 7, 0, 1.05f, 1000, 0, 0},     // 60/357 x 1.05 = 0.1765 of itself: 1000 / 0.8235
    };
    for (const vessel_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.path) + " long, " + std::to_string(c.stop) + " s stop");
        game_world g;
        g.build();
        g.w.step(1 / 60.0);  // money_scr's first frame takes the income level's amount
        g.money->money_amount = 10;
        g.permin->extrasFromIslands = c.extras;
        qm::object& route = g.line_path("route", 0, 0, c.path);
        qm::object& boat = g.w.create("vessel", g.traffic);
        boat.add<qm::path_follower>().path = route.id();
        auto& v = boat.add<test_vessel>();
        v.stop = c.stop;
        v.gates = c.gates;
        v.minutes = c.minutes;
        auto& mc = boat.add<game::MoneyContributionCalculation>();
        g.w.activate_pending();
        g.run_for(0.5);
        if (c.minutes == 0) {
            EXPECT_NEAR(mc.contribution, c.share, 1e-2f);
            EXPECT_EQ(g.permin->totalIncomePerMinute, c.total);
            continue;
        }
        // A bonus sized by the estimate: the estimate counts it as its share of itself.
        float share = std::min(60.0f / (c.path / 15 + c.stop) * c.minutes, game::PerminCalculator::kMaxShareOfTotal);
        EXPECT_NEAR(mc.shareOfTotal, 60.0f / (c.path / 15 + c.stop) * c.minutes, 1e-4f);
        EXPECT_EQ(g.permin->totalIncomePerMinute, std::floor(c.extras / (1 - share)));
        EXPECT_NEAR(mc.contribution, mc.shareOfTotal * g.permin->totalIncomePerMinute, 1);
    }
}

}  // namespace
