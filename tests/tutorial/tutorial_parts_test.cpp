// The small pieces around the tutorial: the first boat's script, the pointer
// arrow, the tapping-hand hint and press ring, the title screen's pulse and
// start, and how the tutorial splits its texts.
#include <gtest/gtest.h>

#include "boats/player_1_first_scr.hpp"
#include "progress/main_scene_scr.hpp"
#include "ships/clicker_panel_scr.hpp"
#include "support/game_fixture.hpp"
#include "tutorial/tutorial_arrow.hpp"
#include "tutorial/tutorial_scr.hpp"

namespace {

using game_test::game_world;
using game_test::kFrame;

// Puts a boat that has both a path follower and its script into a fresh world for each test. The
// tests drive the boat by writing the follower's position and speed directly, then stepping the
// world and reading back what the script did to the follower.
class first_boat_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build();
        g.lane_routes(1);
        tutorial = &g.cam->add<game::tutorial_scr>();
        // A finished tutorial that does not know this boat: its entry leaves it to its script.
        g.store.set_int(game::splash_scr::tutorial, 1);
        boat = &g.w.create("player_1_first");
        follower = &boat->add<qm::path_follower>();
        follower->speed = 15;
        // The boat begins on a lane 1 path, so finding it on second_road later proves that the
        // script moved it there.
        follower->path = g.roads->first_roads[0];
        script = &boat->add<game::player_1_first_scr>();
        second = &g.loop_path("second_road", -11, 14, 8, 10);
        script->second_road = second->id();
        // Comes last: the stored tutorial value, the follower's path and second_road are all set
        // by the time the new components become active.
        g.w.activate_pending();
    }
    game_world g;
    game::tutorial_scr* tutorial = nullptr;
    qm::object* boat = nullptr;
    qm::object* second = nullptr;
    qm::path_follower* follower = nullptr;
    game::player_1_first_scr* script = nullptr;
};

TEST_F(first_boat_test, the_first_lap_leads_onto_the_second_road_and_later_laps_onto_lane_1s_paths) {
    // Position is a fraction of the lap. At 0.995 the boat has half a percent left, little enough
    // for a single frame at speed 15 to finish the lap.
    follower->position = 0.995;
    g.frames(1);
    EXPECT_EQ(follower->path, second->id());
    EXPECT_LT(follower->position, 0.1);
    EXPECT_FALSE(script->first_test);
    for (int lap = 0; lap < 8; ++lap) {
        follower->position = 0.995;
        g.frames(1);
        const auto& lane_1 = g.roads->first_roads;
        // Any of lane 1's paths will do, so the check is for membership rather than for one path.
        // Eight laps give a wrong choice several chances to show.
        EXPECT_NE(std::find(lane_1.begin(), lane_1.end(), follower->path), lane_1.end()) << "lap " << lap;
    }
}

TEST_F(first_boat_test, the_stops_slow_the_boat_and_start_their_stages) {
    script->after_first_money();
    g.run_for(1.0);
    EXPECT_NEAR(follower->speed, 0.0f, 1e-4f) << "stopped within 1 s";

    // The stop above left the speed at 0. It is put back to 15 so that an unchanged speed after
    // the first second_stop() can be told from a stop.
    follower->speed = 15;
    script->second_stop();
    g.run_for(0.5);
    EXPECT_EQ(follower->speed, 15.0f) << "the first call only arms the second";
    EXPECT_TRUE(script->second_ride_first_flag);
    script->second_stop();
    g.run_for(0.3);
    EXPECT_NEAR(follower->speed, 0.0f, 1e-4f) << "stopped within 0.3 s";
}

TEST_F(first_boat_test, the_burst_ends_at_cruising_speed_even_when_the_boat_was_slower_and_the_script_is_off) {
    // Starting at 3 separates the two possible endings: a burst that restored the earlier speed
    // would end at 3, not 15.
    follower->speed = 3;
    script->get_fast();
    EXPECT_EQ(follower->speed, 40.0f);
    // The burst's end has to arrive even though the script is disabled. It falls between 0.9 s,
    // when the speed is still 40, and 1.1 s, when it is 15.
    script->set_enabled(false);
    g.run_for(0.9);
    EXPECT_EQ(follower->speed, 40.0f);
    g.run_for(0.2);
    EXPECT_EQ(follower->speed, 15.0f);
}

// With y values: 100 to 150 by 0.5 s, back to 100 by 1.0 s, then up to 200 by 1.5 s, because b was
// moved during the leg towards a.
TEST(tutorial_arrow_test, moves_end_to_end_every_half_second_and_follows_moving_ends) {
    game_world g;
    g.build();
    qm::object& a = g.w.create("a", g.canvas);
    qm::object& b = g.w.create("b", g.canvas);
    a.set_position({100, 100, 0});
    b.set_position({100, 150, 0});
    qm::object& arrow = g.w.create("arrow", g.canvas);
    arrow.set_position({100, 100, 0});
    auto& t = arrow.add<game::tutorial_arrow>();
    t.arrow_pos_1 = a.id();
    t.arrow_pos_2 = b.id();
    g.w.activate_pending();
    g.run_for(0.5);
    EXPECT_NEAR(arrow.position().y, 150, 1e-3);
    b.set_position({100, 200, 0});  // read afresh at the next leg towards it
    g.run_for(0.5);
    EXPECT_NEAR(arrow.position().y, 100, 1e-3);
    g.run_for(0.5);
    EXPECT_NEAR(arrow.position().y, 200, 1e-3);
}

