/*
 * Checks the easing curves and the tween engine that a world owns. A test starts tweens on a
 * component field, an object's transform or a getter and setter pair, then steps the world, which
 * advances the tweens, writes the values and runs the completions. The handles returned at the
 * start serve to ask whether a tween still runs and to kill it. The last part compares worlds with
 * superseding on and off, where a new tween may retire an older one on the same value, to show
 * that this saves tweens without changing a value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/tween.hpp"
#include "platform/world.hpp"

namespace {

using qm::axis;
using qm::ease;
using qm::tween_options;
using qm::vec3;
using qm::vec4;

// Gives the tests a float and a colour to animate. Both are reflected, and the tests pass their
// addresses together with the component's id, which is how the engine learns that the memory is
// gone.
struct probe : qm::component {
    float v = 0;
    qm::color c{0.0f};
    static void reflect(qm::type_builder<probe>& t) {
        t.field("v", &probe::v);
        t.field("c", &probe::c);
    }
};

constexpr float frame = 1.0f / 60;

// Shared by the fixture and by twin, since the superseding tests that build a twin do not use the
// fixture and so do not get its suite set-up.
void register_probe() { qm::register_type<probe>("tween_probe"); }

struct tween_fixture : testing::Test {
    qm::world w;
    // Bound to the world declared above it. Members are initialised in the order of declaration,
    // so swapping the two would call tweens() on a world that does not exist yet.
    qm::tween_engine& tw = w.tweens();

    static void SetUpTestSuite() { register_probe(); }

    probe& make_probe(const char* name = "p") { return w.create(name).add<probe>(); }
    // Steps whole frames of `dt` real seconds until `seconds` have passed.
    void run(float seconds, float dt = frame) {
        // Counts whole frames up front; adding up a float time could gain or lose a frame. With
        // the default step, 0.5 seconds gives 30 steps.
        for (int i = 0, n = static_cast<int>(std::lround(seconds / dt)); i < n; ++i) w.step(dt);
    }
};

// ---- easings ------------------------------------------------------------------

TEST(ease, curves_at_known_points) {
    struct row {
        ease e;
        float t;
        float want;
    };
    // The values follow from the formulas. For example out_quad at 0.25 is 1 - 0.75 * 0.75 =
    // 0.4375, and in_bounce mirrors out_bounce, so at 0.5 it is 1 - 0.765625 = 0.234375.
    const row rows[] = {
        {ease::linear, 0.5f, 0.5f},          {ease::in_quad, 0.5f, 0.25f},
        {ease::out_quad, 0.5f, 0.75f},       {ease::out_quad, 0.25f, 0.4375f},
        {ease::in_out_quad, 0.25f, 0.125f},  {ease::in_out_quad, 0.75f, 0.875f},
        {ease::in_cubic, 0.5f, 0.125f},      {ease::out_cubic, 0.5f, 0.875f},
        {ease::in_out_cubic, 0.25f, 0.0625f}, {ease::in_sine, 0.5f, 1 - std::sqrt(0.5f)},
        {ease::out_sine, 0.5f, std::sqrt(0.5f)}, {ease::in_out_sine, 0.5f, 0.5f},
        {ease::in_out_sine, 0.25f, (1 - std::sqrt(0.5f)) / 2},
        {ease::in_expo, 0.5f, 1.0f / 32},    {ease::out_expo, 0.5f, 1 - 1.0f / 32},
        {ease::in_back, 0.5f, -0.0876975f},  {ease::out_back, 0.5f, 1.0876975f},
        {ease::out_bounce, 0.2f, 0.3025f},   {ease::out_bounce, 0.5f, 0.765625f},
        {ease::in_bounce, 0.5f, 0.234375f},  {ease::in_out_bounce, 0.5f, 0.5f},
    };
    for (const row& r : rows)
        EXPECT_NEAR(qm::evaluate(r.e, r.t), r.want, 1e-5f) << qm::ease_name(r.e) << " at " << r.t;
}

TEST(ease, every_curve_runs_from_0_to_1_and_clamps) {
    // Walks the enum by number, which relies on out_elastic being the last value and on there
    // being no gaps. A curve added after it would go untested here and in the other loops of this
    // kind.
    for (int i = 0; i <= static_cast<int>(ease::out_elastic); ++i) {
        auto e = static_cast<ease>(i);
        SCOPED_TRACE(std::string(qm::ease_name(e)));
        EXPECT_EQ(qm::evaluate(e, 0), 0.0f);
        EXPECT_EQ(qm::evaluate(e, 1), 1.0f);
        EXPECT_EQ(qm::evaluate(e, -2), 0.0f);
        EXPECT_EQ(qm::evaluate(e, 3), 1.0f);
        // A NaN fails ordinary range comparisons, so it needs its own check; passed on, it would
        // end up in the animated value.
        EXPECT_EQ(qm::evaluate(e, std::nanf("")), 0.0f);
        EXPECT_EQ(qm::ease_from_name(qm::ease_name(e)), e);
    }
    EXPECT_GT(qm::evaluate(ease::out_back, 0.7f), 1.0f);  // overshoots
    EXPECT_LT(qm::evaluate(ease::in_back, 0.3f), 0.0f);
}

TEST(ease, names_from_scene_files) {
    EXPECT_EQ(qm::ease_from_name("out_back"), ease::out_back);
    EXPECT_EQ(qm::ease_from_name("OutBack"), ease::out_back);
    EXPECT_EQ(qm::ease_from_name("INOUTSINE"), ease::in_out_sine);
    EXPECT_EQ(qm::ease_from_name("Linear"), ease::linear);
    EXPECT_FALSE(qm::ease_from_name("out_wobble"));
    EXPECT_FALSE(qm::ease_from_name(""));

    using tr = qm::field_traits<ease>;
    ease e = ease::linear;
    tr::from(e, "out_bounce", {});
    EXPECT_EQ(e, ease::out_bounce);
    EXPECT_EQ(tr::to(e, {}), "out_bounce");
    EXPECT_THROW(tr::from(e, "bouncy", {}), qm::field_error);
    EXPECT_THROW(tr::from(e, 3, {}), qm::field_error);
    // A refused text or number must leave the field as it was, so the earlier out_bounce is still
    // there after both throws.
    EXPECT_EQ(e, ease::out_bounce);
}

// ---- values over time --------------------------------------------------------

TEST_F(tween_fixture, every_easing_reaches_its_midpoint_and_exact_end) {
    for (int i = 0; i <= static_cast<int>(ease::out_elastic); ++i) {
        auto e = static_cast<ease>(i);
        SCOPED_TRACE(std::string(qm::ease_name(e)));
        probe& p = make_probe();
        p.v = 2;
        tw.to_float(p.id(), &p.v, 7.3f, 1.0f, {.ease = e});
        // Halves are exact in binary, so two of these steps reach precisely 1.0 and the tween ends
        // on the second one, with no rounding of the time involved.
        w.step(0.5);
        EXPECT_NEAR(p.v, 2 + 5.3f * qm::evaluate(e, 0.5f), 1e-5f);
        w.step(0.5);
        // Compared exactly, because the end has to be the target itself. Computing 2 + 5.3 * 1 in
        // floats could miss 7.3 by a rounding step.
        EXPECT_EQ(p.v, 7.3f);
    }
}

TEST_F(tween_fixture, default_easing_is_out_quad) {
    probe& p = make_probe();
    tw.to_float(p.id(), &p.v, 8, 1.0f);
    w.step(0.25);
    EXPECT_FLOAT_EQ(p.v, 8 * 0.4375f);
}

TEST_F(tween_fixture, transform_channels) {
    qm::object& parent = w.create("parent");
    parent.set_local_position({10, 0, 0});
    qm::object& o = w.create("o", &parent);
    o.set_local_position({1, 2, 3});
    qm::object& s = w.create("s");
    qm::object& m = w.create("m", &parent);

    tw.move_local_axis(o.id(), axis::y, 6, 1.0f, {.ease = ease::linear});
    tw.scale(s.id(), vec3{3}, 1.0f, {.ease = ease::linear});
    tw.move(m.id(), vec3{0, 0, 4}, 1.0f, {.ease = ease::linear});  // world position under a moved parent
    w.step(0.5);
    // Only y is driven, from 2 to 6, so half way it is 4 while x and z keep their values.
    EXPECT_EQ(o.local_position(), vec3(1, 4, 3));
    EXPECT_EQ(s.local_scale(), vec3(2));
    // The object starts at its parent's place, (10, 0, 0) in the world, and half way to (0, 0, 4)
    // is (5, 0, 2). Treating the target as local would give another point.
    EXPECT_NEAR(glm::distance(m.position(), vec3(5, 0, 2)), 0, 1e-5f);
    w.step(0.5);
    EXPECT_EQ(o.local_position(), vec3(1, 6, 3));
    EXPECT_NEAR(glm::distance(m.position(), vec3(0, 0, 4)), 0, 1e-5f);

    tw.move_local(o.id(), vec3{0}, 0.5f);
    run(0.5f);
    EXPECT_EQ(o.local_position(), vec3(0));
}

TEST_F(tween_fixture, rotation_turns_the_shortest_way) {
    qm::object& o = w.create("o");
    // From 170 to -170 degrees is 20 degrees through 180, or 340 degrees through 0. Blending the
    // angles as plain numbers would take the long way.
    o.set_local_euler({0, 170, 0});
    tw.rotate_local(o.id(), vec3{0, -170, 0}, 1.0f, {.ease = ease::linear});
    w.step(0.5);
    // Half way round the short side is facing straight back (yaw 180), not 0.
    EXPECT_NEAR(glm::distance(o.forward(), vec3(0, 0, -1)), 0, 1e-4f);
    w.step(0.5);
    qm::quat want(glm::radians(vec3{0, -170, 0}));
    // A quaternion and its negative are the same rotation, so the sign of the dot product is
    // ignored.
    EXPECT_NEAR(std::abs(glm::dot(o.local_rotation(), want)), 1, 1e-6f);
}

TEST_F(tween_fixture, colour_field) {
    probe& p = make_probe();
    p.c = {1, 0, 0, 1};
    tw.to_color(p.id(), &p.c, vec4{0, 1, 0, 0}, 1.0f, {.ease = ease::linear});
    w.step(0.25);
    EXPECT_EQ(p.c, vec4(0.75f, 0.25f, 0, 0.75f));
    w.step(0.75);
    EXPECT_EQ(p.c, vec4(0, 1, 0, 0));
}

TEST_F(tween_fixture, custom_getter_and_setter) {
    probe& p = make_probe();
    float value = 1;
    tw.to_custom(p.id(), [&] { return value; }, [&](float v) { value = v; }, 3, 1.0f, {.ease = ease::linear});
    w.step(0.5);
    EXPECT_EQ(value, 2);
    w.destroy(p.obj());
    w.step(0.25);  // destroyed at the end of that frame
    // Taken after the frame in which the component went away. The getter and setter use a local
    // variable that is still alive, so what stops them is the tween's tie to the component's id.
    float seen = value;
    w.step(0.25);
    EXPECT_EQ(value, seen);
    EXPECT_EQ(tw.live_count(), 0u);
}

TEST_F(tween_fixture, custom_setter_may_kill_its_tween_and_start_others) {
    probe& p = make_probe();
    qm::tween_id self;
    int calls = 0;
    // The empty handle ties this tween to no object or component. The setter captures self by
    // reference because the handle is assigned after the lambda has been made.
    self = tw.to_custom(
        {}, [] { return 0.0f; },
        [&](float) {
            ++calls;
            tw.kill(self);
            for (int i = 0; i < 100; ++i) tw.to_float(p.id(), &p.v, 1, 0.1f, {.delay = 0.05f});  // moves the slots
        },
        1, 1.0f);
    run(0.5f);
    // The setter killed its own tween during its first call, so the later frames must not call it
    // again, even though the storage grew under it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.v, 1);
    EXPECT_EQ(tw.live_count(), 0u);
}

TEST_F(tween_fixture, clear_from_a_completion_drops_the_rest) {
    probe& p = make_probe();
    int later = 0;
    // Both short tweens end in the same frame. The clear in the first completion must also drop
    // the second completion, which is already due, as well as the long tween that is still
    // running.
    tw.to_float(p.id(), &p.v, 1, 0.1f, {.on_complete = [&] { tw.clear(); }});
    tw.to_float(p.id(), &p.v, 2, 0.1f, {.on_complete = [&] { ++later; }});
    tw.to_float(p.id(), &p.v, 3, 5.0f);
    run(0.5f);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(tw.live_count(), 0u);
    // The engine has to be usable after a clear made from inside its own update.
    tw.to_float(p.id(), &p.v, 4, 0.1f);
    run(0.5f);
    EXPECT_EQ(p.v, 4);
}

TEST_F(tween_fixture, delay_reads_the_start_value_when_it_starts) {
    probe& p = make_probe();
    p.v = 1;
    auto id = tw.to_float(p.id(), &p.v, 10, 1.0f, {.ease = ease::linear, .delay = 0.5f});
    w.step(0.25);
    EXPECT_EQ(p.v, 1);
    EXPECT_TRUE(tw.running(id));
    p.v = 4;  // changed during the delay: the tween starts from here
    w.step(0.25);
    // The delay runs out exactly at this step, so no time is left to move the value. From here it
    // goes from 4 to 10, which makes 7 half way; a start value read at the call would give 5.5.
    EXPECT_EQ(p.v, 4);
    w.step(0.5);
    EXPECT_EQ(p.v, 7);
    w.step(0.5);
    EXPECT_EQ(p.v, 10);
    EXPECT_FALSE(tw.running(id));
}

TEST_F(tween_fixture, zero_duration_ends_on_the_next_update) {
    probe& p = make_probe();
    int done = 0;
    tw.to_float(p.id(), &p.v, 5, 0, {.on_complete = [&] { ++done; }});
    // The call itself writes nothing, even for a duration of zero; the value and the completion
    // both come with the next step.
    EXPECT_EQ(p.v, 0);
    w.step(frame);
    EXPECT_EQ(p.v, 5);
    EXPECT_EQ(done, 1);
}

TEST_F(tween_fixture, time_scale_zero_freezes_tweens) {
    probe& p = make_probe();
    int done = 0;
    auto id = tw.to_float(p.id(), &p.v, 10, 1.0f, {.ease = ease::linear, .on_complete = [&] { ++done; }});
    w.step(0.5);
    w.set_time_scale(0);
    run(5);
    EXPECT_EQ(p.v, 5);
    EXPECT_TRUE(tw.running(id));
    w.set_time_scale(1);
    w.step(0.5);
    EXPECT_EQ(p.v, 10);
    EXPECT_EQ(done, 1);
}

// ---- completion, killing, lifetime ---------------------------------------------

TEST_F(tween_fixture, completions_run_once_in_start_order_after_all_writes) {
    probe& a = make_probe("a");
    probe& b = make_probe("b");
    std::vector<std::string> log;
    // This tween starts first, so its completion is logged first. It reads the other probe, which
    // would not yet be at 1 if completions ran in between the writes.
    tw.to_float(b.id(), &b.v, 2, 0.5f, {.on_complete = [&] { log.push_back("b " + std::to_string(a.v)); }});
    tw.to_float(a.id(), &a.v, 1, 0.5f, {.on_complete = [&] { log.push_back("a " + std::to_string(b.v)); }});
    run(2);
    // Each sees the other's final value although b's tween writes first.
    EXPECT_EQ(log, (std::vector<std::string>{"b 1.000000", "a 2.000000"}));
}

TEST_F(tween_fixture, completion_may_start_kill_and_destroy) {
    probe& p = make_probe();
    probe& q = make_probe("q");
    auto other = tw.to_float(q.id(), &q.v, 9, 10.0f);
    int steps = 0;
    // Each tween is given a copy of this function, while the captures refer to the locals here.
    // Traced through: the first two completions start another leg, and the third destroys the
    // object that the finished tween was driving.
    std::function<void()> next = [&] {
        ++steps;
        tw.kill(other);
        if (steps < 3)
            tw.to_float(p.id(), &p.v, static_cast<float>(steps + 1), 0.25f, {.on_complete = next});
        else
            w.destroy(p.obj());
    };
    tw.to_float(p.id(), &p.v, 1, 0.25f, {.on_complete = next});
    run(0.25f);
    EXPECT_EQ(p.v, 1);
    EXPECT_FALSE(tw.running(other));
    run(1);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(w.find("p"), nullptr);
    EXPECT_EQ(tw.live_count(), 0u);
}

TEST_F(tween_fixture, destroyed_target_ends_quietly) {
    probe& p = make_probe();
    qm::object& o = w.create("o");
    int done = 0;
    auto count = [&] { ++done; };
    auto field = tw.to_float(p.id(), &p.v, 10, 1.0f, {.on_complete = count});
    auto move = tw.move_local(o.id(), vec3{5}, 1.0f, {.on_complete = count});
    auto later = tw.scale(o.id(), vec3{2}, 1.0f, {.delay = 2, .on_complete = count});
    // The ids and the field's address are copied now because p and o are dangling references once
    // the destruction has taken place, and the end of the test still needs the dead handles.
    const qm::component_id pid = p.id();
    const qm::object_id oid = o.id();
    float* field_ptr = &p.v;
    w.step(0.5);
    w.destroy(p.obj());
    w.destroy(o);
    run(3);  // ASan: any write into the freed objects shows here
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(tw.running(field));
    EXPECT_FALSE(tw.running(move));
    EXPECT_FALSE(tw.running(later));
    EXPECT_EQ(tw.live_count(), 0u);
    EXPECT_FALSE(tw.to_float(pid, field_ptr, 1, 1));  // dead handles start nothing
    EXPECT_FALSE(tw.move(oid, vec3{1}, 1));
}

TEST_F(tween_fixture, destroyed_component_alone_ends_its_tween) {
    qm::object& o = w.create("o");
    probe& p = o.add<probe>();
    auto id = tw.to_float(p.id(), &p.v, 10, 1.0f);
    auto moving = tw.move_local(o.id(), vec3{1}, 1.0f);
    w.destroy(p);
    run(0.5f);
    EXPECT_FALSE(tw.running(id));
    // The object lives on, so the tween on its transform continues; ending a component's tweens
    // must not reach the tweens of its owner.
    EXPECT_TRUE(tw.running(moving));
}

TEST_F(tween_fixture, kill_leaves_the_value_and_skips_completion) {
    probe& p = make_probe();
    bool done = false;
    auto id = tw.to_float(p.id(), &p.v, 10, 1.0f, {.ease = ease::linear, .on_complete = [&] { done = true; }});
    w.step(0.5);
    EXPECT_TRUE(tw.kill(id));
    EXPECT_FALSE(tw.kill(id));
    run(1);
    EXPECT_EQ(p.v, 5);
    EXPECT_FALSE(done);
}

TEST_F(tween_fixture, stale_handle_does_not_reach_the_tween_in_its_slot) {
    probe& p = make_probe();
    auto old = tw.to_float(p.id(), &p.v, 1, 0.1f);
    run(0.5f);
    auto fresh = tw.to_float(p.id(), &p.v, 2, 1.0f);
    // With the index equal, the handles must differ in something else, or the old one would stop
    // the new tween.
    EXPECT_EQ(old.index, fresh.index);  // the slot is reused
    EXPECT_FALSE(tw.running(old));
    EXPECT_FALSE(tw.kill(old));
    EXPECT_TRUE(tw.running(fresh));
}

TEST_F(tween_fixture, kill_all_on_a_target) {
    probe& p = make_probe();
    qm::object& o = p.obj();
    tw.move_local(o.id(), vec3{1}, 1);
    tw.scale(o.id(), vec3{2}, 1, {.delay = 1});
    auto field = tw.to_float(p.id(), &p.v, 1, 1);
    // An object's id covers the tweens on its transform, here the move and the scale that is still
    // waiting out its delay. The field's tween belongs to the component's id and is counted by the
    // second call.
    EXPECT_EQ(tw.kill_all(o.id()), 2u);
    EXPECT_TRUE(tw.running(field));
    EXPECT_EQ(tw.kill_all(p.id()), 1u);
    EXPECT_EQ(tw.live_count(), 0u);
}

// ---- superseding ------------------------------------------------------------------

// Two worlds driven by the same script, superseding on in one and off in the
// other: every observed value and every completion must match bit for bit.
struct twin {
    qm::world w;
    std::vector<probe*> probes;
    std::vector<qm::object*> objects;
    std::vector<std::string> log;
    size_t live_frames = 0;  // live tweens summed over frames

    explicit twin(bool superseding) {
        register_probe();
        // Set before any tween is started, so the whole script runs under one setting.
        w.tweens().set_superseding(superseding);
        qm::object& root = w.create("root");
        for (int i = 0; i < 4; ++i) probes.push_back(&w.create("p" + std::to_string(i)).add<probe>());
        objects.push_back(&root);
        objects.push_back(&w.create("child", &root));
    }

    // Flattens the visible state to floats in a fixed order, so two twins can be compared entry by
    // entry. The world position is included beside the local one because the child also moves with
    // its parent.
    std::vector<float> observe() const {
        std::vector<float> out;
        for (probe* p : probes) {
            out.push_back(p->v);
            for (int i = 0; i < 4; ++i) out.push_back(p->c[i]);
        }
        for (qm::object* o : objects) {
            vec3 a = o->local_position(), s = o->local_scale(), wp = o->position();
            qm::quat q = o->local_rotation();
            out.insert(out.end(), {a.x, a.y, a.z, s.x, s.y, s.z, wp.x, wp.y, wp.z, q.w, q.x, q.y, q.z});
        }
        return out;
    }
};

// One drawn start. The random numbers are used up once and the finished record is applied to both
// worlds, which keeps their scripts identical.
struct start_cmd {
    int channel;
    int target;
    float value;
    float seconds;
    float delay;
    ease e;
    bool completion;
};

void apply(twin& t, const start_cmd& c) {
    qm::tween_engine& tw = t.w.tweens();
    tween_options opt{.ease = c.e, .delay = c.delay};
    if (c.completion) {
        twin* self = &t;
        // The length of the log at the time of the start serves as a label. It matches in both
        // worlds as long as their logs do, and two starts made with the same log length share it.
        int n = static_cast<int>(t.log.size());
        opt.on_complete = [self, n, c] {
            self->log.push_back(std::to_string(n) + ":" + std::to_string(self->probes[c.target % 4]->v));
            if (n % 3 == 0) {  // chain a follow-up from inside the completion
                probe* p = self->probes[(c.target + 1) % 4];
                // The follow-up has no completion of its own, so a chain ends after one link.
                self->w.tweens().to_float(p->id(), &p->v, -c.value, 0.2f);
            }
        };
    }
    probe& p = *t.probes[c.target % 4];
    qm::object& o = *t.objects[c.target % 2];
    switch (c.channel) {
        case 0: tw.to_float(p.id(), &p.v, c.value, c.seconds, opt); break;
        case 1: tw.to_color(p.id(), &p.c, vec4{c.value, 1 - c.value, 0.5f, c.value}, c.seconds, opt); break;
        case 2: tw.move_local_axis(o.id(), static_cast<axis>(c.target % 3), c.value, c.seconds, opt); break;
        case 3: tw.rotate_local(o.id(), vec3{0, c.value * 90, c.value * 30}, c.seconds, opt); break;
        case 4: tw.scale(o.id(), vec3{1 + c.value}, c.seconds, opt); break;
        case 5: tw.move(o.id(), vec3{c.value, 0, -c.value}, c.seconds, opt); break;
        default: tw.move_local(o.id(), vec3{c.value}, c.seconds, opt); break;
    }
}

TEST(tween_superseding, changes_nothing_observable_on_a_random_script) {
    twin on(true), off(false);
    // A fixed seed repeats the same script on each run, so a frame number in a failure message can
    // be reached again.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> pick(0, 1000);
    const float durations[] = {0, 0.1f, 0.3f, 0.3f, 0.3f, 1.0f};
    // The list has a step of zero and one of 0.1 seconds, so the worlds must also agree when time
    // stands still and when a short tween begins and ends within a single step.
    const float steps[] = {frame, frame, frame, 1.0f / 30, 0, 0.1f};
    for (int f = 0; f < 1500; ++f) {
        int starts = pick(rng) % 6;
        for (int i = 0; i < starts; ++i) {
            // Braces evaluate their entries from left to right, so the draws are made in a fixed
            // order; arguments in a plain function call would not promise that.
            start_cmd c{pick(rng) % 7,
                        pick(rng) % 2,
                        static_cast<float>(pick(rng)) / 250 - 2,
                        durations[pick(rng) % 6],
                        pick(rng) % 8 == 0 ? 0.2f : 0.0f,
                        static_cast<ease>(pick(rng) % (static_cast<int>(ease::out_elastic) + 1)),
                        pick(rng) % 10 == 0};
            apply(on, c);
            apply(off, c);
        }
        float dt = steps[pick(rng) % 6];
        on.w.step(dt);
        off.w.step(dt);
        on.live_frames += on.w.tweens().live_count();
        off.live_frames += off.w.tweens().live_count();
        auto a = on.observe(), b = off.observe();
        // Comparing bytes is stricter than comparing floats: it tells 0 from -0 and accepts equal
        // NaN patterns.
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << "frame " << f;
        ASSERT_EQ(on.log, off.log) << "frame " << f;
    }
    EXPECT_GT(on.log.size(), 50u);
    // The comparison would hold trivially if nothing were superseded, so this asks for at least a
    // tenth fewer live tweens over the whole run.
    EXPECT_LT(on.live_frames * 10, off.live_frames * 9);  // superseding did take place
}

// The spacing pattern: every boat, every frame, retargets its own speed and
// the speed of the boat ahead over 0.3 s.
struct boat : qm::component {
    float speed = 1;
    boat* ahead = nullptr;
    float phase = 0;
    static void reflect(qm::type_builder<boat>& t) { t.field("speed", &boat::speed); }
    void update() override {
        phase += 0.37f;
        auto& tw = w().tweens();
        tw.to_float(id(), &speed, 1 + std::sin(phase), 0.3f);
        // The boat behind writes this same speed, so each speed gets two new tweens a frame, one
        // with the default curve and one linear. The newer must win in the same way whether or not
        // the older is retired.
        if (ahead) tw.to_float(ahead->id(), &ahead->speed, 1 + std::cos(phase), 0.3f, {.ease = ease::linear});
    }
};

TEST(tween_superseding, keeps_the_spacing_pattern_bounded) {
    qm::register_type<boat>("tween_boat");
    constexpr int boats = 12;
    struct fleet {
        qm::world w;
        std::vector<boat*> b;
        explicit fleet(bool on) {
            w.tweens().set_superseding(on);
            for (int i = 0; i < boats; ++i) {
                b.push_back(&w.create("boat").add<boat>());
                b.back()->phase = static_cast<float>(i);
            }
            // Closes the boats into a ring, with the last one following the first. It needs its
            // own loop because a boat's neighbour may not have been created while the first loop
            // runs.
            for (int i = 0; i < boats; ++i) b[i]->ahead = b[(i + 1) % boats];
            w.activate_pending();
        }
    } on(true), off(false);
    size_t max_on = 0, max_off = 0;
    for (int f = 0; f < 600; ++f) {
        on.w.step(frame);
        off.w.step(frame);
        max_on = std::max(max_on, on.w.tweens().live_count());
        max_off = std::max(max_off, off.w.tweens().live_count());
        for (int i = 0; i < boats; ++i) ASSERT_EQ(on.b[i]->speed, off.b[i]->speed) << "frame " << f;
    }
    EXPECT_LE(max_on, static_cast<size_t>(boats));  // one per speed
    // Without superseding a tween of 0.3 seconds lives for about 18 frames, and 2 start per boat
    // in each frame. Using 17 leaves a frame for rounding: 12 * 2 * 17 = 408 live tweens, against
    // 12 with superseding.
    EXPECT_GE(max_off, static_cast<size_t>(boats * 2 * 17));
}

TEST_F(tween_fixture, a_retarget_ends_the_old_handle_and_keeps_one_tween) {
    probe& p = make_probe();
    auto first = tw.to_float(p.id(), &p.v, 10, 0.3f);
    run(0.1f);
    const float mid = p.v;
    auto second = tw.to_float(p.id(), &p.v, -10, 0.3f);
    EXPECT_FALSE(tw.running(first));
    EXPECT_TRUE(tw.running(second));
    EXPECT_NE(first, second);
    EXPECT_EQ(tw.live_count(), 1u);
    EXPECT_FALSE(tw.kill(first));  // a stale handle reaches nothing
    EXPECT_TRUE(tw.running(second));
    run(0.15f);
    EXPECT_LT(p.v, mid);  // heading for the new target from where the old one left it
    // Together with the run before it this makes 0.35 seconds, just past the second tween's 0.3,
    // so the value must have arrived.
    run(0.2f);
    EXPECT_EQ(p.v, -10);
    EXPECT_FALSE(tw.running(second));
}

TEST_F(tween_fixture, tweens_that_must_stay_are_not_superseded) {
    probe& p = make_probe();
    int done = 0;
    auto with_action = tw.to_float(p.id(), &p.v, 1, 0.3f, {.on_complete = [&] { ++done; }});
    auto longer = tw.to_float(p.id(), &p.v, 2, 5.0f);
    auto delayed = tw.to_float(p.id(), &p.v, 3, 0.1f, {.delay = 0.1f});
    auto plain = tw.to_float(p.id(), &p.v, 4, 0.1f);
    // Retires plain, which has no completion and would end after 0.1 seconds, well before this
    // one. The others stay: one owes a completion, one outlasts this tween and would show again
    // after it, and one has not started yet.
    auto newest = tw.to_float(p.id(), &p.v, 5, 1.0f);
    EXPECT_TRUE(tw.running(with_action));
    EXPECT_TRUE(tw.running(longer));
    EXPECT_TRUE(tw.running(delayed));
    EXPECT_FALSE(tw.running(plain));
    EXPECT_TRUE(tw.running(newest));
    // A new delayed tween supersedes nothing.
    tw.to_float(p.id(), &p.v, 6, 2.0f, {.delay = 0.5f});
    // While the new tween waits out its delay the value still belongs to this one, so retiring it
    // early would freeze the value for half a second.
    EXPECT_TRUE(tw.running(newest));
    run(0.5f);
    EXPECT_EQ(done, 1);
}

}  // namespace
