// Paths: arc-length parameterisation, followers' motion at their ends, and
// route markers firing in the order a boat passes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/path.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

// The tests build a world with a spline lane, followers that travel it and markers parented to it,
// then compare positions and the order of logged calls with worked values. Followers find their
// lane by object id, and markers find the operation to call by registered type and operation name.
// Those calls land in the shared g_calls, which has to be cleared before the part of a run being
// checked. Objects are created, given their fields and then activated with activate_pending; after
// that, either world steps or set_position moves the boat.
constexpr double kPi = 3.14159265358979323846;

// Records which of its operations ran, in order, with the object it sits on.
std::vector<std::string> g_calls;

// Stands in for whatever a marker calls. Each entry is the object's name, a colon and a suffix, so
// "keeper:c" and "boat:c" tell apart a call on a marker's target from one on the passing boat.
struct stop_probe : component {
    void hit_a() { g_calls.push_back(obj().name() + ":a"); }
    void hit_b() { g_calls.push_back(obj().name() + ":b"); }
    void hit_c() { g_calls.push_back(obj().name() + ":c"); }
    void hit_d() { g_calls.push_back(obj().name() + ":d"); }
    // Teleports the follower to the half-way point, as a boat sent back to its dock does.
    void jump() {
        g_calls.push_back(obj().name() + ":jump");
        // The lookup by name returns an untyped component, so the cast relies on "path_follower"
        // being the name registered for that very type. Passing false keeps this jump from firing
        // further markers while the sweep that called it is still running.
        if (auto* f = static_cast<path_follower*>(obj().get("path_follower"))) f->set_position(0.5, false);
    }
    static void reflect(type_builder<stop_probe>& t) {
        // Markers name operations by these strings. A method left out here can't be reached from a
        // marker, and a misspelt name shows up as a logged line instead of a call.
        t.op("hit_a", &stop_probe::hit_a);
        t.op("hit_b", &stop_probe::hit_b);
        t.op("hit_c", &stop_probe::hit_c);
        t.op("hit_d", &stop_probe::hit_d);
        t.op("jump", &stop_probe::jump);
    }
};

// Returns n control points evenly spaced round the y axis, starting at (radius, 0, 0). The first
// point isn't repeated at the end, so a full ring also needs the path's closed flag.
std::vector<vec3> circle(float radius, int n) {
    std::vector<vec3> p;
    for (int i = 0; i < n; ++i) {
        double a = 2 * kPi * i / n;
        p.push_back({radius * static_cast<float>(std::cos(a)), 0, radius * static_cast<float>(std::sin(a))});
    }
    return p;
}

// Watches for the end of the path the way the game's lanes do: a position
// past 0.99 (under 0.01 backwards) is the end. Logs "end" when the follower
// comes into that window; a jumping watcher then puts it back at the start.
struct end_watch : component {
    bool jumps = false;
    bool was_at_end = false;
    void update() override {
        // A path_follower must sit on the same object, as the pointer is used without a check.
        auto* f = obj().get<path_follower>();
        const double p = f->current_position();
        const bool at_end = f->backwards ? p < 0.01 : p > 0.99;
        // Logs only on entry to the window. Without was_at_end, a boat crossing it in steps of
        // 0.005 of the path could log one arrival more than once.
        if (at_end && !was_at_end) g_calls.push_back("end");
        was_at_end = at_end;
        if (at_end && jumps) {
            // Passing true makes the restart sweep the remaining stretch, so a jump from 0.995 to
            // 0.0 still fires markers at the very end and start. Clearing was_at_end afterwards
            // lets the next arrival be logged.
            f->set_position(f->backwards ? 1.0 : 0.0, true);
            was_at_end = false;
        }
    }
    static void reflect(type_builder<end_watch>&) {}
};

class path_test : public ::testing::Test {
protected:
    // The type names registered here must match the component_name strings given to markers.
    // g_calls and the log outlive a single test, so both are emptied to keep an earlier test's
    // entries out of this one's checks.
    void SetUp() override {
        register_path_types();
        register_type<stop_probe>("path_test_stop_probe");
        register_type<end_watch>("path_test_end_watch");
        g_calls.clear();
        log::take_all();
    }

