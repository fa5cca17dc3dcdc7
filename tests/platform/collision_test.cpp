// Trigger entry/exit delivery and ray casts against boxes and spheres.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/collision.hpp"
#include "platform/random.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

// What the probes were told, in delivery order. It is global because probes are added without
// arguments and so get no log of their own; separate worlds write here too, and it has to be
// emptied before a step whose events are to be judged.
std::vector<std::string> g_events;

// Each side writes its own line, as "self:enter:other", so one contact between two probed objects
// gives two entries, and an object without a probe adds none.
struct trigger_probe : component {
    void on_trigger_enter(object& other) override { g_events.push_back(obj().name() + ":enter:" + other.name()); }
    void on_trigger_exit(object& other) override { g_events.push_back(obj().name() + ":exit:" + other.name()); }
    static void reflect(type_builder<trigger_probe>&) {}
};

using events = std::vector<std::string>;

class collision_test : public ::testing::Test {
protected:
    void SetUp() override {
        register_collision_types();
        register_type<trigger_probe>("collision_test_probe");
        g_events.clear();
    }

    // size is the full edge length, so {2, 2, 2} reaches 1 to each side. Tests call
    // activate_pending() after adding their boxes and before the first step.
    collider& add_box(std::string name, vec3 at, vec3 size, bool trigger, bool probe = true) {
        object& o = w.create(std::move(name));
        o.set_local_position(at);
        auto& c = o.add<collider>();
        c.size = size;
        c.is_trigger = trigger;
        if (probe) o.add<trigger_probe>();
        return c;
    }
    // For a sphere the collider's size holds the radius, not the diameter, which is why
    // vec3(radius) goes in where add_box takes edge lengths.
    collider& add_sphere(std::string name, vec3 at, float radius, bool trigger) {
        collider& c = add_box(std::move(name), at, vec3(radius), trigger);
        c.shape = "sphere";
        return c;
    }
    events step() {
        g_events.clear();
        w.step(1.0 / 60);
        return g_events;
    }

    world w;
};

TEST_F(collision_test, boat_passing_a_gate_enters_once_and_exits_once) {
    add_box("gate", {0, 0, 0}, {2, 2, 2}, true);
    collider& boat = add_box("boat", {-3, 0, 0}, {1, 1, 1}, false);
    w.activate_pending();
    std::vector<std::pair<float, events>> seen;
    // Steps of 0.5 are exact in a float, so touching is met exactly and x can be compared with ==
    // below. The gate ends at -1 and the boat reaches 0.5 to each side: they first touch at x =
    // -1.5, still touch at 1.5 and are apart at 2.0.
    for (float x = -3; x <= 3; x += 0.5f) {
        boat.obj().set_local_position({x, 0, 0});
        events e = step();
        if (!e.empty()) seen.emplace_back(x, e);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, -1.5f) << "touching counts as inside";
    EXPECT_EQ(seen[0].second, (events{"gate:enter:boat", "boat:enter:gate"}));
    EXPECT_EQ(seen[1].first, 2.0f);
    EXPECT_EQ(seen[1].second, (events{"gate:exit:boat", "boat:exit:gate"}));
}

TEST_F(collision_test, delivery_order_is_exits_first_then_by_registration) {
    // gate_b is registered first although its name sorts after gate_a, so an order by name would
    // fail the check below.
    collider& gate_b = add_box("gate_b", {10, 0, 0}, {2, 2, 2}, true);
    add_box("gate_a", {0, 0, 0}, {2, 2, 2}, true);
    collider& x = add_box("x", {0, 0, 0}, {1, 1, 1}, false);
    collider& y = add_box("y", {10, 0, 0}, {1, 1, 1}, false);
    w.activate_pending();
    EXPECT_EQ(step(), (events{"gate_b:enter:y", "y:enter:gate_b", "gate_a:enter:x", "x:enter:gate_a"}));

    // x moves from gate_a into gate_b, y leaves gate_b, in the same step.
    x.obj().set_local_position({10, 0, 0});
    y.obj().set_local_position({20, 0, 0});
    EXPECT_EQ(step(), (events{"gate_b:exit:y", "y:exit:gate_b", "gate_a:exit:x", "x:exit:gate_a", "gate_b:enter:x",
                              "x:enter:gate_b"}));
    gate_b.obj().set_local_position({50, 0, 0});
    EXPECT_EQ(step(), (events{"gate_b:exit:x", "x:exit:gate_b"}));
    EXPECT_TRUE(step().empty());
}

