// What the upgrades do to the world: the lane a new boat takes, canals and
// the second island's docks, pipes and big docks by road level, new boat
// models, the island stages, the upgrade counter's milestones and the
// special ships that wait for a rewarded ad.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/upgrade_fixture.hpp"

namespace {

using game::splash_scr;
using game_test::kFrame;
using game_test::upgrade_world;

// Store keys in lane order, so lane n is at index n - 1.
const std::string* const kCounts[] = {&splash_scr::player_1_count, &splash_scr::player_2_count,
                                      &splash_scr::player_3_count, &splash_scr::player_4_count};

// Counts whole lines that match exactly; a line that only contains the text does not count.
int count_lines(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Each test gets a fresh upgrade world that has already run its first frame. The helpers read and
// write the store's counters, while boats() reads what is on the lanes, so a test can check the
// two against each other.
class ui_scr_2_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build_upgrades();
        g.frames(1);  // the tutorial's entry shows the first boat
        // Throws away what the start-up logged, so a test begins with an empty log.
        qm::log::take_lines();
    }
    int get(const std::string& key) const { return g.store.get_int(key); }
    void set(const std::string& key, int v) { g.store.set_int(key, v); }
    // Writes the numbers only and places no boats. The counts and the boats on the lanes may
    // therefore differ, and tests compare how much each one grew.
    void counts(std::array<int, 4> c) {
        for (size_t i = 0; i < 4; ++i) set(*kCounts[i], c[i]);
    }
    std::array<int, 4> counts() const {
        return {get(splash_scr::player_1_count), get(splash_scr::player_2_count), get(splash_scr::player_3_count),
                get(splash_scr::player_4_count)};
    }
    std::array<int, 4> boats() const {
        return {g.boats_on_lane(1), g.boats_on_lane(2), g.boats_on_lane(3), g.boats_on_lane(4)};
    }
    // Steps whole frames up to an absolute world time. The small tolerance absorbs rounding in the
    // summed frame times, so a clock that lands a hair under t does not run one frame too many.
    void run_until(double t) {
        while (g.w.time() < t - 1e-9) g.w.step(kFrame);
    }

    upgrade_world g;
};

// ---- boats -------------------------------------------------------------------------------

TEST_F(ui_scr_2_test, a_new_boat_takes_the_open_lane_with_the_fewest_boats) {
    // With three or four canals open a tie goes to the lowest of the tied lanes: 4,4,4,4 gives
    // lane 1 and 5,4,4,4 gives lane 2. With two open, lane 1 needs strictly fewer boats than lane
    // 2, so 3,3 gives lane 2.
    struct lane_case {
        int open;  // canals 1..open open
        std::array<int, 4> counts;
        int lane;
    };
    const lane_case cases[] = {
        {1, {2, 0, 0, 0}, 1}, {1, {6, 0, 0, 0}, 1},
        {2, {3, 3, 0, 0}, 2}, {2, {2, 3, 0, 0}, 1}, {2, {4, 3, 0, 0}, 2},
        {3, {2, 2, 2, 0}, 1}, {3, {3, 2, 2, 0}, 2}, {3, {3, 3, 2, 0}, 3}, {3, {2, 3, 2, 0}, 1},
        {4, {4, 4, 4, 3}, 4}, {4, {4, 4, 4, 4}, 1}, {4, {5, 4, 4, 4}, 2}, {4, {5, 5, 4, 4}, 3},
    };
    for (const lane_case& c : cases) {
        SCOPED_TRACE("open " + std::to_string(c.open) + ": " + std::to_string(c.counts[0]) + "," +
                     std::to_string(c.counts[1]) + "," + std::to_string(c.counts[2]) + "," +
                     std::to_string(c.counts[3]));
        g.open_canals(c.open);
        counts(c.counts);
        // One world serves all the cases and its boats pile up, so the starting number is read
        // anew for each case.
        const std::array<int, 4> before = boats();
        g.fx->add_boat(true);
        const std::array<int, 4> after_counts = counts(), after = boats();
        for (int lane = 1; lane <= 4; ++lane) {
            const size_t i = static_cast<size_t>(lane - 1);
            // The stored count and the boats on the lane must grow together by one on the expected
            // lane, and both must stay as they were on the others.
            const int grew = lane == c.lane ? 1 : 0;
            EXPECT_EQ(after_counts[i], c.counts[i] + grew) << "lane " << lane;
            EXPECT_EQ(after[i], before[i] + grew) << "lane " << lane;
        }
    }
}