    // The lane stays pending until the test calls activate_pending, which leaves room to set its
    // transform or other fields first. The world owns the object; callers hold only a reference.
    spline_path& make_path(std::vector<vec3> pts, bool closed) {
        object& o = w.create("lane");
        auto& sp = o.add<spline_path>();
        sp.points = std::move(pts);
        sp.closed = closed;
        return sp;
    }
    // Adds a probe beside the follower because a marker without a target calls its operation on
    // the boat that passes it.
    path_follower& make_boat(const spline_path& sp, std::string name = "boat") {
        object& b = w.create(std::move(name));
        auto& f = b.add<path_follower>();
        f.path = sp.obj().id();
        b.add<stop_probe>();
        return f;
    }
    route_marker& make_marker(spline_path& sp, float at, std::string op) {
        // Being a child of the lane's object is what ties a marker to that path; no field on the
        // marker names the path.
        object& m = w.create("marker", &sp.obj());
        auto& r = m.add<route_marker>();
        // A fraction of the path's length from 0 to 1, on the same scale as a follower's position.
        r.at = at;
        r.component_name = "path_test_stop_probe";
        r.op = std::move(op);
        return r;
    }

    world w;
};

TEST_F(path_test, length_matches_known_curves_in_world_units) {
    struct shape_case {
        const char* what;
        std::vector<vec3> points;
        bool closed;
        vec3 scale;
        double expected;
        double tolerance;
    };
    // The circle tolerance is about 0.063 units. Straight chords between 32 points on a radius of
    // 10 add up to about 62.73 against 62.83, so they would miss it: the length has to follow the
    // curve. The single point must give exactly 0.
    const std::vector<shape_case> cases = {
        {"straight line", {{0, 0, 0}, {4, 0, 0}, {10, 0, 0}}, false, vec3(1), 10.0, 1e-4},
        {"circle r=10", circle(10, 32), true, vec3(1), 2 * kPi * 10, 2 * kPi * 10 * 1e-3},
        {"circle scaled x2", circle(5, 32), true, vec3(2), 2 * kPi * 10, 2 * kPi * 10 * 1e-3},
        {"single point", {{3, 0, 3}}, false, vec3(1), 0.0, 0.0},
    };
    for (const auto& c : cases) {
        spline_path& sp = make_path(c.points, c.closed);
        // Scaling radius 5 by 2 must give the same length as an unscaled radius of 10, which shows
        // that length is measured after the object's transform.
        sp.obj().set_local_scale(c.scale);
        w.activate_pending();
        EXPECT_NEAR(sp.length(), c.expected, c.tolerance) << c.what;
    }
}

TEST_F(path_test, points_are_in_world_space_and_edits_are_noticed) {
    spline_path& sp = make_path({{0, 0, 0}, {0, 0, 10}}, false);
    sp.obj().set_local_position({5, 0, 0});
    sp.obj().set_local_euler({0, 90, 0});  // local +z turns to world +x
    w.activate_pending();
    vec3 start = sp.point_at(0), end = sp.point_at(1), mid = sp.point_at(0.5);
    EXPECT_NEAR(glm::distance(start, vec3(5, 0, 0)), 0, 1e-4);
    EXPECT_NEAR(glm::distance(end, vec3(15, 0, 0)), 0, 1e-4);
    EXPECT_NEAR(glm::distance(mid, vec3(10, 0, 0)), 0, 1e-3);
    EXPECT_NEAR(glm::distance(sp.tangent_at(0.3), vec3(1, 0, 0)), 0, 1e-4);

    sp.points.push_back({0, 0, 20});
    w.step(1.0 / 60);  // a new frame notices the edit without being told
    EXPECT_NEAR(sp.length(), 20, 1e-3);
    // Moving the object changes the world-space curve but not its length, so the end point is what
    // reveals the rebuild: it goes from (25, 0, 0) to (20, 0, 0).
    sp.obj().set_local_position({0, 0, 0});
    sp.rebuild();  // same frame: needs the explicit call
    EXPECT_NEAR(glm::distance(sp.point_at(1), vec3(20, 0, 0)), 0, 1e-3);
}