TEST_F(collision_test, leaving_by_hiding_destroying_or_disabling) {
    struct leave_case {
        const char* what;
        bool boat_side;  // act on the boat, else on the gate
        enum { hide, destroy, disable } how;
        events expected;
    };
    // An object that is hidden or destroyed gets no exit call itself; only the partner left behind
    // does. Switching off just the collider leaves both objects active, so both are told.
    const std::vector<leave_case> cases = {
        {"boat hidden", true, leave_case::hide, {"gate:exit:boat"}},
        {"boat destroyed", true, leave_case::destroy, {"gate:exit:boat"}},
        {"gate hidden", false, leave_case::hide, {"boat:exit:gate"}},
        {"gate destroyed", false, leave_case::destroy, {"boat:exit:gate"}},
        {"boat collider off", true, leave_case::disable, {"gate:exit:boat", "boat:exit:gate"}},
    };
    for (const auto& c : cases) {
        g_events.clear();
        world fresh;
        auto make = [&](const char* name, bool trigger) -> collider& {
            object& o = fresh.create(name);
            auto& col = o.add<collider>();
            col.size = vec3(2);
            col.is_trigger = trigger;
            o.add<trigger_probe>();
            return col;
        };
        collider& gate = make("gate", true);
        collider& boat = make("boat", false);
        fresh.activate_pending();
        fresh.step(1.0 / 60);
        ASSERT_EQ(g_events.size(), 2u) << c.what;
        g_events.clear();
        collider& acted = c.boat_side ? boat : gate;
        // The id is taken before acting, because a destroyed object must not be reached through
        // the old reference; the lookup further down goes by id instead.
        object_id acted_obj = acted.obj().id();
        if (c.how == leave_case::hide) acted.obj().show(false);
        if (c.how == leave_case::destroy) fresh.destroy(acted.obj());
        if (c.how == leave_case::disable) acted.set_enabled(false);
        fresh.step(1.0 / 60);
        EXPECT_EQ(g_events, c.expected) << c.what;
        g_events.clear();
        fresh.step(1.0 / 60);
        EXPECT_TRUE(g_events.empty()) << c.what;
        if (object* back = fresh.get(acted_obj); back && c.how == leave_case::hide) {
            back->show(true);
            fresh.step(1.0 / 60);
            EXPECT_EQ(g_events.size(), 2u) << c.what << ": shown again inside enters again";
        }
    }
}

TEST_F(collision_test, tearing_the_scene_down_delivers_no_exits) {
    add_box("gate", {0, 0, 0}, {2, 2, 2}, true);
    add_box("boat", {0, 0, 0}, {1, 1, 1}, false);
    w.activate_pending();
    EXPECT_EQ(step().size(), 2u);
    g_events.clear();
    w.clear();
    EXPECT_TRUE(g_events.empty()) << "a gate must not pay out or swing while the scene goes away";
    add_box("gate", {0, 0, 0}, {2, 2, 2}, true);
    add_box("boat", {0, 0, 0}, {1, 1, 1}, false);
    w.activate_pending();
    EXPECT_EQ(step().size(), 2u) << "the next scene starts with no contacts left over";
}