TEST_F(ui_scr_2_test, with_no_canal_open_no_boat_comes_but_a_purchase_still_counts) {
    g.open_canals(0);
    counts({2, 0, 0, 0});
    const std::array<int, 4> before = boats();
    g.fx->add_boat(true);
    EXPECT_EQ(boats(), before);
    EXPECT_EQ(counts(), (std::array<int, 4>{2, 0, 0, 0}));
    EXPECT_EQ(get(splash_scr::upgrade_count), 1);

    g.open_canals(1);
    // The argument tells a purchase from a boat given for free: both add to the lane, only the
    // purchase raises the upgrade counter.
    g.fx->add_boat(false);
    EXPECT_EQ(get(splash_scr::player_1_count), 3) << "a boat that is no purchase";
    EXPECT_EQ(get(splash_scr::upgrade_count), 1);
}

TEST_F(ui_scr_2_test, the_second_boat_replaces_the_tutorials_first_boat) {
    ASSERT_TRUE(g.player_1_first->shown());
    // Kept as an id because the purchase destroys the object; looking the id up then gives null.
    const qm::object_id first = g.player_1_first->id();
    g.open_canals(1);
    g.spawn_boat(1, "player_1_boat");
    counts({1, 0, 0, 0});
    ASSERT_EQ(g.boats_on_lane(1), 2);
    g.fx->add_boat(true);
    g.frames(1);
    EXPECT_EQ(g.w.get(first), nullptr);
    EXPECT_EQ(get(splash_scr::player_1_count), 2);
    EXPECT_EQ(g.boats_on_lane(1), 3) << "the counted two and an uncounted stand-in for the first boat";
}

// A restart shows each lane's count of boats plus, once boats have been
// bought twice, one stand-in for the first boat: live play must not show
// more. While lane 1 keeps its single boat and lane 2 takes the new ones,
// every purchase finds lane 1's count at 1.
TEST_F(ui_scr_2_test, the_first_boats_stand_in_comes_only_once) {
    g.open_canals(2);
    g.spawn_boat(1, "player_1_boat");
    counts({1, 0, 0, 0});
    g.fx->add_boat(true);  // lane 2: 1 < 0 is false
    g.fx->add_boat(true);  // lane 2 again: 1 < 1 is false
    g.frames(1);
    ASSERT_EQ(counts(), (std::array<int, 4>{1, 2, 0, 0}));
    EXPECT_EQ(g.boats_on_lane(2), 2);
    EXPECT_EQ(g.boats_on_lane(1), 2) << "lane 1's counted boat and one stand-in";
}

TEST_F(ui_scr_2_test, the_first_boat_purchase_sends_the_fishing_boat_a_minute_later) {
    g.open_canals(1);
    // With lane 1 at 0 the purchase below is the first boat, which is what starts the fishing
    // boat's wait.
    counts({0, 0, 0, 0});
    const double t0 = g.w.time();
    g.fx->add_boat(true);
    EXPECT_EQ(get(splash_scr::player_1_count), 1);
    // The long wait runs in half-second steps; run_until then goes frame by frame to one frame
    // short of the first poll at 60.2 s, so the checks sit on both sides of it.
    g.run_for_steps(60, 0.5);
    run_until(t0 + 60.2 - kFrame);
    EXPECT_FALSE(g.fish_ship->shown());
    // While add_failty is false an ad is there to be taken, and the taking sets it, so the flag
    // tells the test when a ship got its ad.
    EXPECT_FALSE(g.ad->add_failty);
    g.frames(1);
    EXPECT_TRUE(g.fish_ship->shown());
    EXPECT_TRUE(g.ad->add_failty) << "the ad is taken";
}

TEST_F(ui_scr_2_test, an_income_purchase_gives_every_lane_boat_the_new_model) {
    std::vector<std::pair<qm::object*, int>> fleet = {
        {&g.spawn_boat(1, "a"), 1}, {&g.spawn_boat(3, "b"), 3}, {&g.spawn_boat(4, "c"), 4}};
    // The tutorial's boat joins the fleet to show that it is given the new model as well.
    fleet.emplace_back(g.player_1_first, 1);
    g.frames(2);
    for (auto& [boat, lane] : fleet)
        ASSERT_EQ(game_test::game_world::holder(*boat).child(size_t{0})->name(), "model_" + std::to_string(lane) + "_1");
    set(splash_scr::income, 3);
    // The level must be in the store before the call. Model names are built from lane and income
    // level, so a lane 4 boat at income 3 must carry model_4_3.
    g.fx->add_income();
    g.frames(1);
    for (auto& [boat, lane] : fleet) {
        SCOPED_TRACE(boat->name());
        qm::object& holder = game_test::game_world::holder(*boat);
        // Exactly one child means that the old model is gone from the holder and not just covered
        // by the new one.
        ASSERT_EQ(holder.child_count(), 1u);
        EXPECT_EQ(holder.child(size_t{0})->name(), "model_" + std::to_string(lane) + "_3");
    }
    EXPECT_EQ(get(splash_scr::upgrade_count), 1);
}

