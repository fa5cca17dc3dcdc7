// Lock gates: lane boats entering the volume pay and open the leaf; the leaf
// shuts once the last boat has left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/game_fixture.hpp"

namespace {

using game_test::game_world;
using game_test::kIncome;

// Degrees between a rotation and the Euler angles `euler`.
float degrees_from(qm::quat q, qm::vec3 euler) {
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // dropped.
    float d = std::fabs(glm::dot(q, qm::quat(glm::radians(euler))));
    // The dot product is the cosine of half the angle: for 90 degrees it is about 0.707, whose arc
    // cosine of 45 degrees is doubled. Rounding can lift it just above 1, where acos would give
    // NaN, hence the cap.
    return glm::degrees(2.0f * std::acos(std::min(1.0f, d)));
}

// Fixture with one gate and boats that are bare colliders, moved by hand or passed straight to the
// trigger handlers. The leaf's angle about x tells the state: 0 is open, 90 is shut, and 45 is the
// starting pose, which shows that nothing has swung it yet. The gate keeps the ids of the boats
// inside in `trig_objs`, and it shuts when an exit leaves that list empty.
class gate_scr_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build();
        // The lane-2 canal's gate: a trigger across the canal, the leaf hinged
        // on the south bank and lying across the water while shut.
        gate_obj = &g.w.create("gate_2");
        gate_obj->set_local_position({9.4f, 0, 5});
        game_world::box(*gate_obj, {0.8f, 3.0f, 3.8f}, {0, 1.0f, 0}, true);
        gate = &gate_obj->add<game::gate_scr>();
        leaf = &g.w.create("leaf", gate_obj);
        leaf->set_local_position({0, 1.1f, -1.8f});
        leaf->set_local_euler({45, 0, 0});  // the scene's pose until the first boat comes
        gate->mentese_1 = leaf->id();
        g.frames(1);
        // Empties the log after the set-up, so that the tests count only lines written by their
        // own steps.
        qm::log::take_lines();
    }
    // A boat's tagged child 0 with its collider, under a boat root at x.
    qm::object& boat(const std::string& name, float x, const std::string& tag = "player_2") {
        qm::object& root = g.w.create(name);
        root.set_local_position({x, 0, 5});
        qm::object& body = g.w.create("body", &root);
        body.set_tag(tag);
        game_world::box(body, {2.2f, 1.0f, 1.0f}, {0, 0.5f, 0});
        g.w.activate_pending();
        // The tagged body is returned, not the root, because the gate records the body's id. To
        // move the boat, a test goes through `parent()`.
        return body;
    }
    float balance() const { return g.store.get_float(game::splash_scr::money); }
    float leaf_from(qm::vec3 euler) const { return degrees_from(leaf->local_rotation(), euler); }

    game_world g;
    qm::object* gate_obj = nullptr;
    qm::object* leaf = nullptr;
    game::gate_scr* gate = nullptr;
};

TEST_F(gate_scr_test, two_boats_through_the_volume_pay_twice_and_shut_after_the_last) {
    qm::object& a = boat("boat_a", 2);
    qm::object& b = boat("boat_b", 0);
    float start = balance();
    int entered_a = -1, entered_b = -1, left_a = -1, left_b = -1;
    // Both sail east, 2 units apart, through the gate at x = 9.4.
    for (int f = 0; f < 120; ++f) {
        // The volume spans x 9.0 to 9.8 and a hull reaches 1.1 either way, so a boat is inside
        // from about x 7.9 to 10.9. At 0.1 a frame, boat a is in from about frame 59 to 89 and
        // boat b from 79 to 109, so both are inside for some ten frames.
        a.parent()->set_local_position({2 + 0.1f * static_cast<float>(f), 0, 5});
        b.parent()->set_local_position({0.1f * static_cast<float>(f), 0, 5});
        // Taken before the frame, so that in the frame where a leaves it still counts both boats.
        size_t inside = gate->trig_objs.size();
        bool had_a = std::count(gate->trig_objs.begin(), gate->trig_objs.end(), a.id()) > 0;
        bool had_b = std::count(gate->trig_objs.begin(), gate->trig_objs.end(), b.id()) > 0;
        g.frames(1);
        bool has_a = std::count(gate->trig_objs.begin(), gate->trig_objs.end(), a.id()) > 0;
        bool has_b = std::count(gate->trig_objs.begin(), gate->trig_objs.end(), b.id()) > 0;
        if (!had_a && has_a) entered_a = f;
        if (!had_b && has_b) entered_b = f;
        if (had_a && !has_a) left_a = f;
        if (had_b && !has_b) left_b = f;
        if (f == entered_a) {
            EXPECT_EQ(balance(), start + kIncome[1]);
        }
        if (f == entered_b) {
            EXPECT_EQ(balance(), start + 2 * kIncome[1]);
            // Boat b enters some twenty frames after a, about a third of a second, which is longer
            // than the leaf's swing of 0.3 s.
            EXPECT_LT(leaf_from({0, 0, 0}), 1.0f) << "open since the first entry";
        }
        if (f == left_a) {
            EXPECT_EQ(inside, 2u);
            g.run_for(0.3);  // both hold their places meanwhile
            EXPECT_LT(leaf_from({0, 0, 0}), 1e-2f) << "still one boat inside";
        }
    }
    // The checks inside the loop run only in the frame of an event; these assertions prove that
    // each event took place, and in the intended order.
    ASSERT_GE(entered_a, 0);
    ASSERT_GT(entered_b, entered_a);
    ASSERT_GT(left_a, entered_b) << "the boats overlap in the volume";
    ASSERT_GT(left_b, left_a);
    EXPECT_EQ(balance(), start + 2 * kIncome[1]);
    // One log line for each payment; the exits write none.
    EXPECT_EQ(qm::log::take_lines().size(), 2u);
    g.run_for(0.3);
    EXPECT_LT(leaf_from({90, 0, 0}), 1e-2f);
}

