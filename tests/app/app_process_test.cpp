// The executable as a player or a script meets it: flags, bad input, missing
// devices, and a screenshot of the game scene.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#include "platform/backends/sqlite_store.hpp"
#include "platform/log.hpp"

namespace {

// Starts the built game as a child process and judges it from outside, by exit status, output and
// the files it leaves. The fixture finds the binary and makes a temporary folder for each test;
// run() assembles a shell command, feeds it the input and returns a run_result with the status and
// both output streams. Headless sessions take one JSON command per line and answer each with one
// line, so tests pick answers by index. Tests that need a copied binary or a private mount build
// their own command line instead of calling run().
struct run_result {
    int code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error, so a missing output file shows
// up in the tests as missing text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Empty lines are dropped, so the size counts lines that say something: "a\n\nb\n" gives two. The
// "exactly one line" checks rest on this.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);)
        if (!l.empty()) out.push_back(l);
    return out;
}

class app_process : public ::testing::Test {
protected:
    // The folder name joins the process id and the test name, so tests running side by side, or
    // one after another in one process, do not share files. A skip here also keeps the test body
    // from running, which is why bodies may use QM_BIN_DIR without checking it.
    void SetUp() override {
        const char* bin = std::getenv("QM_BIN_DIR");
        if (!bin) GTEST_SKIP() << "QM_BIN_DIR is not set (run through ctest)";
        exe_ = fs::path(bin) / "quillmoor";
        tmp_ = fs::temp_directory_path() / ("qm_app_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(tmp_);
    }
    void TearDown() override {
        std::error_code ec;
        // TearDown also runs after a skip in SetUp, when tmp_ is still empty and there is nothing
        // to remove. The error_code form keeps a failed cleanup from throwing.
        if (!tmp_.empty()) fs::remove_all(tmp_, ec);
    }

    /// Runs quillmoor with `args` (shell words) and `env` assignments (or a
    /// command to run it through), feeding `input`.
    run_result run(const std::string& args, const std::string& input = "", const std::string& env = "") {
        // Each call in a test reuses these three names and overwrites the last run's files; the
        // returned strings are what remains of an earlier run.
        fs::path in = tmp_ / "in.txt", out = tmp_ / "out.txt", err = tmp_ / "err.txt";
        // The temporary stream closes at the end of this statement, so the input is completely on
        // disk before the shell opens it.
        std::ofstream(in) << input;
        // `env` goes in unquoted, right after the env command, so it can hold assignments, options
        // such as -u and -C, or a whole command that then starts the game. The shell opens the
        // redirected files itself, so they do not depend on the user or folder the game is
        // switched to.
        std::string cmd = "env " + env + " '" + exe_.string() + "' " + args + " <'" + in.string() + "' >'" +
                          out.string() + "' 2>'" + err.string() + "'";
        int status = std::system(cmd.c_str());
        run_result r;
        // std::system returns a wait status, not the exit code, so the code has to be unpacked.
        // Anything but a normal exit becomes -1, which matches none of the codes the tests expect.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    fs::path exe_;
    fs::path tmp_;
};

TEST_F(app_process, help_version_and_wrong_flags) {
    run_result help = run("--help");
    EXPECT_EQ(help.code, 0);
    for (const char* flag : {"--windowed", "--fullscreen", "--size", "--data-dir", "--headless", "--dev", "--version"})
        EXPECT_NE(help.out.find(flag), std::string::npos) << flag;

    run_result version = run("--version");
    EXPECT_EQ(version.code, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test: the
    // version after the space is left open.
    EXPECT_EQ(version.out.rfind("quillmoor ", 0), 0u);

    struct bad {
        const char* args;
        const char* says;
    };
    for (const bad& b : {bad{"--wings", "unknown option"}, bad{"--size 12", "--size expects"},
                         bad{"--size 800x", "--size expects"}, bad{"--fps 0", "--fps expects"},
                         bad{"--data-dir", "needs a value"}, bad{"--script x.txt", "--script goes with --headless"}}) {
        run_result r = run(b.args);
        // Status 2 stands for a wrong command line, as it does for --export together with --import
        // further down; a start that fails over a display or a data folder gives 1.
        EXPECT_EQ(r.code, 2) << b.args;
        EXPECT_EQ(lines_of(r.err).size(), 1u) << b.args << ": " << r.err;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << b.args << ": " << r.err;
    }
}

TEST_F(app_process, no_display_is_one_line_and_headless_still_plays) {
    for (const char* env : {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "-u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11"}) {
        // The two environments reach the missing display differently: the first leaves the choice
        // of video driver open, the second insists on x11 with no DISPLAY to connect to. Both must
        // end in the same single line.
        run_result windowed = run("--data-dir '" + (tmp_ / "data").string() + "'", "", env);
        EXPECT_EQ(windowed.code, 1) << env;
        ASSERT_EQ(lines_of(windowed.err).size(), 1u) << env << ": " << windowed.err;
        EXPECT_NE(windowed.err.find("display"), std::string::npos) << windowed.err;
        EXPECT_FALSE(fs::exists(tmp_ / "data")) << "nothing is made on disk before the check";
    }

    // No display and no sound device: the scripted game runs and earns once
    // the first canal is bought (with the welcome gift) and drilled open.
    run_result headless = run("--headless",
                              "{\"do\":\"store_set\",\"key\":\"tutorial\",\"value\":1}\n"
                              "{\"do\":\"store_set\",\"key\":\"money\",\"value\":100}\n"
                              "{\"do\":\"reload\"}\n"
                              "{\"do\":\"frames\",\"count\":2}\n"
                              "{\"do\":\"call\",\"component\":\"ui_scr\",\"op\":\"add_road_button_click_Up\"}\n"
                              "{\"do\":\"wait\",\"seconds\":10}\n{\"do\":\"log\"}\n",
                              "-u DISPLAY -u WAYLAND_DISPLAY ALSOFT_DRIVERS=null");
    EXPECT_EQ(headless.code, 0) << headless.err;
    auto answers = lines_of(headless.out);
    // Seven commands went in, so seven answers must come out, and index 6 is the answer to the
    // closing "log". The assert also guards that index.
    ASSERT_EQ(answers.size(), 7u) << headless.out;
    EXPECT_NE(answers[6].find("addmoney"), std::string::npos) << answers[6];
}

TEST_F(app_process, a_desktop_start_says_at_most_one_line_about_sound) {
    // An offscreen window, a few frames, whatever sound the machine has: a
    // missing device is one line of ours, never the sound library's own.
    // (The GL driver's own leaks are not ours: the sanitizer build leaves them out here.)
    run_result r = run("--windowed --frames 3 --data-dir '" + (tmp_ / "data").string() + "'", "",
                       "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
    ASSERT_EQ(r.code, 0) << r.err;
    auto lines = lines_of(r.err);
    ASSERT_LE(lines.size(), 1u) << r.err;
    if (!lines.empty()) {
        EXPECT_NE(lines[0].find("no sound device"), std::string::npos) << r.err;
    }
}

TEST_F(app_process, a_malformed_scene_stops_with_one_line_naming_file_path_and_problem) {
    const char* src = std::getenv("QM_SOURCE_DIR");
    if (!src) GTEST_SKIP() << "QM_SOURCE_DIR is not set";
    fs::path assets = tmp_ / "assets";
    // The edit is made in a copy of the whole tree, which QUILLMOOR_ASSETS then points to, so the
    // source assets stay as they are for other tests.
    fs::copy(fs::path(src) / "assets", assets, fs::copy_options::recursive);
    std::string scene = slurp(assets / "scenes" / "game.json");
    auto at = scene.find("\"poolSize\": 100");
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of the text searched for, "poolSize" in its quotes plus ": 100". The result
    // is still well-formed JSON with a string where a number belongs, so the scene parses and only
    // the check of the field's type can stop it.
    scene.replace(at, 15, "\"poolSize\": \"many\"");
    std::ofstream(assets / "scenes" / "game.json") << scene;

    run_result r = run("--headless", "{\"do\":\"store\"}\n", "QUILLMOOR_ASSETS='" + assets.string() + "'");
    EXPECT_NE(r.code, 0);
    auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_NE(err[0].find("game.json"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("components.money_scr.poolSize"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("expected a number"), std::string::npos) << err[0];
}

TEST_F(app_process, a_damaged_save_is_moved_aside_and_the_game_starts_fresh) {
    fs::path data = tmp_ / "data";
    fs::create_directories(data);
    std::ofstream(data / "progress.db") << "this is not a database, just some words a disk left behind";
    run_result r = run("--headless --data-dir '" + data.string() + "'", "{\"do\":\"store\"}\n");
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    // 100 is the money of a fresh start, the same amount the export test finds in a new folder, so
    // nothing was read from the damaged file.
    EXPECT_NE(r.out.find("\"money\":100"), std::string::npos) << r.out;
    bool backup = false;
    // A folder is listed in no particular order, so the loop looks at every entry and remembers a
    // match. Only the start of the name is compared; what follows "damaged-" is left open.
    for (auto& e : fs::directory_iterator(data))
        backup = backup || e.path().filename().string().find("progress.db.damaged-") == 0;
    EXPECT_TRUE(backup);
}

// With the last start's backup beside it, a damaged save comes back from it
// with one line instead of a fresh start.
TEST_F(app_process, a_damaged_save_comes_back_from_the_last_start_backup) {
    fs::path data = tmp_ / "data";
    const std::string dir = " --data-dir '" + data.string() + "'";
    // 777 differs from the 100 of a fresh start, so the last check can tell a restored save from a
    // new one.
    run_result first = run("--headless" + dir, "{\"do\":\"store_set\",\"key\":\"money\",\"value\":777}\n");
    ASSERT_EQ(first.code, 0) << first.err;
    run_result second = run("--headless" + dir, "{\"do\":\"store\"}\n");  // this start keeps the backup
    ASSERT_EQ(second.code, 0) << second.err;
    ASSERT_TRUE(fs::exists(data / "progress.db.backup-1"));
    // SQLite's write-ahead log can hold committed changes of its own. With it gone and the main
    // file overwritten, the 777 read below can come only from the backup. Removing a log that does
    // not exist is no error.
    fs::remove(data / "progress.db-wal");
    std::ofstream(data / "progress.db", std::ios::trunc) << "a disk left these words where the save was";
    run_result r = run("--headless" + dir, "{\"do\":\"store\"}\n");
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("restored the backup progress.db.backup-1"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"money\":777"), std::string::npos) << r.out;
}

/// The lines of `err` that are not about the sound device (a machine may have none).
std::vector<std::string> lines_but_sound(const std::string& err) {
    // For tests that expect exactly one line about something else: on a machine without a sound
    // device, the notice about it would otherwise make two.
    std::vector<std::string> out;
    for (const std::string& l : lines_of(err))
        if (l.find("sound device") == std::string::npos) out.push_back(l);
    return out;
}

TEST_F(app_process, an_unusable_data_dir_stops_a_script_and_the_game_plays_on_without_saving) {
    std::ofstream(tmp_ / "a_file") << "in the way";
    // Here the data folder itself is usable, but a folder already has the name of the save file,
    // so the failure comes one level deeper than in the other cases.
    fs::create_directories(tmp_ / "with_db_folder" / "progress.db");
    struct dir_case {
        fs::path dir;
        const char* cause;
    };
    const dir_case cases[] = {
        {tmp_ / "a_file", "a_file\" is not a folder"},
        {tmp_ / "a_file" / "data", "a_file\" is not a folder"},  // the file up the path is named
        {tmp_ / "with_db_folder", "progress.db\" is a folder"},
    };
    const std::string set_money = "{\"do\":\"store_set\",\"key\":\"money\",\"value\":5}\n";
    for (const dir_case& c : cases) {
        SCOPED_TRACE(c.dir.string());
        // Each folder is tried twice, because the outcome depends on the mode: a script ends with
        // status 1 before its first answer, while the window below reports the same cause, runs
        // its frames and ends with 0.
        run_result script = run("--headless --data-dir '" + c.dir.string() + "'", set_money);
        EXPECT_EQ(script.code, 1);
        EXPECT_TRUE(script.out.empty()) << "no command is answered as if saved: " << script.out;
        auto err = lines_of(script.err);
        ASSERT_EQ(err.size(), 1u) << script.err;
        EXPECT_NE(err[0].find("cannot save progress in"), std::string::npos) << err[0];
        EXPECT_NE(err[0].find(c.cause), std::string::npos) << err[0];

        run_result game = run("--windowed --frames 3 --data-dir '" + c.dir.string() + "'", "",
                              "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
        EXPECT_EQ(game.code, 0) << game.err;
        auto said = lines_but_sound(game.err);
        ASSERT_EQ(said.size(), 1u) << game.err;
        EXPECT_NE(said[0].find(c.cause), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("playing on without saving"), std::string::npos) << said[0];
    }
    EXPECT_TRUE(fs::is_regular_file(tmp_ / "a_file")) << "nothing replaces the file in the way";
}

TEST_F(app_process, a_data_dir_without_write_permission_is_named_as_such) {
    fs::path locked = tmp_ / "locked";
    fs::create_directories(locked);
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes through permission bits: it plays as an ordinary user then.
    std::string as_user;
    if (::access(locked.c_str(), W_OK) == 0) {
        // A trial with the harmless command "true" shows whether this system lets the test switch
        // users at all, before the game's result is made to depend on it.
        if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") != 0) {
            // The rights are given back before the skip leaves the test, so TearDown finds an
            // ordinary folder.
            fs::permissions(locked, fs::perms::owner_all);
            GTEST_SKIP() << "this user writes into a read-only folder, and cannot play as another";
        }
        // The same command without "true": run() puts it in front of the executable, so only the
        // game runs as the other user.
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    run_result r = run("--headless --data-dir '" + locked.string() + "'", "{\"do\":\"store\"}\n", as_user);
    // Done before the checks, since a failed ASSERT leaves the test at once and the folder would
    // stay locked for the cleanup.
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(r.code, 1) << r.out;
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(app_process, a_data_dir_on_a_read_only_mount_is_named_as_such) {
    // Root writes through permission bits, not through a read-only mount: a
    // private mount namespace gives one without touching the machine's.
    fs::path shared = tmp_ / "shared", ro = tmp_ / "ro";
    fs::create_directories(shared);
    fs::create_directories(ro);
    // A rehearsal with the same two mounts and no game, to skip where they are not allowed. The
    // bind makes `shared` visible at `ro`, and the remount turns only that view read-only. Both
    // vanish with the namespace when the shell ends.
    if (std::system(("unshare -m sh -c \"mount --bind '" + shared.string() + "' '" + ro.string() +
                     "' && mount -o remount,bind,ro '" + ro.string() + "'\" >/dev/null 2>&1")
                        .c_str()) != 0)
        GTEST_SKIP() << "no private read-only mount here (needs unshare and mount rights)";
    // The rehearsal's mounts are gone by now, so this shell makes them again and starts the game
    // among them. /dev/null as input is an empty script: the refusal has to come from the start
    // itself, not from a command.
    std::string cmd = "unshare -m sh -c \"mount --bind '" + shared.string() + "' '" + ro.string() +
                      "' && mount -o remount,bind,ro '" + ro.string() + "' && '" + exe_.string() +
                      "' --headless --data-dir '" + ro.string() + "' </dev/null\" >'" + (tmp_ / "out").string() +
                      "' 2>'" + (tmp_ / "err").string() + "'";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    std::string err = slurp(tmp_ / "err");
    ASSERT_EQ(lines_of(err).size(), 1u) << err;
    EXPECT_NE(err.find("read-only file system"), std::string::npos) << err;
    // The test process is outside the namespace and does not see the mount, so it looks into
    // `shared`, the folder behind it, where a write through `ro` would have landed.
    EXPECT_TRUE(fs::is_empty(shared)) << "nothing was written";
}

TEST_F(app_process, a_data_dir_keeps_the_sound_switch_beside_the_save_and_scripts_read_the_sounds) {
    // The player's own settings folder must stay untouched by test sessions.
    const fs::path data = tmp_ / "data", config = tmp_ / "config", home = tmp_ / "home";
    // Neither folder is created here, so if one exists after a run, the game made it. That turns
    // the exists() checks below into proof that it wrote outside the data folder or did not.
    const std::string env = "XDG_CONFIG_HOME='" + config.string() + "' HOME='" + home.string() + "'";
    const std::string args = "--headless --data-dir '" + data.string() + "'";
    run_result first = run(args,
                           "{\"do\":\"frames\",\"count\":2}\n{\"do\":\"sounds\"}\n"
                           "{\"do\":\"call\",\"component\":\"SoundManager\",\"op\":\"PlayShipClick\"}\n"
                           "{\"do\":\"sounds\"}\n"
                           "{\"do\":\"call\",\"component\":\"ui_scr\",\"op\":\"sound_off_click\"}\n",
                           env);
    ASSERT_EQ(first.code, 0) << first.err;
    auto a = lines_of(first.out);
    // Five commands, five answers: a[1] is the first "sounds", which empties the list, and a[3] is
    // the second, asked right after the click.
    ASSERT_EQ(a.size(), 5u) << first.out;
    EXPECT_NE(a[3].find("\"clip\":\"boat_tap_"), std::string::npos) << a[3];
    EXPECT_NE(a[3].find("\"volume\":0.5"), std::string::npos) << a[3];
    EXPECT_NE(a[3].find("\"object\":\"SoundManager\""), std::string::npos) << a[3];
    // The search starts one character past the first clip name, so a hit would be a second tap
    // sound in the same answer. One click must give one.
    EXPECT_EQ(a[3].find("\"clip\":\"boat_tap_", a[3].find("boat_tap_") + 1), std::string::npos)
        << "each ask hands out only the sounds since the last";
    EXPECT_TRUE(fs::exists(data / "settings.json"));
    EXPECT_FALSE(fs::exists(config)) << "not the player's settings";
    EXPECT_FALSE(fs::exists(home));

    // A new process with the same data folder: the switch turned off in the first run can reach it
    // only through what was saved there.
    run_result second = run(args,
                            "{\"do\":\"frames\",\"count\":2}\n{\"do\":\"state\",\"object\":\"SYSTEMS\"}\n"
                            "{\"do\":\"sounds\"}\n",
                            env);
    auto b = lines_of(second.out);
    ASSERT_EQ(b.size(), 3u) << second.out << second.err;
    EXPECT_NE(b[1].find("\"shown\":false"), std::string::npos) << "still muted after the restart: " << b[1];
    EXPECT_NE(b[2].find("\"sounds\":[]"), std::string::npos) << b[2];

    // Without --data-dir a script keeps its settings in memory only.
    run_result bare = run("--headless", "{\"do\":\"call\",\"component\":\"ui_scr\",\"op\":\"sound_off_click\"}\n", env);
    EXPECT_EQ(bare.code, 0) << bare.err;
    EXPECT_FALSE(fs::exists(config));
    EXPECT_FALSE(fs::exists(home));
}

// Starts that must stop with one line, or go on, and what they leave behind.
// A copied or installed binary reads the assets beside it (or under the
// install prefix's share/quillmoor), not the tree it was built from.
TEST_F(app_process, a_copied_binary_finds_the_assets_beside_it_or_under_its_prefix) {
    // The assets come from two trees: scenes and models from the source, ui and sounds from beside
    // the built program, where those two are copied only if they exist.
    const fs::path built = exe_.parent_path() / "assets";
    const fs::path source = fs::path(QM_TEST_SOURCE_DIR) / "assets";
    const char* layouts[] = {"beside", "prefix"};
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        const fs::path root = tmp_ / layout, bin = root / "bin";
        // Either bin/quillmoor with bin/assets next to it, or bin/quillmoor with share/quillmoor
        // under the same root, as an install prefix lays it out.
        const fs::path assets = std::string(layout) == "beside" ? bin / "assets" : root / "share" / "quillmoor";
        fs::create_directories(bin);
        fs::create_directories(assets);
        fs::copy_file(exe_, bin / "quillmoor");
        for (const char* part : {"scenes", "models"})
            fs::copy(source / part, assets / part, fs::copy_options::recursive);
        for (const char* part : {"ui", "sounds"})
            if (fs::exists(built / part)) fs::copy(built / part, assets / part, fs::copy_options::recursive);
        // A mark the build tree's scene does not have: the copy is what loads.
        const fs::path scene = assets / "scenes" / "game.json";
        std::string text = slurp(scene);
        const size_t at = text.find("\"poolSize\": 100");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("\"poolSize\": 100").size(), "\"poolSize\": 77");
        std::ofstream(scene, std::ios::trunc) << text;
        const fs::path in = root / "in.txt", out = root / "out.txt";
        std::ofstream(in) << "{\"do\":\"get\",\"component\":\"money_scr\",\"field\":\"poolSize\"}\n";
        // Starting in / keeps a path relative to the current folder from finding the assets by
        // luck, and -u removes an override inherited from the caller. Only the binary's own
        // location is left to go by.
        const std::string cmd = "cd / && env -u QUILLMOOR_ASSETS '" + (bin / "quillmoor").string() + "' --headless <'" +
                                in.string() + "' >'" + out.string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_NE(slurp(out).find("\"value\":77"), std::string::npos) << slurp(out);
    }
}

// The build's trees are reached only through the note the build writes beside
// its programs: a copy without it (an installed one) has no way back to them.
TEST_F(app_process, only_a_binary_beside_the_build_tree_note_reads_the_trees) {
    const fs::path note = exe_.parent_path() / "build-tree-assets.txt";
    ASSERT_TRUE(fs::exists(note)) << "the build writes " << note;
    for (bool with_note : {false, true}) {
        SCOPED_TRACE(with_note ? "with the note" : "alone");
        // Each case has its own folder, so the copy that runs alone cannot pick up a note left by
        // the other.
        const fs::path bin = tmp_ / (with_note ? "noted" : "alone");
        fs::create_directories(bin);
        fs::copy_file(exe_, bin / "quillmoor");
        if (with_note) fs::copy_file(note, bin / note.filename());
        const fs::path in = tmp_ / "in.txt", out = tmp_ / "out.txt", err = tmp_ / "err.txt";
        std::ofstream(in) << "{\"do\":\"store\"}\n";
        const std::string cmd = "cd / && env -u QUILLMOOR_ASSETS '" + (bin / "quillmoor").string() + "' --headless <'" +
                                in.string() + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        if (with_note) {
            EXPECT_EQ(status, 0) << slurp(err);
            EXPECT_NE(slurp(out).find("\"ok\":true"), std::string::npos) << slurp(out);
        } else {
            EXPECT_NE(status, 0);
            const auto lines = lines_of(slurp(err));
            // Without the note the copy has no assets beside it, none under its prefix and no
            // override, so the start must end here with a single line.
            ASSERT_EQ(lines.size(), 1u) << slurp(err);
            EXPECT_NE(lines[0].find("cannot find the game's assets"), std::string::npos) << lines[0];
        }
    }
}

TEST_F(app_process, a_second_copy_or_no_home_for_saves_stops_with_one_line) {
    const fs::path data = tmp_ / "data";
    {
        // This test holds the save as a first copy of the game would.
        qm::log::set_quiet_notices(true);
        // The store stays open until the end of this block, so both children below start while the
        // save is held.
        std::unique_ptr<qm::store> first = qm::open_sqlite_store((data / "progress.db").string());
        first->set_int("boats", 1);
        for (const char* mode : {"--headless", "--windowed --frames 3"}) {
            run_result r = run(std::string(mode) + " --data-dir '" + data.string() + "'", "{\"do\":\"store\"}\n",
                               "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
            // Unlike an unusable folder, a save held by another copy stops the window too: both
            // modes end with 1 and neither plays on without saving.
            EXPECT_EQ(r.code, 1) << mode;
            ASSERT_EQ(lines_but_sound(r.err).size(), 1u) << mode << ": " << r.err;
            EXPECT_NE(r.err.find("in use by another copy of the game"), std::string::npos) << r.err;
        }
        // Read through the store that was open all along: the refused copies left its value alone.
        EXPECT_EQ(first->get_int("boats"), 1);
        qm::log::set_quiet_notices(false);
    }
    // Neither HOME nor XDG_DATA_HOME: refused, nothing written where it was started.
    const fs::path here = tmp_ / "here";
    fs::create_directories(here);
    // -C makes env start the game inside the empty folder, so a save written to the current folder
    // for want of a better place would be found by the is_empty check below.
    run_result r = run("--windowed --frames 3", "",
                       "-C '" + here.string() + "' -u HOME -u XDG_DATA_HOME SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(lines_but_sound(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("set HOME or XDG_DATA_HOME"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(here));
}

// A scene that cannot be loaded in the windowed game: one line, and the
// window keeps running its frames (the line is drawn on it) instead of quitting.
TEST_F(app_process, a_bad_scene_in_the_window_is_one_line_and_the_window_goes_on) {
    const char* src = std::getenv("QM_SOURCE_DIR");
    if (!src) GTEST_SKIP() << "QM_SOURCE_DIR is not set";
    fs::path assets = tmp_ / "assets";
    fs::copy(fs::path(src) / "assets", assets, fs::copy_options::recursive);
    std::ofstream(assets / "scenes" / "title.json") << R"({"objects": [{"position": [1e400, 0, 0]}]})";
    const char* bin = std::getenv("QM_BIN_DIR");
    // QUILLMOOR_ASSETS names a single folder, so the ui and sounds from the build are merged into
    // the copy. skip_existing keeps the files that came from the source tree instead of failing on
    // them.
    fs::copy(fs::path(bin) / "assets" / "ui", assets / "ui", fs::copy_options::recursive | fs::copy_options::skip_existing);
    fs::copy(fs::path(bin) / "assets" / "sounds", assets / "sounds", fs::copy_options::recursive | fs::copy_options::skip_existing);
    run_result r = run("--windowed --frames 20 --data-dir '" + (tmp_ / "data").string() + "'", "",
                       "QUILLMOOR_ASSETS='" + assets.string() + "' SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
    // All 20 frames ran and the game ended normally, although its scene never loaded.
    EXPECT_EQ(r.code, 0) << r.err;
    auto lines = lines_but_sound(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_NE(lines[0].find("title.json: line 1"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("number overflow"), std::string::npos) << lines[0];
}

TEST_F(app_process, screenshot_of_the_game_scene) {
    const char* bin = std::getenv("QM_BIN_DIR");
    // The picture goes beside the build instead of into tmp_, so it can still be looked at after
    // TearDown.
    fs::path shots = fs::path(bin) / "screenshots";
    fs::create_directories(shots);
    fs::path png = shots / "game.png";
    // An old picture would satisfy the exists() check even if this run wrote none.
    fs::remove(png);
    run_result r = run("--headless --seed 7",
                       "{\"do\":\"wait\",\"seconds\":6}\n{\"do\":\"screenshot\",\"path\":\"" + png.string() + "\"}\n",
                       "SDL_VIDEODRIVER=offscreen");
    auto answers = lines_of(r.out);
    ASSERT_EQ(answers.size(), 2u) << r.out << r.err;
    // The skip comes before the file checks: where the screenshot is answered with a refusal there
    // is no picture to judge.
    if (answers[1].find("\"ok\":false") != std::string::npos) GTEST_SKIP() << "no GL here: " << answers[1];
    ASSERT_TRUE(fs::exists(png));
    EXPECT_GT(fs::file_size(png), 20000u) << "a blank frame compresses to almost nothing";

    // Where nothing can be written the answer says so.
    for (const char* path : {"/dev/full", "/nonexistent-folder/shot.png"}) {
        // The two paths fail at different moments: /dev/full can be opened but refuses every write
        // as if the disk were full, while the other path has no folder to create the file in.
        run_result bad = run("--headless", std::string("{\"do\":\"screenshot\",\"path\":\"") + path + "\"}\n",
                             "SDL_VIDEODRIVER=offscreen");
        EXPECT_NE(bad.out.find("\"ok\":false"), std::string::npos) << path << ": " << bad.out;
        EXPECT_NE(bad.out.find("cannot write the screenshot"), std::string::npos) << path << ": " << bad.out;
    }
}

TEST_F(app_process, export_and_import_answer_in_one_line_and_refuse_without_replacing) {
    const std::string data = "--data-dir '" + (tmp_ / "data").string() + "'";
    const std::string file = (tmp_ / "mine.json").string();
    run_result out = run("--export '" + file + "' " + data);
    EXPECT_EQ(out.code, 0) << out.err;
    ASSERT_EQ(lines_of(out.out).size(), 1u) << out.out;
    // The data folder did not exist before, so these are the figures of a fresh start.
    EXPECT_NE(out.out.find("exported progress (island 1, 0 boats, 100 money)"), std::string::npos) << out.out;
    EXPECT_TRUE(out.err.empty()) << out.err;

    run_result in = run("--import '" + file + "' " + data);
    EXPECT_EQ(in.code, 0) << in.err;
    ASSERT_EQ(lines_of(in.out).size(), 1u) << in.out;
    EXPECT_NE(in.out.find("the progress it replaced is in progress-backup-"), std::string::npos) << in.out;

    // A document from a newer game: one line, status 1, no second backup.
    std::string text = slurp(file);
    // Puts a 9 in front of whatever version the export wrote, so 1.2 would become 91.2. This keeps
    // the document valid in every other respect and needs no update when the game's version
    // changes. If the key were missing, replace would throw and fail the test.
    text.replace(text.find("\"version\": \""), std::string("\"version\": \"").size(), "\"version\": \"9");
    std::ofstream(file, std::ios::trunc) << text;
    run_result newer = run("--import '" + file + "' " + data);
    EXPECT_EQ(newer.code, 1);
    ASSERT_EQ(lines_of(newer.err).size(), 1u) << newer.err;
    EXPECT_NE(newer.err.find("it comes from a newer game (9"), std::string::npos) << newer.err;
    EXPECT_NE(newer.err.find("; nothing replaced"), std::string::npos) << newer.err;
    // Counted after the refused import: the one backup is from the import that succeeded, so a
    // refusal must stop before it makes another.
    int backups = 0;
    for (const auto& e : fs::directory_iterator(tmp_ / "data"))
        if (e.path().filename().string().rfind("progress-backup-", 0) == 0) ++backups;
    EXPECT_EQ(backups, 1);

    run_result missing = run("--import '" + (tmp_ / "none.json").string() + "' " + data);
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("no such file; nothing replaced"), std::string::npos) << missing.err;
    run_result both = run("--export a.json --import b.json");
    // Two options that exclude each other are a wrong command line, so the status is 2 and not the
    // 1 of a failed import.
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("--export and --import go one at a time"), std::string::npos) << both.err;
}

}  // namespace
