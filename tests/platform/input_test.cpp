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

// Filled by the probes while the world steps and read back through the fixture's step(). It is
// global and outlives a test's world, so SetUp empties it.
std::vector<std::string> g_taps;

// Writes the object's name and the phase into one shared list, so a test can check who got a tap
// and also the order across objects.
struct tap_probe : component {
    void on_tap_down() override { g_taps.push_back(obj().name() + ":down"); }
    void on_tap_up() override { g_taps.push_back(obj().name() + ":up"); }
    static void reflect(type_builder<tap_probe>&) {}
};

using taps = std::vector<std::string>;

// A camera stand-in looking straight down: screen (x, y) is world (x, z).
std::optional<ray> down_ray(const world&, vec2 p) { return ray{{p.x, 50, p.y}, {0, -1, 0}}; }

// Gives each test a fresh world in which screen and ground coordinates coincide. Objects made here
// still need activate_pending(), and a pointer press finds their colliders after a first step.
class input_test : public ::testing::Test {
protected:
    void SetUp() override {
        register_collision_types();
        register_type<tap_probe>("input_test_probe");
        g_taps.clear();
        w.input().set_pick_ray_hook(down_ray);
    }
    // Two units wide, so a boat at the origin reaches about 1 to each side: a pointer at (6, 6) is
    // off it and a tug at x 10 is well clear.
    object& make_tappable(std::string name, vec3 at) {
        object& o = w.create(std::move(name));
        o.set_local_position(at);
        o.add<collider>().size = vec3(2);
        o.add<tap_probe>();
        return o;
    }
    // Clears the list before stepping, so the result holds the taps of this step alone. 1/60 s is
    // one fixed step of the world, so a call is one frame of input.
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
    // Queued as "F11" and asked for as "f11": the lookup ignores case. The key becomes visible
    // when the next step begins.
    EXPECT_FALSE(in.key_released_this_frame("f11")) << "queued, not yet this frame's";
    w.step(1.0 / 60);
    EXPECT_TRUE(in.key_released_this_frame("f11"));
    // A shorter name that is a prefix of the released one must not match.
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
    EXPECT_TRUE(step().empty()) << "a touch is not yet a press: it may still become a drag";
    EXPECT_TRUE(in.pointer_held());
    EXPECT_TRUE(in.pointer_went_down());
    taps held;
    // Twenty steps are a third of a second, past the quarter second that turns a still touch into
    // a press. Collecting from all of them also shows that the down comes once and is not repeated
    // while held.
    for (int i = 0; i < 20; ++i)
        for (auto& t : step()) held.push_back(t);
    EXPECT_EQ(held, (taps{"boat:down"})) << "held still for a quarter second it is a press";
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
    // The flag follows the pointer itself, so it is set even though the tap hit nothing.
    EXPECT_TRUE(in.pointer_went_down());
    EXPECT_TRUE(step().empty());
    EXPECT_FALSE(in.pointer_went_down()) << "flags last one frame";
}

TEST_F(input_test, the_ui_takes_presses_before_the_world) {
    make_tappable("boat", {0, 0, 0});
    w.activate_pending();
    w.step(1.0 / 60);
    std::vector<std::pair<vec2, press_phase>> offered;
    // The hook's return value decides who owns a press: true keeps it from the world. Each offer
    // is recorded first, so the test can also count those the hook declines.
    w.input().set_ui_hook([&](world&, vec2 p, press_phase ph) {
        offered.emplace_back(p, ph);
        return p.x < -5;  // a button on the left of the screen
    });
    w.input().pointer_down({-8, 0});
    // Released 8 units from the press, still short of a drag, and right over the boat. The hook
    // returns false for this point, yet the boat hears nothing, because a release goes where its
    // press went.
    w.input().pointer_up({0, 0});
    EXPECT_TRUE(step().empty()) << "the button's press never reaches the boat below";
    w.input().pointer_down({0, 0});
    w.input().pointer_up({0, 0});
    EXPECT_EQ(step(), (taps{"boat:down", "boat:up"}));
    // Down and up of both taps: the hook is also asked about the tap it lets through to the boat.
    ASSERT_EQ(offered.size(), 4u);
    EXPECT_EQ(offered[0].second, press_phase::down);
    EXPECT_EQ(offered[1].second, press_phase::up);
}

TEST_F(input_test, tap_object_skips_picking_and_inactive_components) {
    object& boat = make_tappable("boat", {0, 0, 0});
    object& far = make_tappable("far", {500, 0, 0});
    // The object stays active and is tapped like the boat, but its disabled probe must get no
    // callback.
    far.get("input_test_probe")->set_enabled(false);
    w.activate_pending();
    w.input().set_pick_ray_hook(nullptr);  // no camera at all
    w.input().tap_object(boat);
    w.input().tap_object(far);
    EXPECT_EQ(step(), (taps{"boat:down", "boat:up"}));
    // The step above has already brought the boat's collider into play, so the missing pick ray is
    // what keeps this tap from reaching it.
    w.input().pointer_down({0, 0});
    w.input().pointer_up({0, 0});
    EXPECT_TRUE(step().empty()) << "without a camera presses reach no object";
}