TEST_F(gate_scr_test, the_leaf_opens_and_shuts_in_three_tenths_of_a_second) {
    qm::object& a = boat("boat_a", 0);
    // The boat stands at x 0, far from the volume, so the direct calls to the handlers are the
    // only events the gate gets.
    gate->on_trigger_enter(a);
    g.run_for(0.15);
    EXPECT_GT(leaf_from({0, 0, 0}), 1e-2f);
    g.run_for(0.15);
    EXPECT_LT(leaf_from({0, 0, 0}), 1e-2f);
    gate->on_trigger_exit(a);
    g.run_for(0.3);
    EXPECT_LT(leaf_from({90, 0, 0}), 1e-2f);
}

TEST_F(gate_scr_test, other_tags_neither_pay_nor_swing) {
    // The near misses matter most: `player_5` is past the last lane, and `Player_1` differs only
    // in its capital letter.
    for (const char* tag : {"", "traffic_cube", "MainCamera", "player_5", "Player_1"}) {
        SCOPED_TRACE(tag);
        qm::object& o = boat(std::string("thing_") + tag, 0, tag);
        float before = balance();
        gate->on_trigger_enter(o);
        // A little longer than a full swing, so that a leaf wrongly set going would have left its
        // 45 degrees.
        g.run_for(0.35);
        EXPECT_EQ(balance(), before);
        EXPECT_TRUE(gate->trig_objs.empty());
        EXPECT_LT(leaf_from({45, 0, 0}), 1e-2f) << "the leaf keeps the scene's pose";
        gate->on_trigger_exit(o);
        g.run_for(0.35);
        EXPECT_LT(leaf_from({45, 0, 0}), 1e-2f);
    }
    EXPECT_TRUE(qm::log::take_lines().empty());

    // Nor does another tag leaving shut a gate that a lane boat holds open.
    qm::object& lane_boat = boat("boat", 0);
    qm::object& cube = boat("cube", 0, "traffic_cube");
    gate->on_trigger_enter(lane_boat);
    g.run_for(0.35);
    gate->on_trigger_exit(cube);
    g.run_for(0.35);
    EXPECT_LT(leaf_from({0, 0, 0}), 1e-2f);
}

TEST_F(gate_scr_test, every_lane_tag_pays) {
    for (int lane = 1; lane <= 4; ++lane) {
        float before = balance();
        // No boat leaves, so the gate is already open and occupied from the second lane on; each
        // entry must pay nevertheless.
        gate->on_trigger_enter(boat("boat", 0, "player_" + std::to_string(lane)));
        EXPECT_EQ(balance(), before + kIncome[1]) << "lane " << lane;
    }
}

TEST_F(gate_scr_test, with_act_scene_off_the_gate_swings_without_paying) {
    gate->act_scene = false;
    qm::object& a = boat("boat_a", 0);
    float before = balance();
    gate->on_trigger_enter(a);
    g.run_for(0.3);
    EXPECT_EQ(balance(), before);
    EXPECT_TRUE(qm::log::take_lines().empty());
    EXPECT_LT(leaf_from({0, 0, 0}), 1e-2f);
    gate->on_trigger_exit(a);
    g.run_for(0.3);
    EXPECT_LT(leaf_from({90, 0, 0}), 1e-2f);
}

TEST_F(gate_scr_test, an_exit_of_a_boat_never_seen_entering_shuts_an_empty_gate) {
    qm::object& stranger = boat("stranger", 0);
    // There is nothing to remove, yet the list is empty after the exit, and that alone sends the
    // leaf from 45 to 90 degrees.
    gate->on_trigger_exit(stranger);
    g.run_for(0.3);
    EXPECT_LT(leaf_from({90, 0, 0}), 1e-2f);

    // With a boat inside it only removes nothing.
    qm::object& a = boat("boat_a", 0);
    gate->on_trigger_enter(a);
    g.run_for(0.3);
    gate->on_trigger_exit(stranger);
    g.run_for(0.3);
    EXPECT_EQ(gate->trig_objs, std::vector<qm::object_id>{a.id()});
    EXPECT_LT(leaf_from({0, 0, 0}), 1e-2f);
}

TEST_F(gate_scr_test, a_boat_entering_again_pays_again) {
    qm::object& a = boat("boat_a", 0);
    float before = balance();
    gate->on_trigger_enter(a);
    gate->on_trigger_exit(a);
    gate->on_trigger_enter(a);
    // Read without running a frame: payment happens inside the enter call itself, and the exit
    // between the two entries neither pays nor takes anything back.
    EXPECT_EQ(balance(), before + 2 * kIncome[1]);
    EXPECT_EQ(gate->trig_objs.size(), 1u);

    // Entries are recorded without a duplicate test, exits remove one each.
    gate->on_trigger_enter(a);
    // The list held the same boat twice, and this exit takes out one record, so it is not empty
    // and the gate stays open.
    gate->on_trigger_exit(a);
    g.run_for(0.3);
    EXPECT_LT(leaf_from({0, 0, 0}), 1e-2f) << "one record of the boat is left";
}

}  // namespace
