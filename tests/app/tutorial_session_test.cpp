// The first run on the game scene itself: a player taps through the whole
// tutorial from a fresh store, buys the first canal when asked, follows the
// first boat and ends it with the tap on that boat. Also what a later start
// does with a finished or an abandoned tutorial.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "boats/lane_scr.hpp"
#include "boats/player_1_first_scr.hpp"
#include "boats/road_scr.hpp"
#include "boats/traffic_control_scr.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "support/game_session.hpp"
#include "progress/splash_scr.hpp"
#include "tutorial/tutorial_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace {

using game::splash_scr;

// A step that divides every wait of the tutorial (0.01, 0.02, 0.03, 0.05, 0.1 s),
// so the measured times are the waits themselves, not whole frames past them.
constexpr double kStep = 0.01;

struct session : game_test::game_session {
    session() : game_session(kStep) {}
    game::tutorial_scr& tutorial() { return *w.main_camera()->get<game::tutorial_scr>(); }
    std::string text(const char* name) { return object(name).get<qm::ui_text>()->text; }
    float money() const { return store.get_float(splash_scr::money); }
};

class tutorial_session : public ::testing::Test {
protected:
    void SetUp() override {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
        qm::log::take_lines();
    }
    void TearDown() override { qm::log::set_quiet_notices(false); }

    // Times at which a label's text changed, while stepping until `until` holds.
    static std::vector<double> typing(session& s, const char* label, const std::function<bool()>& until) {
        std::vector<double> at;
        std::string last = s.text(label);
        while (!until()) {
            s.step();
            if (std::string now = s.text(label); now != last) {
                at.push_back(s.w.time());
                last = now;
            }
            if (at.size() > 200) break;
        }
        return at;
    }
    static void expect_steady(const std::vector<double>& at, double gap, const char* what) {
        for (size_t i = 1; i < at.size(); ++i)
            ASSERT_NEAR(at[i] - at[i - 1], gap, 1e-6) << what << ", change " << i;
    }
};

