// The per-minute estimate against the money the game scene really earns, at
// each island stage with everything of the stage bought: the lane boats, the
// island vessels that stop and pay, and the cruisers' bonuses sized by the
// estimate itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "economy/PerminCalculator.hpp"
#include "game/rules.hpp"
#include "progress/splash_scr.hpp"
#include "support/game_session.hpp"

namespace {

using game::splash_scr;

constexpr double kStep = 1.0 / 30;

struct stage_case {
    int island, road, income;
    int lanes[4];       // boats per lane
    double seconds;     // the window: whole laps of the vessels that pay most
};

TEST(estimate_test, the_per_minute_label_matches_what_each_island_stage_earns) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
#if defined(__SANITIZE_ADDRESS__)
    // Twenty minutes of play measured, like the pace tables: the optimised
    // build's suite runs it; the sanitizers learn nothing more from its length.
    GTEST_SKIP() << "a pacing measurement: run in the optimised build";
#endif
    qm::log::set_quiet_notices(true);
    // Stage 4's window holds two laps of each cruiser (about six minutes a lap).
    const stage_case stages[] = {
        {2, 8, 9, {6, 6, 5, 5}, 240},
        {3, 11, 13, {7, 7, 6, 6}, 240},
        {4, 14, 15, {8, 7, 7, 7}, 720},
    };
    for (const stage_case& c : stages) {
        SCOPED_TRACE("island " + std::to_string(c.island));
        game_test::game_session s(kStep);
        s.store.set_int(splash_scr::tutorial, 1);
        s.store.set_int(splash_scr::add_island, c.island);
        s.store.set_int(splash_scr::add_road, c.road);
        s.store.set_int(splash_scr::open_road_no, 4);
        s.store.set_int(splash_scr::income, c.income);
        s.store.set_int(splash_scr::upgrade_count, 9);
        const std::string* counts[] = {&splash_scr::player_1_count, &splash_scr::player_2_count,
                                       &splash_scr::player_3_count, &splash_scr::player_4_count};
        for (int k = 0; k < 4; ++k) s.store.set_int(*counts[k], c.lanes[k]);
        s.store.set_float(splash_scr::money, 0);
        ASSERT_TRUE(s.load());
        s.run(5);  // the first gate payments set the amount the shares count
        auto* permin = game::PerminCalculator::Instance(s.w);
        ASSERT_NE(permin, nullptr);
        const float start = s.store.get_float(splash_scr::money);
        double estimate = 0;
        long frames = 0;
        const double until = s.w.time() + c.seconds;
        while (s.w.time() < until - 1e-9) {
            s.step();
            estimate += permin->totalIncomePerMinute;
            ++frames;
        }
        const double per_minute_estimate = estimate / static_cast<double>(frames);
        const double per_minute_earned = (s.store.get_float(splash_scr::money) - start) / (c.seconds / 60);
        const double ratio = per_minute_earned / per_minute_estimate;
        std::cout << "island " << c.island << ": earned/estimate " << ratio << "\n";
        EXPECT_GE(ratio, 0.9);
        EXPECT_LE(ratio, 1.1);
    }
    qm::log::set_quiet_notices(false);
}

}  // namespace
