// The scene graph, the lifecycle order, cloning with remapped references,
// routines and delayed calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace {

// The vector is a function-local static, so the recorders of all worlds in the process write to
// the same one, in call order. It outlives a test, which is why SetUp empties it.
std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

// Writes every handler it sees into the journal, with its name.
struct recorder : qm::component {
    std::string label = "r";
    // Listed in reflect, so cloning can see it. A handle into the cloned subtree must change to
    // the copy's object, and any other handle must stay as it is.
    qm::object_id buddy;  // a reference that clones must remap
    // Counts update calls instead of writing them to the journal, so the expected journals hold
    // just the lifecycle events and pings.
    int updates = 0;
    // The name given to op is the one invoke("ping", delay) looks up, so renaming it here breaks
    // the delayed call test.
    static void reflect(qm::type_builder<recorder>& t) {
        t.field("label", &recorder::label).field("buddy", &recorder::buddy).op("ping", &recorder::ping);
    }
    void awake() override { journal().push_back(label + ".awake"); }
    void on_enable() override { journal().push_back(label + ".enable"); }
    void on_disable() override { journal().push_back(label + ".disable"); }
    void start() override { journal().push_back(label + ".start"); }
    void update() override { ++updates; }
    void on_destroy() override { journal().push_back(label + ".destroy"); }
    void ping() { journal().push_back(label + ".ping"); }
};

// Its routine notes the game time twice: once when the wait is over and once a frame later. The
// size of woke therefore tells how far the routine has come.
struct waiter : qm::component {
    std::vector<double> woke;
    static void reflect(qm::type_builder<waiter>&) {}
    qm::routine run(double s) {
        co_await qm::wait{s};
        woke.push_back(w().time());
        co_await qm::next_frame{};
        woke.push_back(w().time());
    }
};

// A type with one instance per world.
struct single : qm::component {
    static void reflect(qm::type_builder<single>&) {}
    // The claim is made in awake, not when the component is added, so instance<single>() stays
    // empty until the world activates the new component.
    void awake() override { w().claim_instance(*this); }
};

class world_test : public ::testing::Test {
protected:
    // Types are registered before a test adds or clones components. The journal is cleared because
    // it still holds what the previous test wrote.
    void SetUp() override {
        qm::register_type<recorder>("recorder");
        qm::register_type<waiter>("waiter");
        qm::register_type<single>("single");
        journal().clear();
    }
    // Steps of 1/60 s turn times into frame counts: 0.5 s is 30 frames and 1 s is 60.
    void frames(int n) {
        for (int i = 0; i < n; ++i) w.step(1.0 / 60);
    }
    qm::world w;
};

// Labels are set after add, yet "a.awake" already shows them, because awake waits for
// activate_pending. All awakes come first, then all enables, and the starts only with the first
// frame.
TEST_F(world_test, creation_handlers_all_run_before_any_first_frame_handler) {
    auto& a = w.create("a");
    a.add<recorder>().label = "a";
    auto& b = w.create("b", &a);
    b.add<recorder>().label = "b";
    w.activate_pending();
    frames(1);
    EXPECT_EQ(journal(), (std::vector<std::string>{"a.awake", "b.awake", "a.enable", "b.enable", "a.start", "b.start"}));
}

TEST_F(world_test, hidden_objects_wake_when_first_shown_and_start_on_the_next_frame) {
    auto& a = w.create("a");
    a.show(false);
    a.add<recorder>().label = "a";
    frames(2);
    EXPECT_TRUE(journal().empty());
    // Showing the object runs awake and enable inside the call, so both are in the journal before
    // another frame is stepped. Only start waits for the frame.
    a.show(true);
    EXPECT_EQ(journal(), (std::vector<std::string>{"a.awake", "a.enable"}));
    frames(1);
    EXPECT_EQ(journal().back(), "a.start");
}

TEST_F(world_test, hiding_a_parent_disables_and_stops_updates_of_children) {
    auto& p = w.create("p");
    auto& c = w.create("c", &p);
    auto& r = c.add<recorder>();
    r.label = "c";
    frames(3);
    EXPECT_EQ(r.updates, 3);
    // Hiding the parent leaves the child's own flag alone: shown_self stays true while shown turns
    // false. That is why showing the parent again is enough for the fourth update.
    p.show(false);
    EXPECT_FALSE(c.shown());
    EXPECT_TRUE(c.shown_self());
    frames(3);
    EXPECT_EQ(r.updates, 3);
    EXPECT_EQ(journal().back(), "c.disable");
    p.show(true);
    frames(1);
    EXPECT_EQ(r.updates, 4);
}

