// Fixed steps from frames of any length: how many steps a frame takes at
// common display rates, the catch-up limit, the world's own splitting of a
// long step, and input that reaches the game exactly once whatever the
// number of steps in a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/frame_clock.hpp"
#include "platform/input.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

// Game seconds of every step, and what input each step saw.
struct step_log : component {
    std::vector<float> deltas;
    std::vector<bool> key_seen;
    int downs = 0, ups = 0;
    void update() override {
        deltas.push_back(w().delta());
        key_seen.push_back(w().input().key_released_this_frame("s"));
    }
    void on_tap_down() override { ++downs; }
    void on_tap_up() override { ++ups; }
    static void reflect(type_builder<step_log>&) {}
};

class frame_clock_test : public ::testing::Test {
protected:
    void SetUp() override { register_type<step_log>("frame_clock_test_log"); }
};

TEST_F(frame_clock_test, a_second_of_frames_is_sixty_fixed_steps_at_any_rate) {
    struct rate_case {
        int fps;
        std::set<int> per_frame;  // the step counts a frame may take
    };
    const std::vector<rate_case> cases = {
        {10, {6}}, {12, {5}}, {20, {3}}, {30, {2}}, {60, {1}}, {75, {0, 1}}, {144, {0, 1}}, {240, {0, 1}},
    };
    for (const auto& c : cases) {
        world fresh;
        step_log& log = fresh.create("log").add<step_log>();
        fresh.activate_pending();
        frame_clock clock;
        std::set<int> seen;
        int total = 0;
        // Three seconds: no drift builds up over the frames.
        for (int i = 0; i < 3 * c.fps; ++i) {
            const int n = clock.advance(fresh, 1.0 / c.fps);
            seen.insert(n);
            total += n;
        }
        EXPECT_EQ(seen, c.per_frame) << c.fps << " fps";
        EXPECT_EQ(total, 180) << c.fps << " fps";
        EXPECT_NEAR(fresh.time(), 3.0, 1e-9) << c.fps << " fps";
        EXPECT_LT(clock.owed(), 1e-9) << c.fps << " fps";
        for (float d : log.deltas) ASSERT_EQ(d, static_cast<float>(world::fixed_step)) << c.fps << " fps";
    }
}

TEST_F(frame_clock_test, a_stall_catches_up_to_the_limit_and_drops_the_rest) {
    struct stall_case {
        const char* what;
        double frame;
        int steps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<stall_case> cases = {
        {"a tenth of a second", 0.1, 6}, {"half a second", 0.5, 6}, {"a minute", 60, 6},
        {"no time", 0, 0},               {"time backwards", -1, 0},  {"an unreadable time", nan, 0},
    };
    for (const auto& c : cases) {
        world fresh;
        frame_clock clock(0.1);
        EXPECT_EQ(clock.due(c.frame), c.steps) << c.what;
        EXPECT_EQ(clock.advance(fresh, c.frame), c.steps) << c.what;
        EXPECT_EQ(fresh.frame(), static_cast<uint64_t>(c.steps)) << c.what;
        EXPECT_LT(clock.owed(), world::fixed_step) << c.what;
        // The frame after plays on normally.
        EXPECT_EQ(clock.advance(fresh, 1.0 / 60), 1) << c.what;
    }
}

TEST_F(frame_clock_test, the_world_splits_a_long_step_into_equal_fixed_ones) {
    struct split_case {
        double seconds;
        size_t steps;
    };
    for (const auto& c : std::vector<split_case>{{0.01, 1}, {1.0 / 60, 1}, {0.02, 2}, {0.05, 3}, {0.1, 6}, {1.0, 60}}) {
        world fresh;
        step_log& log = fresh.create("log").add<step_log>();
        fresh.activate_pending();
        fresh.set_time_scale(2);  // splitting goes by real time; game time follows the scale
        fresh.step(c.seconds);
        ASSERT_EQ(log.deltas.size(), c.steps) << c.seconds << " s";
        for (float d : log.deltas)
            EXPECT_FLOAT_EQ(d, static_cast<float>(2 * c.seconds / static_cast<double>(c.steps))) << c.seconds << " s";
        EXPECT_NEAR(fresh.time(), 2 * c.seconds, 1e-12) << c.seconds << " s";
    }
}

TEST_F(frame_clock_test, input_between_steps_reaches_the_game_once) {
    struct input_case {
        const char* what;
        std::vector<double> frames;  // real seconds of each frame after the input is queued
        size_t key_step;             // the step (counted from the first after the input) that sees the key
    };
    const std::vector<input_case> cases = {
        {"a 144 fps frame with no step, then one with a step", {1.0 / 144, 1.0 / 144, 1.0 / 144}, 0},
        {"a 10 fps frame of six steps", {0.1}, 0},
        {"two long frames", {0.1, 0.1}, 0},
    };
    for (const auto& c : cases) {
        world fresh;
        step_log& log = fresh.create("log").add<step_log>();
        fresh.activate_pending();
        frame_clock clock;
        fresh.input().tap_object(log.obj());
        fresh.input().key_released("S");
        size_t steps = 0;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const int n = clock.advance(fresh, c.frames[i]);
            steps += static_cast<size_t>(n);
            if (steps == 0) {
                EXPECT_EQ(log.downs, 0) << c.what << ": a frame without a step holds the tap back";
            }
        }
        ASSERT_GE(steps, 1u) << c.what;
        EXPECT_EQ(log.downs, 1) << c.what;
        EXPECT_EQ(log.ups, 1) << c.what;
        ASSERT_EQ(log.key_seen.size(), steps) << c.what;
        for (size_t i = 0; i < steps; ++i) EXPECT_EQ(log.key_seen[i], i == c.key_step) << c.what << ", step " << i;
    }
}

}  // namespace
}  // namespace qm
