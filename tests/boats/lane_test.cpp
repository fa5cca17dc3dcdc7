// Lane boats: the model of the income level, the random start on a path of
// the lane, the jump to another path at the end of one, and the switch to the
// second route set.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/game_fixture.hpp"

namespace {

using game_test::game_world;

// Fixture for lane boats on the route sets of all four lanes. A test spawns a boat and steps
// frames, because the model, the start point and the effect appear only once the boat has run.
// Lanes 1 and 3 travel towards position 1 and jump near 0, lanes 2 and 4 the other way round. The
// path `outside` belongs to no lane, so a boat placed there and later found on a lane path must
// have changed paths.
class lane_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build();
        for (int lane = 1; lane <= 4; ++lane) g.lane_routes(lane);
        // A path of no lane's route set, to see a boat leave it.
        outside = g.loop_path("outside", 0, 40).id();
    }
    static bool in(const game::road_scr::paths& set, qm::object_id p) {
        return std::find(set.begin(), set.end(), p) != set.end();
    }
    game::road_scr::paths second_set(int lane) const {
        switch (lane) {
            // Whatever is not 1, 2 or 3 gets the lane 4 set, so callers must keep to lanes 1 to 4.
            case 1: return g.roads->first_roads_2;
            case 2: return g.roads->second_roads_2;
            case 3: return g.roads->third_roads_2;
            default: return g.roads->fourth_roads_2;
        }
    }
    // Puts a started boat on `path` at `t`; steps until it has jumped (its
    // position crossed the middle), at most `frames` frames.
    bool run_to_jump(qm::object& boat, qm::object_id path, double t, int frames = 60) {
        auto& f = game_world::follower(boat);
        f.set_path(path);
        f.set_position(t, false);
        // Remembers which half the boat starts in. From 0.985 a jump lands near 0 and flips the
        // comparison, while plain travel towards the end does not. Only the position is compared,
        // so callers check separately which path the boat is on.
        bool from_low = t < 0.5;
        for (int i = 0; i < frames; ++i) {
            g.frames(1);
            if ((f.current_position() < 0.5) != from_low) return true;
        }
        return false;
    }

    game_world g;
    qm::object_id outside;
};

TEST_F(lane_test, the_model_follows_the_income_level) {
    struct model_case {
        int income;
        int model;  // k of model_<lane>_<k>: level_bots[k - 1]
    };
    // The model number equals the income level up to 10 and stays at 10 above that: levels 11 and
    // 15 both give model 10.
    const model_case cases[] = {{1, 1}, {2, 2}, {9, 9}, {10, 10}, {11, 10}, {15, 10}};
    for (int lane : {1, 4}) {
        for (const model_case& c : cases) {
            SCOPED_TRACE("lane " + std::to_string(lane) + ", income " + std::to_string(c.income));
            // The level must be stored before the boat's first frame, in which the model is made.
            // Boats of earlier cases stay in the world, but each is checked through its own holder
            // only.
            g.store.set_int(game::splash_scr::income, c.income);
            qm::object& boat = g.spawn_boat(lane, "boat");
            g.frames(1);
            qm::object& holder = game_world::holder(boat);
            ASSERT_EQ(holder.child_count(), 1u);
            EXPECT_EQ(holder.child(size_t{0})->name(), "model_" + std::to_string(lane) + "_" + std::to_string(c.model));
        }
    }
}

TEST_F(lane_test, the_model_grows_to_its_own_scale_and_the_effect_plays) {
    qm::object& boat = g.spawn_boat(1, "boat");
    g.frames(1);
    qm::object& model = *game_world::holder(boat).child(size_t{0});
    EXPECT_LT(model.local_scale().x, 0.5f) << "it starts from nothing";
    auto* fx = boat.child(std::string_view("creation_fx"))->get<qm::particle_effect>();
    EXPECT_TRUE(fx->playing()) << "the boat's own effect, not the template's";
    // Half a second must be enough for the growth to finish. The final scale is 1.5, so a growth
    // that ended at a plain 1 would fail here.
    g.run_for(0.5);
    EXPECT_NEAR(model.local_scale().x, 1.5f, 1e-5);
}