TEST_F(path_test, follower_moves_at_follow_speed_everywhere) {
    // Control points crowded on one side and sparse on the other: a curve
    // parameter would race through the sparse side.
    std::vector<vec3> pts;
    // The power of 1.6 spreads the points unevenly: the first gap is about 7 degrees of the
    // parameter and the last about 47.
    for (int i = 0; i < 12; ++i) {
        double a = 2 * kPi * std::pow(i / 12.0, 1.6);
        pts.push_back({9 * static_cast<float>(std::cos(a)), 0, 7 * static_cast<float>(std::sin(a))});
    }
    spline_path& sp = make_path(pts, true);
    path_follower& f = make_boat(sp);
    w.activate_pending();
    const double len = sp.length();
    vec3 last = sp.point_at(0);
    double worst = 0;
    // Short frames, so that chords measure the distance travelled along the curve.
    const double dt = 1.0 / 600;
    // Rounds dt through float so that the expected stride, about 0.025 units, carries float
    // rounding of the frame time. Otherwise that difference would add up over a lap of frames.
    const double stride = 15 * static_cast<double>(static_cast<float>(dt));
    // Truncating keeps the run just short of a full lap, so the position never wraps and can be
    // compared directly with the distance travelled.
    const int frames = static_cast<int>(len / stride);  // one lap
    for (int i = 0; i < frames; ++i) {
        w.step(dt);
        vec3 now = f.obj().position();
        worst = std::max(worst, std::fabs(glm::distance(now, last) - stride));
        last = now;
    }
    EXPECT_LT(worst, stride * 0.002) << "step length strays more than 0.2% from 15 units/s";
    // Checks the sum as well as the single steps: small errors that all lean one way would pass
    // the check above but show up here.
    EXPECT_NEAR(f.current_position(), frames * stride / len, 1e-4);
}

TEST_F(path_test, ends_wrap_or_stop_in_both_directions) {
    struct end_case {
        const char* end_action;
        bool backwards;
        double start;
        double expected;  // after 1 s at 15 units/s on a 100-unit line
    };
    // One second covers 0.15 of the line. From 0.95 forwards that reaches 1.10, which loops to
    // 0.10 or stops at 1.0; from 0.05 backwards it reaches -0.10, which loops to 0.90 or stops at
    // 0.0. The last two cases stay clear of the ends, so the end action must not matter.
    const std::vector<end_case> cases = {
        {"loop", false, 0.95, 0.10}, {"loop", true, 0.05, 0.90}, {"stop", false, 0.95, 1.0},
        {"stop", true, 0.05, 0.0},   {"loop", false, 0.20, 0.35}, {"stop", true, 0.50, 0.35},
    };
    for (const auto& c : cases) {
        world fresh;
        object& lane = fresh.create("lane");
        auto& sp = lane.add<spline_path>();
        sp.points = {{0, 0, 0}, {0, 0, 100}};
        object& boat = fresh.create("boat");
        auto& f = boat.add<path_follower>();
        f.path = lane.id();
        f.end_action = c.end_action;
        f.backwards = c.backwards;
        // Set before activation, this is the starting fraction; the moving value is read through
        // current_position().
        f.position = c.start;
        fresh.activate_pending();
        for (int i = 0; i < 60; ++i) fresh.step(1.0 / 60);
        const std::string what = std::string(c.end_action) + (c.backwards ? " backwards" : " forwards");
        EXPECT_NEAR(f.current_position(), c.expected, 1e-4) << what;
        // The fraction alone could be right while the object lagged behind, so the boat's own
        // position is checked too.
        EXPECT_NEAR(boat.position().z, sp.point_at(c.expected).z, 1e-3) << what;
    }
}

TEST_F(path_test, follower_faces_its_direction_of_travel) {
    spline_path& sp = make_path(circle(10, 16), true);
    path_follower& f = make_boat(sp);
    path_follower& back = make_boat(sp, "back");
    back.backwards = true;
    w.activate_pending();
    // 37 frames at 15 units/s cover about 0.147 of the ring, which lies between two of the 16
    // control points, so the heading is tested on an interpolated stretch.
    for (int i = 0; i < 37; ++i) w.step(1.0 / 60);
    vec3 t = sp.tangent_at(f.current_position());
    EXPECT_GT(glm::dot(f.obj().forward(), t), 0.9999f);
    EXPECT_NEAR(f.obj().forward().y, 0, 1e-5) << "boats stay level";
    // The tangent points towards growing fractions whichever way a follower goes, so it is negated
    // for the one going backwards. A dot product above 0.9999 allows less than one degree of
    // error.
    EXPECT_GT(glm::dot(back.obj().forward(), -sp.tangent_at(back.current_position())), 0.9999f);
}