TEST_F(world_test, toggling_a_component_twice_in_a_frame_updates_it_once) {
    auto& o = w.create("o");
    auto& r = o.add<recorder>();
    frames(1);
    r.set_enabled(false);
    r.set_enabled(true);
    frames(1);
    // One update from the first frame and one from the second. If the off and on had listed the
    // component twice, the count would be 3.
    EXPECT_EQ(r.updates, 2);
}

TEST_F(world_test, handles_read_empty_after_destroy_and_slots_are_reused_safely) {
    auto& o = w.create("o");
    auto& r = o.add<recorder>();
    r.label = "o";
    // The handles are taken while the object lives, because the references o and r must not be
    // used once the frame after destroy has ended.
    qm::object_id id = o.id();
    qm::component_id cid = r.id();
    frames(1);
    w.destroy(o);
    EXPECT_NE(w.get(id), nullptr) << "destruction waits for the end of the frame";
    frames(1);
    EXPECT_EQ(w.get(id), nullptr);
    EXPECT_EQ(w.get(cid), nullptr);
    EXPECT_EQ(journal().back(), "o.destroy");
    auto& again = w.create("again");
    // The new object gets the same index, so the index alone cannot tell old from new. The old id
    // must still read empty.
    EXPECT_EQ(again.id().index, id.index);
    EXPECT_EQ(w.get(id), nullptr) << "an old handle must not see the new object in its slot";
}

TEST_F(world_test, delayed_destroy_happens_on_game_time) {
    auto& o = w.create("o");
    qm::object_id id = o.id();
    w.destroy(o, 0.5);
    // After 29 frames 0.483 s have passed, short of the 0.5 s delay. Two more frames bring it to
    // 0.517 s, which leaves a frame to spare for rounding.
    frames(29);
    EXPECT_NE(w.get(id), nullptr);
    frames(2);
    EXPECT_EQ(w.get(id), nullptr);
}

TEST_F(world_test, clone_copies_fields_and_remaps_references_inside_the_subtree) {
    auto& outside = w.create("outside");
    auto& root = w.create("root");
    auto& kid = w.create("kid", &root);
    auto& r = root.add<recorder>();
    r.label = "root";
    // One reference points into the subtree, root to kid, and the other out of it, kid to outside,
    // so a single clone covers both the remapped and the kept case.
    r.buddy = kid.id();
    auto& kr = kid.add<recorder>();
    kr.label = "kid";
    kr.buddy = outside.id();
    root.set_local_position({1, 2, 3});
    kid.set_tag("player_1");
    w.activate_pending();

    qm::object& copy = w.clone(root);
    auto* cr = copy.get<recorder>();
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->label, "root");
    ASSERT_EQ(copy.child_count(), 1u);
    EXPECT_EQ(cr->buddy, copy.child(size_t{0})->id()) << "a reference into the subtree points at the copy";
    EXPECT_EQ(copy.child(size_t{0})->get<recorder>()->buddy, outside.id()) << "a reference outside is kept";
    EXPECT_EQ(copy.child(size_t{0})->tag(), "player_1");
    EXPECT_EQ(copy.local_position(), qm::vec3(1, 2, 3));
}

TEST_F(world_test, world_transform_follows_parents) {
    auto& p = w.create("p");
    auto& c = w.create("c", &p);
    p.set_local_position({10, 0, 0});
    p.set_local_euler({0, 90, 0});
    c.set_local_position({0, 0, 1});
    // A yaw of 90 degrees turns the parent's local +z into world +x, so the child's offset (0, 0,
    // 1) lands at x = 10 + 1 = 11 and z = 0.
    qm::vec3 pos = c.position();
    EXPECT_NEAR(pos.x, 11, 1e-5);
    EXPECT_NEAR(pos.z, 0, 1e-5);
    // The world position is converted back through the parent: (10, 5, 0) less the parent's (10,
    // 0, 0) leaves 5 along y, which the yaw does not touch.
    c.set_position({10, 5, 0});
    EXPECT_NEAR(c.local_position().y, 5, 1e-5);
    EXPECT_NEAR(c.position().x, 10, 1e-5);
    // The target lies one unit along world +z, so forward must be +z in world space although the
    // parent is turned by 90 degrees.
    c.look_at(c.position() + qm::vec3{0, 0, 1});
    EXPECT_NEAR(c.forward().z, 1, 1e-5);
}

