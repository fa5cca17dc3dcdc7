// Tapping a boat (boost, vibration, tap sound, sparkle) and the spacing rule
// that keeps a boat behind the one ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/game_fixture.hpp"

namespace {

using game_test::game_world;

constexpr float kPathLength = 300;
constexpr float kCruise = game::rules::cruise_speed;
constexpr float kBoost = game::rules::boost_speed;

class boat_speed_test : public ::testing::Test {
protected:
    void SetUp() override {
        g.build();
        road = &g.line_path("road", 0, 0, kPathLength);
    }
    // A boat of the lane-1 layout without a lane component, on the straight
    // road at distance z.
    qm::object& boat(const std::string& name, float z) {
        qm::object& b = g.spawn_boat(1, name, false);
        auto& f = game_world::follower(b);
        f.path = road->id();
        f.end_action = "stop";
        f.set_position(z / kPathLength, false);
        return b;
    }
    static float z_of(qm::object& b) {
        return static_cast<float>(game_world::follower(b).current_position()) * kPathLength;
    }
    static qm::object& tap_child(qm::object& b) { return *game::boat_tap_target(b); }
    static void spacing(qm::object& b, bool on) { game_world::spacing(b).set_enabled(on); }
    // The look-ahead ray's origin and the rear face of a boat's stern collider.
    static float bow_of(qm::object& b) { return z_of(b) + 1.95f; }
    static float stern_of(qm::object& b) { return z_of(b) - 2.0f; }

    game_world g;
    qm::object* road = nullptr;
};

// ---- tapping -----------------------------------------------------------------

// Spacing is switched off on these boats, so that the follow speed is the tap
// component's alone (with nothing ahead spacing eases towards the same speeds).
class tapping_test : public boat_speed_test {
protected:
    void SetUp() override {
        boat_speed_test::SetUp();
        b = &boat("boat", 20);
        spacing(*b, false);
        g.frames(1);
    }
    void tap() {
        g.w.input().tap_object(tap_child(*b));
        g.frames(1);  // dispatched in this frame
    }
    float follow() const { return game_world::follower(*b).speed; }
    float wanted() const { return game_world::clicker(*b).speed; }
    bool sparkling() const { return g.w.get(game_world::clicker(*b).shinyFx)->shown(); }