TEST_F(ui_scr_2_test, an_income_purchase_with_no_boats_only_counts) {
    g.w.destroy(*g.player_1_first);
    g.frames(1);
    // Counted after the boat has gone, so an unchanged number shows that no model was created
    // without a boat to hold it.
    const size_t objects = g.w.object_count();
    set(splash_scr::income, 2);
    g.fx->add_income();
    g.frames(1);
    EXPECT_EQ(g.w.object_count(), objects);
    EXPECT_EQ(get(splash_scr::upgrade_count), 1);
}

// ---- roads ---------------------------------------------------------------------------------

TEST_F(ui_scr_2_test, a_road_purchase_drills_the_next_canal) {
    // Canal 1 is the exception: its blocker stays when the drill appears, while the blockers of
    // canals 2 to 4 hide in the same call. With four canals open there is no further drill and the
    // stored number stays at 4.
    struct canal_case {
        int open_before;
        int drill;          // 1..4 shown; 0 none
        bool blocker_goes;  // its blocker hides at once
    };
    const canal_case cases[] = {{0, 1, false}, {1, 2, true}, {2, 3, true}, {3, 4, true}, {4, 0, false}};
    std::array<qm::object_id, 4> drills{};  // drills are destroyed on the way: by handle
    for (size_t k = 0; k < 4; ++k) drills[k] = g.drills[k]->id();
    // A destroyed drill counts as not shown, so drills from earlier cases can be checked in the
    // later ones.
    auto shown = [&](size_t k) {
        qm::object* d = g.w.get(drills[k]);
        return d && d->shown();
    };
    set(splash_scr::add_road, 2);  // no dock, pipe or big dock at this level
    for (const canal_case& c : cases) {
        SCOPED_TRACE(c.open_before);
        set(splash_scr::open_road_no, c.open_before);
        // Setting the store moves no blocker, so the state left by the earlier cases is recorded
        // and only this case's own blocker may change.
        std::array<bool, 4> blockers_before{};
        for (size_t k = 0; k < 4; ++k) blockers_before[k] = g.blockers[k]->shown();
        g.fx->open_road();
        EXPECT_EQ(get(splash_scr::open_road_no), std::min(c.open_before + 1, 4));
        for (int k = 1; k <= 4; ++k) {
            const size_t i = static_cast<size_t>(k - 1);
            const bool this_one = k == c.drill;
            EXPECT_EQ(g.blockers[i]->shown(), this_one && c.blocker_goes ? false : blockers_before[i]) << "blocker " << k;
            EXPECT_EQ(shown(i), this_one) << "drill " << k;
        }
        // Without a drill there is no lifetime to check, and the index drill - 1 below would wrap
        // round.
        if (c.drill == 0) continue;
        const qm::object_id drill = drills[static_cast<size_t>(c.drill - 1)];
        // Stops one frame short of 8 s and then runs that frame, which pins the drill's end to the
        // frame.
        g.run_for(8 - kFrame);
        EXPECT_NE(g.w.get(drill), nullptr) << "the drill works for 8 s";
        g.frames(1);
        EXPECT_EQ(g.w.get(drill), nullptr);
    }
    EXPECT_TRUE(g.blockers[0]->shown()) << "canal 1's blocker waits for its drill";
}

TEST_F(ui_scr_2_test, the_second_islands_first_dock_swaps_its_props) {
    set(splash_scr::open_road_no, 4);
    set(splash_scr::add_road, 6);
    // With all four canals open the road purchase drills nothing, so only the effects of road
    // level 6 are seen.
    qm::object& fresh = *g.ada_3_second_props;
    g.fx->open_road();
    EXPECT_TRUE(g.ada_3_boats[0]->shown());
    EXPECT_FALSE(g.ada_3_boats[1]->shown());
    // The new props come one by one, 0.15 s apart.
    EXPECT_TRUE(fresh.child(size_t{0})->shown());
    // The first prop is shown in the call itself at its starting size, before any frame has run.
    EXPECT_FLOAT_EQ(fresh.child(size_t{0})->local_scale().x, 0.001f);
    EXPECT_FALSE(fresh.child(size_t{1})->shown());
    g.run_for(0.15 - kFrame);
    EXPECT_FALSE(fresh.child(size_t{1})->shown());
    g.frames(1);
    EXPECT_TRUE(fresh.child(size_t{1})->shown());
    EXPECT_FALSE(fresh.child(size_t{2})->shown());
    // The third prop is due 0.30 s after the purchase, two intervals of 0.15 s.
    g.run_for(0.15);
    EXPECT_TRUE(fresh.child(size_t{2})->shown());
    // The last prop started at 0.30 s, so one more second must bring all three to their full 0.9.
    g.run_for(1.0);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(fresh.child(i)->local_scale().x, 0.9f);
        qm::object& old = *g.ada_3_props->child(i);
        EXPECT_FLOAT_EQ(old.local_scale().x, 0.0f);
        EXPECT_TRUE(old.shown()) << "shrunk away, not hidden";
    }
}