TEST_F(world_test, routines_wait_on_game_time_and_stop_with_their_component) {
    auto& o = w.create("o");
    auto& wt = o.add<waiter>();
    frames(1);
    wt.start_routine(wt.run(1.0));
    // 59 steps make 0.983 s, so nothing has woken. The 60th must wake the routine even if the
    // summed 1/60 steps fall a rounding error short of 1.
    frames(59);
    EXPECT_TRUE(wt.woke.empty());
    frames(1);
    ASSERT_EQ(wt.woke.size(), 1u) << "1 s of 1/60 steps must not come up one frame short";
    frames(1);
    ASSERT_EQ(wt.woke.size(), 2u);

    auto id = wt.start_routine(wt.run(10));
    EXPECT_TRUE(wt.routine_running(id));
    w.destroy(o);
    frames(1);
    // Asked of the world by id, since the waiter itself is gone by now. The 10 s wait had barely
    // begun, so only the destruction can have ended the routine.
    EXPECT_FALSE(w.routine_running(id));
}

TEST_F(world_test, time_scale_zero_freezes_routines) {
    auto& o = w.create("o");
    auto& wt = o.add<waiter>();
    frames(1);
    wt.start_routine(wt.run(0.5));
    w.set_time_scale(0);
    // 120 frames would be 2 s at normal speed, but at scale 0 they add nothing to the wait.
    // Afterwards the full 30 frames are still needed: 29 are too few and one more wakes it.
    frames(120);
    EXPECT_TRUE(wt.woke.empty());
    w.set_time_scale(1);
    frames(29);
    EXPECT_TRUE(wt.woke.empty());
    frames(1);
    EXPECT_EQ(wt.woke.size(), 1u);
}

TEST_F(world_test, delayed_calls_run_by_name_in_order_and_skip_destroyed_targets) {
    auto& a = w.create("a");
    auto& ra = a.add<recorder>();
    ra.label = "a";
    auto& b = w.create("b");
    auto& rb = b.add<recorder>();
    rb.label = "b";
    frames(1);
    journal().clear();
    ra.invoke("ping", 0.2);
    rb.invoke("ping", 0.1);
    ra.invoke("ping", 0.1);
    rb.invoke("ping", 0.3);
    // 13 frames reach 0.217 s, past the calls at 0.1 and 0.2 but not the one at 0.3. The two calls
    // due at 0.1 run in the order they were made, b before a.
    frames(13);
    EXPECT_EQ(journal(), (std::vector<std::string>{"b.ping", "a.ping", "a.ping"}));
    w.destroy(b);
    // The 20 further frames go well past 0.3 s, when b's last ping would have been due.
    frames(20);
    EXPECT_EQ(journal().back(), "b.destroy") << "no late ping from a destroyed target";
}

TEST_F(world_test, find_by_tag_sees_only_shown_objects) {
    auto& a = w.create("a");
    a.set_tag("player_2");
    auto& b = w.create("b");
    b.set_tag("player_2");
    b.show(false);
    auto found = w.find_all_by_tag("player_2");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], &a);
}

TEST_F(world_test, single_instances_are_per_world_and_a_later_one_removes_itself) {
    EXPECT_EQ(w.instance<single>(), nullptr) << "none before one claims";
    qm::object& a = w.create("a");
    single& first = a.add<single>();
    qm::world other;
    single& theirs = other.create("theirs").add<single>();
    w.activate_pending();
    other.activate_pending();
    EXPECT_EQ(w.instance<single>(), &first);
    EXPECT_EQ(other.instance<single>(), &theirs) << "a second world keeps its own";

    qm::object& b = w.create("b");
    // Keeps the id and not the reference, because this component removes itself and a reference to
    // it would dangle after the frame.
    qm::component_id later = b.add<single>().id();
    w.activate_pending();
    frames(1);
    EXPECT_EQ(w.get(later), nullptr) << "the later component removes itself";
    EXPECT_NE(w.get(b.id()), nullptr) << "its object stays";
    EXPECT_EQ(w.instance<single>(), &first);

    w.destroy(a);
    frames(1);
    EXPECT_EQ(w.instance<single>(), nullptr) << "a destroyed instance reads as empty";
    EXPECT_EQ(other.instance<single>(), &theirs);
    single& next = w.create("c").add<single>();
    w.activate_pending();
    EXPECT_EQ(w.instance<single>(), &next) << "the place is free again";
}

}  // namespace
