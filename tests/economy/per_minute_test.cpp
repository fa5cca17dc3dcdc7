// The income-per-minute estimate from its parts: each earning boat is paid
// once per run of its path at the cruising speed 15, and the calculator adds
// the boats' shares and rounds the sum down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