TEST_F(ui_scr_2_test, later_roads_grow_docks_pipes_and_big_docks_with_their_boats) {
    // The cases run in order of road level on one world, each building on the one before. Docks
    // and pipes start growing from 0.001, big docks from 0.
    struct road_case {
        int road;
        qm::object* grows;
        float from;
        qm::object* boat;
        int island_4_child;  // shown with it; -1 none
    };
    const road_case cases[] = {
        {7, g.ada_3_dock_2, 0.001f, g.ada_3_boats[1], -1}, {8, g.ada_3_dock_3, 0.001f, g.ada_3_boats[2], -1},
        {9, g.pipes[0], 0.001f, g.oil_ships[0], 6},        {10, g.pipes[1], 0.001f, g.oil_ships[1], 7},
        {11, g.pipes[2], 0.001f, g.oil_ships[2], 8},       {12, g.big_docks[0], 0.0f, g.cruisers[0], -1},
        {13, g.big_docks[1], 0.0f, g.cruisers[1], -1},     {14, g.big_docks[2], 0.0f, g.cruisers[2], -1},
    };
    set(splash_scr::open_road_no, 4);
    for (size_t n = 0; n < std::size(cases); ++n) {
        const road_case& c = cases[n];
        SCOPED_TRACE(c.road);
        // Read before the purchase, because the call sets the scale to its starting value; this is
        // the size the growth has to come back to.
        const qm::vec3 scale = c.grows->local_scale();
        set(splash_scr::add_road, c.road);
        g.fx->open_road();
        EXPECT_TRUE(c.grows->shown());
        EXPECT_EQ(c.grows->local_scale(), qm::vec3(c.from));
        EXPECT_TRUE(c.boat->shown());
        if (c.island_4_child >= 0) {
            EXPECT_TRUE(g.island_4->child(static_cast<size_t>(c.island_4_child))->shown());
        }
        // Whatever belongs to a higher road level must still be hidden: after road 12, the big
        // docks and cruisers of 13 and 14.
        for (size_t later = n + 1; later < std::size(cases); ++later) {
            EXPECT_FALSE(cases[later].grows->shown()) << "road " << cases[later].road;
            EXPECT_FALSE(cases[later].boat->shown()) << "road " << cases[later].road;
            if (cases[later].island_4_child >= 0) {
                EXPECT_FALSE(g.island_4->child(static_cast<size_t>(cases[later].island_4_child))->shown());
            }
        }
        g.run_for(1.0);
        EXPECT_NEAR(c.grows->local_scale().x, scale.x, 1e-5f);
        EXPECT_NEAR(c.grows->local_scale().z, scale.z, 1e-5f);
    }
}

// ---- the upgrade counter ---------------------------------------------------------------------

TEST_F(ui_scr_2_test, road_boat_and_income_purchases_count_island_purchases_do_not) {
    g.open_canals(1);
    set(splash_scr::open_road_no, 4);
    set(splash_scr::add_road, 2);
    set(splash_scr::player_1_count, 2);
    // One purchase of each counted kind takes the counter from 0 to 3; the free boat and the two
    // island purchases after them must leave it there.
    g.fx->open_road();
    g.fx->add_boat(true);
    g.fx->add_income();
    EXPECT_EQ(get(splash_scr::upgrade_count), 3);
    g.fx->add_boat(false);
    // Level 2 opens an island and level 5 lies past the last one; neither may count.
    for (int level : {2, 5}) {
        set(splash_scr::add_island, level);
        g.fx->add_island();
    }
    EXPECT_EQ(get(splash_scr::upgrade_count), 3);
}