    qm::object* b = nullptr;
};

TEST_F(tapping_test, one_tap_boosts_for_a_second_after_release_with_one_buzz_and_one_sound) {
    EXPECT_EQ(follow(), kCruise);
    tap();
    EXPECT_EQ(follow(), kBoost);
    EXPECT_EQ(wanted(), kBoost);
    EXPECT_EQ(g.haptics.calls(), 1u);
    EXPECT_EQ(g.haptics.last_milliseconds(), 40);
    EXPECT_EQ(g.sound->ship_click_plays, 1);
    g.run_for(1.0 - game_test::kFrame);
    EXPECT_EQ(follow(), kBoost);
    g.frames(1);
    EXPECT_EQ(follow(), kCruise);
    EXPECT_EQ(wanted(), kCruise);
    g.run_for(1);
    EXPECT_EQ(g.haptics.calls(), 1u);
    EXPECT_EQ(g.sound->ship_click_plays, 1);
}

TEST_F(tapping_test, a_second_tap_during_the_boost_extends_it_from_its_own_release) {
    tap();
    g.run_for(0.5);
    tap();
    double second = g.w.time();
    g.run_for(0.6);  // past the first boost's end
    EXPECT_EQ(follow(), kBoost);
    g.run_for(second + 1 - game_test::kFrame - g.w.time());
    EXPECT_EQ(follow(), kBoost);
    g.frames(1);
    EXPECT_EQ(follow(), kCruise);
    EXPECT_EQ(g.haptics.calls(), 2u);
    EXPECT_EQ(g.sound->ship_click_plays, 2);
}

TEST_F(tapping_test, a_boat_held_down_stays_boosted_until_a_second_after_release) {
    auto& c = game_world::clicker(*b);
    c.on_tap_down();
    c.on_tap_up();
    g.run_for(0.5);
    c.on_tap_down();  // held from within the boost
    g.run_for(2);
    EXPECT_EQ(follow(), kBoost);
    EXPECT_EQ(g.haptics.calls(), 1u) << "the buzz comes with the release";
    c.on_tap_up();
    g.run_for(1.0 - game_test::kFrame);
    EXPECT_EQ(follow(), kBoost);
    g.frames(1);
    EXPECT_EQ(follow(), kCruise);
}

TEST_F(tapping_test, the_boost_ends_at_normal_speed_whatever_the_speed_before) {
    game_world::follower(*b).speed = 7;
    game_world::clicker(*b).speed = 22;
    tap();
    g.run_for(1);
    EXPECT_EQ(follow(), kCruise);
    EXPECT_EQ(wanted(), kCruise);
}

TEST_F(tapping_test, the_sparkle_lights_at_each_tap_and_goes_out_three_seconds_after_the_first) {
    qm::object& fx = *g.w.get(game_world::clicker(*b).shinyFx);
    EXPECT_EQ(fx.parent(), &tap_child(*b));
    EXPECT_EQ(fx.local_position(), qm::vec3(0.0f));
    EXPECT_FALSE(sparkling());

    tap();
    double first = g.w.time();
    EXPECT_TRUE(sparkling());
    g.run_for(2);
    tap();  // a second tap of the series schedules its own hide
    double second = g.w.time();
    g.run_for(first + 3 - game_test::kFrame - g.w.time());
    EXPECT_TRUE(sparkling());
    g.frames(1);
    EXPECT_FALSE(sparkling()) << "three seconds after the first tap";

    g.run_for(0.5);
    tap();
    EXPECT_TRUE(sparkling());
    g.run_for(second + 3 - game_test::kFrame - g.w.time());
    EXPECT_TRUE(sparkling());
    g.frames(1);
    EXPECT_FALSE(sparkling()) << "the second tap's hide still comes";
}

// ---- spacing -----------------------------------------------------------------

TEST_F(boat_speed_test, a_boat_eases_to_a_stop_behind_the_one_ahead_and_sails_on_when_it_leaves) {
    qm::object& ahead = boat("ahead", 40);
    qm::object& behind = boat("behind", 20);
    auto& fa = game_world::follower(ahead);
    auto& fb = game_world::follower(behind);
    fa.following = false;  // lying still
    fa.speed = 3;
    spacing(ahead, false);  // its speed is then set by the boat behind alone
    g.frames(1);

    // Full speed while the way is clear, slowing from the frame in which
    // the look-ahead ray reaches the stern ahead.
    int frames = 0;
    while (fb.speed > kCruise - 1e-4f && frames < 120) {
        g.frames(1);
        ++frames;
    }
    ASSERT_LT(frames, 120);
    EXPECT_LE(stern_of(ahead) - bow_of(behind), 5);
    EXPECT_GT(stern_of(ahead) - bow_of(behind), 5 - kCruise * game_test::kFrame - 1e-3);
    g.run_for(0.3);
    EXPECT_LT(fb.speed, kCruise / 6) << "most of the way down within about 0.3 s";
    g.run_for(0.7);
    EXPECT_LT(fb.speed, 0.05f);
    float stopped_at = z_of(behind);
    g.run_for(1);
    EXPECT_NEAR(z_of(behind), stopped_at, 0.05f);
    EXPECT_GT(stern_of(ahead) - bow_of(behind), 1.0f) << "it stops short of the boat ahead";
    EXPECT_NEAR(fa.speed, kCruise, 1e-3) << "the one ahead is sent on at its own wanted speed";

    // The boat ahead moves on beyond the ray's reach.
    fa.set_position(80 / kPathLength, false);
    g.frames(2);
    EXPECT_GT(fb.speed, 0.5f);
    g.run_for(1);
    EXPECT_NEAR(fb.speed, kCruise, 0.05f);
    EXPECT_GT(z_of(behind), stopped_at + 5);
}

TEST_F(boat_speed_test, a_boosted_boat_is_held_behind_a_slower_one_yet_still_wants_its_boost) {
    qm::object& ahead = boat("ahead", 40);
    qm::object& behind = boat("behind", 20);
    g.frames(1);
    g.w.input().tap_object(tap_child(behind));
    g.frames(1);
    auto& fb = game_world::follower(behind);
    auto& wanted = game_world::clicker(behind);
    float slowest = kBoost, closest = 100;
    // The boost lasts a second; the ahead boat sails at the cruising speed.
    for (int i = 0; i < 58; ++i) {
        g.frames(1);
        EXPECT_EQ(wanted.speed, kBoost) << "frame " << i;
        slowest = std::min(slowest, fb.speed);
        closest = std::min(closest, stern_of(ahead) - bow_of(behind));
    }
    EXPECT_LT(slowest, kCruise) << "held back, not passing through";
    EXPECT_GT(closest, 0.5f);
    EXPECT_NEAR(game_world::follower(ahead).speed, kCruise, 1e-3);
    g.run_for(0.1);
    EXPECT_EQ(wanted.speed, kCruise);
}

TEST_F(boat_speed_test, rays_that_meet_no_boat_ahead_leave_the_speeds_alone) {
    struct ahead_case {
        const char* what;
        float expected;  // follow speed of the boat behind after a second
    };
    const ahead_case cases[] = {
        {"nothing", kCruise},                 // eases to its wanted speed
        {"a gate's trigger", 7},           // another tag: nothing changes
        {"a stern without a tap component", 7},
        {"the side of a boat crossing ahead", 7},  // its tap collider, untagged
    };
    for (const ahead_case& c : cases) {
        SCOPED_TRACE(c.what);
        game_world fresh;
        fresh.build();
        qm::object& path = fresh.line_path("road", 0, 0, kPathLength);
        qm::object& b = fresh.spawn_boat(1, "behind", false);
        auto& f = game_world::follower(b);
        f.path = path.id();
        f.following = false;
        f.set_position(20 / kPathLength, false);
        qm::path_follower* other = nullptr;
        if (std::string(c.what) == "a gate's trigger") {
            qm::object& gate = fresh.w.create("gate");
            gate.set_local_position({0, 0, 25});
            game_world::box(gate, {3.8f, 3.0f, 0.8f}, {0, 1, 0}, true);
            gate.add<game::gate_scr>();
        } else if (std::string(c.what) == "a stern without a tap component") {
            qm::object& hull = fresh.w.create("hull");
            hull.set_local_position({0, 0, 26});
            other = &hull.add<qm::path_follower>();
            other->following = false;
            fresh.w.create("body", &hull);
            fresh.w.create("tap", &hull);  // no players_clicker
            qm::object& stern = fresh.w.create("stern", &hull);
            stern.set_tag("traffic_cube");
            game_world::box(stern, {1.3f, 0.8f, 0.3f}, {0, 0.4f, -1.85f});
        } else if (std::string(c.what) == "the side of a boat crossing ahead") {
            qm::object& crossing = fresh.spawn_boat(2, "crossing", false);
            crossing.set_local_position({0, 0, 25});
            crossing.set_local_euler({0, 90, 0});
            other = &game_world::follower(crossing);
            other->following = false;
            spacing(crossing, false);
        }
        // The colliders take their places in the first frame; what the ray
        // saw before that has eased out after 0.3 s.
        fresh.run_for(0.35);
        f.speed = 7;
        if (other) other->speed = 3;
        fresh.run_for(1);
        EXPECT_NEAR(f.speed, c.expected, 0.05f);
        if (other) {
            EXPECT_EQ(other->speed, 3) << "the one ahead is not driven either";
        }
    }
}

}  // namespace
