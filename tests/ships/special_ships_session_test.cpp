// The special ships on the game scene itself, with the scripted ad network
// filling loads after a second: the fishing boat's lap from offer to rest, a
// declined offer, the two ships sharing the rewards and keeping their offers
// apart, an island purchase that moves the fishing boat, the presses that
// must do nothing, and the oil ship's work stage.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <string>
#include <vector>

#include "ads/RewardedAD.hpp"
#include "audio/SoundManager.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "economy/money_text.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "ships/oil_ship_scr.hpp"
#include "support/game_session.hpp"
#include "ads/ad_config.hpp"
#include "platform/backends/scripted_ads.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace {

using game::splash_scr;

constexpr double kStep = 1.0 / 60;
constexpr double kSlack = 2 * kStep;  // a stop or a check lands within a frame or two of its moment

// The scripted ad network, answered at the end of every frame as a quick
// network would: a rewarded load completes a second after it is asked for,
// and a shown ad pays its reward and closes at once -- unless `hold` keeps it
// on show (the test then grants rewards itself).
struct ships_session : game_test::game_session {
    qm::scripted_ads ads;
    bool hold = false;
    static constexpr double kLoadSeconds = 1;
    double loading_since_ = -1;  // game time the load in flight was first seen; -1: none

    ships_session() : game_session(kStep) {
        w.end_of_frame.push_back([this](qm::world&) { serve(); });
        qm::attach_services(w, &ads, nullptr);  // its pump runs after serve()
    }
    ~ships_session() { qm::attach_services(w, nullptr, nullptr); }

    const qm::scripted_ads::unit_state& rewarded() const {
        return ads.state(qm::ad_format::rewarded, game::ad_settings().rewarded);
    }
    int rewarded_shows() const { return rewarded().shows; }

    void serve() {
        const std::string& unit = game::ad_settings().rewarded;
        const qm::scripted_ads::unit_state& u = rewarded();
        std::string error;
        if (!u.loading) {
            loading_since_ = -1;
        } else if (loading_since_ < 0) {
            loading_since_ = w.time();
        } else if (w.time() - loading_since_ >= kLoadSeconds - 1e-9) {
            ads.finish_load(qm::ad_format::rewarded, unit, true, 0, error);
            loading_since_ = -1;
        }
        if (u.showing && !hold) {
            ads.reward(unit, {"bonus", 1}, error);
            ads.close(qm::ad_format::rewarded, unit, error);
        }
    }

    /// A finished tutorial with one lane-1 boat at island level `island`.
    bool start(int island) {
        store.set_int(splash_scr::tutorial, 1);
        store.set_int(splash_scr::open_road_no, 1);
        store.set_int(splash_scr::player_1_count, 1);
        store.set_int(splash_scr::add_island, island);
        if (island >= 2) store.set_int(splash_scr::add_road, 2);
        return load();
    }

    game::fisherman_boat_scr& fisher() { return *object("fish_ship").get<game::fisherman_boat_scr>(); }
    qm::path_follower& fish_follower() { return *object("fish_ship").get<qm::path_follower>(); }
    game::oil_ship_scr& oil() { return *object("oil_ship").get<game::oil_ship_scr>(); }
    qm::path_follower& oil_follower() { return *object("oil_ship").get<qm::path_follower>(); }
    game::RewardedAD& ad() { return *w.main_camera()->get<game::RewardedAD>(); }
    bool shown(const std::string& name) { return object(name).shown(); }
    float money() const { return store.get_float(splash_scr::money); }
    float per_min() const { return game::PerminCalculator::Instance(w)->totalIncomePerMinute; }
    int ad_ready_sounds() const { return game::SoundManager::Instance(w)->advert_plays; }