TEST_F(ui_scr_2_test, the_counters_third_purchase_grows_the_first_prop_group_one_prop_at_a_time) {
    set(splash_scr::upgrade_count, 2);
    // The counter stands at 2, so the income purchase below is the third and sets off the first
    // group.
    qm::object& props = *g.prop_groups[0];
    const double t0 = g.w.time();
    g.fx->add_income();
    ASSERT_EQ(get(splash_scr::upgrade_count), 3);
    EXPECT_TRUE(props.child(size_t{0})->shown());
    EXPECT_FLOAT_EQ(props.child(size_t{0})->local_scale().x, 0.001f);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Prop i starts 0.05 s times i after the purchase, the second at 0.05 s and the third at
        // 0.10 s. Each is checked one frame before its start and again on it.
        run_until(t0 + 0.05 * static_cast<double>(i) - kFrame);
        EXPECT_FALSE(props.child(i)->shown());
        g.frames(1);
        EXPECT_TRUE(props.child(i)->shown());
        // The growth may already have moved within the frame that shows the prop, so a bound is
        // checked here instead of the exact starting size.
        EXPECT_LT(props.child(i)->local_scale().x, 0.2f) << "it starts from almost nothing";
    }
    // Each takes 1 s from its own start.
    const float target[] = {1.2f, 1.4f, 1.6f};
    run_until(t0 + 0.10 + 0.5);
    // Half a second into the third prop's growth. The distance is absolute, so a growth that
    // swings past 1.6 on its way also counts as still moving.
    EXPECT_GT(std::abs(props.child(size_t{2})->local_scale().x - target[2]), 0.01f) << "still growing";
    run_until(t0 + 0.10 + 1.0);
    // Each prop ends at a size of its own, not at a common scale.
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(props.child(i)->local_scale().x, target[i]) << i;
    EXPECT_FALSE(g.prop_groups[1]->child(size_t{0})->shown());
    EXPECT_FALSE(g.prop_groups[2]->child(size_t{0})->shown());
}

