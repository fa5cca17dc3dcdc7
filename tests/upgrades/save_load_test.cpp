// The world restore on the first frame: canals, lane boats, islands with
// their docks, pipes and ships, prop groups and the stage view rebuilt from
// the stored progress alone, at once, and the buttons evaluated on the
// restored world.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/upgrade_fixture.hpp"

namespace {

using game::splash_scr;
using game_test::upgrade_world;

// The first material of an opened island must equal this exactly; any other colour counts as still
// closed.
const qm::color kWhite{1, 1, 1, 1};

// A world whose store holds `progress` before its first frame; the first
// frame runs the restore.
std::unique_ptr<upgrade_world> restored(const std::function<void(qm::store&)>& progress, int tutorial = 1) {
    auto g = std::make_unique<upgrade_world>();
    g->build_upgrades({.tutorial = tutorial, .save_load = true});
    // The progress has to be in the store before the frame below, because the restore reads it
    // there and later writes would come too late.
    progress(g->store);
    g->frames(1);
    return g;
}

int shown_count(const std::array<qm::object*, 3>& objects) {
    int n = 0;
    for (qm::object* o : objects) n += o->shown() ? 1 : 0;
    return n;
}

// Compares each child's own flag, so a half-swapped group fails for both values of the argument. A
// group with no children passes for either.
bool all_children_shown(const qm::object& o, bool shown) {
    for (size_t i = 0; i < o.child_count(); ++i)
        if (o.child(i)->shown_self() != shown) return false;
    return true;
}

// Shown flags and poses of everything the restore may touch.
std::vector<std::string> snapshot(upgrade_world& g) {
    // Lines are added in a fixed order, so two snapshots of one world can be compared line by
    // line. std::to_string writes six decimals; smaller changes of pose do not show.
    std::vector<std::string> out;
    auto add = [&](const qm::object& o) {
        const qm::vec3 s = o.local_scale(), p = o.local_position();
        out.push_back(o.name() + (o.shown_self() ? " shown " : " hidden ") + std::to_string(s.x) + "," +
                      std::to_string(s.y) + "," + std::to_string(s.z) + " @" + std::to_string(p.x) + "," +
                      std::to_string(p.y) + "," + std::to_string(p.z));
    };
    // A std::function can be called by name from its own body, which the recursion needs.
    std::function<void(const qm::object&)> tree = [&](const qm::object& o) {
        add(o);
        for (size_t i = 0; i < o.child_count(); ++i) tree(*o.child(i));
    };
    // A braced list needs one element type, so the arrays of four are walked here and the arrays
    // of three in a loop of their own.
    for (auto* list : {&g.blockers, &g.rocks, &g.huts})
        for (qm::object* o : *list) tree(*o);
    for (qm::object* o : {g.island_3, g.island_4, g.island_5, g.water, g.oil_ship, g.fish_ship, g.hilal_ada}) tree(*o);
    for (auto* list : {&g.prop_groups, &g.pipes, &g.oil_ships, &g.cruisers, &g.ada_3_boats})
        for (qm::object* o : *list) tree(*o);
    for (qm::object* o : g.delete_props) tree(*o);
    for (qm::virtual_camera* c : g.stages) out.push_back("priority " + std::to_string(c->priority));
    for (int lane = 1; lane <= 4; ++lane) out.push_back("boats " + std::to_string(g.boats_on_lane(lane)));
    out.push_back(g.island_3_mesh->materials[0] == kWhite ? "island 3 white" : "island 3 grey");
    return out;
}

TEST(save_load_test, a_first_run_restores_nothing) {
    upgrade_world g;
    g.build_upgrades({.tutorial = 0, .save_load = true});
    // Taken before the first frame, so the comparison covers that frame and the 2 s after it, in
    // which a delayed routine would show its effect.
    const std::vector<std::string> before = snapshot(g);
    g.frames(1);
    g.run_for(2.0);
    EXPECT_EQ(snapshot(g), before);
    // The label shows that the buttons are evaluated even when there is nothing to restore.
    EXPECT_EQ(g.button(game::upgrade::road).label->text, "101");
}

TEST(save_load_test, the_buttons_are_evaluated_on_the_restored_world) {
    auto g = restored([](qm::store& s) {
        // The money is plentiful so that only the canal can decide whether the boat button is
        // active.
        s.set_int(splash_scr::open_road_no, 1);
        s.set_float(splash_scr::money, 1e6f);
    });
    EXPECT_FALSE(g->blockers[0]->shown());
    EXPECT_TRUE(g->ui->active(game::upgrade::boat)) << "canal 1 is open again";
}

TEST(save_load_test, bought_canals_come_back_open_with_their_pier_huts) {
    // The number means canals 1 up to that one: 2 opens canals 1 and 2 and leaves 3 and 4 blocked.
    // 0 and 4 are the two ends.
    for (int open : {0, 1, 2, 4}) {
        SCOPED_TRACE(open);
        auto g = restored([open](qm::store& s) { s.set_int(splash_scr::open_road_no, open); });
        for (int k = 1; k <= 4; ++k) {
            const size_t i = static_cast<size_t>(k - 1);
            const bool bought = k <= open;
            EXPECT_EQ(g->blockers[i]->shown(), !bought) << "canal " << k;
            EXPECT_EQ(g->rocks[i]->shown(), !bought) << "rocks " << k;
            EXPECT_EQ(g->huts[i]->shown(), bought) << "hut " << k;
            // Checked for hidden huts as well: the full scale must be there whether or not the
            // canal is bought.
            EXPECT_FLOAT_EQ(g->huts[i]->local_scale().x, 1.0f) << "at once, no growth";
        }
    }
}

TEST(save_load_test, each_lane_gets_its_counted_boats_back) {
    auto g = restored([](qm::store& s) {
        // The four counts add up to 10 and add_boat stands one above them at 11.
        s.set_int(splash_scr::player_1_count, 4);
        s.set_int(splash_scr::player_2_count, 4);
        s.set_int(splash_scr::player_3_count, 2);
        s.set_int(splash_scr::player_4_count, 0);
        s.set_int(splash_scr::add_boat, 11);
    });
    EXPECT_EQ(g->boats_on_lane(1), 4 + 1) << "and the tutorial's stand-in for the first boat";
    EXPECT_EQ(g->boats_on_lane(2), 4);
    EXPECT_EQ(g->boats_on_lane(3), 2);
    EXPECT_EQ(g->boats_on_lane(4), 0);
}

TEST(save_load_test, the_island_stage_comes_back_with_its_view_sea_and_routes) {
    // The stage with priority 2 is the one in view. From island 2 on, the restore gives all the
    // other stages 1, while a live purchase leaves the stages not reached yet at 0. Island 1 keeps
    // the starting priorities.
    struct island_case {
        int island;
        std::array<int, 4> priorities;
        bool second_open, oil_open, big_open;
    };
    const island_case cases[] = {
        {1, {2, 0, 0, 0}, false, false, false},
        {2, {1, 2, 1, 1}, true, false, false},
        {3, {1, 1, 2, 1}, true, true, false},
        {4, {1, 1, 1, 2}, true, true, true},
    };
    for (const island_case& c : cases) {
        SCOPED_TRACE(c.island);
        auto g = restored([&](qm::store& s) { s.set_int(splash_scr::add_island, c.island); });
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(g->stages[k]->priority, c.priorities[k]) << "Stage" << k + 1;
        // The flags are thresholds on the island level: second_open from 2, oil_open from 3,
        // big_open at 4. Each check compares against the flag, so the closed cases also prove that
        // nothing opened early.
        EXPECT_EQ(game::island_cover(*g->island_3)->shown(), !c.second_open);
        EXPECT_EQ(g->island_3_mesh->materials[0] == kWhite, c.second_open);
        EXPECT_EQ(game::island_cover(*g->island_4)->shown(), !c.oil_open);
        EXPECT_EQ(g->island_4_mesh->materials[0] == kWhite, c.oil_open);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(game::big_island_cover(*g->island_5, i)->shown(), !c.big_open) << "cover " << i;
        // Two truth values are compared: the sea must match its marker when the second island is
        // open and must differ from it when it is not.
        EXPECT_EQ(g->water->local_scale() == g->water_marker->local_scale(), c.second_open);
        EXPECT_EQ(g->roads->first_roads == g->roads->first_roads_2, c.second_open);
        EXPECT_EQ(g->roads->fourth_roads == g->roads->fourth_roads_2, c.second_open);
        // The oil ship's routine: the ship shows at once and takes the ad 1.2 s on.
        EXPECT_EQ(g->oil_ship->shown(), c.oil_open);
        // The same wait runs for islands 1 and 2, where the ad must still be untaken afterwards.
        g->run_for(1.2);
        EXPECT_EQ(g->ad->add_failty, c.oil_open);
    }
}

TEST(save_load_test, the_docks_pipes_and_big_docks_of_the_road_level_come_back) {
    // Each column counts objects up from its first road level. Dock boats start at 6, dock sets at
    // 7, pipes at 9 and big docks at 12, so road 10 has 10 - 8 = 2 pipes and road 13 has 13 - 11 =
    // 2 big docks.
    struct road_case {
        int road;
        int dock_boats;  // ada_3_boat_1.. shown
        int dock_sets;   // iskele_set_1.. shown
        int pipes;       // pipes with their ships and the oil island's derrick, tanks, pump jack
        int big_docks;   // big docks with their cruisers
    };
    const road_case cases[] = {{5, 0, 0, 0, 0}, {6, 1, 0, 0, 0}, {7, 2, 1, 0, 0},
                               {8, 3, 2, 0, 0}, {10, 3, 2, 2, 0}, {13, 3, 2, 3, 2}};
    for (const road_case& c : cases) {
        SCOPED_TRACE(c.road);
        auto g = restored([&](qm::store& s) { s.set_int(splash_scr::add_road, c.road); });
        EXPECT_EQ(shown_count(g->ada_3_boats), c.dock_boats);
        EXPECT_EQ(g->iskele_set_1->shown(), c.dock_sets >= 1);
        EXPECT_EQ(g->iskele_set_2->shown(), c.dock_sets >= 2);
        EXPECT_EQ(shown_count(g->pipes), c.pipes);
        EXPECT_EQ(shown_count(g->oil_ships), c.pipes);
        // Children 6, 7 and 8 of the oil island belong to pipes 1, 2 and 3, so their shown count
        // must equal the pipe count.
        EXPECT_EQ(shown_count({g->island_4->child(size_t{6}), g->island_4->child(size_t{7}),
                               g->island_4->child(size_t{8})}),
                  c.pipes)
            << "the oil island's structures that come with the pipes";
        EXPECT_EQ(shown_count(g->big_docks), c.big_docks);
        EXPECT_EQ(shown_count(g->cruisers), c.big_docks);
        // The first dock, at road 6, swaps the two prop groups. The restore hides the old props,
        // whereas the live purchase shrinks them to nothing and leaves them shown.
        const bool swapped = c.road >= 6;
        EXPECT_TRUE(all_children_shown(*g->ada_3_props, !swapped));
        EXPECT_TRUE(all_children_shown(*g->ada_3_second_props, swapped));
        // The pipes' own sizes are 0.6, 0.7 and 0.8; they must hold at every road level, also
        // while a pipe is hidden.
        for (size_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(g->pipes[k]->local_scale().x, 0.6f + 0.1f * static_cast<float>(k)) << "at once, no growth";
    }
}

TEST(save_load_test, the_prop_groups_earned_by_the_counter_come_back) {
    // Groups are earned at counts 3, 6 and 9: 5 gives one, 6 and 8 give two, 9 and 14 give all
    // three.
    struct count_case {
        int count;
        int groups;  // props_2.. shown
    };
    const count_case cases[] = {{2, 0}, {5, 1}, {6, 2}, {8, 2}, {9, 3}, {14, 3}};
    for (const count_case& c : cases) {
        SCOPED_TRACE(c.count);
        auto g = restored([&](qm::store& s) { s.set_int(splash_scr::upgrade_count, c.count); });
        for (int k = 0; k < 3; ++k) {
            const qm::object& group = *g->prop_groups[static_cast<size_t>(k)];
            EXPECT_TRUE(all_children_shown(group, k < c.groups)) << "props_" << k + 2;
            EXPECT_FLOAT_EQ(group.child(size_t{2})->local_scale().x, 1.6f) << "at once, no growth";
        }
        const bool crescent = c.count >= 9;
        for (qm::object* p : g->delete_props) EXPECT_EQ(p->shown(), !crescent);
        // The id is kept rather than a pointer, because the replay destroys the old part and the
        // lookup then gives null.
        const qm::object_id old_part = game::crescent_old_part(*g->hilal_ada)->id();
        g->run_for(3.5);  // 1.5 s of props, then a 1 s slide and 99 blend steps of a frame or more
        EXPECT_EQ(g->w.get(old_part) == nullptr, crescent) << "the crescent island's change replays";
        // A mesh that was never blended may have no weights at all, which is read as 0.
        EXPECT_EQ(g->hilal_mesh->blend_weights.empty() ? 0.0f : g->hilal_mesh->blend_weights[0],
                  crescent ? 99.0f : 0.0f);
    }
}

// After a restart the first boat has already given way to its stand-in: a
// purchase while lane 1 holds its one counted boat brings no second stand-in,
// which the next restart would not show.
TEST(save_load_test, after_a_restart_the_first_boat_gives_way_no_second_time) {
    // The stored state is that of a player with one boat on each of two lanes: 1 + 1 counted boats
    // and add_boat one above at 3.
    auto g = restored([](qm::store& s) {
        s.set_int(splash_scr::open_road_no, 2);
        s.set_int(splash_scr::add_boat, 3);
        s.set_int(splash_scr::player_1_count, 1);
        s.set_int(splash_scr::player_2_count, 1);
    });
    ASSERT_EQ(g->boats_on_lane(1), 1 + 1) << "the counted boat and the stand-in";
    g->fx->add_boat(true);  // lane 2: 1 < 1 is false
    g->frames(1);
    EXPECT_EQ(g->store.get_int(splash_scr::player_2_count), 2);
    EXPECT_EQ(g->boats_on_lane(2), 2);
    EXPECT_EQ(g->boats_on_lane(1), 1 + 1) << "what the next restart shows";
}

// The tutorial's entry may reset a first run's progress; the restore must
// see what the entry leaves, so the entry runs first.
TEST(save_load_test, the_tutorials_entry_runs_before_the_restore) {
    // Both runs store the same progress, so the tutorial flag alone makes the difference.
    auto progress = [](qm::store& s) {
        s.set_int(splash_scr::open_road_no, 2);
        s.set_int(splash_scr::player_2_count, 3);
    };
    for (int tutorial : {0, 1}) {
        SCOPED_TRACE(tutorial);
        auto g = restored(progress, tutorial);
        // With the flag at 0 the entry sets the canals back to 0. A restore that ran before it
        // would leave canal 2 open and three boats on lane 2, against a store that says none.
        const bool reset = tutorial == 0;
        EXPECT_EQ(g->store.get_int(splash_scr::open_road_no), reset ? 0 : 2);
        EXPECT_EQ(g->blockers[1]->shown(), reset);
        EXPECT_EQ(g->huts[1]->shown(), !reset);
        EXPECT_EQ(g->boats_on_lane(2), reset ? 0 : 3);
    }
}

}  // namespace