TEST_F(path_test, not_following_or_no_path_leaves_the_object_alone) {
    spline_path& sp = make_path({{0, 0, 0}, {0, 0, 100}}, false);
    path_follower& parked = make_boat(sp);
    parked.following = false;
    // Off the path on purpose: a parked follower must not be snapped to the start of its lane.
    parked.obj().set_position({7, 0, 7});
    path_follower& lost = make_boat(sp, "lost");
    lost.path = {};
    w.activate_pending();
    w.step(1.0 / 60);
    EXPECT_EQ(parked.current_position(), 0.0);
    EXPECT_EQ(parked.obj().position(), vec3(7, 0, 7));
    EXPECT_EQ(lost.current_position(), 0.0);
}

TEST_F(path_test, markers_fire_in_passing_order_across_the_wrap) {
    spline_path& sp = make_path(circle(10, 16), true);
    // Created out of path order, so the expected calls can't come from creation order.
    make_marker(sp, 0.02f, "hit_b");
    make_marker(sp, 0.95f, "hit_a");
    make_marker(sp, 0.50f, "hit_c");
    path_follower& f = make_boat(sp);
    f.position = 0.9;
    w.activate_pending();
    // One long frame carries the boat over 0.95, the wrap and 0.02.
    w.step(0.13 * sp.length() / 15);
    // The boat goes from 0.90 to 1.03, which wraps to 0.03. Sorting the markers by fraction alone
    // would put 0.02 first; passing order puts 0.95 first.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"boat:a", "boat:b"}));

    g_calls.clear();
    f.backwards = true;
    w.step(0.13 * sp.length() / 15);  // back over 0.02 and 0.95
    EXPECT_EQ(g_calls, (std::vector<std::string>{"boat:b", "boat:a"}));

    g_calls.clear();
    f.fire_markers = false;
    f.backwards = false;
    w.step(0.13 * sp.length() / 15);
    EXPECT_TRUE(g_calls.empty());
}

