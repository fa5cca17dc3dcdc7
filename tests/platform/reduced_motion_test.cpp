// Reduced motion in the tween engine: pops get short, small and without
// overshoot; idle loops hold still (also when switched on mid-way) and go on
// once it is off; plain tweens (the world's own movement) never change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/tween.hpp"
#include "platform/world.hpp"

namespace {

using qm::motion;
using qm::vec3;

constexpr double kFrame = 1.0 / 60;

struct reduced_motion_test : testing::Test {
    qm::world w;
    qm::tween_engine& tw = w.tweens();
    qm::object& o = w.create("element");

    // Steps `seconds`, calling `each` after every frame.
    void run(double seconds, const std::function<void()>& each = {}) {
        for (double t = 0; t < seconds - 1e-9; t += kFrame) {
            w.step(kFrame);
            if (each) each();
        }
    }
    float x() const { return o.local_scale().x; }
};

TEST_F(reduced_motion_test, a_pop_takes_a_third_of_the_time_a_fifth_of_the_way_and_does_not_overshoot) {
    struct pop_case {
        bool reduced;
        float done_after;  // seconds at which it has reached 1
        float first_at_least;
        bool overshoots;
    };
    for (const pop_case c : {pop_case{false, 0.9f, 0.0f, true}, pop_case{true, 0.3f, 0.8f, false}}) {
        SCOPED_TRACE(c.reduced ? "reduced" : "full");
        tw.set_reduced_motion(c.reduced);
        o.set_local_scale(vec3(0.0f));
        bool done = false;
        tw.scale(o.id(), vec3(1.0f), 0.9f,
                 {.ease = qm::ease::out_back, .on_complete = [&] { done = true; }, .motion = motion::pop});
        w.step(kFrame);
        EXPECT_GE(x(), c.first_at_least);
        float largest = x();
        double t = kFrame;
        while (!done && t < 2) {
            w.step(kFrame);
            t += kFrame;
            largest = std::max(largest, x());
        }
        EXPECT_NEAR(t, c.done_after, 2 * kFrame);
        EXPECT_FLOAT_EQ(x(), 1.0f);
        EXPECT_EQ(largest > 1.001f, c.overshoots);
    }
}

TEST_F(reduced_motion_test, an_idle_loop_holds_at_its_start_and_goes_on_once_motion_is_back) {
    int legs = 0;
    std::function<void()> leg = [&] {
        ++legs;
        const float to = legs % 2 ? 1.0f : 1.1f;
        tw.scale(o.id(), vec3(to), 0.5f, {.on_complete = [&] { leg(); }, .motion = motion::idle});
    };
    tw.scale(o.id(), vec3(1.1f), 0.5f, {.on_complete = [&] { leg(); }, .motion = motion::idle});
    run(0.25);
    EXPECT_GT(x(), 1.01f) << "without reduced motion it pulses";

    tw.set_reduced_motion(true);  // mid-way: back to the start and still
    const int legs_then = legs;
    run(3, [&] { EXPECT_FLOAT_EQ(x(), 1.0f); });
    EXPECT_EQ(legs, legs_then) << "a held loop never moves on";

    tw.set_reduced_motion(false);
    run(1.2);
    EXPECT_GT(legs, legs_then);
}

TEST_F(reduced_motion_test, plain_tweens_keep_their_time) {
    tw.set_reduced_motion(true);
    bool done = false;
    tw.move_local_axis(o.id(), qm::axis::x, 10.0f, 1.0f,
                       {.ease = qm::ease::linear, .on_complete = [&] { done = true; }});
    run(0.5);
    EXPECT_NEAR(o.local_position().x, 5.0f, 0.2f);
    run(0.55);
    EXPECT_TRUE(done);
}

}  // namespace
