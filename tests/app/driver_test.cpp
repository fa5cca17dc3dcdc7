// The headless driver's commands on a small loaded scene: errors that leave
// the session going, addressing components, object states, the progress
// store, time, keys and taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "platform/scene_file.hpp"
#include "support/game_fixture.hpp"

namespace {

using qm::json;

// A main camera with the controllers, the balance labels, two lane-1 boats
// laid out like the game's template, and one path for them.
const char* kScene = R"({
 "scene": "Material Scene",
 "templates": [
  {"name": "come_up_money", "components": {"ui_rect": {"size": [160, 48]}},
   "children": [{"name": "amount", "components": {"ui_text": {"text": "0$"}}}]},
  {"name": "parilti"},
  {"name": "model_1", "scale": 1.5},
  {"name": "player_1_boat",
   "components": {
    "player_1_scr": {"level_bots": ["model_1", "model_1", "model_1", "model_1", "model_1",
                                    "model_1", "model_1", "model_1", "model_1", "model_1"]},
    "path_follower": {"speed": 15}},
   "children": [
    {"name": "body", "tag": "player_1",
     "components": {"collider": {"size": [1, 1, 2.2], "center": [0, 0.5, 0]}},
     "children": [{"name": "model_holder"}]},
    {"name": "tap", "components": {"players_clicker": {"parilti_effect": "parilti"},
                                   "collider": {"size": [2.2, 2.4, 3.4], "center": [0, 1.2, 0]}}},
    {"name": "look_ahead", "position": [0, 0.5, 1.95], "components": {"traffic_control_scr": {}}}]}
 ],
 "objects": [
  {"name": "Main Camera", "position": [0, 59.4, -36.1], "rotation": [58, 0, 0],
   "components": {
    "camera": {},
    "splash_scr": {},
    "ui_scr": {"income_value_list": [0, 5, 8, 12, 18, 26, 38, 55, 80, 115, 165, 240, 350, 500, 720, 1040]},
    "money_scr": {"money_text": "money_text", "per_min_text": "per_min_text", "money_direction_pos": "money_target",
                  "come_up_money": "come_up_money", "poolSize": 5},
    "road_scr": {"first_roads": ["loop", "loop", "loop", "loop"]}}},
  {"name": "SoundManager", "components": {"SoundManager": {}}},
  {"name": "loop", "components": {"spline_path": {"closed": true,
    "points": [[-30, 0, 10], [-20, 0, 25], [-5, 0, 10], [-20, 0, 3]]}}},
  {"name": "traffic", "children": [{"use": "player_1_boat", "name": "boat_a"}, {"use": "player_1_boat", "name": "boat_b"}]},
  {"name": "Canvas", "components": {"canvas": {}},
   "children": [{"name": "money_panel", "components": {"ui_rect": {"size": [300, 84]},
                                                      "ui_image": {"color": [0.1, 0.25, 0.5, 0.8], "fill_amount": 0.75}},
                 "children": [{"name": "money_text", "components": {"ui_text": {"text": "0", "color": [1, 1, 0, 1]}}},
                              {"name": "per_min_text", "components": {"ui_text": {"text": "$0"}}},
                              {"name": "money_target", "position": [-112, 6, 0]}]}]}
 ]
})";