// One long step of game time (a time scale above 1, a boosted boat) must look
// to an end check and to the markers like the many short steps it stands for.
TEST_F(path_test, a_long_step_meets_the_end_and_the_markers_as_short_steps_do) {
    struct step_case {
        const char* what;
        float speed;
        bool backwards;
        bool jumps;          // the watcher puts the boat back at the start, as a lane does
        bool watcher_first;  // the watcher's update runs before the follower's
        double short_step;   // game seconds a step, time scale 1
        float long_scale;    // the long run: steps of 1/60 s at this time scale
    };
    // The lane is about 50 units long, so at 15 units/s a short step covers 0.005 of it and can't
    // skip the 0.01 end window. At time scale 6 a step covers about 0.03, enough to go from 0.98
    // straight past the wrap. The boosted boat covers about 0.013 in its long step, also wider
    // than the window.
    const std::vector<step_case> cases = {
        {"a 10 fps step, lane-style restart", 15, false, true, false, 1.0 / 60, 6},
        {"the same, checked before the move", 15, false, true, true, 1.0 / 60, 6},
        {"backwards, lane-style restart", 15, true, true, false, 1.0 / 60, 6},
        {"boosted boat, end watched only", 40, false, false, false, 1.0 / 600, 1},
        {"boosted boat backwards, watched first", 40, true, false, true, 1.0 / 600, 1},
        {"a tenth of the loop a step", 15, false, false, false, 1.0 / 60, 20},
        {"a tenth of the loop a step, restart", 15, false, true, true, 1.0 / 60, 20},
    };
    constexpr int kLaps = 4;
    // The markers, the end ones at both names of the same point.
    const std::vector<std::pair<float, const char*>> markers = {
        {0.0f, "hit_a"}, {0.3f, "hit_b"}, {0.7f, "hit_c"}, {1.0f, "hit_d"}};
    // Plays until the marker at 0.3 has fired kLaps times; the log of that.
    auto play = [&](const step_case& c, bool long_steps) {
        g_calls.clear();
        world fresh;
        object& lane = fresh.create("lane");
        auto& sp = lane.add<spline_path>();
        sp.points = circle(8, 16);  // about 50 units, a lane's length
        sp.closed = true;
        for (auto [at, op] : markers) {
            auto& m = fresh.create("m", &lane).add<route_marker>();
            m.at = at;
            m.component_name = "path_test_stop_probe";
            m.op = op;
        }
        object& boat = fresh.create("boat");
        boat.add<stop_probe>();
        // The order in which components are added sets which update runs first, so the watcher
        // goes in either before or after the follower.
        if (c.watcher_first) boat.add<end_watch>().jumps = c.jumps;
        auto& f = boat.add<path_follower>();
        if (!c.watcher_first) boat.add<end_watch>().jumps = c.jumps;
        f.path = lane.id();
        f.speed = c.speed;
        f.backwards = c.backwards;
        f.position = 0.5;
        fresh.activate_pending();
        if (long_steps) fresh.set_time_scale(c.long_scale);
        const double real = long_steps ? 1.0 / 60 : c.short_step;
        // Three times what kLaps laps should take, in game time. It ends the loop when the marker
        // at 0.3 stops firing, so the checks fail instead of the test hanging.
        const double limit = 3.0 * kLaps * sp.length() / c.speed;
        while (std::count(g_calls.begin(), g_calls.end(), "boat:b") < kLaps && fresh.time() < limit) fresh.step(real);
        return g_calls;
    };
    for (const auto& c : cases) {
        const std::vector<std::string> many = play(c, false);
        const std::vector<std::string> one = play(c, true);
        auto only = [](const std::vector<std::string>& log, bool ends) {
            std::vector<std::string> out;
            // With ends false this keeps the marker calls and drops "end". With ends true it keeps
            // "end" plus the mid-lap b and c, and drops a and d, whose order relative to "end" may
            // differ between step sizes because they sit at the end itself.
            for (const std::string& e : log)
                if ((e == "end") == ends || (ends && (e == "boat:b" || e == "boat:c"))) out.push_back(e);
            return out;
        };
        // Every marker once a pass, in passing order, the same for both.
        EXPECT_EQ(only(one, false), only(many, false)) << c.what;
        // Guards against two logs that agree because both are nearly empty. One less than kLaps is
        // allowed because a backwards boat starting at 0.5 meets 0.3 first, so its fourth b comes
        // after only three passes of the other markers.
        for (const char* m : {"boat:a", "boat:b", "boat:c", "boat:d"})
            EXPECT_GE(std::count(many.begin(), many.end(), m), kLaps - 1) << c.what << ": " << m;
        // The end seen once a lap, between the same mid-lap markers.
        EXPECT_EQ(only(one, true), only(many, true)) << c.what;
        EXPECT_GE(std::count(one.begin(), one.end(), "end"), kLaps - 1) << c.what;
    }
}

TEST_F(path_test, a_boat_resting_on_a_marker_fires_it_once) {
    spline_path& sp = make_path({{0, 0, 0}, {0, 0, 30}}, false);
    make_marker(sp, 1.0f, "hit_a");
    path_follower& f = make_boat(sp);
    f.end_action = "stop";
    f.position = 0.9;
    w.activate_pending();
    // The boat needs about 12 frames to cover the last 3 units, then rests on the marker for the
    // remaining ones, where a test of position alone would fire it again and again.
    for (int i = 0; i < 60; ++i) w.step(1.0 / 60);
    EXPECT_EQ(f.current_position(), 1.0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"boat:a"}));
}

