// Animation controllers: keyframed tracks set from a scene file, looping and
// one-shot states, playback speed, playing a state from a normalised time,
// boolean parameters switching states, and the same poses under any split
// of the same game time.
#include <gtest/gtest.h>

#include <string>

#include "platform/animator.hpp"
#include "platform/engine.hpp"
#include "platform/scene_file.hpp"

namespace {

// A walker: its legs swing while walking (1 s loop), it rises once while
// zipping (2 s, one-shot) and it turns a quarter on "spin".
const char* kScene = R"({
 "scene": "animator test",
 "objects": [
  {"name": "walker",
   "components": {"animator": {
     "entry": "walk",
     "parameters": {"to_walk": true, "to_zip": false},
     "states": [
      {"name": "walk", "length": 1, "loop": true, "tracks": [
        {"path": "legs", "channel": "position", "keys": [[0, [0, 0, 0]], [0.5, [1, 0, 0]], [1, [0, 0, 0]]]}]},
      {"name": "zip", "length": 2, "loop": false, "tracks": [
        {"path": "", "channel": "position", "keys": [[0, [0, 0, 0]], [2, [0, 4, 0]]]},
        {"path": "0", "channel": "scale", "keys": [[0, [1, 1, 1]], [2, [3, 3, 3]]]}]},
      {"name": "spin", "length": 1, "loop": false, "tracks": [
        {"path": "legs/foot", "channel": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 90, 0]]]}]}],
     "transitions": [{"to": "zip", "when": "to_zip"}, {"from": "zip", "to": "walk", "when": "to_zip", "is": false}]}},
   "children": [{"name": "legs", "children": [{"name": "foot"}]}]}
 ]
})";

// Loads kScene into a world of its own for each use, so no clock, parameter or pose carries over
// between checks. The three pointers are borrowed from w's objects.
struct anim_world {
    qm::world w;
    qm::animator* anim = nullptr;
    qm::object* walker = nullptr;
    qm::object* legs = nullptr;
    anim_world() {
        qm::load_scene_text(w, kScene, "animator.json");
        walker = w.find("walker");
        legs = w.find("legs");
        anim = walker->get<qm::animator>();
    }
    // Steps until that much time has gone by on w.time(). The 1e-9 taken off the target absorbs
    // rounding in the summed steps: 0.25 s at 1/60 should take 15 steps, and a sum landing a hair
    // below 0.25 would otherwise cost a 16th.
    void run(double seconds, double step = 1.0 / 60) {
        const double until = w.time() + seconds - 1e-9;
        while (w.time() < until) w.step(step);
    }
};

TEST(animator, a_looping_state_follows_its_keys_and_wraps) {
    anim_world g;
    g.w.step(1.0 / 60);
    EXPECT_EQ(g.anim->current_state(), "walk");
    // The step above already counts, so this brings the clock to 0.25 s: halfway to the key at
    // 0.5, hence x = 0.5. The legs move 2 units a second, so being one step off shows as 0.033,
    // far beyond the tolerance.
    g.run(0.25 - 1.0 / 60);
    EXPECT_NEAR(g.legs->local_position().x, 0.5f, 1e-3f);
    g.run(0.25);
    EXPECT_NEAR(g.legs->local_position().x, 1.0f, 1e-3f);
    g.run(0.75);  // 1.25 s: wrapped to 0.25
    EXPECT_NEAR(g.legs->local_position().x, 0.5f, 1e-3f);
    EXPECT_NEAR(g.anim->normalized_time(), 0.25f, 1e-3f);
}

TEST(animator, speed_scales_the_clock_and_0_holds_the_pose) {
    struct speed_case {
        float speed;
        double seconds;
        float x;  // legs x after that long
    };
    // The state's clock is speed times seconds: 2 * 0.25 = 0.5 s puts the legs on the key at x =
    // 1, while 0.5 * 0.5 = 0.25 s gives the same 0.5 as the first row. Speed 0 stops the animator
    // alone; world time goes on, so run() still ends.
    for (const speed_case c : {speed_case{1, 0.25, 0.5f}, speed_case{2, 0.25, 1.0f}, speed_case{0.5f, 0.5, 0.5f},
                               speed_case{0, 0.4, 0.0f}}) {
        SCOPED_TRACE(c.speed);
        anim_world g;
        g.w.step(0);  // first frame: the entry state at its start
        g.anim->speed = c.speed;
        g.run(c.seconds);
        EXPECT_NEAR(g.legs->local_position().x, c.x, 1e-3f);
    }
}