// The fixture runs the driver in-process: a test sends one JSON line through `ask` or `value`,
// then checks the answer against the world, store or haptics directly. Members are destroyed in
// reverse order, so the driver goes before the world it refers to, and the world before the store
// and haptics that its services point at. Keep that order when adding members.
class driver_test : public ::testing::Test {
protected:
    // The services are set before the scene loads, so components starting up already find the
    // store and haptics. This first load calls load_scene_text directly and not the loader, which
    // is why `loads` is still 0 when a test begins.
    void SetUp() override {
        w.svc().progress = &store;
        w.svc().vibration = &haptics;
        // The loader ignores the requested scene name and builds the same text again, so a reload
        // gives a fresh copy of the known scene. The count lets a test prove that a reload
        // happened.
        w.scene_loader = [this](qm::world& target, const std::string&) {
            ++loads;
            qm::load_scene_text(target, kScene, "driver_test.json");
            return true;
        };
        qm::load_scene_text(w, kScene, "driver_test.json");
        // One frame is played so that tests meet a scene that has started. A fatal failure in
        // SetUp makes gtest skip the test body, so no test runs on a half-built scene.
        ASSERT_TRUE(ok(ask(R"({"do":"frames","count":1})")));
        // Lines logged while loading are dropped here; otherwise the test that expects the log to
        // hold just "addmoney" would also see start-up lines.
        qm::log::take_lines();
    }
    // The line break is checked on the raw text, because parsing would accept a line break between
    // tokens and hide it. An answer that is not JSON makes parse throw, which gtest reports as a
    // failure of the test.
    json ask(const std::string& line) {
        std::string answer = d.handle(line);
        EXPECT_EQ(answer.find('\n'), std::string::npos) << "one line per answer";
        return json::parse(answer);
    }
    // An answer without "ok" counts as a failure, so a malformed reply cannot pass as success.
    static bool ok(const json& a) { return a.value("ok", false); }
    // For commands that must succeed. A refusal is recorded with the line and the answer, but the
    // test carries on with a null value, so later comparisons may fail as a consequence of the
    // first.
    json value(const std::string& line) {
        json a = ask(line);
        EXPECT_TRUE(ok(a)) << line << " -> " << a.dump();
        return a.value("value", json());
    }
    // Finds the boat by name under "traffic", keeping the first match, and then goes to the object
    // that takes its taps, since the clicker sits on that child and not on the boat. The name must
    // be that of a boat in the scene, as the result is used without a check. This bypasses the
    // driver, so it can confirm what a driver command did.
    game::players_clicker& clicker(const char* boat) {
        qm::object* b = nullptr;
        w.for_each_object([&](qm::object& o) {
            if (!b && o.name() == boat && o.parent() && o.parent()->name() == "traffic") b = &o;
        });
        return *game::boat_tap_target(*b)->get<game::players_clicker>();
    }

    qm::memory_store store;
    qm::null_haptics haptics;
    qm::world w;
    app::driver d{w, 60};
    int loads = 0;
};

