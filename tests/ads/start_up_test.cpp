// Ad and social start-up: the SDK is started on creation, the banner made and
// shown on the first frame, and the social SDK pauses the game while its
// screens cover it.
#include <gtest/gtest.h>

#include <string>

#include "ads/BannerAd.hpp"
#include "ads/SocialForSdk.hpp"
#include "ads/adsdkinitiate.hpp"
#include "support/ad_fixture.hpp"

namespace {

using game_test::kTestAds;
using qm::ad_format;

// Runs the ad and social start-up components against scripted SDKs and checks what they asked of
// them. A start_world owns both scripted SDKs and the world; a test adds components, calls
// activate_pending for their creation, then frames() for the first and later frames. SDK results
// are scripted in between, and their effects are read after another step. The SDKs are declared
// before the world, so the world and its components are destroyed first, while the SDKs they use
// still exist.
struct start_world {
    qm::scripted_ads ads;
    qm::scripted_social social;
    qm::world w;
    explicit start_world(bool social_ready = false) : social(social_ready) {
        game::set_ad_settings(kTestAds);
        qm::attach_services(w, &ads, &social);
    }
    qm::object& add_all() {
        qm::object& o = w.create("Main Camera");
        o.add<game::adsdkinitiate>();
        o.add<game::BannerAd>();
        o.add<game::SocialForSdk>();
        return o;
    }
    void frames(int n) {
        // Sixty steps make one second of game time at time scale 1.
        for (int i = 0; i < n; ++i) w.step(1.0 / 60);
    }
};

TEST(ad_start_up, the_sdk_starts_on_creation_with_the_key_and_the_banner_on_the_first_frame) {
    start_world g;
    g.add_all();
    g.w.activate_pending();
    EXPECT_EQ(g.ads.initialize_calls(), 1) << "on creation, before any first frame";
    EXPECT_EQ(g.ads.key_length(), 86u);
    // Read between creation and the first step, so a banner made too early, together with the SDK
    // start, would show here.
    EXPECT_FALSE(g.ads.banner_of(kTestAds.banner).created);
    g.frames(1);
    const auto& b = g.ads.banner_of(kTestAds.banner);
    EXPECT_TRUE(b.created);
    EXPECT_TRUE(b.shown);
    EXPECT_EQ(b.position, qm::banner_position::bottom_center);
    EXPECT_EQ(b.background, qm::color(1, 1, 1, 1));
    EXPECT_EQ(g.ads.banner.loaded.size(), 1u);
    EXPECT_EQ(g.ads.banner.collapsed.size(), 1u);
}

TEST(ad_start_up, a_banner_that_fails_to_load_is_not_retried) {
    start_world g;
    g.add_all();
    g.w.activate_pending();
    g.frames(1);
    // Counted after the first frame, so whatever the banner's own start creates is already
    // included; the log is emptied for the same reason.
    const size_t objects = g.w.object_count();
    qm::log::take_all();
    std::string error;
    ASSERT_TRUE(g.ads.finish_load(ad_format::banner, kTestAds.banner, false, 204, error)) << error;
    // 60 * 130 steps of 1/60 s are 130 s of game time, well past the 64 s that the other ad slots
    // wait at most between retries.
    for (int i = 0; i < 60 * 130; ++i) g.frames(1);
    EXPECT_EQ(g.ads.state(ad_format::banner, kTestAds.banner).load_requests, 1) << "no retry";
    EXPECT_EQ(g.w.object_count(), objects) << "nothing new on screen";
    EXPECT_TRUE(qm::log::take_all().empty());
}

TEST(social_start_up, creation_initialises_or_only_reports_activation) {
    struct social_case {
        const char* name;
        bool already;
        const char* finish;  // "", "ok", "fail"
        int inits, activations;
        bool failure_line;
    };
    const social_case cases[] = {
        {"already initialised", true, "", 0, 1, false},
        {"initialised now", false, "ok", 1, 1, false},
        {"initialisation fails", false, "fail", 1, 0, true},
        {"initialisation pending", false, "", 1, 0, false},
    };
    for (const social_case& c : cases) {
        SCOPED_TRACE(c.name);
        start_world g(c.already);
        g.w.create("sdk").add<game::SocialForSdk>();
        g.w.activate_pending();
        // Drops what creation logged, so the count below covers only lines caused by the result of
        // the initialisation.
        qm::log::take_lines();
        if (std::string(c.finish) == "ok") g.social.finish_init(true);
        if (std::string(c.finish) == "fail") g.social.finish_init(false);
        g.frames(2);
        EXPECT_EQ(g.social.init_calls(), c.inits);
        EXPECT_EQ(g.social.activations(), c.activations);
        EXPECT_EQ(qm::log::take_lines().size(), c.failure_line ? 1u : 0u);
        // With the SDK already up there is no hide handler of ours.
        EXPECT_EQ(g.social.set_game_shown(false), !c.already);
    }
}

TEST(social_start_up, hiding_and_showing_the_game_toggles_the_time_scale) {
    start_world g;
    qm::object& o = g.w.create("sdk");
    o.add<game::SocialForSdk>();
    g.w.activate_pending();
    g.social.finish_init(true);
    g.frames(1);
    const struct {
        bool shown;
        float scale;
    } steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 0}, {false, 0}, {true, 1}};
    for (auto& s : steps) {
        const float before = g.w.time_scale();
        ASSERT_TRUE(g.social.set_game_shown(s.shown));
        EXPECT_FLOAT_EQ(g.w.time_scale(), before) << "not inside the call";
        g.frames(1);
        EXPECT_FLOAT_EQ(g.w.time_scale(), s.scale);
    }
    // The SDK keeps its handler for the whole run: after the component is
    // gone (a new scene), showing the game still unfreezes it.
    ASSERT_TRUE(g.social.set_game_shown(false));
    g.frames(1);
    // Destroyed while the scale is 0, so the 1 at the end can only come from a handler that
    // outlived the component.
    g.w.destroy(o);
    g.frames(1);
    ASSERT_TRUE(g.social.set_game_shown(true));
    g.frames(1);
    EXPECT_FLOAT_EQ(g.w.time_scale(), 1);
}

}  // namespace