TEST(animator, play_starts_a_state_from_a_normalised_time_and_poses_at_once) {
    anim_world g;
    g.w.step(1.0 / 60);
    g.anim->set_bool("to_zip", true);  // else its transition takes it back to "walk"
    // Half of zip's 2 s is 1 s: y is 2 of 4 and the scale is 2, halfway from 1 to 3. The checks
    // come before any step, so only play() can have set the pose.
    g.anim->play("zip", 0.5f);
    EXPECT_EQ(g.anim->current_state(), "zip");
    EXPECT_NEAR(g.walker->local_position().y, 2.0f, 1e-4f) << "posed in the call";
    EXPECT_NEAR(g.legs->local_scale().x, 2.0f, 1e-4f) << "a child by index";
    g.run(5);
    EXPECT_NEAR(g.walker->local_position().y, 4.0f, 1e-4f) << "a one-shot state keeps its last pose";
    EXPECT_FLOAT_EQ(g.anim->normalized_time(), 1.0f);
    g.anim->play("spin", 0.5f);
    qm::vec3 e = glm::degrees(glm::eulerAngles(g.w.find("foot")->local_rotation()));
    EXPECT_NEAR(e.y, 45.0f, 1e-2f);
    // Empties the log, so the single entry counted below comes from the unknown name.
    qm::log::take_all();
    g.anim->play("fly", 0);
    EXPECT_EQ(g.anim->current_state(), "spin") << "an unknown state changes nothing";
    EXPECT_EQ(qm::log::take_all().size(), 1u);
}

TEST(animator, boolean_parameters_switch_states) {
    anim_world g;
    g.w.step(1.0 / 60);
    g.anim->set_bool("to_zip", true);
    g.w.step(1.0 / 60);
    EXPECT_EQ(g.anim->current_state(), "zip");
    // zip rises 2 units a second, so y = 2 after a second shows its clock ran on while to_zip
    // stayed true. The 0.1 tolerance leaves room for a step more or less (0.033).
    g.run(1);
    EXPECT_EQ(g.anim->current_state(), "zip") << "no restart while the parameter stays";
    EXPECT_NEAR(g.walker->local_position().y, 2.0f, 0.1f);
    g.anim->set_bool("to_zip", false);
    g.w.step(1.0 / 60);
    EXPECT_EQ(g.anim->current_state(), "walk");
    EXPECT_TRUE(g.anim->get_bool("to_walk"));
    EXPECT_FALSE(g.anim->get_bool("missing"));
}

TEST(animator, the_pose_depends_on_game_time_only) {
    // The same 3.7 s in steps of 1/60, 1/30 and 1/120, with a speed change
    // and a normalised start in between: the same pose each time.
    qm::vec3 first{0.0f};
    // Traced on walk's 1 s loop: 0.3 + 1.2 = 1.5, then 2.5 s at speed 1.5 adds 3.75, giving 5.25,
    // which wraps to 0.25 and x = 0.5. Both spans are whole numbers of steps at all three sizes
    // (72, 36 and 144 for 1.2 s), so none overshoots.
    for (double step : {1.0 / 60, 1.0 / 30, 1.0 / 120}) {
        SCOPED_TRACE(step);
        anim_world g;
        g.w.step(0);
        g.anim->play("walk", 0.3f);
        g.run(1.2, step);
        g.anim->speed = 1.5f;
        g.run(2.5, step);
        const qm::vec3 p = g.legs->local_position();
        if (step == 1.0 / 60) first = p;
        EXPECT_NEAR(p.x, first.x, 1e-3f);
    }
    // A time scale of 0 holds it.
    anim_world g;
    g.w.step(0);
    g.run(0.2);
    const float x = g.legs->local_position().x;
    g.w.set_time_scale(0);
    // Counts steps instead of calling run(), whose loop ends only when w.time() moves.
    for (int i = 0; i < 60; ++i) g.w.step(1.0 / 60);
    EXPECT_FLOAT_EQ(g.legs->local_position().x, x);
}

TEST(animator, bad_scene_values_name_the_place) {
    // component is the animator's JSON, spliced into a one-object scene; says is a piece of the
    // error it must raise.
    struct bad_case {
        const char* component;
        const char* says;
    };
    const bad_case cases[] = {
        {R"({"states": [{"name": "a", "length": 0}]})", "\"length\" must be above 0"},
        {R"({"states": [{"name": "a", "tracks": [{"channel": "colour", "keys": [[0, [0, 0, 0]]]}]}]})",
         "tracks[0]: \"channel\" is"},
        {R"({"states": [{"name": "a", "tracks": [{"keys": [[1, [0, 0, 0]], [0, [1, 1, 1]]]}]}]})", "time order"},
        {R"({"states": [{"length": 1}]})", "needs a \"name\""},
        {R"({"transitions": [{"to": "a"}]})", "needs \"to\" and \"when\""},
        {R"({"parameters": {"to_walk": 1}})", "\"to_walk\": expected true or false"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.component);
        qm::world w;
        const std::string text =
            std::string(R"({"scene": "x", "objects": [{"name": "o", "components": {"animator": )") + c.component + "}}]}";
        try {
            qm::load_scene_text(w, text, "bad.json");
            // Reached only if the load does not throw; without it an accepted bad value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const qm::scene_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