TEST_F(driver_test, a_bad_line_gets_an_error_and_the_session_goes_on) {
    // The line is a std::string because one case is put together at run time; the others are plain
    // literals.
    struct bad_case {
        std::string line;
        const char* error;  // part of the message
    };
    // Ten thousand opening brackets followed by as many closing ones are valid JSON, so the
    // refusal can come only from the depth limit of 32 and not from a syntax error.
    const std::string deep = std::string(10000, '[') + std::string(10000, ']');
    // Neighbouring cases fail at different stages. A count of 1e400 does not fit a double and
    // fails in parsing, while 1e8 parses and fails the range check. Money of 1e39 fits a double
    // but not a float, whose largest value is about 3.4e38, and 1e10 is above the 32-bit integer
    // limit of 2147483647. With two boats the valid tap indexes are 0 and 1, so 2 and -1 are both
    // refused.
    const bad_case cases[] = {
        {"hello", "not a JSON line"},
        {R"({"do":"call","component":"money_scr","op":"add_money","args":)" + deep + "}", "nests deeper than 32 levels"},
        {R"({"do":"frames","count":1e400})", "not a JSON line"},
        {R"({"do":"frames","count":1e8})", "from 0 to 1000000"},
        {R"({"do":"store_set","key":"money","value":1e39})", "\"money\" must be a number from"},
        {R"({"do":"store_set","key":"money","value":-1e39})", "\"money\" must be a number from"},
        {R"({"do":"store_set","key":"player_1_count","value":1e10})", "holds a whole number"},
        {R"({"do":"frames","count":1} trailing)", "not a JSON line"},
        {"[1, 2]", "a command is a JSON object"},
        {R"({"count":1})", "missing \"do\""},
        {R"({"do":"dance"})", "unknown command \"dance\""},
        {R"({"do":7})", "\"do\" must be a text"},
        {R"({"do":"get","field":"poolSize"})", "missing \"component\""},
        {R"({"do":"get","component":"money_scr"})", "missing \"field\""},
        {R"({"do":"get","component":"no_such_scr","field":"x"})", "no component type \"no_such_scr\""},
        {R"({"do":"get","component":"money_scr","field":"nope"})", "money_scr has no field \"nope\""},
        {R"({"do":"wait","seconds":"1"})", "\"seconds\" must be a number"},
        {R"({"do":"wait","seconds":-1})", "\"seconds\" must be from 0"},
        {R"({"do":"wait","seconds":86400})", "\"seconds\" must be from 0 to 3600"},
        {R"({"do":"frames","count":1.5})", "whole number of frames"},
        {R"({"do":"call","component":"money_scr","op":"add_money"})", "does not take 0 argument(s)"},
        {R"({"do":"call","component":"money_scr","op":"add_money","args":[true]})", "named by its name or its id"},
        {R"({"do":"call","component":"money_scr","op":"add_money","args":["nobody"]})", "no object named \"nobody\""},
        {R"({"do":"call","component":"money_scr","op":"fly"})", "money_scr has no operation \"fly\""},
        {R"({"do":"set","component":"money_scr","field":"poolSize","value":"many"})", "expected a number"},
        {R"({"do":"set","component":"money_scr","field":"poolSize","value":2.5})", "expected a whole number"},
        {R"({"do":"set","component":"money_scr","field":"poolSize"})", "missing \"value\""},
        {R"({"do":"store_set","key":"add_road","value":2.5})", "\"add_road\" holds a whole number"},
        {R"({"do":"store_set","key":"money_x2","value":1})", "no progress key \"money_x2\""},
        {R"({"do":"store_set","key":"last_save_minutes","value":1})", "no progress key"},
        {R"({"do":"clock","unix":1.5})", "\"unix\" must be a whole number of seconds"},
        {R"({"do":"clock","unix":1e300})", "\"unix\" must be a whole number of seconds"},
        {R"({"do":"clock","unix":"today"})", "\"unix\" must be a number"},
        {R"({"do":"tap","tag":"player_1","index":2})", "there are 2 shown objects tagged \"player_1\""},
        {R"({"do":"tap","tag":"player_1","index":-1})", "there are 2"},
        {R"({"do":"state"})", "\"object\" or \"id\""},
        {R"({"do":"state","object":"nobody"})", "no object named \"nobody\""},
    };
    // These values are taken before the bad lines so that the checks after the loop can show that
    // refused commands neither advanced a frame nor wrote to the store.
    uint64_t frame = w.frame();
    float money = store.get_float(game::splash_scr::money);
    int add_road = store.get_int(game::splash_scr::add_road);
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.line);
        // The raw answer is needed here, so `ask` is not used: the next check pins the exact
        // opening characters, with "ok" first and "error" second. Calling rfind with position 0
        // tests for a prefix.
        std::string answer = d.handle(c.line);
        EXPECT_EQ(answer.rfind(R"({"ok":false,"error":)", 0), 0u) << answer;
        json a = json::parse(answer);
        EXPECT_NE(a.value("error", "").find(c.error), std::string::npos) << answer;
    }
    EXPECT_EQ(w.frame(), frame);
    EXPECT_FALSE(w.svc().wall_clock) << "a refused clock sets none";
    EXPECT_EQ(store.get_float(game::splash_scr::money), money);
    EXPECT_EQ(store.get_int(game::splash_scr::add_road), add_road);
    // The refused `set` lines aimed at this field with "many", 2.5 and no value, so still reading
    // 5 shows that none of them was partly applied.
    EXPECT_EQ(value(R"({"do":"get","component":"money_scr","field":"poolSize"})"), 5);
    json next = ask(R"({"do":"frames","count":1})");
    EXPECT_TRUE(ok(next));
    EXPECT_EQ(next.dump().rfind(R"({"ok":true)", 0), 0u) << "\"ok\" comes first";
}