// What a sequence of pointer events comes to: taps reaching the boat, and the gestures.
TEST_F(input_test, touches_become_presses_drags_pinches_or_double_taps) {
    make_tappable("boat", {0, 0, 0});
    w.activate_pending();
    w.step(1.0 / 60);
    input_state& in = w.input();
    // The defaults let a step be written as {'s'} and a one-finger event leave out its id.
    struct ev {
        char k;  // d down, u up, m move, w wheel, s a step of 1/60 s
        vec2 p{0.0f};
        int id = 0;
    };
    struct row {
        const char* what;
        std::vector<ev> events;
        taps expect;
        bool drag_ended, double_tap;
        float zoom;  // the product of the steps' zoom factors
        vec2 moved;  // the sum of the steps' to - from
    } rows[] = {
        {"a tap in one step", {{'d', {0, 0}}, {'u', {0, 0}}, {'s'}}, {"boat:down", "boat:up"}, false, false, 1, {0, 0}},
        {"a tap wobbling within the slop",
         {{'d', {0, 0}}, {'s'}, {'m', {6, 6}}, {'s'}, {'u', {6, 6}}, {'s'}}, {"boat:down", "boat:up"}, false, false, 1,
         {0, 0}},
        {"a press that moves 12 is a drag", {{'d', {0, 0}}, {'s'}, {'m', {12, 0}}, {'s'}, {'u', {40, 0}}, {'s'}}, {},
         true, false, 1, {40, 0}},
        {"a drag and release in one step", {{'d', {0, 0}}, {'m', {30, 5}}, {'u', {30, 5}}, {'s'}}, {}, true, false, 1,
         {30, 5}},
        {"a second finger makes a pinch",
         {{'d', {-10, 0}, 0}, {'d', {10, 0}, 1}, {'s'}, {'m', {-20, 0}, 0}, {'m', {20, 0}, 1}, {'s'},
          {'u', {-20, 0}, 0}, {'u', {20, 0}, 1}, {'s'}},
         {}, true, false, 2, {0, 0}},
        {"the wheel zooms", {{'w', {5, 5}}, {'s'}}, {}, false, false, input_state::wheel_step, {0, 0}},
        {"two taps on the sea", {{'d', {30, 30}}, {'u', {30, 30}}, {'s'}, {'s'}, {'d', {34, 30}}, {'u', {34, 30}}, {'s'}},
         {}, false, true, 1, {0, 0}},
        {"two taps on the sea too far apart", {{'d', {30, 30}}, {'u', {30, 30}}, {'s'}, {'d', {90, 30}}, {'u', {90, 30}}, {'s'}},
         {}, false, false, 1, {0, 0}},
        {"two taps on a boat are two boat taps", {{'d', {0, 0}}, {'u', {0, 0}}, {'d', {0, 0}}, {'u', {0, 0}}, {'s'}},
         {"boat:down", "boat:up", "boat:down", "boat:up"}, false, false, 1, {0, 0}},
    };
    for (const row& r : rows) {
        // The rows share one world, so a tap at the end of one row could pair with the first tap
        // of the next. Half a second of idle steps lets it lapse.
        for (int i = 0; i < 30; ++i) w.step(1.0 / 60);  // forget any earlier tap
        taps got;
        bool ended = false, dbl = false;
        float zoom = 1;
        vec2 moved{0.0f};
        for (const ev& e : r.events) {
            switch (e.k) {
                case 'd': in.pointer_down(e.p, e.id); break;
                case 'u': in.pointer_up(e.p, e.id); break;
                case 'm': in.pointer_move(e.p, e.id); break;
                case 'w': in.wheel(e.p, 1); break;
                // Gestures describe a single step, so they are read after each one and
                // accumulated. This label comes last because g is initialised under it, and C++
                // forbids jumping past that to a later label.
                default:
                    for (auto& t : step()) got.push_back(t);
                    const gestures& g = in.gesture();
                    ended = ended || g.drag_ended;
                    dbl = dbl || g.double_tap;
                    // Factors multiply: fingers going from 20 apart to 40 apart give 2, while
                    // their midpoint stays at 0 and moves nothing.
                    zoom *= g.zoom;
                    // The differences add up to the whole path, including the distance covered
                    // before the touch counted as a drag: 0 to 12 to 40 gives 40, not 28.
                    moved += g.to - g.from;
            }
        }
        EXPECT_EQ(got, r.expect) << r.what;
        EXPECT_EQ(ended, r.drag_ended) << r.what;
        EXPECT_EQ(dbl, r.double_tap) << r.what;
        EXPECT_NEAR(zoom, r.zoom, 1e-4f) << r.what;
        EXPECT_NEAR(moved.x, r.moved.x, 1e-4f) << r.what;
        EXPECT_NEAR(moved.y, r.moved.y, 1e-4f) << r.what;
        EXPECT_FALSE(in.gesture().dragging) << r.what;
    }
}

TEST_F(input_test, a_drag_never_presses_the_ui) {
    int downs = 0, ups = 0;
    // The probe just answers whether a point lies on the UI, which lets a drag be marked on_ui
    // without pressing anything. The hook below is what carries out a press.
    w.input().set_ui_probe([](const world&, vec2 p) { return p.x < -5; });
    w.input().set_ui_hook([&](world&, vec2, press_phase ph) {
        (ph == press_phase::down ? downs : ups)++;
        return true;
    });
    w.input().pointer_down({-20, 0});
    w.step(1.0 / 60);
    // A move of 20 is beyond the slop, so the held press turns into a drag before the hook hears
    // of it.
    w.input().pointer_move({-40, 0});
    w.step(1.0 / 60);
    EXPECT_TRUE(w.input().gesture().dragging);
    EXPECT_TRUE(w.input().gesture().on_ui) << "a drag that began on a button is not the view's";
    w.input().pointer_up({-40, 0});
    w.step(1.0 / 60);
    EXPECT_EQ(downs + ups, 0);
    // The same spot tapped without moving does reach the hook, which shows that the zero above
    // comes from the drag and not from a hook that is not called.
    w.input().pointer_down({-20, 0});
    w.input().pointer_up({-20, 0});
    w.step(1.0 / 60);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
}

}  // namespace
}  // namespace qm