TEST_F(collision_test, only_trigger_against_solid_pairs_of_different_objects_count) {
    add_box("gate", {0, 0, 0}, {2, 2, 2}, true);
    add_box("zone", {0.5f, 0, 0}, {2, 2, 2}, true);  // trigger on trigger: nothing
    collider& own = add_box("buoy", {5, 0, 0}, {1, 1, 1}, true);
    // This solid box lies right inside the buoy's trigger, and 5 units out it is clear of gate and
    // zone, which end at 1 and 1.5. The one trigger-to-solid overlap here is therefore within a
    // single object.
    own.obj().add<collider>().size = vec3(1);  // a solid collider on the trigger's own object
    w.activate_pending();
    EXPECT_TRUE(step().empty());
}

TEST_F(collision_test, oriented_and_scaled_shapes) {
    struct pose_case {
        const char* what;
        vec3 euler;    // gate rotation, degrees
        vec3 scale;    // gate scale
        vec3 boat_at;  // 0.1-unit boat
        bool inside;
    };
    // The gate's half size is 1. Turned 45 degrees its tip reaches 1.41 along x, so 1.3 is inside,
    // while (0.9, 0.9) lies 1.27 out along the diagonal, where the face is now at 1. Scale acts
    // before rotation: the x3 stretch reaches 3, and a turn of 90 degrees carries that reach from
    // x to z.
    const std::vector<pose_case> cases = {
        {"square on, inside corner", {0, 0, 0}, vec3(1), {0.9f, 0, 0.9f}, true},
        {"turned 45, corner cut off", {0, 45, 0}, vec3(1), {0.9f, 0, 0.9f}, false},
        {"turned 45, reaching the tip", {0, 45, 0}, vec3(1), {1.3f, 0, 0}, true},
        {"square on, past the face", {0, 0, 0}, vec3(1), {1.3f, 0, 0}, false},
        {"stretched x3 along x", {0, 0, 0}, {3, 1, 1}, {2.9f, 0, 0}, true},
        {"stretched then turned 90", {0, 90, 0}, {3, 1, 1}, {0, 0, 2.9f}, true},
        {"stretched then turned 90, old axis", {0, 90, 0}, {3, 1, 1}, {2.9f, 0, 0}, false},
        {"rolled 45, reaching the tip", {0, 0, 45}, vec3(1), {1.3f, 0, 0}, true},
        {"rolled 45, corner cut off", {0, 0, 45}, vec3(1), {0.9f, 0.9f, 0}, false},
        {"tilted both ways, inside", {30, 0, 30}, vec3(1), {0.5f, 0.5f, 0}, true},
    };
    for (const auto& c : cases) {
        g_events.clear();
        world fresh;
        object& gate = fresh.create("gate");
        gate.set_local_euler(c.euler);
        gate.set_local_scale(c.scale);
        auto& gc = gate.add<collider>();
        gc.size = vec3(2);
        gc.is_trigger = true;
        gate.add<trigger_probe>();
        object& boat = fresh.create("boat");
        boat.set_local_position(c.boat_at);
        boat.add<collider>().size = vec3(0.1f);
        fresh.activate_pending();
        fresh.step(1.0 / 60);
        EXPECT_EQ(!g_events.empty(), c.inside) << c.what;
    }
}

