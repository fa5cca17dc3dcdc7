// Load retries of the rewarded and interstitial slots: failures wait 2, 4,
// 8, 16, 32, 64, 64 s of game time before the next load, a success resets
// the count, and the delays stand still while the time scale is 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ad_fixture.hpp"

namespace {

using game_test::ad_world;
using game_test::kTestAds;
using qm::ad_format;

struct slot_case {
    const char* name;
    ad_format format;
    std::string unit;
};

const slot_case kSlots[] = {{"rewarded", ad_format::rewarded, kTestAds.rewarded},
                            {"interstitial", ad_format::interstitial, kTestAds.interstitial}};

int loads(const ad_world& g, const slot_case& c) { return g.ads.state(c.format, c.unit).load_requests; }

// Fails the load in flight and returns the seconds of game time until the
// slot asks again (-1 when it does not within 200 s).
double fail_and_time_retry(ad_world& g, const slot_case& c) {
    std::string error;
    EXPECT_TRUE(g.ads.finish_load(c.format, c.unit, false, 204, error)) << error;
    g.frames(1);  // the failure is delivered at the end of this frame
    const double failed_at = g.w.time();
    const int before = loads(g, c);
    while (loads(g, c) == before) {
        if (g.w.time() - failed_at > 200) return -1;
        g.frames(1);
    }
    return g.w.time() - failed_at;
}

TEST(ad_retry, failures_back_off_to_64_seconds_and_a_success_starts_again_at_2) {
    for (const slot_case& c : kSlots) {
        SCOPED_TRACE(c.name);
        ad_world g;
        g.countdown->timer = 1e9f;  // no interstitial attempt in between
        g.frames(1);
        ASSERT_EQ(loads(g, c), 1) << "the first frame asks for an ad";
        for (double expected : {2.0, 4.0, 8.0, 16.0, 32.0, 64.0, 64.0, 64.0}) {
            SCOPED_TRACE(expected);
            EXPECT_NEAR(fail_and_time_retry(g, c), expected, 1.5 * ad_world::kFrame);
            if (c.format == ad_format::rewarded) {
                EXPECT_TRUE(g.rewarded->add_failty);
            }
        }
        std::string error;
        ASSERT_TRUE(g.ads.finish_load(c.format, c.unit, true, 0, error)) << error;
        g.frames(1);
        if (c.format == ad_format::rewarded) {
            EXPECT_FALSE(g.rewarded->add_failty) << "a loaded ad is free for an offer";
            EXPECT_EQ(g.rewarded->retry_attempt(), 0);
        } else {
            EXPECT_EQ(g.inter->retry_attempt(), 0);
        }
        // The loaded ad is used, the next load fails: 2 s again.
        if (c.format == ad_format::rewarded)
            g.rewarded->ShowLoadedRewardedAd();
        else
            g.inter->ShowLoadedInterstitialAd();
        ASSERT_TRUE(g.ads.close(c.format, c.unit, error)) << error;
        if (c.format == ad_format::interstitial) g.inter->LoadInterstitial();  // as the countdown does after a show
        g.frames(1);
        EXPECT_NEAR(fail_and_time_retry(g, c), 2.0, 1.5 * ad_world::kFrame);
    }
}

TEST(ad_retry, a_retry_waits_on_game_time) {
    for (const slot_case& c : kSlots) {
        SCOPED_TRACE(c.name);
        ad_world g;
        g.countdown->timer = 1e9f;
        g.frames(1);
        std::string error;
        ASSERT_TRUE(g.ads.finish_load(c.format, c.unit, false, 204, error));
        g.frames(1);
        g.w.set_time_scale(0);
        g.frames(600);  // ten seconds of frames, no game time
        EXPECT_EQ(loads(g, c), 1);
        g.w.set_time_scale(1);
        g.run(2.05);
        EXPECT_EQ(loads(g, c), 2);
    }
}

// A network that never loads, fails every display or repeats its events
// leaves both slots asking again and the game going.
TEST(ad_retry, a_failed_display_reloads_at_once_without_touching_the_back_off) {
    for (const slot_case& c : kSlots) {
        SCOPED_TRACE(c.name);
        ad_world g;
        g.countdown->timer = 1e9f;
        g.frames(1);
        std::string error;
        ASSERT_TRUE(g.ads.finish_load(c.format, c.unit, false, 204, error));
        g.frames(1);
        ASSERT_TRUE(g.ads.finish_load(c.format, c.unit, true, 0, error, true));
        g.frames(1);
        if (c.format == ad_format::rewarded)
            g.rewarded->ShowLoadedRewardedAd();
        else
            g.inter->ShowLoadedInterstitialAd();
        ASSERT_TRUE(g.ads.state(c.format, c.unit).showing);
        const int before = loads(g, c);
        ASSERT_TRUE(g.ads.fail_display(c.format, c.unit, -1, error)) << error;
        g.frames(1);
        EXPECT_EQ(loads(g, c), before + 1) << "at once";
        if (c.format == ad_format::rewarded) {
            EXPECT_TRUE(g.rewarded->add_failty);
            EXPECT_FALSE(g.rewarded->reward_gain);
        }
        // The same failure twice: one more load each, nothing else.
        ASSERT_TRUE(g.ads.fail_display(c.format, c.unit, -1, error, true));
        g.frames(1);
        EXPECT_EQ(loads(g, c), before + 2);
    }
}

}  // namespace