TEST(ui_scr_2_counter_test, the_milestones_are_the_third_sixth_and_ninth_counted_purchase) {
    // The table holds the counter before the purchase, so 2 stands for the third one; the trace
    // prints the number after it.
    struct milestone_case {
        int count_before;
        int group;  // 0..2: props_2..props_4 starts growing; -1 none
        bool crescent;
    };
    const milestone_case cases[] = {{1, -1, false}, {2, 0, false}, {4, -1, false}, {5, 1, false},
                                    {7, -1, false}, {8, 2, true},  {9, -1, false}, {20, -1, false}};
    for (const milestone_case& c : cases) {
        SCOPED_TRACE(c.count_before + 1);
        // Each case needs a new world, since a milestone leaves props grown and the island
        // changed.
        upgrade_world g;
        g.build_upgrades();
        g.frames(1);
        g.store.set_int(splash_scr::upgrade_count, c.count_before);
        g.fx->add_income();
        // Long enough for the crescent island's new part, which comes 1.5 s after the purchase,
        // and for the first prop in the way, which takes 1 s to shrink and hide.
        g.run_for(2.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(g.prop_groups[static_cast<size_t>(k)]->child(size_t{0})->shown(), k == c.group) << "props_" << k + 2;
        // The name is compared too, so a lookup that returns some other part does not pass for the
        // new one.
        EXPECT_EQ(game::crescent_new_part(*g.hilal_ada) && game::crescent_new_part(*g.hilal_ada)->name() == "new_part" &&
                      game::crescent_new_part(*g.hilal_ada)->shown(),
                  c.crescent);
        EXPECT_EQ(g.delete_props[0]->shown(), !c.crescent);
    }
}

TEST_F(ui_scr_2_test, the_ninth_purchase_changes_the_crescent_island) {
    set(splash_scr::upgrade_count, 8);
    qm::object& old_part = *game::crescent_old_part(*g.hilal_ada);
    qm::object& new_part = *game::crescent_new_part(*g.hilal_ada);
    // The old part is destroyed at the end of its slide, so its presence is asked for by id and
    // the reference is used only while the id still resolves.
    const qm::object_id old_id = old_part.id();
    const double t0 = g.w.time();
    g.fx->add_income();

    // The props in the way shrink, 0.05 s apart, and hide when done (1 s each).
    for (size_t k = 0; k < g.delete_props.size(); ++k) {
        SCOPED_TRACE(k);
        // Prop k shrinks from 0.05 k to 0.05 k + 1 s: the fourth, k = 3, from 0.15 s to 1.15 s. It
        // must still be visible two frames before its end.
        const double start = t0 + 0.05 * static_cast<double>(k);
        run_until(start + 1.0 - 2 * kFrame);
        EXPECT_TRUE(g.delete_props[k]->shown());
        EXPECT_GT(g.delete_props[k]->local_scale().x, 0.0f);
        run_until(start + 1.0);
        EXPECT_FALSE(g.delete_props[k]->shown());
    }

    // Then, after all ten prop slots and a second: the island itself.
    run_until(t0 + 1.5 - kFrame);
    // Ten slots of 0.05 s and one second make 1.5 s. One frame before that the old part has not
    // moved from z = 3 and the new one is hidden.
    EXPECT_FALSE(new_part.shown());
    EXPECT_FLOAT_EQ(old_part.local_position().z, 3.0f);
    // The highest weight seen is followed frame by frame; the check of the end value alone would
    // miss a blend that went past 99 and came back.
    float most = 0;
    bool old_gone_before_its_slide = false;
    while (g.w.time() < t0 + 4.0 - 1e-9) {
        g.frames(1);
        if (!g.hilal_mesh->blend_weights.empty()) most = std::max(most, g.hilal_mesh->blend_weights[0]);
        // The slide lasts from 1.5 s to 2.5 s. Two frames of leeway are left at its end, and the
        // old part must be there until then.
        if (g.w.time() < t0 + 2.5 - 2 * kFrame && !g.w.get(old_id)) old_gone_before_its_slide = true;
        // Picks the frame at 2.0 s, the middle of the slide, where the old part should be near (3
        // - 15.4) / 2 = -6.2. The clock is a sum of frame times, hence the tolerance.
        if (std::abs(g.w.time() - (t0 + 2.0)) < 1e-9) {
            EXPECT_TRUE(new_part.shown());
            ASSERT_NE(g.w.get(old_id), nullptr);
            // Linear: half way after half the second (within the frame a tween
            // started in a frame advances in it).
            EXPECT_NEAR(old_part.local_position().z, (3.0f + -15.4f) / 2, 0.4f) << "a steady slide";
        }
    }
    EXPECT_FALSE(old_gone_before_its_slide);
    EXPECT_EQ(g.w.get(old_id), nullptr) << "the old part sails off and goes";
    EXPECT_FLOAT_EQ(new_part.local_scale().x, 1.0f);
    ASSERT_FALSE(g.hilal_mesh->blend_weights.empty());
    EXPECT_EQ(most, 99.0f);
    EXPECT_EQ(g.hilal_mesh->blend_weights[0], 99.0f);
}

// ---- islands -------------------------------------------------------------------------------

TEST_F(ui_scr_2_test, island_purchases_move_the_view_stage_by_stage) {
    // A purchase gives the new stage 2 and lowers the stage before it to 1; stages not reached yet
    // stay at 0. The cases build on one another in one world, and level 5 must leave the fourth
    // stage in view.
    struct stage_case {
        int level;
        std::array<int, 4> priorities;
    };
    const stage_case cases[] = {
        {2, {1, 2, 0, 0}}, {3, {1, 1, 2, 0}}, {4, {1, 1, 1, 2}}, {5, {1, 1, 1, 2}}};
    for (const stage_case& c : cases) {
        SCOPED_TRACE(c.level);
        set(splash_scr::add_island, c.level);
        g.fx->add_island();
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(g.stages[k]->priority, c.priorities[k]) << "Stage" << k + 1;
    }
}

TEST_F(ui_scr_2_test, the_second_island_comes_out_of_its_cover_and_the_sea_and_lanes_grow) {
    qm::object& cover = *game::island_cover(*g.island_3);
    set(splash_scr::add_island, 2);
    const double t0 = g.w.time();
    g.fx->add_island();
    // The sea and the lane routes change within the call, before any frame has run, while the
    // cover takes 3 s to go.
    EXPECT_EQ(g.water->local_scale(), g.water_marker->local_scale());
    EXPECT_EQ(g.water->local_position(), g.water_marker->local_position());
    EXPECT_EQ(g.roads->first_roads, g.roads->first_roads_2);
    EXPECT_EQ(g.roads->second_roads, g.roads->second_roads_2);
    EXPECT_EQ(g.roads->third_roads, g.roads->third_roads_2);
    EXPECT_EQ(g.roads->fourth_roads, g.roads->fourth_roads_2);

    run_until(t0 + 1.0);
    EXPECT_FLOAT_EQ(cover.local_position().z, 5.0f) << "a second's pause first";
    // After the one-second pause the cover slides from z = 5 to -33 in two seconds. Two frames
    // before the end it must be visible and short of its goal; at 3 s it is there and hidden.
    run_until(t0 + 3.0 - 2 * kFrame);
    EXPECT_TRUE(cover.shown());
    EXPECT_GT(cover.local_position().z, -33.0f);
    run_until(t0 + 3.0);
    EXPECT_FLOAT_EQ(cover.local_position().z, -33.0f);
    EXPECT_FALSE(cover.shown());
    EXPECT_EQ(g.island_3_mesh->materials[0], (qm::color{1, 1, 1, 1}));
    EXPECT_TRUE(game::island_cover(*g.island_4)->shown()) << "the oil island's cover stays";
}

TEST_F(ui_scr_2_test, the_oil_island_brings_the_oil_ship_which_takes_an_ad) {
    set(splash_scr::add_island, 3);
    const double t0 = g.w.time();
    g.fx->add_island();
    EXPECT_TRUE(g.oil_ship->shown());
    // The ship shows in the call itself but takes the ad only at 1.2 s, so the flag is checked one
    // frame before and on that time.
    run_until(t0 + 1.2 - kFrame);
    EXPECT_FALSE(g.ad->add_failty);
    g.frames(1);
    EXPECT_TRUE(g.ad->add_failty);
    run_until(t0 + 3.0);
    EXPECT_FALSE(game::island_cover(*g.island_4)->shown());
    EXPECT_EQ(g.island_4_mesh->materials[0], (qm::color{1, 1, 1, 1}));
}

TEST_F(ui_scr_2_test, the_big_island_drops_its_covers) {
    set(splash_scr::add_island, 4);
    g.fx->add_island();
    // No frame has run since the purchase: these covers hide at once, unlike the sliding covers of
    // the two islands before.
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(game::big_island_cover(*g.island_5, i)->shown()) << i;
    for (qm::object* dock : g.big_docks) EXPECT_FALSE(dock->shown()) << "the docks come with the roads";
}

TEST_F(ui_scr_2_test, a_fifth_island_purchase_changes_nothing) {
    set(splash_scr::add_island, 5);
    // A shown and idle fishing boat is what an island purchase sends on a new route, so the zero
    // route changes below show that level 5 does not.
    g.fish_ship->show(true);
    const qm::vec3 sea = g.water->local_scale();
    g.fx->add_island();
    g.run_for(3.0);
    EXPECT_EQ(g.stages[0]->priority, 2);
    EXPECT_EQ(g.water->local_scale(), sea);
    EXPECT_FALSE(g.oil_ship->shown());
    EXPECT_TRUE(game::big_island_cover(*g.island_5, 0)->shown());
    EXPECT_EQ(g.fisher->route_changes, 0);
}

TEST_F(ui_scr_2_test, a_new_island_sends_an_idle_fishing_boat_on_its_new_route) {
    // A marker just ahead of the fishing boat: it must not fire on the jump.
    qm::object& route = g.line_path("fish_route", 30, -20, 20);
    // The marker sits at 0.1, between the start at 0 and the 0.26 the boat jumps to. If the jump
    // fired it, the ad component's load_requests would rise.
    qm::object& mark = g.w.create("marker", &route);
    auto& marker = mark.add<qm::route_marker>();
    marker.at = 0.1f;
    marker.target = g.cam->id();
    marker.component_name = "RewardedAD";
    marker.op = "LoadRewarded";
    g.w.activate_pending();
    auto* follower = g.fish_ship->get<qm::path_follower>();
    follower->path = route.id();

    // The boat moves only when it is shown, not busy and the level is 2, 3 or 4; the last three
    // cases each break one of these conditions.
    struct fish_case {
        int level;
        bool shown;
        bool busy;  // action
        bool moves;
    };
    const fish_case cases[] = {{2, true, false, true},  {3, true, false, true}, {4, true, false, true},
                               {2, false, false, false}, {2, true, true, false}, {5, true, false, false}};
    for (const fish_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.shown ? " shown" : " hidden") + (c.busy ? " busy" : ""));
        // All the cases share one boat, so everything the call may change is put back first and no
        // result carries over from the case before.
        g.fish_ship->show(c.shown);
        g.fisher->action = c.busy;
        g.fisher->pass = false;
        g.fisher->route_changes = 0;
        g.fish_badge->show(false);
        g.fish_prompt->show(false);
        follower->set_position(0, false);
        // Set by hand so that the check below can tell a boat left alone, still at 4, from one put
        // back to cruise speed.
        follower->speed = 4;
        g.ad->load_requests = 0;
        set(splash_scr::add_island, c.level);
        g.fx->add_island();
        EXPECT_EQ(g.fisher->pass, c.moves);
        EXPECT_EQ(g.fish_badge->shown_self(), c.moves);
        EXPECT_EQ(g.fish_prompt->shown_self(), c.moves);
        EXPECT_EQ(g.fisher->route_changes, c.moves ? 1 : 0);
        EXPECT_DOUBLE_EQ(follower->current_position(), c.moves ? 0.26 : 0.0);
        EXPECT_EQ(follower->speed, c.moves ? game::rules::cruise_speed : 4.0f);
        EXPECT_EQ(g.ad->load_requests, 0) << "the jump fires no marker";
    }
    // The marker is live: a jump that fires markers on the way sets it off.
    g.fish_ship->show(true);
    follower->set_position(0, false);
    follower->set_position(0.26, true);
    EXPECT_EQ(g.ad->load_requests, 1);
}

