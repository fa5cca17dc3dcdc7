// The interstitial countdown: the panel shows 5 ... 1 and goes at expiry,
// each expiry asks to show and then to load, and a reward or a shown ad
// restarts the count at 120.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ad_fixture.hpp"

namespace {

using game_test::ad_world;
using game_test::kTestAds;
using qm::ad_format;

// What a player sees after each one-second step: the panel's number, or ""
// while it is hidden.
std::vector<std::string> watch(ad_world& g, int steps) {
    std::vector<std::string> seen;
    for (int i = 0; i < steps; ++i) {
        g.run(1);
        seen.push_back(g.panel->shown() ? g.text() : "");
    }
    return seen;
}

TEST(interstitial_countdown, the_last_five_steps_show_5_to_1_and_expiry_hides_the_panel) {
    ad_world g;
    g.frames(1);
    std::vector<std::string> seen = watch(g, 121);
    for (int step = 1; step <= 114; ++step) ASSERT_EQ(seen[step - 1], "") << "step " << step;
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 114, seen.begin() + 121),
              (std::vector<std::string>{"5", "4", "3", "2", "1", "", ""}));
    EXPECT_EQ(g.countdown->timer, 119.0f) << "restarted at 120, one step since";
    EXPECT_EQ(g.inter_unit().load_requests, 2) << "the first frame's load, then the expiry's";
}

TEST(interstitial_countdown, a_scene_value_changes_only_the_first_cycle) {
    struct cycle_case {
        float first;
        std::vector<int> attempts;  // steps at which a load follows an expiry
    };
    const cycle_case cases[] = {{120, {120, 240}}, {10, {10, 130}}, {3, {3, 123, 243}}};
    for (const cycle_case& c : cases) {
        SCOPED_TRACE(c.first);
        ad_world g(false);
        g.countdown->timer = c.first;
        g.w.activate_pending();
        g.frames(1);
        std::vector<int> attempts;
        int loads = g.inter_unit().load_requests;
        for (int step = 1; step <= 245; ++step) {
            g.run(1);
            if (g.inter_unit().load_requests != loads) attempts.push_back(step);
            loads = g.inter_unit().load_requests;
        }
        EXPECT_EQ(attempts, c.attempts);
    }
}

TEST(interstitial_countdown, an_expiry_with_a_ready_ad_shows_it_then_loads) {
    ad_world g;
    g.frames(1);
    std::string error;
    ASSERT_TRUE(g.ads.finish_load(ad_format::interstitial, kTestAds.interstitial, true, 0, error));
    g.countdown->timer = 2;
    g.run(2);
    EXPECT_EQ(g.inter_unit().shows, 1);
    EXPECT_TRUE(g.inter_unit().showing);
    EXPECT_EQ(g.inter_unit().load_requests, 2) << "asked for the next one while this one shows";
    EXPECT_FLOAT_EQ(g.countdown->timer, 120);
}

TEST(interstitial, the_first_frame_loads_only_when_no_ad_is_ready) {
    for (bool ready : {false, true}) {
        SCOPED_TRACE(ready);
        ad_world g(false);
        if (ready) g.ads.preload(ad_format::interstitial, kTestAds.interstitial);
        g.w.activate_pending();
        g.frames(1);
        EXPECT_EQ(g.inter_unit().load_requests, ready ? 0 : 1);
    }
}

// A reward while the panel shows "3": the panel stays, with its number, and
// counts 5 ... 1 again from the 115th step after the reward; the attempt
// comes at the 120th.
TEST(interstitial_countdown, a_reward_restarts_at_120_and_leaves_the_panel_as_it_is) {
    ad_world g;
    g.frames(1);
    g.countdown->timer = 9;
    watch(g, 6);
    ASSERT_EQ(g.text(), "3");
    std::string error;
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, kTestAds.rewarded, true, 0, error));
    g.frames(1);
    g.rewarded->ShowLoadedRewardedAd();
    ASSERT_TRUE(g.ads.reward(kTestAds.rewarded, {"coins", 1}, error)) << error;
    g.frames(1);
    ASSERT_FLOAT_EQ(g.countdown->timer, 120);
    const int loads = g.inter_unit().load_requests;
    const double rewarded_at = g.w.time();

    std::vector<std::string> seen = watch(g, 119);
    for (int step = 0; step < 114; ++step) ASSERT_EQ(seen[step], "3") << "step " << step + 1;
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 114, seen.end()),
              (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    EXPECT_EQ(g.inter_unit().load_requests, loads) << "no attempt within 119 s of the reward";
    g.run(rewarded_at + 120 + 0.05 - g.w.time());
    EXPECT_FALSE(g.panel->shown());
    EXPECT_EQ(g.inter_unit().load_requests, loads + 1);
}

TEST(interstitial_countdown, it_stands_still_at_time_scale_0) {
    ad_world g;
    g.frames(1);
    g.w.set_time_scale(0);
    g.frames(600);
    EXPECT_FLOAT_EQ(g.countdown->timer, 120);
    g.w.set_time_scale(1);
    g.run(3);
    EXPECT_FLOAT_EQ(g.countdown->timer, 117);
}

}  // namespace