// Exact reference for two boxes given as world matrices and half sizes: they
// meet when a corner of one lies in the other or an edge of one crosses the other.
bool corner_or_edge_inside(const mat4& ma, vec3 ha, const mat4& mb, vec3 hb) {
    // In b's local space b is an upright box from -hb to hb, its rotation and scale taken out by
    // the inverse, so a's edges can be clipped against plain coordinate ranges.
    const mat4 to_b = glm::inverse(mb) * ma;  // a's local space into b's
    vec3 corners[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 is (+, -, +).
        vec3 c{i & 1 ? ha.x : -ha.x, i & 2 ? ha.y : -ha.y, i & 4 ? ha.z : -ha.z};
        corners[i] = vec3(to_b * vec4(c, 1));
    }
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4}) {
            // Two corners whose numbers differ in one bit share an edge. Skipping those with the
            // bit set visits each of the 12 edges once, from its lower corner: 0 to 4 runs along
            // z.
            if (i & bit) continue;
            vec3 p = corners[i], q = corners[i | bit];
            // t0 to t1 is the part of the edge from p to q still inside b, narrowed axis by axis.
            // With p = -2, q = 2 and hb = 1 on an axis, d = 4 and the part is 0.25 to 0.75. An
            // edge wholly inside keeps 0 to 1, so corners inside count too.
            float t0 = 0, t1 = 1;
            bool hit = true;
            for (int k = 0; k < 3 && hit; ++k) {
                float d = q[k] - p[k];
                // The edge runs parallel to this axis's faces: dividing by d would blow up, and
                // the edge is either between them along its whole length or outside.
                if (std::fabs(d) < 1e-9f) {
                    hit = std::fabs(p[k]) <= hb[k];
                    continue;
                }
                float a = (-hb[k] - p[k]) / d, b = (hb[k] - p[k]) / d;
                // With a negative d the edge meets the upper face first.
                if (a > b) std::swap(a, b);
                t0 = std::max(t0, a);
                t1 = std::min(t1, b);
                hit = t0 <= t1;
            }
            if (hit) return true;
        }
    // False settles only one direction: if b lies wholly within a, no edge of a meets b. Callers
    // have to ask again with the boxes swapped.
    return false;
}

TEST_F(collision_test, box_overlap_agrees_with_an_exact_reference) {
    collider& a = add_box("a", {0, 0, 0}, {1, 1, 1}, true);
    collider& b = add_box("b", {0, 0, 0}, {1, 1, 1}, false);
    w.activate_pending();
    random rng(11);
    // The same pair lives through all 3000 rounds and events report only changes, so inside
    // carries the current state from round to round. Clearing the log each round keeps an old
    // event from being read twice.
    bool inside = false;
    int disagreements = 0, overlaps = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool flat = i % 2 == 0;  // half the pairs turned about the vertical only
        for (collider* c : {&a, &b}) {
            object& o = c->obj();
            o.set_local_position({rng.range(-2.0f, 2.0f), rng.range(-1.0f, 1.0f), rng.range(-2.0f, 2.0f)});
            o.set_local_euler(flat ? vec3(0, rng.range(0.0f, 360.0f), 0)
                                   : vec3(rng.range(0.0f, 360.0f), rng.range(0.0f, 360.0f), rng.range(0.0f, 360.0f)));
            o.set_local_scale({rng.range(0.3f, 2.0f), rng.range(0.3f, 2.0f), rng.range(0.3f, 2.0f)});
            c->size = {rng.range(0.5f, 3.0f), rng.range(0.5f, 3.0f), rng.range(0.5f, 3.0f)};
        }
        g_events.clear();
        w.collision().step();
        for (const auto& e : g_events) {
            if (e == "a:enter:b") inside = true;
            if (e == "a:exit:b") inside = false;
        }
        // Half sizes are local; the world matrices bring in the scale. Both orders are asked
        // because either box may hold the other whole.
        const bool expected = corner_or_edge_inside(a.obj().world_matrix(), 0.5f * a.size, b.obj().world_matrix(),
                                                    0.5f * b.size) ||
                              corner_or_edge_inside(b.obj().world_matrix(), 0.5f * b.size, a.obj().world_matrix(),
                                                    0.5f * a.size);
        overlaps += expected;
        if (inside != expected) ++disagreements;
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_GT(overlaps, 600) << "the sample should hold plenty of both answers";
    EXPECT_LT(overlaps, 2400);
}

