// Scene files: what they build, how a malformed one is reported, and that a
// file changed between two loads is read afresh.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/engine.hpp"
#include "platform/scene_file.hpp"

namespace {

struct holder : qm::component {
    qm::object_id target;
    std::vector<qm::object_id> list;
    float speed = 15;
    int count = 0;
    static void reflect(qm::type_builder<holder>& t) {
        t.field("target", &holder::target).field("list", &holder::list).field("speed", &holder::speed).field("count", &holder::count);
    }
};

class scene_file_test : public ::testing::Test {
protected:
    // Scenes refer to the component by this name, so it has to be registered before a test loads
    // one.
    void SetUp() override { qm::register_type<holder>("holder"); }
    qm::world w;
};

TEST_F(scene_file_test, builds_objects_components_references_and_template_uses) {
    // The boat's hull points at "buoy", a template listed after it, so references cannot be
    // resolved while the templates are still being read in order. The gate likewise refers to its
    // own leaf before the children entry appears.
    const char* text = R"({
      "scene": "Test",
      "templates": [
        {"name": "boat", "components": {"holder": {"target": "boat/hull", "speed": 40}},
         "children": [{"name": "hull", "tag": "player_1", "components": {"holder": {"target": "buoy", "count": 2}}}]},
        {"name": "buoy"}
      ],
      "objects": [
        {"name": "gate", "position": [1, 2, 3], "rotation": [90, 0, 0], "scale": 2,
         "components": {"holder": {"target": "gate/leaf", "list": ["gate", "leaf", null], "count": 3}},
         "children": [{"name": "leaf", "shown": false}]},
        {"use": "boat", "name": "boat_a", "position": [5, 0, 0], "components": {"holder": {"count": 7}}}
      ]})";
    qm::load_scene_text(w, text, "test.json");
    EXPECT_EQ(w.scene_name(), "Test");

    qm::object* gate = w.find("gate");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->local_position(), qm::vec3(1, 2, 3));
    EXPECT_EQ(gate->local_scale(), qm::vec3(2));
    auto* h = gate->get<holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(w.get(h->target), gate->child(size_t{0}));
    ASSERT_EQ(h->list.size(), 3u);
    // A null in a list keeps its place as an empty id; dropping it would shift the entries after
    // it and make the size 2.
    EXPECT_FALSE(h->list[2]);
    EXPECT_EQ(h->count, 3);

    qm::object* boat = w.find("boat_a");
    ASSERT_NE(boat, nullptr);
    auto* bh = boat->get<holder>();
    EXPECT_EQ(bh->speed, 40) << "the template's value";
    EXPECT_EQ(bh->count, 7) << "the use entry's override";
    // The template says "boat/hull", yet the copy must point at the hull under boat_a. A reference
    // copied as it stands would still lead to the template's own hull.
    EXPECT_EQ(w.get(bh->target), boat->child(size_t{0})) << "the reference follows the copy";
    auto* hull = boat->child(size_t{0})->get<holder>();
    EXPECT_EQ(hull->count, 2) << "a template's children are complete before it is used";
    ASSERT_NE(w.get(hull->target), nullptr);
    EXPECT_EQ(w.get(hull->target)->name(), "buoy") << "templates may refer to other templates";
    // The tag sits on the template's hull and on the copy's hull. Finding one object shows that
    // the template's is left out of tag searches.
    EXPECT_EQ(w.find_all_by_tag("player_1").size(), 1u) << "templates themselves are not in play";
}

TEST_F(scene_file_test, a_list_may_give_an_object_several_components_of_one_type) {
    // The list form names the type inside each entry, which lets one type appear more than once.
    // Traced through: the template gives 1 and 2, the empty first entry leaves 1 as it is, the
    // second turns 2 into 5, and the third has no partner and adds a component with 9.
    const char* text = R"({
      "templates": [{"name": "speaker", "components": [{"type": "holder", "count": 1}, {"type": "holder", "count": 2}]}],
      "objects": [{"use": "speaker", "name": "left", "components": [{"type": "holder"}, {"type": "holder", "count": 5},
                                                                     {"type": "holder", "count": 9}]}]})";
    qm::load_scene_text(w, text, "test.json");
    std::vector<int> counts;
    for (const auto& c : w.find("left")->components())
        if (auto* h = dynamic_cast<holder*>(c.get())) counts.push_back(h->count);
    // The n-th entry of a type sets the n-th component of that type; one more is added.
    EXPECT_EQ(counts, (std::vector<int>{1, 5, 9}));
}

// The text is a std::string because one case is put together at run time from 200,000 brackets.
// The expected part is matched anywhere in the message, so a case can check the path, the problem
// or both.
struct bad_case {
    std::string text;
    const char* expect;  // part of the one-line message
};

