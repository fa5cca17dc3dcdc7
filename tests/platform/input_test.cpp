// Frame input: keys read released for exactly one frame; presses go to the UI
// first and otherwise to the collider under the pointer.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/collision.hpp"
#include "platform/input.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

std::vector<std::string> g_taps;

struct tap_probe : component {
    void on_tap_down() override { g_taps.push_back(obj().name() + ":down"); }
    void on_tap_up() override { g_taps.push_back(obj().name() + ":up"); }
    static void reflect(type_builder<tap_probe>&) {}
};

using taps = std::vector<std::string>;

// A camera stand-in looking straight down: screen (x, y) is world (x, z).
std::optional<ray> down_ray(const world&, vec2 p) { return ray{{p.x, 50, p.y}, {0, -1, 0}}; }

class input_test : public ::testing::Test {
protected:
    void SetUp() override {
        register_collision_types();
        register_type<tap_probe>("input_test_probe");
        g_taps.clear();
        w.input().set_pick_ray_hook(down_ray);
    }
    object& make_tappable(std::string name, vec3 at) {
        object& o = w.create(std::move(name));
        o.set_local_position(at);
        o.add<collider>().size = vec3(2);
        o.add<tap_probe>();
        return o;
    }
    taps step() {
        g_taps.clear();
        w.step(1.0 / 60);
        return g_taps;
    }
    world w;
};

TEST_F(input_test, a_released_key_reads_released_for_one_frame) {
    input_state& in = w.input();
    in.key_released("F11");
    EXPECT_FALSE(in.key_released_this_frame("f11")) << "queued, not yet this frame's";
    w.step(1.0 / 60);
    EXPECT_TRUE(in.key_released_this_frame("f11"));
    EXPECT_FALSE(in.key_released_this_frame("f1"));
    w.step(1.0 / 60);
    EXPECT_FALSE(in.key_released_this_frame("f11"));
}

TEST_F(input_test, press_and_release_reach_the_pressed_object) {
    make_tappable("boat", {0, 0, 0});
    make_tappable("tug", {10, 0, 0});
    w.activate_pending();
    w.step(1.0 / 60);  // colliders take part from the first step
    input_state& in = w.input();

    in.pointer_down({0, 0});
    EXPECT_EQ(step(), (taps{"boat:down"}));
    EXPECT_TRUE(in.pointer_held());
    EXPECT_TRUE(in.pointer_went_down());
    in.pointer_move({10, 0});
    in.pointer_up({10, 0});  // released over the tug: the boat still gets it
    EXPECT_EQ(step(), (taps{"boat:up"}));
    EXPECT_FALSE(in.pointer_held());
    EXPECT_TRUE(in.pointer_went_up());
    EXPECT_EQ(in.pointer(), vec2(10, 0));

    // Two taps within one frame are dispatched in order.
    in.pointer_down({10, 0});
    in.pointer_up({10, 0});
    in.pointer_down({0, 0});
    in.pointer_up({0, 0});
    EXPECT_EQ(step(), (taps{"tug:down", "tug:up", "boat:down", "boat:up"}));

    in.pointer_down({30, 30});  // open water
    in.pointer_up({30, 30});
    EXPECT_TRUE(step().empty());
    EXPECT_TRUE(in.pointer_went_down());
    EXPECT_TRUE(step().empty());
    EXPECT_FALSE(in.pointer_went_down()) << "flags last one frame";
}

TEST_F(input_test, the_ui_takes_presses_before_the_world) {
    make_tappable("boat", {0, 0, 0});
    w.activate_pending();
    w.step(1.0 / 60);
    std::vector<std::pair<vec2, press_phase>> offered;
    w.input().set_ui_hook([&](world&, vec2 p, press_phase ph) {
        offered.emplace_back(p, ph);
        return p.x < -5;  // a button on the left of the screen
    });
    w.input().pointer_down({-8, 0});
    w.input().pointer_up({0, 0});
    EXPECT_TRUE(step().empty()) << "the button's press never reaches the boat below";
    w.input().pointer_down({0, 0});
    w.input().pointer_up({0, 0});
    EXPECT_EQ(step(), (taps{"boat:down", "boat:up"}));
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[0].second, press_phase::down);
    EXPECT_EQ(offered[1].second, press_phase::up);
}

TEST_F(input_test, tap_object_skips_picking_and_inactive_components) {
    object& boat = make_tappable("boat", {0, 0, 0});
    object& far = make_tappable("far", {500, 0, 0});
    far.get("input_test_probe")->set_enabled(false);
    w.activate_pending();
    w.input().set_pick_ray_hook(nullptr);  // no camera at all
    w.input().tap_object(boat);
    w.input().tap_object(far);
    EXPECT_EQ(step(), (taps{"boat:down", "boat:up"}));
    w.input().pointer_down({0, 0});
    w.input().pointer_up({0, 0});
    EXPECT_TRUE(step().empty()) << "without a camera presses reach no object";
}

}  // namespace
}  // namespace qm