TEST_F(driver_test, components_are_picked_by_class_object_id_and_path) {
    // The two boats come from one template and are otherwise alike, so boat_b gets its own speed.
    // From here on 22 means boat_b was reached and 15 means it was not.
    clicker("boat_b").speed = 22;
    // Without an object: the first in the scene, the main camera's first.
    EXPECT_EQ(value(R"({"do":"get","component":"money_scr","field":"poolSize"})"), 5);
    EXPECT_EQ(value(R"({"do":"get","component":"players_clicker","field":"speed"})"), 15);
    // A path step may be a child index or a child name. The boat's children are body, tap and
    // look_ahead, so "1" and "tap" lead to the same object.
    EXPECT_EQ(value(R"({"do":"get","component":"players_clicker","object":"boat_b","path":"1","field":"speed"})"), 22);
    EXPECT_EQ(value(R"({"do":"get","component":"players_clicker","object":"boat_b","path":"tap","field":"speed"})"), 22);

    // From a tagged child found by tag: ".." is the boat, "../1" its tap child.
    json found = ask(R"({"do":"find","tag":"player_1"})");
    ASSERT_EQ(found["objects"].size(), 2u);
    // The tag sits on each boat's body, and the second match belongs to boat_b. The id is kept as
    // JSON text so that it can be pasted straight into the command lines below.
    std::string id = found["objects"][1]["id"].dump();
    EXPECT_EQ(value(R"({"do":"get","component":"players_clicker","id":)" + id + R"(,"path":"../1","field":"speed"})"), 22);
    EXPECT_EQ(value(R"({"do":"get","component":"path_follower","id":)" + id + R"(,"path":"..","field":"speed"})"), 15);
    // The walk goes from body up to the boat, to tap, back to the boat, to body, to the boat and
    // to tap again, showing that steps up and down can be mixed freely.
    EXPECT_EQ(value(R"({"do":"get","component":"players_clicker","id":)" + id + R"(,"path":"../1/../0/../1","field":"speed"})"), 22);

    struct bad_path {
        std::string line;
        const char* error;
    };
    // A boat has three children, so index 7 does not exist, and the long digit string is too large
    // for a 64-bit integer yet must still get an ordinary error. From the body, ".." reaches the
    // boat, then traffic, and the third one finds no parent. The boat itself carries no
    // players_clicker because that component is on its tap child.
    const bad_path bad[] = {
        {R"({"do":"get","component":"players_clicker","id":)" + id + R"(,"path":"../7","field":"speed"})",
         "leads nowhere at \"7\""},
        {R"({"do":"get","component":"players_clicker","id":)" + id + R"(,"path":"../99999999999999999999999","field":"speed"})",
         "leads nowhere"},
        {R"({"do":"get","component":"players_clicker","id":)" + id + R"(,"path":"../../../..","field":"speed"})",
         "leads nowhere at \"..\""},
        {R"({"do":"get","component":"players_clicker","path":"1","field":"speed"})", "needs an \"id\" or \"object\""},
        {R"({"do":"get","component":"players_clicker","object":"boat_b","field":"speed"})", "\"boat_b\" has no players_clicker"},
        {R"({"do":"get","component":"players_clicker","id":123456789012,"field":"speed"})", "no object with id"},
    };
    for (const bad_path& b : bad) {
        json a = ask(b.line);
        EXPECT_FALSE(ok(a)) << b.line;
        EXPECT_NE(a.value("error", "").find(b.error), std::string::npos) << b.line << " -> " << a.dump();
    }
}

TEST_F(driver_test, set_and_call_reach_the_picked_component) {
    // boat_a is changed and boat_b is checked too, since a write that landed on a shared template
    // value or on the wrong boat would otherwise go unnoticed.
    EXPECT_TRUE(ok(ask(R"({"do":"set","component":"players_clicker","object":"boat_a","path":"1","field":"speed","value":33})")));
    EXPECT_EQ(clicker("boat_a").speed, 33);
    EXPECT_EQ(clicker("boat_b").speed, game::rules::cruise_speed);
    // Replacing the income list makes the payment below recognisable: entry 1 becomes 7 where the
    // scene had 5, so a gain of 7 proves that the list set through the driver is the one the game
    // uses.
    EXPECT_TRUE(ok(ask(R"({"do":"set","component":"ui_scr","field":"income_value_list","value":[0, 7, 9]})")));

    float before = store.get_float(game::splash_scr::money);
    EXPECT_TRUE(ok(ask(R"({"do":"call","component":"money_scr","op":"add_money","args":["boat_a"]})")));
    EXPECT_EQ(store.get_float(game::splash_scr::money), before + 7);
    EXPECT_EQ(ask(R"({"do":"log"})")["lines"], json::array({"addmoney"}));

    json found = ask(R"({"do":"find","tag":"player_1"})");
    // This call names the object by id where the one before used a name, covering both ways to
    // pass an object argument. The amount 40.5 is exact in a float, so the balance can be compared
    // for equality.
    json args = json::array({found["objects"][0]["id"], 40.5});
    EXPECT_TRUE(ok(ask(R"({"do":"call","component":"money_scr","op":"static_add_money","args":)" + args.dump() + "}")));
    EXPECT_EQ(store.get_float(game::splash_scr::money), before + 7 + 40.5f);
}

