// RewardedAD: the flags the special ships poll, one reward per show however
// the network reports it, and the single shared instance.
#include <gtest/gtest.h>

#include <string>

#include "support/ad_fixture.hpp"

namespace {

using game_test::ad_world;
using game_test::kTestAds;
using qm::ad_format;

// A loaded rewarded ad, shown: the state every reward case starts from.
void show_one(ad_world& g) {
    std::string error;
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, kTestAds.rewarded, true, 0, error)) << error;
    g.frames(1);
    ASSERT_FALSE(g.rewarded->add_failty);
    g.rewarded->ShowLoadedRewardedAd();
    ASSERT_TRUE(g.rewarded_unit().showing);
}

TEST(rewarded_ad, the_first_frame_loads_even_when_an_ad_is_ready) {
    ad_world g(false);
    g.ads.preload(ad_format::rewarded, kTestAds.rewarded);
    g.w.activate_pending();
    g.frames(1);
    EXPECT_EQ(g.rewarded_unit().load_requests, 1);
    EXPECT_EQ(g.rewarded->ad_unit(), kTestAds.rewarded);
}

TEST(rewarded_ad, events_arrive_on_a_later_frame_never_inside_the_call) {
    ad_world g;
    g.frames(1);
    g.rewarded->add_failty = true;
    std::string error;
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, kTestAds.rewarded, true, 0, error));
    EXPECT_TRUE(g.rewarded->add_failty) << "not yet delivered";
    g.frames(1);
    EXPECT_FALSE(g.rewarded->add_failty);
}

TEST(rewarded_ad, a_show_without_a_ready_ad_does_nothing) {
    ad_world g;
    g.frames(1);
    g.rewarded->ShowLoadedRewardedAd();
    g.frames(5);
    EXPECT_EQ(g.rewarded_unit().show_requests, 0);
    EXPECT_FALSE(g.rewarded->reward_gain);
}

TEST(rewarded_ad, a_reward_sets_reward_gain_once_per_show_and_restarts_the_countdown) {
    // What the network sends after one show, and how many rewards the game
    // may pay for it (the caller collects after every frame).
    struct reward_case {
        const char* name;
        int rewards_sent;
        bool closed_first;  // the reward comes after the close (late)
        bool failed_first;  // the display failed before any reward
        int paid;
    };
    const reward_case cases[] = {
        {"one reward", 1, false, false, 1},
        {"the same reward twice", 2, false, false, 1},
        {"a late reward after the close", 1, true, false, 1},
        {"a reward after a failed display", 1, false, true, 0},
        {"no reward (closed early)", 0, true, false, 0},
    };
    for (const reward_case& c : cases) {
        SCOPED_TRACE(c.name);
        ad_world g;
        g.frames(1);
        show_one(g);
        g.countdown->timer = 3;
        std::string error;
        if (c.closed_first) {
            ASSERT_TRUE(g.ads.close(ad_format::rewarded, kTestAds.rewarded, error));
        }
        if (c.failed_first) {
            ASSERT_TRUE(g.ads.fail_display(ad_format::rewarded, kTestAds.rewarded, -1, error));
        }
        g.frames(1);
        int paid = 0;
        for (int i = 0; i < c.rewards_sent; ++i) {
            ASSERT_TRUE(g.ads.reward(kTestAds.rewarded, {"coins", 1}, error, true)) << error;
            g.frames(1);
            if (g.rewarded->reward_gain) {
                g.rewarded->reward_gain = false;  // the caller collects
                ++paid;
            }
        }
        EXPECT_EQ(paid, c.paid);
        if (c.paid) {
            EXPECT_GE(g.countdown->timer, 119.0f) << "a reward puts the interstitial 120 s off";
        }
    }
}

TEST(rewarded_ad, a_closed_ad_reloads_at_once_and_a_claimed_ad_stays_claimed) {
    ad_world g;
    g.frames(1);
    show_one(g);
    g.rewarded->add_failty = true;  // an offer claimed it
    std::string error;
    ASSERT_TRUE(g.ads.close(ad_format::rewarded, kTestAds.rewarded, error));
    g.frames(1);
    EXPECT_EQ(g.rewarded_unit().load_requests, 2);
    EXPECT_TRUE(g.rewarded->add_failty) << "free again only at the next load";
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, kTestAds.rewarded, true, 0, error));
    g.frames(1);
    EXPECT_FALSE(g.rewarded->add_failty);
}

// A claimed ad whose offer was declined is still in the network; the next
// load request (the fishing boat's gate makes one) frees the token again.
TEST(rewarded_ad, a_declined_offer_gets_its_token_back_at_the_next_load) {
    ad_world g;
    g.frames(1);
    std::string error;
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, kTestAds.rewarded, true, 0, error));
    g.frames(1);
    g.rewarded->add_failty = true;  // claimed, then declined: no show
    g.rewarded->LoadRewarded();
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, kTestAds.rewarded, true, 0, error)) << error;
    g.frames(1);
    EXPECT_FALSE(g.rewarded->add_failty);
}

TEST(rewarded_ad, events_of_another_ad_unit_change_nothing) {
    ad_world g;
    g.frames(1);
    g.rewarded->add_failty = true;
    std::string error;
    g.ads.load_rewarded("00000000000000ff");
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, "00000000000000ff", true, 0, error));
    g.frames(1);
    EXPECT_TRUE(g.rewarded->add_failty);
}

TEST(single_instance, a_second_slot_removes_itself_and_the_first_stays_shared) {
    ad_world g(false);
    qm::object& other = g.w.create("other");
    other.add<game::RewardedAD>();
    other.add<game::Interstitial>();
    auto& second_on_cam = g.cam->add<game::RewardedAD>();
    const qm::component_id second_id = second_on_cam.id();
    g.w.activate_pending();
    g.frames(1);
    EXPECT_EQ(game::RewardedAD::Instance(g.w), g.rewarded);
    EXPECT_EQ(game::Interstitial::Instance(g.w), g.inter);
    EXPECT_EQ(other.get<game::RewardedAD>(), nullptr) << "the component goes";
    EXPECT_EQ(other.get<game::Interstitial>(), nullptr);
    EXPECT_NE(g.w.get(other.id()), nullptr) << "its object stays";
    EXPECT_EQ(g.w.get(second_id), nullptr);
    EXPECT_EQ(g.cam->get<game::RewardedAD>(), g.rewarded);
    EXPECT_EQ(g.rewarded_unit().load_requests, 1) << "only the instance loads";
}

// A destroyed slot hears nothing more: the network's events for it are
// dropped, not delivered to freed memory (the sanitizer build checks).
TEST(single_instance, a_destroyed_slot_hears_nothing) {
    ad_world g;
    g.frames(1);
    g.w.destroy(*g.rewarded);
    g.frames(1);
    std::string error;
    ASSERT_TRUE(g.ads.finish_load(ad_format::rewarded, kTestAds.rewarded, true, 0, error));
    g.frames(1);
    EXPECT_EQ(g.ads.rewarded.loaded.size(), 0u);
    EXPECT_EQ(game::RewardedAD::Instance(g.w), nullptr);
}

}  // namespace
