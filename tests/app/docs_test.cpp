// The example scripts of docs/scripting.md, run through the driver on the
// real game scene: each command's answer must be the one written under it,
// so the documentation cannot drift from the game.
//
// An example is a ```script block; under each command a `# -> ANSWER` line
// gives its answer, where a bare ... stands for any value (ids, positions,
// game times). Other `#` lines are prose.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "app/session.hpp"
#include "platform/camera.hpp"
#include "platform/log.hpp"
#include "platform/scene_file.hpp"

namespace {

using qm::json;

const std::string kAnyValue = "\x01any value\x01";

struct step {
    int line = 0;  // in the document, for messages
    std::string command, answer;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// The ```script blocks of a markdown text, as commands with their answers.
std::vector<std::vector<step>> examples(const std::string& text, std::string& problem) {
    std::vector<std::vector<step>> out;
    std::stringstream in(text);
    bool inside = false;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        if (!inside) {
            if (line == "```script") {
                inside = true;
                out.emplace_back();
            }
            continue;
        }
        if (line == "```") {
            inside = false;
        } else if (line.rfind("# -> ", 0) == 0) {
            if (out.back().empty() || !out.back().back().answer.empty())
                problem += "line " + std::to_string(n) + ": an answer without its command\n";
            else
                out.back().back().answer = line.substr(5);
        } else if (!line.empty() && line[0] != '#') {
            out.back().push_back({n, line, ""});
        }
    }
    if (inside) problem += "a ```script block is not closed\n";
    return out;
}

/// A documented answer as JSON, each bare ... (outside strings) a wildcard.
json documented(const std::string& answer) {
    std::string text;
    bool in_string = false;
    for (size_t i = 0; i < answer.size(); ++i) {
        char c = answer[i];
        if (in_string) {
            text += c;
            if (c == '\\' && i + 1 < answer.size()) text += answer[++i];
            else if (c == '"') in_string = false;
        } else if (answer.compare(i, 3, "...") == 0) {
            text += json(kAnyValue).dump();
            i += 2;
        } else {
            text += c;
            in_string = c == '"';
        }
    }
    return json::parse(text);
}

bool matches(const json& doc, const json& got) {
    if (doc.is_string() && doc.get<std::string>() == kAnyValue) return true;
    if (doc.is_number() && got.is_number())
        return std::fabs(doc.get<double>() - got.get<double>()) <= 1e-9 * (1 + std::fabs(doc.get<double>()));
    if (doc.type() != got.type() || doc.size() != got.size()) return false;
    if (doc.is_object()) {
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (!got.contains(it.key()) || !matches(it.value(), got[it.key()])) return false;
        return true;
    }
    if (doc.is_array()) {
        for (size_t i = 0; i < doc.size(); ++i)
            if (!matches(doc[i], got[i])) return false;
        return true;
    }
    return doc == got;
}

TEST(docs, the_scripting_examples_answer_as_documented) {
    std::string problem;
    auto blocks = examples(slurp(std::string(QM_TEST_SOURCE_DIR) + "/docs/scripting.md"), problem);
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_FALSE(blocks.empty()) << "docs/scripting.md has no ```script example";
    qm::log::set_quiet_notices(true);  // the scene's missing-model notices are not this test's business
    for (const auto& block : blocks) {
        // A fresh headless session each, as `quillmoor --headless` starts it.
        app::options o;
        app::session s;
        std::string error;
        ASSERT_TRUE(app::open_session(s, o, app::storage::memory, error)) << error;
        qm::set_window_size(s.world, o.width, o.height);
        ASSERT_TRUE(qm::load_scene(s.world, app::game_scene));
        app::driver d(s.world, o.fps);
        for (const step& st : block) {
            SCOPED_TRACE("docs/scripting.md:" + std::to_string(st.line) + ": " + st.command);
            const std::string got = d.handle(st.command);
            ASSERT_FALSE(st.answer.empty()) << "no \"# -> \" answer under the command; it answers\n# -> " << got;
            json want = documented(st.answer);
            EXPECT_TRUE(matches(want, json::parse(got))) << "documented\n# -> " << st.answer << "\nanswered\n# -> " << got;
        }
    }
    qm::log::set_quiet_notices(false);
    qm::log::take_lines();
}

TEST(docs, a_documented_answer_matches_only_what_it_says) {
    const json got = json::parse(R"({"ok":true,"time":5.0333,"state":{"id":7,"name":"tap","position":[1,2,3]}})");
    EXPECT_TRUE(matches(documented(R"({"ok":true,"time":...,"state":{"id":...,"name":"tap","position":...}})"), got));
    EXPECT_TRUE(matches(documented(R"({"ok":true,"time":5.0333,"state":...})"), got));
    EXPECT_FALSE(matches(documented(R"({"ok":true,"time":...,"state":{"id":...,"name":"body","position":...}})"), got));
    EXPECT_FALSE(matches(documented(R"({"ok":true,"time":...})"), got)) << "a missing key is a difference";
    EXPECT_FALSE(matches(documented(R"({"ok":true,"time":...,"state":...,"hit":true})"), got));
    EXPECT_TRUE(matches(documented(R"({"ok":false,"error":"no \"...\" here"})"),
                        json::parse(R"({"ok":false,"error":"no \"...\" here"})")))
        << "dots inside a text are text";
    EXPECT_FALSE(matches(documented(R"({"ok":false,"error":"no \"...\" here"})"),
                         json::parse(R"({"ok":false,"error":"no \"x\" here"})")));
}

}  // namespace