TEST_F(driver_test, a_reference_field_reads_as_the_object_state) {
    ASSERT_TRUE(ok(ask(R"({"do":"wait","seconds":0.2})")));  // the balance pulse is over
    json label = value(R"({"do":"get","component":"money_scr","field":"money_text"})");
    ASSERT_TRUE(label.is_object()) << label.dump();
    std::vector<std::string> keys;
    for (auto it = label.begin(); it != label.end(); ++it) keys.push_back(it.key());
    // Sorted so that the test fixes which fields a state has, but not the order they are written
    // in.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"color", "fill", "id", "name", "position", "scale", "shown", "text"}));
    EXPECT_EQ(label["name"], "money_text");
    EXPECT_EQ(label["shown"], true);
    EXPECT_EQ(label["text"], "100,0");
    EXPECT_EQ(label["color"], json::array({1, 1, 0, 1})) << "a text's colour";
    // A field that does not apply is present but null. The label has text and no image, so it has
    // no fill; the panel further down is the reverse case, and the bare money_target has neither.
    EXPECT_TRUE(label["fill"].is_null());
    EXPECT_EQ(label["scale"], json::array({1, 1, 1}));
    ASSERT_EQ(label["position"].size(), 3u);

    // The id addresses the same object.
    json again = ask(R"({"do":"state","id":)" + label["id"].dump() + "}");
    EXPECT_EQ(again["state"], label);

    json panel = ask(R"({"do":"state","object":"money_panel"})")["state"];
    EXPECT_NEAR(panel["fill"].get<double>(), 0.75, 1e-6);
    EXPECT_NEAR(panel["color"][2].get<double>(), 0.5, 1e-6) << "an image's colour";
    EXPECT_TRUE(panel["text"].is_null());

    json target = value(R"({"do":"get","component":"money_scr","field":"money_direction_pos"})");
    EXPECT_EQ(target["name"], "money_target");
    EXPECT_TRUE(target["text"].is_null());
    EXPECT_TRUE(target["color"].is_null());
    EXPECT_TRUE(target["fill"].is_null());

    // A list of references reads as a list of states. Its length follows the scene's poolSize of
    // 5, and the first entry is still hidden because nothing has been paid out through it yet.
    json pool = value(R"({"do":"get","component":"money_scr","field":"moneyPool"})");
    ASSERT_EQ(pool.size(), 5u);
    EXPECT_EQ(pool[0]["shown"], false);
    EXPECT_EQ(pool[0]["name"], "come_up_money");
}

TEST_F(driver_test, set_refuses_reference_fields) {
    // The fields include single references and a list of them. The value sent is the name of an
    // object that exists, so the refusal is due to the kind of field and not to a failed lookup.
    for (const char* field : {"money_text", "money_direction_pos", "moneyPool", "uISCR"}) {
        SCOPED_TRACE(field);
        json a = ask(std::string(R"({"do":"set","component":"money_scr","field":")") + field + R"(","value":"per_min_text"})");
        EXPECT_FALSE(ok(a));
        EXPECT_NE(a.value("error", "").find("not a number, bool, text or list"), std::string::npos) << a.dump();
    }
    EXPECT_EQ(value(R"({"do":"get","component":"money_scr","field":"money_text"})")["name"], "money_text");
}

TEST_F(driver_test, the_store_is_read_and_written_by_field_name) {
    json s = ask(R"({"do":"store"})")["store"];
    // The count is exact, so adding or removing a progress key means updating this test as well.
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s["money"], 100);
    EXPECT_EQ(s["add_road"], 1);
    EXPECT_EQ(s["tutorial"], 0);
    EXPECT_TRUE(ok(ask(R"({"do":"store_set","key":"money","value":250.5})")));
    EXPECT_TRUE(ok(ask(R"({"do":"store_set","key":"income","value":3})")));
    s = ask(R"({"do":"store"})")["store"];
    EXPECT_EQ(s["money"], 250.5);
    EXPECT_EQ(s["income"], 3);
    // Read from the store object itself, to show that the command wrote through to it and did not
    // merely echo the value in its answer.
    EXPECT_EQ(store.get_int(game::splash_scr::income), 3);
}