    /// What the lanes' gates pay a pass now.
    float gate_amount() { return ui().income_value_list[static_cast<size_t>(store.get_int(splash_scr::income))]; }
    /// Steps until a bonus lands -- money beyond the gates' payments -- and
    /// returns it; 0 when none came within `limit` seconds.
    float bonus_within(double limit) {
        const float start = money();
        int gates = 0;
        const double end = w.time() + limit - 1e-9;
        qm::log::take_lines();
        while (w.time() < end) {
            step();
            for (const std::string& line : qm::log::take_lines()) gates += line == "addmoney" ? 1 : 0;
            if (float extra = money() - start - static_cast<float>(gates) * gate_amount(); extra > 0.5f) return extra;
        }
        return 0;
    }

    /// Steps until `done`; fails the test after `limit` seconds.
    ::testing::AssertionResult until(const std::function<bool()>& done, double limit, const char* what) {
        if (run_until(done, limit)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no " << what << " within " << limit << " s";
    }
    /// Steps until the fishing boat is shown and its first offer is open.
    ::testing::AssertionResult to_first_offer() {
        if (auto r = until([&] { return shown("fish_ship"); }, 75, "fishing boat"); !r) return r;
        return until([&] { return shown("fish_offer"); }, 30, "fishing offer");
    }
};

// The amounts the boat wrote to the log (its offer amounts).
std::vector<float> logged_amounts() {
    std::vector<float> out;
    for (const std::string& line : qm::log::take_lines()) {
        float v = 0;
        auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
        if (ec == std::errc() && end == line.data() + line.size()) out.push_back(v);
    }
    return out;
}

int count_lines(const std::vector<std::string>& lines, const std::string& s) {
    int n = 0;
    for (const auto& l : lines) n += l == s ? 1 : 0;
    return n;
}

class special_ships : public ::testing::Test {
protected:
    void SetUp() override {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
        qm::log::take_lines();
    }
    void TearDown() override { qm::log::set_quiet_notices(false); }
};

// The scene's side of the ships' contract: each route has its three stops
// in lap order, every fishing route's offer point lies past the 0.26 where an
// island purchase puts the boat (so the move always ends at an offer point),
// and every reference the ships follow is set.
TEST_F(special_ships, the_scene_gives_each_route_its_three_stops_in_order) {
    ships_session s;
    ASSERT_TRUE(s.start(1));
    struct route_case {
        const char* route;
        const char* ops[3];  // offer, work, rest
        double offer_after;
    };
    const route_case cases[] = {
        {"fisherman_first_road", {"fish_first_stop", "fisherman_second_stop", "fish_finish"}, 0.26},
        {"fisherman_second_road", {"fish_first_stop", "fisherman_second_stop", "fish_finish"}, 0.26},
        {"third_second_road", {"fish_first_stop", "fisherman_second_stop", "fish_finish"}, 0.26},
        {"oil_ship_road", {"oil_first_stop", "oil_second_stop", "oil_finish_stop"}, 0.0},
    };
    for (const route_case& c : cases) {
        SCOPED_TRACE(c.route);
        auto* path = s.object(c.route).get<qm::spline_path>();
        ASSERT_NE(path, nullptr);
        std::vector<std::string> ops;
        std::vector<float> at;
        for (const auto& m : path->markers()) {
            ops.push_back(s.w.get<qm::route_marker>(m.id)->op);
            at.push_back(m.at);
        }
        ASSERT_EQ(ops, (std::vector<std::string>{c.ops[0], c.ops[1], c.ops[2]}));
        EXPECT_GT(at[0], c.offer_after);
    }
    game::fisherman_boat_scr& f = s.fisher();
    for (qm::object_id id : {f.uitransform, f.video_uiuse, f.fisherman_option_ui, f.fish_point, f.first_fish_point_pos,
                             f.second_fish_point_pos, f.third_fish_point_pos, f.click_2, f.oil_ship})
        EXPECT_NE(s.w.get(id), nullptr);
    for (qm::object_id fish : f.fishs) EXPECT_NE(s.w.get(fish), nullptr);
    EXPECT_NE(f.fish_image.get(s.w), nullptr);
    game::oil_ship_scr& oil = s.oil();
    for (qm::object_id id : {oil.uitransform, oil.video_uiuse, oil.oil_ship_option_ui, oil.OilPoint, oil.fisher_boat})
        EXPECT_NE(s.w.get(id), nullptr);
    EXPECT_NE(oil.oil_image.get(s.w), nullptr);
    for (const char* popup : {"fish_offer", "oil_offer"})
        EXPECT_NE(s.object(popup).child(size_t{2})->get<qm::ui_text>(), nullptr) << popup << ": the amount label";
}

TEST_F(special_ships, a_lap_with_an_accepted_offer_pays_three_seconds_into_the_fishing_and_rests_the_scenes_wait) {
    ships_session s;
    ASSERT_TRUE(s.start(1));
    ASSERT_TRUE(s.until([&] { return s.shown("fish_ship"); }, 75, "fishing boat"));
    EXPECT_NEAR(s.w.time(), 60.2, 0.05) << "60 s after the start, at the first look for a loaded ad";
    EXPECT_TRUE(s.ad().add_failty) << "the loaded ad is promised to the boat";
    qm::log::take_lines();

    ASSERT_TRUE(s.until([&] { return s.shown("fish_offer"); }, 30, "offer"));
    game::fisherman_boat_scr& f = s.fisher();
    qm::path_follower& follower = s.fish_follower();
    EXPECT_EQ(follower.speed, 0.0f);
    EXPECT_EQ(f.timer, 20);
    EXPECT_EQ(s.ad_ready_sounds(), 1);
    EXPECT_TRUE(s.shown("fish_point"));
    for (int k = 1; k <= 5; ++k) EXPECT_TRUE(s.shown("fish_" + std::to_string(k))) << k;
    const std::vector<float> offered = logged_amounts();
    ASSERT_EQ(offered.size(), 1u) << "the offer's amount is logged";
    EXPECT_GE(offered[0], 0.9f * s.per_min());
    EXPECT_LE(offered[0], 1.2f * s.per_min());
    EXPECT_GT(s.per_min(), 0.0f);
    EXPECT_EQ(s.object("fish_offer").child(size_t{2})->get<qm::ui_text>()->text, game::offer_text(offered[0]));
    s.run(0.5);
    EXPECT_FLOAT_EQ(s.object("fish_offer").local_scale().x, 1.0f) << "grown in over 0.5 s";

    f.fish_onay_click();
    EXPECT_EQ(s.rewarded_shows(), 1);
    ASSERT_TRUE(s.until([&] { return follower.speed == 15.0f; }, 0.3, "reward"));
    EXPECT_TRUE(f.action);
    EXPECT_FALSE(s.ad().reward_gain) << "collected";
    EXPECT_FALSE(s.shown("fish_video_uiuse"));
    EXPECT_TRUE(s.shown("fish_image"));
    EXPECT_EQ(count_lines(qm::log::take_lines(), "show_ad"), 2) << "at the accept and once more at the reward";
    s.run(0.6);
    EXPECT_FALSE(s.shown("fish_offer")) << "shrunk away and hidden";

    ASSERT_TRUE(s.until([&] { return follower.speed == 0.0f; }, 20, "fishing point"));
    const double arrived = s.w.time();
    const float estimate = s.per_min();
    const float paid = s.bonus_within(4);
    EXPECT_NEAR(s.w.time() - arrived, 3.0, kSlack);
    EXPECT_GE(paid, 0.9f * estimate);
    EXPECT_LE(paid, 1.2f * estimate);
    EXPECT_GT(s.object("fish_image").get<qm::ui_image>()->fill_amount, 0.0f);
    ASSERT_TRUE(s.until([&] { return follower.speed == 15.0f; }, 5, "end of the fishing"));
    EXPECT_NEAR(s.w.time() - arrived, 7.0, kSlack);
    EXPECT_FALSE(s.shown("fish_1")) << "the fish go";
    EXPECT_TRUE(s.shown("fish_point")) << "the spot stays";
    EXPECT_EQ(s.bonus_within(1.0), 0.0f) << "paid once";

    ASSERT_TRUE(s.until([&] { return follower.speed == 0.0f; }, 20, "rest point"));
    const double rested = s.w.time();
    EXPECT_TRUE(f.action);
    // The scene sets the rest (minutes, so that the bonuses stay a share of the
    // income); the constructor's 20 s would mean the scene's value was lost.
    EXPECT_GT(f.wait_time, 20.0f);
    ASSERT_TRUE(s.until([&] { return follower.speed == 15.0f; }, f.wait_time + 5, "end of the rest"));
    EXPECT_NEAR(s.w.time() - rested, f.wait_time, kSlack);
    EXPECT_FALSE(f.action);

    ASSERT_TRUE(s.until([&] { return s.shown("fish_offer"); }, 20, "next offer"));
    EXPECT_EQ(f.timer, 20);
    EXPECT_EQ(s.ad_ready_sounds(), 2);
    EXPECT_EQ(logged_amounts().size(), 1u) << "a new amount";
}

TEST_F(special_ships, a_declined_offer_counts_down_and_the_boat_waits_for_its_badge) {
    ships_session s;
    ASSERT_TRUE(s.start(1));
    ASSERT_TRUE(s.to_first_offer());
    game::fisherman_boat_scr& f = s.fisher();
    f.fish_red_click();
    EXPECT_EQ(f.timer, 20);
    EXPECT_TRUE(s.shown("fish_video_uiuse"));
    EXPECT_TRUE(s.shown("fish_click_2"));
    s.run(0.6);
    EXPECT_FALSE(s.shown("fish_offer"));
    s.run(10.0);
    EXPECT_EQ(f.timer, 10);
    s.run(10.0);
    EXPECT_EQ(f.timer, 0);
    EXPECT_EQ(s.bonus_within(20.0), 0.0f);
    EXPECT_EQ(s.fish_follower().speed, 0.0f) << "no time-out: it waits at the offer point";
    EXPECT_EQ(s.rewarded_shows(), 0);
    EXPECT_FALSE(f.action);

    f.fish_button_click();
    EXPECT_EQ(s.rewarded_shows(), 1);
    EXPECT_EQ(f.timer, 20) << "the accept's own countdown";
    ASSERT_TRUE(s.until([&] { return s.fish_follower().speed == 15.0f; }, 0.3, "reward"));
}

// A reject and an accept run two countdowns on one timer: it falls twice as
// fast and ends at 0, never below, so the oil ship is not held for good.
TEST_F(special_ships, two_countdowns_end_at_zero) {
    ships_session s;
    ASSERT_TRUE(s.start(1));
    ASSERT_TRUE(s.to_first_offer());
    game::fisherman_boat_scr& f = s.fisher();
    f.fish_red_click();
    f.fish_button_click();
    s.run(5.0);
    EXPECT_EQ(f.timer, 10);
    s.run(10.0);
    EXPECT_EQ(f.timer, 0);
}

TEST_F(special_ships, presses_that_change_nothing) {
    ships_session s;
    ASSERT_TRUE(s.start(1));
    ASSERT_TRUE(s.to_first_offer());
    game::fisherman_boat_scr& f = s.fisher();
    // A second accept before the reward: one reward watcher, so a later
    // reward stays for the next offer instead of moving the boat again.
    f.fish_onay_click();
    f.fish_onay_click();
    ASSERT_EQ(s.rewarded_shows(), 1) << "the second finds no ad ready";
    ASSERT_TRUE(s.until([&] { return s.fish_follower().speed == 15.0f; }, 0.3, "reward"));
    ASSERT_TRUE(s.until([&] { return s.fish_follower().speed == 0.0f; }, 20, "fishing point"));
    s.ad().reward_gain = true;
    s.run(1.0);
    EXPECT_TRUE(s.ad().reward_gain) << "no second watcher took it";
    EXPECT_EQ(s.fish_follower().speed, 0.0f) << "still fishing";

    // The badge after the reward: no ad, no countdown.
    ASSERT_TRUE(f.action);
    const int timer = f.timer;
    qm::log::take_lines();
    f.fish_button_click();
    EXPECT_EQ(count_lines(qm::log::take_lines(), "show_ad"), 0);
    EXPECT_GT(timer, 0);
    EXPECT_EQ(f.timer, timer) << "not restarted";
}

TEST_F(special_ships, one_reward_goes_to_one_of_the_two_waiting_ships) {
    ships_session s;
    ASSERT_TRUE(s.start(3));
    s.hold = true;  // rewards come when the test says
    ASSERT_TRUE(s.until([&] { return s.shown("oil_offer"); }, 2, "oil offer"));
    s.oil().oil_ship_onay_click();
    ASSERT_TRUE(s.to_first_offer());
    s.fisher().fish_onay_click();
    s.run(1.0);
    ASSERT_EQ(s.fish_follower().speed, 0.0f);
    ASSERT_EQ(s.oil_follower().speed, 0.0f);

    s.ad().reward_gain = true;
    s.run(0.25);
    const bool fish_went = s.fisher().action, oil_went = s.oil_follower().speed == 15.0f;
    EXPECT_NE(fish_went, oil_went) << "exactly one ship takes the reward";
    EXPECT_FALSE(s.ad().reward_gain);
    s.run(1.0);
    if (fish_went) {
        EXPECT_EQ(s.oil_follower().speed, 0.0f) << "the oil ship keeps waiting";
    } else {
        EXPECT_FALSE(s.fisher().action) << "the fishing boat keeps waiting";
    }

    s.ad().reward_gain = true;
    s.run(0.25);
    EXPECT_FALSE(s.ad().reward_gain) << "the second reward goes to the other ship";
    EXPECT_TRUE(s.fisher().action);
    if (fish_went) {
        EXPECT_EQ(s.oil_follower().speed, 15.0f);
    }
}

TEST_F(special_ships, each_ship_holds_its_offer_while_the_others_countdown_runs) {
    ships_session s;
    ASSERT_TRUE(s.start(3));
    ASSERT_TRUE(s.until([&] { return s.shown("oil_offer"); }, 2, "oil offer"));
    game::oil_ship_scr& oil = s.oil();
    oil.wait_time = 20;  // the scene's rest of minutes adds nothing to what is held here
    EXPECT_EQ(oil.timer, 20);
    ASSERT_TRUE(s.until([&] { return s.shown("fish_ship"); }, 75, "fishing boat"));
    ASSERT_TRUE(s.until([&] { return s.fish_follower().speed == 0.0f; }, 20, "fishing boat's offer point"));
    s.run(30.0);
    EXPECT_FALSE(s.shown("fish_offer")) << "an unanswered oil offer holds it";
    EXPECT_FALSE(s.shown("fish_point"));
    EXPECT_EQ(s.fisher().timer, 0);

    oil.oil_ship_onay_click();  // the ad is ready: reward, and the oil ship sails
    ASSERT_TRUE(s.until([&] { return oil.timer == 0; }, 21, "oil countdown"));
    const double zero = s.w.time();
    ASSERT_TRUE(s.until([&] { return s.shown("fish_offer"); }, 1.1, "fishing offer"));
    EXPECT_LE(s.w.time() - zero, 1.0 + kSlack) << "at the first 1 s check that sees 0";
    EXPECT_EQ(s.fisher().timer, 20);

    // The oil ship worked and went to rest meanwhile; the open fishing offer
    // keeps it there past its rest.
    qm::path_follower& of = s.oil_follower();
    ASSERT_EQ(of.speed, 0.0f);
    s.run(s.oil().wait_time + 10.0);
    EXPECT_EQ(of.speed, 0.0f);
    s.fisher().fish_red_click();
    ASSERT_TRUE(s.until([&] { return s.fisher().timer == 0; }, 21, "fishing countdown"));
    const double fish_zero = s.w.time();
    ASSERT_TRUE(s.until([&] { return of.speed == 15.0f; }, 1.1, "oil ship leaving its rest"));
    EXPECT_LE(s.w.time() - fish_zero, 1.0 + kSlack);
}

TEST_F(special_ships, an_island_purchase_sends_an_idle_fishing_boat_on_its_new_route) {
    struct island_case {
        const char* what;
        bool press_badge;  // the badge the purchase shows is pressed at once
    };
    for (const island_case c : {island_case{"left alone", false}, island_case{"badge pressed", true}}) {
        SCOPED_TRACE(c.what);
        ships_session s;
        ASSERT_TRUE(s.start(1));
        ASSERT_TRUE(s.until([&] { return s.shown("fish_ship"); }, 75, "fishing boat"));
        s.step();  // sailing to its first offer point
        game::fisherman_boat_scr& f = s.fisher();
        qm::path_follower& follower = s.fish_follower();
        s.store.set_int(splash_scr::add_island, 2);
        s.w.main_camera()->get<game::ui_scr_2>()->add_island();
        EXPECT_TRUE(f.pass);
        EXPECT_TRUE(s.shown("fish_video_uiuse"));
        EXPECT_TRUE(s.shown("fish_click_2"));
        EXPECT_EQ(follower.path, s.object("fisherman_second_road").id());
        EXPECT_DOUBLE_EQ(follower.current_position(), 0.26);
        EXPECT_EQ(follower.speed, 15.0f);
        if (c.press_badge) f.fish_button_click();

        ASSERT_TRUE(s.until([&] { return follower.speed == 0.0f; }, 20, "a stop"));
        if (!c.press_badge) {
            EXPECT_NEAR(follower.current_position(), 0.35, 0.01) << "the offer point";
            EXPECT_FALSE(f.pass);
            s.run(1.0);
            EXPECT_FALSE(s.shown("fish_offer")) << "no pop-up after the move";
            EXPECT_EQ(f.timer, 0);
            EXPECT_EQ(s.ad_ready_sounds(), 0);
            EXPECT_LT(glm::distance(s.object("fish_point").position(), s.object("second_fish_point_pos").position()),
                      1e-4f);
            EXPECT_EQ(follower.speed, 0.0f) << "waits for its badge";
        } else {
            // The reward came on the way: past the offer point to the fishing point.
            EXPECT_NEAR(follower.current_position(), 0.6, 0.01) << "the fishing point";
            EXPECT_FALSE(f.pass);
            EXPECT_GT(s.bonus_within(4), 0.0f) << "paid";
        }
    }
}

// The oil ship opens its offer a second or two after a restart on the oil
// island, before any gate has paid: the offer is still about a minute of the
// saved income, never "Earn 0,0$", and no more than the estimate once the
// gates pay.
TEST_F(special_ships, an_offer_right_after_a_restart_is_sized_by_the_saved_income) {
    ships_session s;
    s.store.set_int(splash_scr::income, 9);
    ASSERT_TRUE(s.start(3));
    qm::log::take_lines();
    ASSERT_TRUE(s.until([&] { return s.shown("oil_offer"); }, 2, "oil offer"));
    ASSERT_EQ(count_lines(qm::log::take_lines(), "addmoney"), 0) << "before any gate pays";
    s.run(0.5);  // grown in: what the player reads
    const float at_offer = s.per_min();
    auto& money = *s.w.main_camera()->get<game::money_scr>();
    const float sized_by = money.money_amount;
    const std::string text = s.object("oil_offer").child(size_t{2})->get<qm::ui_text>()->text;
    EXPECT_NE(text, "Earn 0,0$");
    EXPECT_GT(at_offer, 0.0f);
    s.run(20);
    ASSERT_GT(count_lines(qm::log::take_lines(), "addmoney"), 0) << "the gates paid meanwhile";
    EXPECT_EQ(sized_by, money.money_amount) << "what the gates then pay";
}

TEST_F(special_ships, the_oil_ship_works_with_its_animation_running_and_pays_three_seconds_in) {
    ships_session s;
    ASSERT_TRUE(s.start(3));
    ASSERT_TRUE(s.until([&] { return s.shown("oil_offer"); }, 2, "oil offer"));
    game::oil_ship_scr& oil = s.oil();
    EXPECT_GT(oil.wait_time, 20.0f) << "the scene's rest, not the constructor's";
    oil.wait_time = 30;  // a rest of half a minute shows the rule as well as the scene's minutes
    qm::path_follower& follower = s.oil_follower();
    EXPECT_EQ(oil.animation_speed(), 0.0f);
    EXPECT_TRUE(s.shown("OilPoint"));
    EXPECT_EQ(s.object("oil_image").get<qm::ui_image>()->fill_amount, 1.0f);
    const std::string text = s.object("oil_offer").child(size_t{2})->get<qm::ui_text>()->text;
    EXPECT_EQ(text.rfind("Earn ", 0) == 0, text.find('K') == std::string::npos) << text;
    ASSERT_TRUE(s.until([&] { return s.rewarded().ready; }, 2, "a loaded ad"));

    oil.oil_ship_onay_click();
    ASSERT_TRUE(s.until([&] { return follower.speed == 15.0f; }, 0.3, "reward"));
    EXPECT_FALSE(s.shown("oil_video_uiuse"));
    ASSERT_TRUE(s.until([&] { return follower.speed == 0.0f; }, 10, "oil point"));
    const double arrived = s.w.time();
    EXPECT_EQ(oil.animation_speed(), 1.0f);
    const float estimate = s.per_min();
    const float paid = s.bonus_within(4);
    EXPECT_NEAR(s.w.time() - arrived, 3.0, kSlack);
    EXPECT_GE(paid, 0.9f * estimate);
    EXPECT_LE(paid, 1.2f * estimate);
    ASSERT_TRUE(s.until([&] { return follower.speed == 15.0f; }, 5, "end of the work"));
    EXPECT_NEAR(s.w.time() - arrived, 7.0, kSlack);
    EXPECT_EQ(oil.animation_speed(), 0.0f);
    EXPECT_FALSE(s.shown("OilPoint"));
    EXPECT_NEAR(s.object("oil_image").get<qm::ui_image>()->fill_amount, 0.0f, 1e-4f);
    ASSERT_TRUE(s.until([&] { return follower.speed == 0.0f; }, 10, "rest point"));
    const double rested = s.w.time();
    s.run(oil.wait_time - 1.0);
    EXPECT_EQ(follower.speed, 0.0f) << "still resting";
    // Meanwhile the fishing boat may have come to its offer; left open it
    // would hold the oil ship for good, so it is declined and counts down.
    if (s.fisher().timer != 0) {
        s.fisher().fish_red_click();
        ASSERT_TRUE(s.until([&] { return s.fisher().timer == 0; }, 21, "fishing countdown"));
    }
    ASSERT_TRUE(s.until([&] { return follower.speed == 15.0f; }, 2.5, "end of the rest"));
    EXPECT_GE(s.w.time() - rested, oil.wait_time - kSlack);
}

// The ad badge's two states differ by a mark, not by colour: "tap to watch"
// after a declined offer, a clock while an accepted video's reward is on its way.
TEST_F(special_ships, the_badge_shows_a_clock_while_the_reward_is_on_its_way) {
    struct badge_case {
        const char* what;
        bool accept;
    };
    for (const badge_case c : {badge_case{"declined", false}, badge_case{"accepted", true}}) {
        SCOPED_TRACE(c.what);
        ships_session s;
        ASSERT_TRUE(s.start(1));
        ASSERT_TRUE(s.to_first_offer());
        game::fisherman_boat_scr& f = s.fisher();
        c.accept ? f.fish_onay_click() : f.fish_red_click();
        s.step();
        EXPECT_TRUE(s.shown("fish_video_uiuse"));
        EXPECT_EQ(s.shown("fish_video_uiuse_waiting"), c.accept);
    }
}

}  // namespace