// ---- special ships ---------------------------------------------------------------------------

// The fishing boat's wait starts at t0 (its routine polls at t0 + 60.2,
// 60.4, ...); the oil ship's at t0 + 59.5 (polls at t0 + 60.7, 60.9, ...).
// An ad that becomes ready goes to whichever polls next; the other keeps
// asking.
TEST(ui_scr_2_ad_test, a_ready_ad_goes_to_the_first_ship_that_looks) {
    // At 61.05 s the next poll is the oil ship's at 61.1, before the fishing boat's at 61.2. At
    // 61.15 s the fishing boat's 61.2 comes before the oil ship's 61.3.
    struct race_case {
        double ready_at;  // after t0
        bool fishing_boat_takes;
    };
    const race_case cases[] = {{61.05, false}, {61.15, true}};
    for (const race_case& c : cases) {
        SCOPED_TRACE(c.ready_at);
        upgrade_world g;
        g.build_upgrades();
        g.frames(1);
        auto run_until = [&](double t) {
            while (g.w.time() < t - 1e-9) g.w.step(kFrame);
        };
        g.ad->add_failty = true;  // none ready yet
        g.ad->load_requests = 0;  // its own first-frame load does not count here
        g.open_canals(1);
        const double t0 = g.w.time();
        g.fx->add_boat(true);  // the first boat: the fishing boat's wait begins
        g.run_for_steps(59.5, 0.5);
        // Started 59.5 s after the purchase, the oil ship first polls 1.2 s later at 60.7, which
        // puts its polls halfway between the fishing boat's.
        g.fx->start_routine(g.fx->oil_ship_loop());
        EXPECT_TRUE(g.oil_ship->shown());
        qm::log::take_lines();
        run_until(t0 + c.ready_at);
        std::vector<std::string> lines = qm::log::take_lines();
        // Polls come every 0.2 s, and each origin lies one interval before its ship's first poll.
        // For 61.05 the sums give 5 and 2, for 61.15 they give 5 and 3; the small term keeps
        // rounding from losing a whole poll.
        const int fish_polls = static_cast<int>((c.ready_at - 60.0) / 0.2 + 1e-6);  // 5
        const int oil_polls = static_cast<int>((c.ready_at - 60.5) / 0.2 + 1e-6);   // 2 or 3
        EXPECT_EQ(g.ad->load_requests, fish_polls) << "the fishing boat asks for an ad at every poll";
        // Both ships log a failed look, but only the fishing boat also requests a load, so the two
        // counts together tell which ship polled.
        EXPECT_EQ(count_lines(lines, "add_faild"), fish_polls + oil_polls);

        g.ad->add_failty = false;
        // The 0.08 s window holds one poll only: up to 61.13 just the oil ship's 61.1, up to 61.23
        // just the fishing boat's 61.2.
        run_until(t0 + c.ready_at + 0.08);
        EXPECT_TRUE(g.ad->add_failty) << "taken";
        EXPECT_EQ(g.fish_ship->shown(), c.fishing_boat_takes);
        const int requests = g.ad->load_requests;
        qm::log::take_lines();
        // One second holds five polls of a single ship. If the one that took the ad went on
        // polling there would be ten failed looks.
        g.run_for(1.0);
        lines = qm::log::take_lines();
        EXPECT_EQ(count_lines(lines, "add_faild"), 5) << "the other one keeps looking";
        // The requests rise only if the fishing boat is the one left looking, as the oil ship asks
        // for none.
        EXPECT_EQ(g.ad->load_requests, requests + (c.fishing_boat_takes ? 0 : 5));
        EXPECT_EQ(g.fish_ship->shown(), c.fishing_boat_takes);
    }
}

