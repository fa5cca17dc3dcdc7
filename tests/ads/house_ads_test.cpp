// The house ad network on a clock of its own: load delays, the interstitial's
// late close button, the rewarded countdown, early closes, the banner strip,
// and presses that never reach the game behind a card.
#include <gtest/gtest.h>

#include <string>

#include "platform/backends/house_ads.hpp"
#include "platform/camera.hpp"
#include "platform/ui.hpp"
#include "platform/view.hpp"

namespace {

using qm::house_ads;

const std::string kUnit = "00000000000000a1";

struct house_world {
    double now = 0;  // seconds of "real" time
    house_ads ads{7, [this] { return now; }};
    qm::world w;
    int loaded = 0, displayed = 0, hidden = 0, rewards = 0, failed = 0, banners = 0;
    std::vector<qm::subscription> subs;

    house_world() {
        qm::attach_services(w, &ads, nullptr);
        for (qm::full_screen_events* ev : {static_cast<qm::full_screen_events*>(&ads.rewarded), &ads.interstitial}) {
            subs.push_back(ev->loaded.subscribe([this](auto&, auto&) { ++loaded; }));
            subs.push_back(ev->displayed.subscribe([this](auto&, auto&) { ++displayed; }));
            subs.push_back(ev->hidden.subscribe([this](auto&, auto&) { ++hidden; }));
            subs.push_back(ev->display_failed.subscribe([this](auto&, auto&, auto&) { ++failed; }));
        }
        subs.push_back(ads.rewarded.reward_received.subscribe([this](auto&, auto&, auto&) { ++rewards; }));
        subs.push_back(ads.banner.loaded.subscribe([this](auto&, auto&) { ++banners; }));
    }
    ~house_world() { qm::attach_services(w, nullptr, nullptr); }
    qm::ad_network& net() { return ads; }  // the components' view, with its default arguments
    /// Real time passes; the game runs one frame after it (at any time scale).
    void pass(double seconds) {
        now += seconds;
        w.step(1.0 / 60);
    }
    void load_ready(bool rewarded) {
        rewarded ? ads.load_rewarded(kUnit) : ads.load_interstitial(kUnit);
        pass(2.0);
        ASSERT_TRUE(rewarded ? ads.is_rewarded_ready(kUnit) : ads.is_interstitial_ready(kUnit));
    }
    qm::object* card() const { return w.find("card"); }
    qm::object* close_button() const {
        qm::object* c = card();
        return c ? c->child("close") : nullptr;
    }
    void press(qm::vec2 at) {
        qm::ui_press(w, at, qm::press_phase::down);
        qm::ui_press(w, at, qm::press_phase::up);
    }
    qm::vec2 close_point() const { return qm::vec2(close_button()->position()); }
};

TEST(house_ads, a_load_completes_after_half_a_second_to_two) {
    for (bool rewarded : {false, true}) {
        SCOPED_TRACE(rewarded);
        house_world g;
        for (int round = 0; round < 20; ++round) {
            rewarded ? g.ads.load_rewarded(kUnit) : g.ads.load_interstitial(kUnit);
            g.pass(0.499);
            EXPECT_EQ(g.loaded, round) << "not before 0.5 s";
            g.pass(1.502);
            EXPECT_EQ(g.loaded, round + 1) << "by 2 s";
            // Use it up so that the next load starts again.
            rewarded ? g.net().show_rewarded(kUnit) : g.net().show_interstitial(kUnit);
            g.pass(5.1);
            g.press(g.close_point());
            g.pass(0);
        }
    }
}

// An offer that claimed the loaded ad and was declined leaves it in the
// network; the next load request reports it loaded again, so the slot's
// token comes back.
TEST(house_ads, a_load_while_an_ad_is_ready_reports_it_loaded_again) {
    house_world g;
    g.load_ready(true);
    ASSERT_EQ(g.loaded, 1);
    g.ads.load_rewarded(kUnit);
    g.ads.load_rewarded(kUnit);  // joins the first
    g.pass(2.0);
    EXPECT_EQ(g.loaded, 2);
    EXPECT_TRUE(g.ads.is_rewarded_ready(kUnit));
}

TEST(house_ads, an_interstitial_offers_its_close_button_after_two_seconds) {
    house_world g;
    g.load_ready(false);
    g.net().show_interstitial(kUnit);
    EXPECT_EQ(g.displayed, 0) << "events wait for the frame";
    g.pass(0);
    EXPECT_EQ(g.displayed, 1);
    ASSERT_NE(g.card(), nullptr);
    g.pass(1.9);
    EXPECT_FALSE(g.close_button()->shown());
    g.press({270, 480});  // on the card: a click, not a close
    g.pass(0);
    EXPECT_EQ(g.hidden, 0);
    g.pass(0.2);
    ASSERT_TRUE(g.close_button()->shown());
    g.press(g.close_point());
    g.pass(0);
    EXPECT_EQ(g.hidden, 1);
    EXPECT_EQ(g.card(), nullptr);
    EXPECT_FALSE(g.ads.covering());
}

TEST(house_ads, a_rewarded_ad_rewards_at_the_end_of_its_countdown_and_an_early_close_forfeits_it) {
    struct case_ {
        double close_after;  // seconds of real time after the show
        int rewards;
    };
    for (const case_ c : {case_{1.0, 0}, case_{4.9, 0}, case_{5.05, 1}, case_{30, 1}}) {
        SCOPED_TRACE(c.close_after);
        house_world g;
        g.load_ready(true);
        g.w.set_time_scale(0);  // ads run on real time, also while the game stands still
        g.net().show_rewarded(kUnit);
        g.pass(0);
        g.pass(c.close_after);
        g.pass(0);
        if (c.close_after < 5) {
            EXPECT_EQ(g.card()->child("count")->get<qm::ui_text>()->text, std::to_string(5 - static_cast<int>(c.close_after)));
        }
        g.press(g.close_point());
        g.pass(0);
        g.pass(10);
        EXPECT_EQ(g.rewards, c.rewards);
        EXPECT_EQ(g.hidden, 1);
    }
}

TEST(house_ads, a_card_takes_every_press_and_a_second_show_fails_to_display) {
    house_world g;
    g.load_ready(true);
    g.load_ready(false);
    g.net().show_rewarded(kUnit);
    g.pass(0);
    EXPECT_TRUE(g.ads.covering());
    for (qm::vec2 at : {qm::vec2{2, 2}, qm::vec2{538, 958}, qm::vec2{270, 30}, qm::vec2{60, 480}})
        EXPECT_NE(qm::ui_hit(g.w, at), nullptr) << at.x << "," << at.y;
    g.net().show_interstitial(kUnit);
    g.pass(0);
    EXPECT_EQ(g.failed, 1);
    EXPECT_TRUE(g.ads.is_interstitial_ready(kUnit)) << "still there for later";
}

TEST(house_ads, a_card_comes_back_after_a_new_scene) {
    house_world g;
    g.load_ready(false);
    g.net().show_interstitial(kUnit);
    g.pass(0);
    g.w.clear();
    g.pass(0);
    EXPECT_NE(g.card(), nullptr);
}

TEST(house_ads, the_banner_is_a_white_strip_at_the_bottom_centre_once_loaded) {
    house_world g;
    qm::set_window_size(g.w, 540, 960);
    g.ads.create_banner(kUnit, qm::banner_position::bottom_center);
    g.ads.set_banner_background_color(kUnit, {1, 1, 1, 1});
    g.ads.show_banner(kUnit);
    g.pass(0.1);
    EXPECT_EQ(g.w.find("banner"), nullptr) << "nothing before it has loaded";
    g.pass(2);
    EXPECT_EQ(g.banners, 1);
    qm::object* b = g.w.find("banner");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get<qm::ui_rect>()->size, qm::vec2(320, 50));
    EXPECT_EQ(b->get<qm::ui_image>()->tint, qm::color(1, 1, 1, 1));
    EXPECT_NEAR(b->position().x, 270, 1e-3);
    EXPECT_NEAR(b->position().y, 25, 1e-3);
}

}  // namespace