TEST_F(lane_test, only_the_first_boat_of_lane_1_throws_away_its_scene_model) {
    struct first_case {
        int lane;
        const char* name;
        bool drops_scene_model;
    };
    // Both the lane and the exact name count: a longer name with the same beginning keeps its
    // scene model, and so does the right name on lanes 2 and 3.
    const first_case cases[] = {
        {1, "player_1_first", true}, {1, "player_1", false}, {1, "player_1_first_b", false},
        {2, "player_1_first", false}, {3, "player_1_first", false},
    };
    for (const first_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lane) + " " + c.name);
        qm::object& boat = g.spawn_boat(c.lane, c.name);
        // Added before the first frame, so that the boat finds it in the holder when it starts.
        qm::object& scene_model = g.w.create("scene_model", &game_world::holder(boat));
        // The id is kept because the object may be destroyed; looking the id up then gives null,
        // where a reference would dangle.
        qm::object_id placed = scene_model.id();
        g.frames(2);
        qm::object& holder = game_world::holder(boat);
        EXPECT_EQ(g.w.get(placed) == nullptr, c.drops_scene_model);
        EXPECT_EQ(holder.child_count(), c.drops_scene_model ? 1u : 2u);
        // The new model is the last child in both outcomes, alone at index 0 or behind the scene
        // model at index 1.
        EXPECT_EQ(holder.child(holder.child_count() - 1)->name(), "model_" + std::to_string(c.lane) + "_1");
    }
}

TEST_F(lane_test, fresh_boats_start_at_random_points_of_their_lanes_paths) {
    for (int lane = 1; lane <= 4; ++lane) {
        SCOPED_TRACE(lane);
        std::vector<qm::object*> boats;
        for (int i = 0; i < 8; ++i) boats.push_back(&g.spawn_boat(lane, "boat_" + std::to_string(i)));
        g.frames(1);
        std::set<double> positions;
        std::set<uint32_t> paths;
        for (qm::object* b : boats) {
            auto& f = game_world::follower(*b);
            EXPECT_TRUE(in(g.roads->current(lane), f.path));
            EXPECT_GE(f.current_position(), 0.0);
            EXPECT_LE(f.current_position(), 1.0);
            positions.insert(f.current_position());
            paths.insert(f.path.index);
            // On the path, not at the template's place.
            qm::vec3 on_path = g.w.get(f.path)->get<qm::spline_path>()->point_at(f.current_position());
            EXPECT_LT(glm::distance(b->position(), on_path), 1e-3f);
        }
        EXPECT_EQ(positions.size(), boats.size());
        // Asks for two different paths at least, not for all of them, since eight random picks may
        // repeat some.
        EXPECT_GE(paths.size(), 2u);
        for (qm::object* b : boats) g.w.destroy(*b);
        g.frames(1);
    }
}

TEST_F(lane_test, at_the_end_of_a_path_a_boat_jumps_onto_a_path_of_its_lane) {
    struct wrap_case {
        int lane;
        double from;       // just before the end, in the direction of travel
        double low, high;  // where it is right after the jump
        float time_scale;  // 8: 2 units a step, four times the end window of a 50-unit path
    };
    // At scale 8 a step of 2 units on a 50-unit path is 0.04, so a boat at 0.985 would reach 1.025
    // and never be seen inside the last 0.01. The jump must come all the same. The wider bound of
    // 0.05 leaves room for one such step after landing.
    const wrap_case cases[] = {
        {1, 0.985, 0.0, 0.02, 1}, {2, 0.015, 0.98, 1.0, 1}, {3, 0.985, 0.0, 0.02, 1}, {4, 0.015, 0.98, 1.0, 1},
        {1, 0.985, 0.0, 0.05, 8}, {2, 0.015, 0.95, 1.0, 8},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lane) + " at time scale " + std::to_string(static_cast<int>(c.time_scale)));
        qm::object& boat = g.spawn_boat(c.lane, "boat");
        g.frames(1);
        g.w.set_time_scale(c.time_scale);
        // The run begins on `outside`, so the path check below can pass only if the boat really
        // changed paths and did not merely wrap round.
        ASSERT_TRUE(run_to_jump(boat, outside, c.from));
        g.w.set_time_scale(1);
        auto& f = game_world::follower(boat);
        EXPECT_TRUE(in(g.roads->current(c.lane), f.path));
        EXPECT_GE(f.current_position(), c.low);
        EXPECT_LE(f.current_position(), c.high);
        g.w.destroy(boat);
        g.frames(1);
    }
}