TEST(ui_scr_2_start_test, a_finished_tutorial_with_a_boat_sends_the_fishing_boat_on_the_first_frame) {
    // The wait starts only with the tutorial value at exactly 1 and at least one boat counted on
    // lane 1; a value of 2 does not start it.
    struct start_case {
        int tutorial;
        int lane_1_boats;
        bool waits;
    };
    const start_case cases[] = {{1, 1, true}, {1, 3, true}, {1, 0, false}, {0, 1, false}, {2, 1, false}};
    for (const start_case& c : cases) {
        SCOPED_TRACE("tutorial " + std::to_string(c.tutorial) + ", lane 1 boats " + std::to_string(c.lane_1_boats));
        upgrade_world g;
        g.build_upgrades({.tutorial = c.tutorial});
        // Written before the first frame, in which the stored progress decides whether the wait
        // begins.
        g.store.set_int(splash_scr::player_1_count, c.lane_1_boats);
        g.frames(1);
        // At 59.5 s no ship may be there yet. The further second, in finer steps, passes the first
        // poll at about 60.2 s.
        g.run_for_steps(59.5, 0.5);
        EXPECT_FALSE(g.fish_ship->shown());
        g.run_for_steps(1.0, 0.1);
        EXPECT_EQ(g.fish_ship->shown(), c.waits);
    }
}

}  // namespace
