// The main camera's projection, the window-to-canvas mapping and the choice
// and blending of virtual cameras.
#include <gtest/gtest.h>

#include "platform/camera.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

// Each test builds cameras in the fixture's world, calls activate_pending so that the new objects
// take part, and then either asks the projection functions directly or steps the world at 60 Hz
// and reads the main camera back. A virtual camera is only a candidate pose and field of view:
// each step picks one, and the main camera's own object and fov move to it, at once or over
// blend_seconds. Assertions on virtual cameras therefore look at the main camera, never at the
// virtual one.
constexpr double kFrame = 1.0 / 60;

// Compares axis by axis, so eps bounds each coordinate and not the distance between the points.
void expect_near(vec3 a, vec3 b, float eps, const char* what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

class camera_test : public ::testing::Test {
protected:
    void SetUp() override { register_camera_types(); }
    // The game's view: high above the south shore, tilted 58 degrees down.
    camera& make_main_camera() {
        object& o = w.create("Main Camera");
        // This pose aims the middle of the view at the ground near z = 1: 59.363 / tan(58°) is
        // about 37.09, and -36.094 + 37.09 is about 1. The world origin thus lies close to the
        // centre of the canvas.
        o.set_local_position({0, 59.363f, -36.094f});
        o.set_local_euler({58, 0, 0});
        camera& c = o.add<camera>();
        c.fov = 50;
        return c;
    }
    virtual_camera& make_vcam(const char* name, int priority, vec3 at, float fov = 40) {
        object& o = w.create(name);
        o.set_local_position(at);
        o.set_local_euler({60, 0, 0});
        auto& v = o.add<virtual_camera>();
        v.priority = priority;
        v.fov = fov;
        return v;
    }
    world w;
};

TEST_F(camera_test, canvas_is_the_reference_scaled_to_fit_the_window) {
    // The scale is the smaller of w / 540 and h / 960, and the canvas is the window divided by it.
    // For 1280x720 that is min(2.37, 0.75) = 0.75, giving 1706.667 x 960.
    struct row {
        int w, h;
        vec2 canvas;
    } rows[] = {
        {540, 960, {540, 960}},         // the reference itself
        {1080, 1920, {540, 960}},       // same shape, twice the pixels
        {1280, 720, {1706.667f, 960}},  // landscape: the height fits, more canvas to the sides
        {540, 1200, {540, 1200}},       // a taller phone shows more canvas above and below
    };
    // Has to come before the loop, which replaces the default window size.
    EXPECT_EQ(canvas_size(w), vec2(540, 960)) << "a headless world has a 540x960 virtual window";
    for (const row& r : rows) {
        set_window_size(w, r.w, r.h);
        vec2 c = canvas_size(w);
        EXPECT_NEAR(c.x, r.canvas.x, 0.01f) << r.w << "x" << r.h;
        EXPECT_NEAR(c.y, r.canvas.y, 0.01f) << r.w << "x" << r.h;
        vec2 top_left = window_to_canvas(w, {0, 0});
        vec2 bottom_right = window_to_canvas(w, {float(r.w), float(r.h)});
        EXPECT_NEAR(top_left.x, 0, 1e-3f);
        EXPECT_NEAR(top_left.y, c.y, 0.01f) << "window y runs down, canvas y up";
        EXPECT_NEAR(bottom_right.x, c.x, 0.01f);
        EXPECT_NEAR(bottom_right.y, 0, 1e-3f);
    }
}

TEST_F(camera_test, screen_points_and_rays_agree_and_are_not_mirrored) {
    make_main_camera();
    w.activate_pending();
    ASSERT_NE(w.main_camera(), nullptr);
    vec2 centre = world_to_screen(w, {0, 0, 0});
    EXPECT_NEAR(centre.x, 270, 0.01f) << "the camera looks straight north over x = 0";
    EXPECT_GT(centre.y, 0);
    EXPECT_LT(centre.y, 960);
    // These comparisons pin the directions. The round trip below can't do that, as an axis flipped
    // in both world_to_screen and screen_ray would cancel out.
    EXPECT_GT(world_to_screen(w, {5, 0, 0}).x, centre.x) << "east is to the right";
    EXPECT_GT(world_to_screen(w, {0, 0, 5}).y, centre.y) << "north is up the screen";
    EXPECT_GT(world_to_screen(w, {0, 3, 0}).y, centre.y) << "higher is up the screen";

    for (vec3 p : {vec3{0, 0, 0}, vec3{11, 0, 14}, vec3{-17, 0.6f, -3}, vec3{3, 2, 24}}) {
        ray r = screen_ray(w, world_to_screen(w, p));
        EXPECT_NEAR(glm::length(r.dir), 1.0f, 1e-4f);
        // Projects p onto the ray to find the nearest point. The formula holds only for a unit
        // direction, hence the length check before it.
        vec3 closest = r.origin + r.dir * glm::dot(p - r.origin, r.dir);
        expect_near(closest, p, 2e-3f, "the ray through a point's screen position passes through it");
    }
}

TEST_F(camera_test, a_taller_window_keeps_the_vertical_view_and_shows_more_width) {
    make_main_camera();
    w.activate_pending();
    set_window_size(w, 540, 960);
    vec2 a = world_to_screen(w, {10, 0, 0});
    set_window_size(w, 1280, 720);
    vec2 b = world_to_screen(w, {10, 0, 0});
    EXPECT_NEAR(a.y, b.y, 0.01f) << "the field of view is vertical";
    // Both canvases are 960 high but their centres differ, 270 against about 853.3, so only
    // offsets from the centre can be compared.
    EXPECT_NEAR(a.x - 270, b.x - canvas_size(w).x / 2, 0.01f) << "same distance from the centre in canvas units";
}

TEST_F(camera_test, the_highest_priority_virtual_camera_is_taken_at_once_on_the_first_frame) {
    camera& c = make_main_camera();
    make_vcam("low", 5, {-10, 40, -20}, 35);
    make_vcam("high", 10, {4, 50, -30}, 45);
    w.activate_pending();
    w.step(kFrame);
    expect_near(c.obj().position(), {4, 50, -30}, 1e-4f, "no blend on the very first frame");
    EXPECT_FLOAT_EQ(c.fov, 45);
    EXPECT_FALSE(c.blending());
}

TEST_F(camera_test, a_new_choice_blends_with_ease_in_out_over_blend_seconds) {
    camera& c = make_main_camera();
    c.blend_seconds = 1.0f;
    make_vcam("base", 10, {0, 40, -20}, 40);
    virtual_camera& close_up = make_vcam("close_up", 20, {10, 20, 0}, 30);
    // Switched off before activation; otherwise its priority of 20 would win the first frame and
    // there would be no blend to watch.
    close_up.set_enabled(false);
    w.activate_pending();
    w.step(kFrame);
    expect_near(c.obj().position(), {0, 40, -20}, 1e-4f, "starts on the base camera");

    close_up.set_enabled(true);
    w.step(kFrame);
    vec3 early = c.obj().position();
    EXPECT_TRUE(c.blending());
    // The two cameras are 30 units apart, so a linear blend would already have moved 0.5 after one
    // frame.
    EXPECT_LT(glm::length(early - vec3{0, 40, -20}), 0.01f) << "an eased blend starts slowly";
    // Starts at 1 because the step that began the blend counts as the first of the 30.
    for (int i = 1; i < 30; ++i) w.step(kFrame);  // half of the blend second
    expect_near(c.obj().position(), {5, 30, -10}, 0.05f, "halfway through an in-out blend is halfway there");
    EXPECT_NEAR(c.fov, 35, 0.05f);
    // Makes 61 steps in all, one more than the 60 in a second, so rounding in the summed frame
    // times can't leave the blend unfinished.
    for (int i = 0; i < 31; ++i) w.step(kFrame);
    EXPECT_FALSE(c.blending());
    expect_near(c.obj().position(), {10, 20, 0}, 1e-4f, "ends on the new camera");
    EXPECT_FLOAT_EQ(c.fov, 30);

    close_up.obj().show(false);  // hiding counts like switching off
    for (int i = 0; i < 70; ++i) w.step(kFrame);
    expect_near(c.obj().position(), {0, 40, -20}, 1e-4f, "back on the base camera");
}

TEST_F(camera_test, among_equal_priorities_the_latest_enabled_wins) {
    camera& c = make_main_camera();
    // With no blend time a new choice shows in full after a single step, so x alone tells which
    // camera won.
    c.blend_seconds = 0;
    virtual_camera& a = make_vcam("a", 10, {1, 30, 0});
    virtual_camera& b = make_vcam("b", 10, {2, 30, 0});
    w.activate_pending();
    w.step(kFrame);
    EXPECT_NEAR(c.obj().position().x, 2, 1e-4f) << "b was enabled after a";
    a.set_enabled(false);
    a.set_enabled(true);
    w.step(kFrame);
    EXPECT_NEAR(c.obj().position().x, 1, 1e-4f) << "a is now the latest enabled";
    w.destroy(a.obj());
    // Two steps, so the test doesn't demand that the removal shows in the very first frame after
    // destroy.
    w.step(kFrame);
    w.step(kFrame);
    EXPECT_NEAR(c.obj().position().x, 2, 1e-4f) << "a destroyed camera drops out";
    (void)b;
}

TEST_F(camera_test, only_a_main_camera_registers_itself) {
    object& side = w.create("side");
    // The flag is cleared before activate_pending, the point by which a main camera has registered
    // itself.
    side.add<camera>().main = false;
    w.activate_pending();
    EXPECT_EQ(w.main_camera(), nullptr);
    camera& c = make_main_camera();
    w.activate_pending();
    EXPECT_EQ(w.main_camera(), &c.obj());
}

}  // namespace
}  // namespace qm