// Held by the boat ahead right after its jump, a boat must stay on the path it
// jumped to. Lanes 2 and 4 jump to position 1, which a looping follower must
// not read back as 0 (below their jump threshold again).
TEST_F(lane_test, a_boat_standing_still_after_its_jump_jumps_once) {
    for (int lane = 1; lane <= 4; ++lane) {
        SCOPED_TRACE(lane);
        qm::object& boat = g.spawn_boat(lane, "boat");
        // With spacing on, the boat would be eased back to its wanted speed and the zero set below
        // would not last.
        game_world::spacing(boat).set_enabled(false);
        g.frames(1);
        auto& f = game_world::follower(boat);
        f.speed = 0;
        f.set_path(outside);
        // These positions already lie within the end zone, so the boat jumps without having to
        // move.
        f.set_position(lane % 2 == 1 ? 0.995 : 0.005, false);
        g.frames(1);
        qm::object_id jumped_to = f.path;
        EXPECT_TRUE(in(g.roads->current(lane), jumped_to));
        // About thirty more frames at speed 0: the boat stays where the jump put it, so a landing
        // point that counted as a path end would set off another jump.
        g.run_for(0.5);
        EXPECT_EQ(f.path, jumped_to);
        g.w.destroy(boat);
        g.frames(1);
    }
}

TEST_F(lane_test, a_lane_3_boat_named_player_1_keeps_the_path_of_the_scene) {
    struct keep_case {
        int lane;
        const char* name;
        bool keeps;
    };
    // Keeping the path takes lane 3 and the name together; each of the other two cases has only
    // one of them right.
    const keep_case cases[] = {{3, "player_1", true}, {3, "player_3", false}, {1, "player_1", false}};
    for (const keep_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lane) + " " + c.name);
        qm::object& boat = g.spawn_boat(c.lane, c.name);
        auto& f = game_world::follower(boat);
        // Path and position are set before the first frame, as a scene would do it, because that
        // is when a fresh boat otherwise draws a random start.
        f.path = outside;
        f.position = 0.3;
        g.frames(1);
        EXPECT_EQ(f.path == outside, c.keeps);
        if (c.keeps) {
            EXPECT_NEAR(f.current_position(), 0.3, 0.01) << "only its own travel moved it";
        }
        g.w.destroy(boat);
        g.frames(1);
    }
}

TEST_F(lane_test, after_the_route_change_a_boat_finishes_its_path_first) {
    std::vector<qm::object*> boats;
    std::vector<qm::object_id> old_paths;
    for (int lane = 1; lane <= 4; ++lane) boats.push_back(&g.spawn_boat(lane, "boat_" + std::to_string(lane)));
    g.frames(1);
    for (qm::object* b : boats) {
        auto& f = game_world::follower(*b);
        // From the middle, half a second at cruising speed is about 7.5 units, too little to reach
        // an end, so no boat has cause to jump before the checks.
        f.set_position(0.5, false);
        old_paths.push_back(f.path);
    }
    g.roads->chenge_roads();
    g.run_for(0.5);
    for (int lane = 1; lane <= 4; ++lane) {
        SCOPED_TRACE(lane);
        // The lane's current set changes at once, while the boat still follows its old path; the
        // new set matters only at the next jump.
        EXPECT_EQ(g.roads->current(lane), second_set(lane));
        qm::object& boat = *boats[static_cast<size_t>(lane - 1)];
        qm::object_id old_path = old_paths[static_cast<size_t>(lane - 1)];
        EXPECT_EQ(game_world::follower(boat).path, old_path);
        ASSERT_TRUE(run_to_jump(boat, old_path, lane % 2 == 1 ? 0.985 : 0.015));
        EXPECT_TRUE(in(second_set(lane), game_world::follower(boat).path));
    }
}

}  // namespace