// A store that keeps values but cannot save them (a full disk): store_set
// must not answer ok for a value that is not saved.
struct unsaved_store final : qm::store {
    // Reads and writes are forwarded to a working store in memory, so the only thing that differs
    // from the normal case is the reported save problem.
    qm::memory_store values;
    bool has(std::string_view k) const override { return values.has(k); }
    int32_t get_int(std::string_view k, int32_t f) const override { return values.get_int(k, f); }
    float get_float(std::string_view k, float f) const override { return values.get_float(k, f); }
    void set_int(std::string_view k, int32_t v) override { values.set_int(k, v); }
    void set_float(std::string_view k, float v) override { values.set_float(k, v); }
    std::vector<std::string> keys() const override { return values.keys(); }
    std::string save_problem() const override { return "progress is not saved (database or disk is full)"; }
};

TEST_F(driver_test, store_set_reports_a_value_that_could_not_be_saved) {
    unsaved_store full;
    w.svc().progress = &full;
    json a = ask(R"({"do":"store_set","key":"income","value":3})");
    // The fixture's store is put back before the local one goes out of scope, since the world
    // outlives this test body and would be left pointing at a destroyed object.
    w.svc().progress = &store;
    EXPECT_FALSE(ok(a)) << a.dump();
    EXPECT_NE(a.value("error", "").find("database or disk is full"), std::string::npos) << a.dump();
    EXPECT_EQ(full.values.get_int(game::splash_scr::income), 3) << "kept in memory";
}

TEST_F(driver_test, wait_and_frames_answer_the_game_time) {
    double t0 = w.time();
    // At 60 frames a second, 0.5 s is exactly 30 frames. The next wait of 0.01 s is 0.6 of a frame
    // and is rounded up to one, and three more frames bring the total to 0.5 s plus 4/60.
    json a = ask(R"({"do":"wait","seconds":0.5})");
    EXPECT_NEAR(a["time"].get<double>(), t0 + 0.5, 1e-9);
    a = ask(R"({"do":"wait","seconds":0.01})");
    EXPECT_NEAR(a["time"].get<double>(), t0 + 0.5 + 1.0 / 60, 1e-9) << "whole frames";
    a = ask(R"({"do":"frames","count":3})");
    EXPECT_NEAR(a["time"].get<double>(), t0 + 0.5 + 4.0 / 60, 1e-9);
    EXPECT_EQ(a["time"].get<double>(), w.time());
}

TEST_F(driver_test, a_released_key_acts_in_the_next_frame) {
    // The "s" key is a developer shortcut, so the flag is switched on first. The key command only
    // queues the press, which is why the balance is still 100 until a frame has run.
    w.svc().developer = true;
    ASSERT_TRUE(ok(ask(R"({"do":"key","key":"s"})")));
    EXPECT_EQ(ask(R"({"do":"store"})")["store"]["money"], 100) << "queued only";
    EXPECT_EQ(loads, 0);
    ASSERT_TRUE(ok(ask(R"({"do":"frames","count":1})")));
    EXPECT_EQ(ask(R"({"do":"store"})")["store"]["money"], 500);
    EXPECT_EQ(loads, 1) << "the developer key reloads the scene";
    EXPECT_EQ(value(R"({"do":"get","component":"money_scr","field":"poolSize"})"), 5) << "the rebuilt scene answers";
}

TEST_F(driver_test, tap_reaches_the_tap_child_of_the_indexed_boat_and_says_what_it_hit) {
    // The tag is on the body while the clicker is on its sibling, so the driver has to go from the
    // tagged object to the tap child. The reported target is compared with the state of boat_b's
    // child 1 to prove it.
    json a = ask(R"({"do":"tap","tag":"player_1","index":1})");
    ASSERT_TRUE(ok(a)) << a.dump();
    EXPECT_EQ(a["hit"], true);
    EXPECT_EQ(a["target"], ask(R"({"do":"state","object":"boat_b","path":"1"})")["state"]);
    auto takers = a["components"].get<std::vector<std::string>>();
    std::sort(takers.begin(), takers.end());
    EXPECT_EQ(takers, (std::vector<std::string>{"collider", "players_clicker"}));
    EXPECT_EQ(clicker("boat_b").speed, game::rules::cruise_speed) << "dispatched in the next frame";
    ASSERT_TRUE(ok(ask(R"({"do":"frames","count":1})")));
    EXPECT_EQ(clicker("boat_b").speed, game::rules::boost_speed);
    EXPECT_EQ(clicker("boat_a").speed, game::rules::cruise_speed);
    // One vibration is counted for each tap that took effect, so the total also shows that no tap
    // was handled twice.
    EXPECT_EQ(haptics.calls(), 1u);

    ASSERT_TRUE(ok(ask(R"({"do":"tap","tag":"player_1"})")));  // index 0 unless given
    ASSERT_TRUE(ok(ask(R"({"do":"frames","count":1})")));
    EXPECT_EQ(clicker("boat_a").speed, game::rules::boost_speed);
    EXPECT_EQ(haptics.calls(), 2u);
}