TEST_F(tutorial_session, a_first_run_taps_through_the_whole_tutorial) {
    session s;
    ASSERT_TRUE(s.load());
    game::tutorial_scr& t = s.tutorial();
    s.step();
    EXPECT_EQ(s.money(), 0.0f) << "a first run starts without money";
    EXPECT_FALSE(s.object("ui_panel").shown()) << "the panel waits while the guide talks";

    // The first text types out a piece every 0.03 s (the first piece at once).
    const size_t first_pieces = game::tutorial_scr::pieces(t.first_text).size();
    auto typed = typing(s, "first_text_ui", [&] { return t.first_tab_flag; });
    EXPECT_EQ(s.text("first_text_ui"), "Hello! Welcome to Quillmoor!");
    EXPECT_EQ(typed.size(), first_pieces);  // one character a piece
    expect_steady(typed, 0.03, "first text");

    // Tap: the second text; a tap while it is typed does nothing.
    t.tab_click();
    s.run(0.1);
    t.tab_click();
    EXPECT_FALSE(t.second_tab_flag);
    ASSERT_TRUE(s.run_until([&] { return t.second_tab_flag; }, 5));
    EXPECT_FALSE(s.object("first_text_ui").shown());
    EXPECT_EQ(s.text("second_text_ui"), "You need money to run your canal");

    // Tap: the third text, then the coin shower and the count-up by themselves.
    t.tab_click();
    ASSERT_TRUE(s.run_until([&] { return s.text("third_text_ui") == "Here is a gift for you: 100$"; }, 5));
    qm::object& coin_parent = *s.object("money_ui_pos").parent();
    auto coins_now = [&] {
        std::vector<qm::object_id> ids;
        for (size_t i = 0; i < coin_parent.child_count(); ++i)
            if (coin_parent.child(i)->name() == "money_ui") ids.push_back(coin_parent.child(i)->id());
        return ids;
    };
    std::vector<double> coin_times, count_times;
    std::vector<std::string> counted;
    std::vector<qm::object_id> coins_seen;
    // The label shows "0" already; blank it so that the count-up's first value shows as a change.
    s.object("money_text").get<qm::ui_text>()->text.clear();
    std::string label;
    const double shower_start = s.w.time();
    while (s.w.time() < shower_start + 6) {
        s.step();
        for (qm::object_id id : coins_now())
            if (std::find(coins_seen.begin(), coins_seen.end(), id) == coins_seen.end()) {
                coins_seen.push_back(id);
                coin_times.push_back(s.w.time());
            }
        if (std::string now = s.text("money_text"); now != label) {
            counted.push_back(now);
            count_times.push_back(s.w.time());
            label = now;
        }
        if (counted.size() < 101) {
            EXPECT_EQ(s.money(), 0.0f) << "the balance waits for the end of the count-up";
        }
    }
    EXPECT_EQ(coins_seen.size(), 20u);
    expect_steady(coin_times, 0.1, "coins");
    EXPECT_TRUE(coins_now().empty()) << "every coin is gone after its flight";
    ASSERT_GE(counted.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(counted[static_cast<size_t>(i)], std::to_string(i));
    count_times.resize(101);
    expect_steady(count_times, 0.02, "count-up");
    EXPECT_EQ(s.money(), 100.0f);
    EXPECT_TRUE(s.object("tutoriol_arrow").shown());
    EXPECT_TRUE(s.object("ui_panel").shown());

    // The canal, when asked: the arrow goes, the drill opens canal 1 and brings the first boat.
    ASSERT_TRUE(s.ui().active(game::upgrade::road));
    const float canal_price = s.ui().price(game::upgrade::road);
    s.ui().press(game::upgrade::road);
    s.step();
    EXPECT_FALSE(s.object("tutoriol_arrow").shown());
    qm::object& first = s.object("player_1_first");
    ASSERT_TRUE(s.run_until([&] { return first.shown(); }, 8)) << "the drill shows the first boat";
    auto& follower = *first.get<qm::path_follower>();

    // First earnings, first stop: the fourth text; tap to go on.
    ASSERT_TRUE(s.run_until([&] { return t.fourth_tab_flag; }, 15));
    EXPECT_EQ(s.text("fourth_text_ui"), "Congratulations! You have earned your first money!");
    EXPECT_LT(follower.speed, 0.5f) << "the boat stopped for it";
    EXPECT_GT(s.money(), 100.0f - canal_price) << "it has earned";
    t.tab_click();
    ASSERT_TRUE(s.run_until([&] { return follower.speed == game::rules::cruise_speed; }, 3)) << "on its way again";

    // The second stop comes on the second pass: the last text, the boat's tap control.
    qm::object& tap = *game::boat_tap_target(first);
    ASSERT_TRUE(s.run_until([&] { return tap.shown(); }, 30));
    EXPECT_EQ(s.text("fifth_text_ui"), "These boats will pay you! You can make them move faster by tapping on them");
    EXPECT_TRUE(s.object("sprite_obj").shown());
    {
        // The darkening leaves the boat to tap lit: the clear middle of the
        // spotlight sits on the boat, and the dark covers the rest of the screen.
        qm::object& dark = s.object("sprite_obj");
        const qm::vec2 boat_at = qm::world_to_screen(s.w, first.position());
        EXPECT_NEAR(dark.position().x, boat_at.x, 0.5f);
        EXPECT_NEAR(dark.position().y, boat_at.y, 0.5f);
        const qm::ui_rect& r = *dark.get<qm::ui_rect>();
        const qm::vec2 screen = s.object("tutorial_ui").get<qm::canvas>()->size();
        EXPECT_TRUE(glm::all(glm::lessThanEqual(qm::vec2(dark.position()) + r.min_corner(), qm::vec2(0.0f))));
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(qm::vec2(dark.position()) + r.max_corner(), screen)));
    }
    EXPECT_EQ(s.store.get_int(splash_scr::tutorial), 0);

    // The closing tap on the boat.
    s.w.input().tap_object(tap);
    s.step();
    s.step();
    EXPECT_EQ(s.store.get_int(splash_scr::tutorial), 1);
    EXPECT_TRUE(first.get<game::player_1_scr>()->enabled());
    EXPECT_FALSE(first.get<game::player_1_first_scr>()->enabled());
    EXPECT_TRUE(game::boat_look_ahead(first)->get<game::traffic_control_scr>()->enabled());
    EXPECT_TRUE(s.object("ui_panel").shown());
    EXPECT_THROW(s.object("sprite_obj"), std::runtime_error) << "destroyed";
    EXPECT_GT(follower.speed, game::rules::cruise_speed) << "the burst";
    s.run(3);
    EXPECT_NEAR(follower.speed, game::rules::cruise_speed, 0.01f) << "back to cruising";

    // The balance: the gift, less the canal, plus every gate payment since.
    int payments = 0;
    for (const std::string& line : qm::log::take_lines())
        if (line == "addmoney") ++payments;
    EXPECT_GE(payments, 2);
    EXPECT_FLOAT_EQ(s.money(), 100.0f - canal_price + static_cast<float>(payments) * s.ui().income_amount(1));

    // A later tap on the boat only boosts it.
    s.w.input().tap_object(tap);
    s.step();
    EXPECT_TRUE(s.object("ui_panel").shown());
    EXPECT_EQ(s.store.get_int(splash_scr::tutorial), 1);
}

