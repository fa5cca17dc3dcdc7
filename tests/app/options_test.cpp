// The command line: what each flag sets, the one-line messages for wrong
// input, and the README's copy of --help.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.hpp"

namespace {

// Builds an argc and argv pair the way main would receive one. The argument list is taken by value
// because the program's name has to go in front and the pointers handed to the parser point into
// these strings, which stay alive until the call returns.
std::optional<app::options> parse(std::vector<std::string> args, std::string& error) {
    // The insert comes before the pointers are collected, since it moves the strings and would
    // leave earlier pointers dangling.
    args.insert(args.begin(), "quillmoor");
    std::vector<char*> argv;
    // There is no null pointer after the last argument, unlike in main's argv, so the count alone
    // marks the end.
    for (std::string& s : args) argv.push_back(s.data());
    // The tests reuse one error string, so a message from an earlier call must not carry over into
    // this one.
    error.clear();
    return app::parse_options(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(options, flags_set_what_they_say_and_the_last_one_wins) {
    std::string error;
    // The seed is the largest long long, 9223372036854775807, and must be accepted; the table of
    // wrong input holds the number one above it.
    auto o = parse({"--fullscreen", "--windowed", "--size", "720x1280", "--data-dir", "d", "--verbose", "--dev",
                    "--frames", "3", "--seed", "9223372036854775807", "--quality", "medium", "--max-fps", "144"},
                   error);
    ASSERT_TRUE(o) << error;
    // The field is an optional, and an empty one does not equal false, so this also proves that
    // --windowed stored a choice.
    EXPECT_EQ(o->fullscreen, false);
    EXPECT_EQ(o->width, 720);
    EXPECT_EQ(o->height, 1280);
    EXPECT_EQ(o->data_dir, "d");
    EXPECT_TRUE(o->verbose);
    EXPECT_TRUE(o->dev);
    EXPECT_EQ(o->quit_after_frames, 3);
    EXPECT_EQ(o->quality, qm::quality_mode::medium);
    EXPECT_EQ(o->max_fps, 144);
    EXPECT_FALSE(o->headless);
    EXPECT_TRUE(o->script.empty());

    // The two spellings of a value, joined by = and as a separate argument, count as the same
    // flag: 50 comes later and replaces 30.
    o = parse({"--windowed", "--fullscreen", "--fps=30", "--fps", "50", "--headless", "--script", "-"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->fullscreen, true);
    EXPECT_EQ(o->fps, 50);
    EXPECT_EQ(o->script, "-");

    o = parse({}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_FALSE(o->fullscreen.has_value()) << "the saved choice decides";
    EXPECT_EQ(o->seed, 1u);
    EXPECT_EQ(o->fps, 60);
    // The rate is already 60 here, so only this field tells the default from a rate that was asked
    // for.
    EXPECT_FALSE(o->fps_set);
    EXPECT_EQ(o->quality, qm::quality_mode::automatic);
    EXPECT_EQ(o->max_fps, 0) << "the display's rate";

    for (const char* h : {"--help", "-h"}) {
        o = parse({h}, error);
        ASSERT_TRUE(o) << error;
        EXPECT_TRUE(o->help) << h;
    }
}

// Each case pairs arguments with a fragment that the message must contain. The pairs with two
// faults fix the order: the leftmost one is reported, and --help does not stop the rest from being
// checked.
TEST(options, wrong_input_is_one_line_naming_the_flag) {
    struct bad {
        std::vector<std::string> args;
        std::string says;
    };
    // The seed's limit is a long long's: one more is out of range.
    const bad cases[] = {
        {{"--wings"}, "unknown option \"--wings\" (see --help)"},
        {{"foo"}, "unknown option \"foo\""},
        {{"-x"}, "unknown option \"-x\""},
        {{"--help", "--wings"}, "unknown option \"--wings\""},
        {{"--wings", "--fps", "0"}, "unknown option \"--wings\""},
        {{"--fps", "0", "--wings"}, "--fps expects a whole number from 1 to 1000 (got \"0\")"},
        {{"--fps", "1001"}, "--fps expects"},
        {{"--fps", "2.5"}, "--fps expects"},
        {{"--seed", "-5"}, "--seed expects a whole number of 0 or more (got \"-5\")"},
        {{"--seed", "0x10"}, "--seed expects"},
        {{"--seed", "9223372036854775808"}, "--seed expects"},
        {{"--frames", "0"}, "--frames expects a whole number of 1 or more"},
        {{"--quality", "ultra"}, "--quality expects auto, low, medium or high (got \"ultra\")"},
        {{"--quality", "High"}, "--quality expects"},
        {{"--max-fps", "9"}, "--max-fps expects a whole number from 10 to 1000"},
        {{"--size", "12"}, "--size expects WIDTHxHEIGHT"},
        {{"--size", "800x"}, "--size expects"},
        {{"--size", "199x960"}, "--size expects"},
        {{"--size", "540x16385"}, "--size expects"},
        {{"--fps"}, "--fps needs a value (see --help)"},
        {{"--verbose", "--data-dir"}, "--data-dir needs a value"},
        {{"--fps="}, "--fps needs a value"},
        {{"--data-dir", ""}, "--data-dir needs a folder"},
        {{"--dev=1"}, "--dev takes no value"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--script", "x.txt"}, "--script goes with --headless"},
        {{"--export"}, "--export needs a value"},
        {{"--import", ""}, "--import needs a file name"},
        {{"--export", "a.json", "--import", "b.json"}, "--export and --import go one at a time"},
        {{"--import", "b.json", "--headless"}, "--import runs by itself; leave out --headless and --autoplay"},
    };
    for (const bad& b : cases) {
        std::string error, joined;
        for (const std::string& a : b.args) joined += a + " ";
        // These are EXPECT checks, so one failing case does not hide the ones after it; the joined
        // arguments say which case it was.
        EXPECT_FALSE(parse(b.args, error)) << joined;
        EXPECT_NE(error.find(b.says), std::string::npos) << joined << "-> " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << joined << "-> " << error;
    }
}

TEST(options, the_readme_shows_the_help_text) {
    std::ifstream in(std::string(QM_TEST_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string readme = ss.str();
    // The first code block of the command-line section is `quillmoor --help`.
    const auto section = readme.find("\n## Command line\n");
    ASSERT_NE(section, std::string::npos);
    // Only a bare fence matches. If the opening fence named a language, this search would pass
    // over it and stop at the closing one.
    const auto open = readme.find("```\n", section);
    ASSERT_NE(open, std::string::npos);
    // Starting 4 characters on steps over the opening fence and its newline, which would otherwise
    // be found again.
    const auto close = readme.find("```\n", open + 4);
    ASSERT_NE(close, std::string::npos);
    // The block keeps its last newline, so the help text must end in one. With "ab" as the only
    // line, open is 0, close is 7, and the 3 characters taken are "ab" and its newline.
    EXPECT_EQ(readme.substr(open + 4, close - open - 4), app::usage())
        << "paste the output of `quillmoor --help` into README.md";
}

}  // namespace