TEST_F(collision_test, sphere_shapes_overlap_by_distance) {
    add_sphere("pool", {0, 0, 0}, 1, true);
    // The box's near face is at 1.2 - 0.5 = 0.7, inside the radius of 1; moved to 1.6 below, the
    // face is at 1.1 and the contact ends.
    collider& near_face = add_box("near_face", {1.2f, 0, 0}, {1, 1, 1}, false);
    add_box("off_corner", {1.4f, 0, 1.4f}, {1, 1, 1}, false);  // nearest corner 1.27 away
    add_sphere("ball", {0, 0, -1.9f}, 1, false);
    w.activate_pending();
    events e = step();
    EXPECT_EQ(e, (events{"pool:enter:near_face", "near_face:enter:pool", "pool:enter:ball", "ball:enter:pool"}));
    near_face.obj().set_local_position({1.6f, 0, 0});
    EXPECT_EQ(step(), (events{"pool:exit:near_face", "near_face:exit:pool"}));
}

TEST_F(collision_test, raycast_finds_the_nearest_collider_triggers_included) {
    add_box("wall", {0, 0, 10}, {2, 2, 2}, false, false);
    add_sphere("gate_volume", {0, 0, 5}, 1, true);
    add_box("pier", {5, 0, 0}, {2, 2, 2}, false, false);
    collider& turned = add_box("turned", {0, 0, -10}, {4, 1, 1}, false, false);
    turned.obj().set_local_euler({0, 90, 0});  // its 4-unit length now runs along z
    // A child of the wall, at z = 13 in the world and on the same line behind it. The look-ahead
    // check that ignores the wall needs it to show that an ignored object's children are passed
    // through too.
    object& cap = w.create("wall_cap", w.find("wall"));
    cap.set_local_position({0, 0, 3});
    cap.add<collider>();
    w.activate_pending();
    w.step(1.0 / 60);
    struct ray_case {
        const char* what;
        vec3 origin, dir;
        float max;
        const char* hit;  // null: no hit
        float distance;
    };
    // Distances run from the origin to the near surface: the sphere at 5 with radius 1 gives 4,
    // also for a direction of length 3. From z = 5 the ray starts in that sphere and goes on to
    // the wall's face at 9. The side ray at z = -11.5 meets turned only because its length spans z
    // from -12 to -8.
    const std::vector<ray_case> cases = {
        {"trigger in front of the wall", {0, 0, 0}, {0, 0, 1}, 100, "gate_volume", 4},
        {"any length of direction", {0, 0, 0}, {0, 0, 3}, 100, "gate_volume", 4},
        {"stops short", {0, 0, 0}, {0, 0, 1}, 3.9f, nullptr, 0},
        {"reaches exactly", {0, 0, 0}, {0, 0, 1}, 4, "gate_volume", 4},
        {"from inside a shape it is not seen", {0, 0, 5}, {0, 0, 1}, 100, "wall", 4},
        {"sideways", {0, 0, 0}, {1, 0, 0}, 100, "pier", 4},
        {"oriented box end", {0, 0, 0}, {0, 0, -1}, 100, "turned", 8},
        {"beside the oriented box", {1, 0, -10}, {0, 0, -1}, 100, nullptr, 0},
        {"into the oriented box side", {5, 0, -11.5f}, {-1, 0, 0}, 100, "turned", 4.5f},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, 100, nullptr, 0},
        {"away from everything", {0, 0, 0}, {0, 1, 0}, 100, nullptr, 0},
    };
    for (const auto& c : cases) {
        auto hit = w.collision().raycast(c.origin, c.dir, c.max);
        // Rows without a hit end here, which also keeps the zero direction away from normalize()
        // below.
        if (!c.hit) {
            EXPECT_FALSE(hit) << c.what;
            continue;
        }
        ASSERT_TRUE(hit) << c.what;
        object* o = w.get(hit->object);
        ASSERT_TRUE(o) << c.what;
        EXPECT_EQ(o->name(), c.hit) << c.what;
        EXPECT_NEAR(hit->distance, c.distance, 1e-4) << c.what;
        EXPECT_NEAR(glm::distance(hit->point, c.origin + glm::normalize(c.dir) * c.distance), 0, 1e-4) << c.what;
        EXPECT_TRUE(w.get(hit->collider)) << c.what;
    }

    // A boat's look-ahead passes through its own colliders, children included.
    auto past = w.collision().raycast({0, 0, 0}, {0, 0, 1}, 100, w.find("gate_volume")->id());
    ASSERT_TRUE(past);
    EXPECT_EQ(w.get(past->object)->name(), "wall");
    // From 8.5 the wall's face would be 0.5 ahead and the cap beyond it; with the wall's id
    // ignored, neither may be hit.
    EXPECT_FALSE(w.collision().raycast({0, 0, 8.5f}, {0, 0, 1}, 100, w.find("wall")->id()));

    w.find("gate_volume")->show(false);
    w.step(1.0 / 60);
    auto hit = w.collision().raycast({0, 0, 0}, {0, 0, 1}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(w.get(hit->object)->name(), "wall") << "hidden colliders are not hit";
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Tap targets seen from straight above: an eye 50 up looking down, 10 canvas
// units per world unit at the ground, so a 2-wide box is drawn 20 across.
TEST(pick_near, the_tap_target_drawn_nearest_within_the_reach_wins) {
    register_collision_types();
    world w;
    auto target = [&](const char* name, float x) -> object& {
        object& o = w.create(name);
        o.set_local_position({x, 0, 0});
        auto& c = o.add<collider>();
        c.size = vec3(2);
        c.layer = 1;
        return o;
    };
    object& a = target("a", 0);
    object& b = target("b", 6);
    w.activate_pending();
    w.step(1.0 / 60);
    screen_projection view;
    view.size = {540, 960};
    view.focal = 500;  // at 50 below the eye: 10 canvas units per world unit
    // The field of view is derived from focal so that both describe one camera: half of 960 over
    // 500 is the tangent of half the angle.
    const mat4 proj = glm::perspectiveLH_NO(2 * std::atan(view.size.y / 2 / view.focal), view.size.x / view.size.y,
                                            1.0f, 200.0f);
    // The view looks straight down the y axis, so z has to serve as up; y would be parallel to the
    // line of sight.
    view.view_projection = proj * glm::lookAtLH(vec3{0, 50, 0}, vec3{0, 0, 0}, vec3{0, 0, 1});
    const vec2 centre = vec2(view.project({0, 0, 0}));
    const float r = 24;
    // The box's top face is 49 from the eye: its edge is drawn 1 * 500 / 49 right of the centre.
    const float edge = 500.0f / 49;
    // The reach counts from the drawn edge, not the centre: 10.2 + 24 = 34.2, tried at 33.7 and
    // 34.7 on the side away from b. b's centre is drawn at 60, so the two tie near 30, and 28 and
    // 32 fall to either side.
    struct row {
        const char* what;
        vec2 at;  // from a's drawn centre
        const object* expect;
    } rows[] = {
        {"on a", {0, 0}, &a},
        {"at the edge of the reach", {-(edge + r - 0.5f), 0}, &a},
        {"just outside it", {-(edge + r + 0.5f), 0}, nullptr},
        {"below it, within the reach", {0, -(edge + r - 0.5f)}, &a},
        {"nearer a of the two", {28, 0}, &a},
        {"nearer b of the two", {32, 0}, &b},
        {"on b", {60, 0}, &b},
    };
    for (const row& rw : rows) {
        const vec2 p = centre + rw.at;
        const vec3 ground = vec3{-(p.x - 270) / 10, 0, (p.y - 480) / 10};  // x mirrored: looking down, +z up
        ray down{vec3{ground.x, 50, ground.z}, vec3{0, -1, 0}};
        auto hit = w.collision().pick_near(down, 1000, view, p, r);
        EXPECT_EQ(hit ? w.get(hit->object) : nullptr, rw.expect) << rw.what;
    }
}

}  // namespace
}  // namespace qm