TEST_F(tutorial_session, the_last_step_leaves_the_boat_to_tap_in_view_at_every_window_shape) {
    // Where the first boat stops on the screen depends on the stage's framing
    // for the window; the bubble must not cover it, nor the guide leave the screen.
    struct window {
        int width, height;
    };
    for (const window win : {window{540, 960}, window{1080, 2340}, window{720, 1280}, window{960, 540}}) {
        SCOPED_TRACE(std::to_string(win.width) + "x" + std::to_string(win.height));
        session s;
        ASSERT_TRUE(s.load());
        qm::set_window_size(s.w, win.width, win.height);
        game::tutorial_scr& t = s.tutorial();
        for (int tap = 0; tap < 2; ++tap) {
            ASSERT_TRUE(s.run_until([&] { return t.first_tab_flag || t.second_tab_flag; }, 10));
            t.tab_click();
        }
        ASSERT_TRUE(s.run_until([&] { return s.ui().active(game::upgrade::road); }, 10));
        s.ui().press(game::upgrade::road);
        ASSERT_TRUE(s.run_until([&] { return t.fourth_tab_flag; }, 30));
        t.tab_click();
        qm::object& first = s.object("player_1_first");
        qm::object& tap = *game::boat_tap_target(first);
        ASSERT_TRUE(s.run_until([&] { return tap.shown(); }, 30));
        s.run(1.5);  // the bubble's pop-in

        const qm::vec2 boat = qm::world_to_screen(s.w, first.position());
        const qm::screen_rect bubble = *qm::ui_screen_rect(s.object("bobble"));
        const float clear = 40;
        const bool covered = boat.x > bubble.lo.x - clear && boat.x < bubble.hi.x + clear &&
                             boat.y > bubble.lo.y - clear && boat.y < bubble.hi.y + clear;
        EXPECT_FALSE(covered) << "boat at " << boat.x << "," << boat.y << "; bubble " << bubble.lo.x << ","
                              << bubble.lo.y << " to " << bubble.hi.x << "," << bubble.hi.y;
        const qm::screen_rect guide = *qm::ui_screen_rect(s.object("caracter_image"));
        EXPECT_GE(guide.lo.y, 0.0f) << "the guide's feet on the screen";
    }
}

TEST_F(tutorial_session, quitting_mid_way_replays_it_from_the_first_stage_with_the_progress_reset) {
    session first;
    ASSERT_TRUE(first.load());
    game::tutorial_scr& t = first.tutorial();
    for (int tap = 0; tap < 2; ++tap) {
        ASSERT_TRUE(first.run_until([&] { return t.first_tab_flag || t.second_tab_flag; }, 10));
        t.tab_click();
    }
    ASSERT_TRUE(first.run_until([&] { return first.ui().active(game::upgrade::road); }, 10));
    first.ui().press(game::upgrade::road);
    first.run(9);  // canal 1 drilled open, the first boat out
    ASSERT_EQ(first.store.get_int(splash_scr::open_road_no), 1);

    session again;
    game_test::copy_progress(first.store, again.store);
    ASSERT_TRUE(again.load());
    again.step();
    EXPECT_EQ(again.store.get_int(splash_scr::open_road_no), 0);
    EXPECT_EQ(again.store.get_int(splash_scr::add_road), 1);
    EXPECT_EQ(again.money(), 0.0f);
    EXPECT_TRUE(again.object("yol_1").shown()) << "the world of the reset keys: canal 1 closed";
    EXPECT_FALSE(again.object("player_1_first").shown());
    EXPECT_FALSE(again.object("ui_panel").shown());
    game::tutorial_scr& t2 = again.tutorial();
    ASSERT_TRUE(again.run_until([&] { return t2.first_tab_flag; }, 5)) << "from the first text";
    EXPECT_EQ(again.text("first_text_ui"), "Hello! Welcome to Quillmoor!");
}

TEST_F(tutorial_session, a_finished_tutorial_hands_lane_1_its_first_boat_or_its_stand_in) {
    struct outcome {
        int add_boat, lane_1_count;
        bool first_boat_sails;  // else it has given way to a stand-in and is gone
        int lane_1_boats;       // shown boats tagged for lane 1
    };
    for (const outcome o : {outcome{1, 0, true, 1}, outcome{3, 2, false, 3}}) {
        session s;
        s.store.set_int(splash_scr::tutorial, 1);
        s.store.set_int(splash_scr::add_road, 2);
        s.store.set_int(splash_scr::open_road_no, 1);
        s.store.set_int(splash_scr::add_boat, o.add_boat);
        s.store.set_int(splash_scr::player_1_count, o.lane_1_count);
        ASSERT_TRUE(s.load());
        s.run(0.5);
        if (!o.first_boat_sails) {
            EXPECT_THROW(s.object("player_1_first"), std::runtime_error) << "add_boat " << o.add_boat;
        } else {
            qm::object& first = s.object("player_1_first");
            EXPECT_TRUE(first.shown());
            EXPECT_TRUE(first.get<game::player_1_scr>()->enabled());
            EXPECT_FALSE(first.get<game::player_1_first_scr>()->enabled());
            // An ordinary lane-1 boat: the player can tap it and it keeps its distance.
            EXPECT_TRUE(first.child(size_t{1})->shown()) << "its tap target";
            EXPECT_TRUE(first.child(size_t{2})->get<game::traffic_control_scr>()->enabled()) << "its spacing";
        }
        EXPECT_EQ(static_cast<int>(s.w.find_all_by_tag("player_1").size()), o.lane_1_boats) << "add_boat " << o.add_boat;
        EXPECT_FALSE(s.object("caracter_image").get<qm::ui_image>() == nullptr);
        EXPECT_TRUE(s.object("ui_panel").shown()) << "no stage runs";
    }
}

}  // namespace