TEST_F(path_test, set_position_fires_markers_only_when_asked) {
    struct jump_case {
        const char* what;
        double from, to;
        bool fire, backwards;
        std::vector<std::string> expected;
    };
    // A sweep leaves out its starting point and includes its destination, so two moves that meet
    // on a marker fire it once. Those two cases use 0.5, which float and double both hold exactly;
    // 0.2f, for one, differs slightly from 0.2.
    const std::vector<jump_case> cases = {
        {"quiet jump", 0.1, 0.9, false, false, {}},
        {"forward over all three", 0.1, 0.9, true, false, {"boat:a", "boat:b", "boat:c"}},
        {"forward over the wrap", 0.7, 0.3, true, false, {"boat:c", "boat:a"}},
        {"backwards over two", 0.6, 0.1, true, true, {"boat:b", "boat:a"}},
        {"onto a marker", 0.1, 0.5, true, false, {"boat:a", "boat:b"}},
        {"from a marker", 0.5, 0.6, true, false, {}},
    };
    for (const auto& c : cases) {
        world fresh;
        object& lane = fresh.create("lane");
        auto& sp = lane.add<spline_path>();
        sp.points = circle(10, 16);
        sp.closed = true;
        for (auto [at, op] : {std::pair{0.2f, "hit_a"}, {0.5f, "hit_b"}, {0.8f, "hit_c"}}) {
            auto& m = fresh.create("m", &lane).add<route_marker>();
            m.at = at;
            m.component_name = "path_test_stop_probe";
            m.op = op;
        }
        object& boat = fresh.create("boat");
        boat.add<stop_probe>();
        auto& f = boat.add<path_follower>();
        f.path = lane.id();
        f.backwards = c.backwards;
        // With following off, set_position is the only thing that moves the boat.
        f.following = false;
        fresh.activate_pending();
        f.set_position(c.from, false);
        g_calls.clear();
        f.set_position(c.to, c.fire);
        EXPECT_EQ(g_calls, c.expected) << c.what;
        EXPECT_EQ(f.current_position(), c.to) << c.what;
        // No step has run since the jump, so set_position itself must place the object.
        EXPECT_NEAR(glm::distance(boat.position(), sp.point_at(c.to)), 0, 1e-4) << c.what;
    }
}

TEST_F(path_test, a_marker_op_that_moves_the_boat_ends_the_sweep) {
    spline_path& sp = make_path(circle(10, 16), true);
    make_marker(sp, 0.2f, "jump");
    make_marker(sp, 0.3f, "hit_a");
    path_follower& f = make_boat(sp);
    f.following = false;
    w.activate_pending();
    f.set_position(0.4, true);
    // The sweep from 0 to 0.4 meets the jump at 0.2, which puts the boat at 0.5. The marker at 0.3
    // must then stay silent, and the outer call must not overwrite 0.5 with its own 0.4.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"boat:jump"}));
    EXPECT_EQ(f.current_position(), 0.5);
}

TEST_F(path_test, markers_call_their_target_or_log_one_line) {
    spline_path& sp = make_path({{0, 0, 0}, {0, 0, 100}}, false);
    object& keeper = w.create("keeper");
    keeper.add<stop_probe>();
    route_marker& aimed = make_marker(sp, 0.1f, "hit_c");
    aimed.target = keeper.id();
    make_marker(sp, 0.2f, "");                    // names no operation
    make_marker(sp, 0.3f, "no_such_op");          // the probe has none by that name
    make_marker(sp, 0.4f, "hit_a").component_name = "path_test_nothing";
    route_marker& hidden = make_marker(sp, 0.5f, "hit_b");
    hidden.obj().show(false);  // markers are points of the route, not scenery
    path_follower& f = make_boat(sp);
    f.following = false;
    w.activate_pending();
    // Drops lines logged during setup, so the count below covers the sweep alone.
    log::take_all();
    f.set_position(0.6, true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"keeper:c", "boat:b"}));
    auto lines = log::take_all();
    // One line for each marker that can't make its call: the empty operation, the unknown
    // operation and the unknown component. None of them stops the sweep, since the marker at 0.5
    // still fires.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_NE(l.find("route marker"), std::string::npos) << l;
}

TEST_F(path_test, follower_switches_paths_keeping_its_fraction) {
    spline_path& a = make_path({{0, 0, 0}, {0, 0, 10}}, false);
    spline_path& b = make_path({{50, 0, 0}, {50, 0, 40}}, false);
    path_follower& f = make_boat(a);
    f.following = false;
    w.activate_pending();
    f.set_position(0.25, false);
    f.set_path(b.obj().id());
    EXPECT_EQ(f.current_position(), 0.25);
    // A quarter of the 40-unit lane is z = 10, whereas keeping the distance travelled on the first
    // lane would give 2.5. The boat moves at once, without a step.
    EXPECT_NEAR(glm::distance(f.obj().position(), vec3(50, 0, 10)), 0, 1e-3);
    w.destroy(b.obj());
    w.step(1.0 / 60);
    // Turned on only after the lane is destroyed, so this step asks the follower to move along an
    // id that no longer leads to a path.
    f.following = true;
    w.step(1.0 / 60);  // path gone: the boat stays put
    EXPECT_EQ(f.current_position(), 0.25);
}

}  // namespace
}  // namespace qm