TEST_F(scene_file_test, malformed_scenes_name_the_file_the_json_path_and_the_problem) {
    // The two overflow cases fail at different stages: 1e400 does not fit a double and is refused
    // by the parser with a column, while 1e300 parses and is refused when the field needs a float.
    // In the nesting case five levels are open before the run of brackets starts at column 62, so
    // column 121 holds the 60th bracket and opens level 65, the first one past the limit.
    const bad_case cases[] = {
        {R"({"objects": [)", "bad.json: line 1"},
        {R"({"objects": [{"name": "a", "components": {"nope": {}}}]})", "bad.json: objects[0].components.nope: unknown component type"},
        {R"({"objects": [{"components": {"holder": {"speed": "fast"}}}]})", "bad.json: objects[0].components.holder.speed: expected a number"},
        {R"({"objects": [{"components": {"holder": {"count": 1.5}}}]})", "objects[0].components.holder.count: expected a whole number"},
        {R"({"objects": [{"components": {"holder": {"target": "ghost"}}}]})", "objects[0].components.holder.target: no object named \"ghost\""},
        {R"({"objects": [{"components": {"holder": {"list": ["a", 3]}}}]})", "objects[0].components.holder.list: [0]"},
        {R"({"objects": [{"components": {"holder": {"wings": 2}}}]})", "\"holder\" has no field \"wings\""},
        {R"({"objects": [{"position": [1, 2]}]})", "objects[0].position: expected a list of 3 numbers"},
        {R"({"objects": [{"use": "nothing"}]})", "objects[0].use: no template named"},
        {R"({"objects": [{"children": [{"colour": 1}]}]})", "objects[0].children[0].colour: unknown entry"},
        {R"({"objects": [{"include": "../../etc/passwd"}]})", "outside the scene folder"},
        {R"([1, 2])", "expected an object"},
        // Each of these crashed the game or exhausted its stack or memory.
        {R"({"objects": [{"name": "a", "children": [{"name": "b"}]},
                         {"components": {"holder": {"target": "a/99999999999999999999999"}}}]})",
         "objects[1].components.holder.target: no object named \"a/99999999999999999999999\""},
        {R"({"objects": [{"position": [1e400, 0, 0]}]})", "bad.json: line 1, column 28: number overflow"},
        {R"({"objects": [{"position": [1e300, 0, 0]}]})", "objects[0].position: expected a number a float can hold"},
        {R"({"objects": [{"components": {"holder": {"count": 1e300}}}]})", "holder.count: expected a whole number from"},
        {R"({"objects": [{"components": {"holder": {"speed": -1e300}}}]})", "holder.speed: expected a number a float can hold"},
        {R"({"templates": [{"name": "t", "children": [{"use": "t"}]}]})",
         "templates[0].children[0].use: the template \"t\" uses itself"},
        {R"({"objects": [{"name": "x", "components": {"holder": {"list": )" + std::string(100000, '[') +
             std::string(100000, ']') + "}}}]}",
         "bad.json: line 1, column 121: nests deeper than 64 levels"},
        {R"({"objects": [{"name": 7}]})", "objects[0].name: expected a text"},
    };
    for (const bad_case& c : cases) {
        // A new world for each case keeps whatever a failed load left behind from satisfying a
        // reference in the next one.
        qm::world fresh;
        try {
            qm::load_scene_text(fresh, c.text, "bad.json");
            // Reached when the load did not throw. The text is cut to 200 characters since the
            // nesting case would flood the output.
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 200);
        } catch (const qm::scene_error& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(c.expect), std::string::npos) << "message: " << msg;
            EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line: " << msg;
        }
    }
}

// Loads keep the parsed files; a file whose text changed is parsed again,
// the scene's own file and its includes alike.
TEST_F(scene_file_test, a_file_changed_between_two_loads_is_read_afresh) {
    namespace fs = std::filesystem;
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("qm-scene-reload-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before a load opens it.
    auto write = [&](const char* name, const std::string& text) { std::ofstream(dir / name) << text; };
    // The names passed in have equal lengths, "a" and "b", "p1" and "p2", so both files keep their
    // size when they are rewritten. A cache that compared sizes alone would hand back the old
    // scene.
    auto scene = [&](const char* own, const char* included) {
        write("s.json", std::string(R"({"objects": [{"name": ")") + own + R"("}, {"include": "part.json"}]})");
        write("part.json", std::string(R"({"objects": [{"name": ")") + included + R"("}]})");
    };
    // The scene folder is a setting outside the world, so it is kept here and put back for the
    // tests that run later in this process.
    const std::string old_dir = qm::scene_dir();
    qm::set_scene_dir(dir.string());
    write("scenes.json", R"({"S": "s.json"})");
    scene("a", "p1");
    ASSERT_TRUE(qm::load_scene(w, "S"));
    EXPECT_TRUE(w.find("a") && w.find("p1"));
    scene("b", "p2");
    ASSERT_TRUE(qm::load_scene(w, "S"));
    EXPECT_TRUE(w.find("b") && w.find("p2"));
    // A second load into the same world replaces the first one's objects; they do not pile up.
    EXPECT_FALSE(w.find("a") || w.find("p1"));
    qm::set_scene_dir(old_dir);
    fs::remove_all(dir);
}

}  // namespace