TEST(clicker_panel_test, the_tap_mark_shows_for_a_tenth_of_each_half_second_cycle) {
    game_world g;
    g.build();
    qm::object& hand = g.w.create("hand", g.canvas);
    qm::object& tik = g.w.create("tik", g.canvas);
    tik.show(false);
    auto& c = g.w.create("hint", g.canvas).add<game::clicker_panel_scr>();
    c.hand = hand.id();
    c.hand_tik = tik.id();
    g.w.activate_pending();
    std::vector<double> ons, offs;
    float biggest = 0;
    bool was = false;
    // 300 steps of 0.01 s make 3 s, or six cycles of half a second, which leaves room for the four
    // flashes checked below.
    for (int i = 0; i < 300; ++i) {  // in steps that divide every wait
        g.w.step(0.01);
        // Only changes are recorded. The mark starts hidden, as does `was`, so the first change is
        // an "on" and offs[i] is the end of the flash that began at ons[i].
        if (tik.shown() != was) (tik.shown() ? ons : offs).push_back(g.w.time());
        was = tik.shown();
        biggest = std::max(biggest, hand.local_scale().x);
    }
    ASSERT_GE(ons.size(), 4u);
    ASSERT_GE(offs.size(), 4u);
    // The tolerance is just over one 0.01 s step, since a change is seen only at the end of a
    // step.
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(offs[i] - ons[i], 0.1, 0.011) << "flash " << i;
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(ons[i] - ons[i - 1], 0.5, 0.025) << "cycle " << i;
    EXPECT_NEAR(biggest, 1.1f, 1e-3f);
}

TEST(clicker_panel_test, every_press_makes_its_own_ring_that_fades_and_goes_after_a_second) {
    game_world g;
    g.build();
    // The ring to copy lives outside the panel, so the panel's child count is the number of live
    // rings.
    qm::object& ring = g.w.create("cember", g.templates);
    ring.add<qm::ui_image>();
    qm::object& panel = g.w.create("panel", g.canvas);
    auto& c = panel.add<game::clicker_panel_2>();
    c.cember = ring.id();
    c.clicker_panel = panel.id();
    g.w.activate_pending();
    c.click_Down();
    g.run_for(0.3);
    c.click_Down();
    EXPECT_EQ(panel.child_count(), 2u);
    // Now 1.05 s after the first press and 0.75 s after the second: one ring has passed its
    // second, while the other is still there but more than half faded.
    g.run_for(0.75);
    EXPECT_EQ(panel.child_count(), 1u) << "the first ring is gone after its second";
    EXPECT_LT(panel.child(size_t{0})->get<qm::ui_image>()->tint.a, 0.5f);
    // The second ring is now 1.05 s old, so it has gone too.
    g.run_for(0.3);
    EXPECT_EQ(panel.child_count(), 0u);
}

TEST(title_test, the_prompt_pops_in_after_a_second_then_pulses_and_a_press_at_once_still_starts) {
    game_world g;
    g.build();
    qm::object& prompt = g.w.create("tap_to_continue_image", g.canvas);
    auto& title = g.w.create("title").add<game::main_scene_scr>();
    title.tap_to_continue_image = prompt.id();
    g.w.activate_pending();
    g.frames(1);
    EXPECT_EQ(prompt.local_scale().x, 0.0f);
    // Still just short of one second in total; the next wait brings it to about two, when the
    // pop-in is over.
    g.run_for(0.95);
    EXPECT_EQ(prompt.local_scale().x, 0.0f) << "invisible for the first second";
    g.run_for(1.05);
    EXPECT_NEAR(prompt.local_scale().x, 1.0f, 0.02f) << "popped in during the second";
    // Both start outside the pulse's range, so the first sample replaces them.
    float lo = 10, hi = 0;
    for (int i = 0; i < 240; ++i) {  // two periods of the pulse
        g.w.step(kFrame);
        lo = std::min(lo, prompt.local_scale().x);
        hi = std::max(hi, prompt.local_scale().x);
    }
    EXPECT_NEAR(hi, 1.1f, 1e-3f);
    EXPECT_NEAR(lo, 1.0f, 1e-2f);

    // Declared ahead of the world whose loader writes to it by reference, so it outlives that
    // loader.
    std::string loaded;
    game_world early;
    early.build();
    auto& t2 = early.w.create("title").add<game::main_scene_scr>();
    early.w.activate_pending();
    // Stands in for real scene loading: it notes the requested name and reports success.
    early.w.scene_loader = [&](qm::world&, const std::string& name) {
        loaded = name;
        return true;
    };
    t2.start_click();  // before anything showed
    early.frames(1);
    EXPECT_EQ(loaded, "Material Scene");
}

TEST(tutorial_text_test, splits_on_dots_keeping_empty_pieces) {
    using game::tutorial_scr;
    // The dots are separators and are dropped; other punctuation stays in its piece.
    EXPECT_EQ(tutorial_scr::pieces("H.i.!"), (std::vector<std::string>{"H", "i", "!"}));
    game_world g;
    g.build();
    const auto fifth = tutorial_scr::pieces(g.cam->add<tutorial_scr>().fifth_text);
    // Stops the test here if there are no pieces, as fifth[0] would then read past the end.
    ASSERT_FALSE(fifth.empty());
    EXPECT_EQ(fifth[0], "") << "the fifth text starts with an empty piece";
    std::string joined;
    for (const auto& p : fifth) joined += p;
    // Joining the pieces gives the text without its dots, so this also shows that splitting loses
    // no spaces or letters.
    EXPECT_EQ(joined, "These boats will pay you! You can make them move faster by tapping on them");
}

}  // namespace