TEST_F(driver_test, a_tap_on_a_hidden_tap_child_says_it_hit_nothing) {
    // Like the tutorial's first boat before its last step: the boat sails,
    // its tap control is hidden.
    clicker("boat_a").obj().show(false);
    json a = ask(R"({"do":"tap","tag":"player_1","index":0})");
    ASSERT_TRUE(ok(a)) << a.dump();
    EXPECT_EQ(a["hit"], false);
    EXPECT_EQ(a["target"]["name"], "tap");
    EXPECT_EQ(a["target"]["shown"], false);
    EXPECT_EQ(a["components"], json::array());
    ASSERT_TRUE(ok(ask(R"({"do":"frames","count":1})")));
    EXPECT_EQ(clicker("boat_a").speed, 15);
    EXPECT_EQ(haptics.calls(), 0u);
}

TEST_F(driver_test, setting_reads_sets_at_once_and_refuses_what_the_game_does_not_offer) {
    EXPECT_FALSE(ok(ask(R"({"do":"setting","key":"text_size"})"))) << "no settings in this world yet";
    qm::settings choices;
    // The settings object is local, so the pointer is cleared again at the end of the test, before
    // the object is destroyed.
    w.svc().choices = &choices;
    EXPECT_EQ(value(R"({"do":"setting","key":"text_size"})"), 100);
    EXPECT_EQ(value(R"({"do":"setting","key":"captions"})"), false);
    ASSERT_TRUE(ok(ask(R"({"do":"setting","key":"text_size","value":150})")));
    EXPECT_FLOAT_EQ(qm::text_scale(w), 1.5f) << "applied before the next frame";
    ASSERT_TRUE(ok(ask(R"({"do":"setting","key":"reduced_motion","value":true})")));
    EXPECT_TRUE(w.tweens().reduced_motion());
    EXPECT_EQ(choices.get_int_of("text_size", {100, 125, 150}, 0), 150);
    struct refusal {
        const char* line;
        const char* error;
    };
    // Here the whole message is compared, not just a part. 140 lies between the allowed sizes 125
    // and 150 and is refused instead of rounded, and captions takes true or false, so the number 1
    // is not accepted in place of true.
    for (const refusal& r : {
             refusal{R"({"do":"setting","key":"text_size","value":140})",
                     "the setting \"text_size\" does not allow 140"},
             refusal{R"({"do":"setting","key":"captions","value":1})", "the setting \"captions\" does not allow 1"},
             refusal{R"({"do":"setting","key":"volume","value":3})", "the setting \"volume\" does not allow 3"},
             refusal{R"({"do":"setting","key":"loudness","value":1})", "no setting \"loudness\""},
         }) {
        json a = ask(r.line);
        EXPECT_FALSE(ok(a)) << r.line;
        EXPECT_EQ(a.value("error", ""), r.error) << r.line;
    }
    EXPECT_EQ(value(R"({"do":"setting","key":"text_size"})"), 150) << "a refused value changes nothing";
    w.svc().choices = nullptr;
}

TEST_F(driver_test, the_documented_commands_are_the_commands) {
    std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/docs/scripting.md");
    ASSERT_TRUE(in);
    // The rows of the commands tables: | `{"do":"NAME"... (a command with
    // several forms has a row for each, one after the other).
    std::vector<std::string> documented;
    const std::string row = "| `{\"do\":\"";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(row, 0) != 0) continue;
        // The name runs from the end of the prefix to the next quotation mark, so a row that
        // starts with the tap command gives "tap".
        std::string name = line.substr(row.size(), line.find('"', row.size()) - row.size());
        // Only neighbouring repeats are merged. Rows of one command that are separated by another
        // command would be listed twice and fail the comparison, which also requires the document
        // to keep the order of command_names.
        if (documented.empty() || documented.back() != name) documented.push_back(name);
    }
    EXPECT_EQ(documented, app::driver::command_names());
}

}  // namespace
