// The ad settings: the forms of the SDK key and the ad unit ids, the
// settings file's overrides and refusals, and the key kept out of every
// line the game writes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ad_settings.hpp"
#include "app/session.hpp"
#include "platform/backends/scripted_ads.hpp"
#include "platform/scene_file.hpp"

namespace fs = std::filesystem;

namespace {

// The log test also searches for the first 16 characters alone, to catch a shortened key, so the
// beginning has to stay as distinctive as the whole.
const std::string kKey =  // 86 letters and digits, easy to spot in any text
    "SeCrEt0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789zyxwvuts";

// A config directory for the length of one scope. The name joins the process id and the running
// test's name, so test processes side by side do not collide. It has to be created inside a
// running test, because current_test_info() is null elsewhere, and two at once in the same test
// would share one directory.
class temp_dir {
public:
    temp_dir() {
        path_ = fs::temp_directory_path() /
                ("qm_ads_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Made here because an ofstream does not create missing directories.
        fs::create_directories(path_ / "quillmoor");
    }
    ~temp_dir() {
        std::error_code ec;
        // The error_code form reports a failed removal through ec instead of throwing from the
        // destructor.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path settings() const { return path_ / "quillmoor" / "settings.json"; }
    // Replaces any earlier content. The temporary stream closes at the end of the statement, so
    // the text is on disk when this returns.
    void write(const std::string& text) const { std::ofstream(settings()) << text; }

private:
    fs::path path_;
};

// A file that cannot be opened gives an empty string, so callers can add up outputs that may not
// exist.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ad_settings, the_forms_of_key_and_unit_ids) {
    struct form_case {
        std::string text;
        bool key, unit;
    };
    // A key is exactly 86 letters and digits, a unit id exactly 16 lowercase hexadecimal digits.
    // The cases sit one character to either side of each length. Those made of 85 letters plus one
    // odd byte have the right length, so just the character check can refuse them.
    const form_case cases[] = {
        {kKey, true, false},
        {std::string(86, '7'), true, false},
        {std::string(85, 'a'), false, false},
        {std::string(87, 'a'), false, false},
        {std::string(85, 'a') + "-", false, false},
        {std::string(85, 'a') + "\xC3", false, false},
        {"0123456789abcdef", false, true},
        {"0123456789ABCDEF", false, false},
        {"0123456789abcdeg", false, false},
        {"0123456789abcde", false, false},
        {"0123456789abcdef0", false, false},
        {"", false, false},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(app::valid_sdk_key(c.text), c.key);
        EXPECT_EQ(app::valid_ad_unit(c.text), c.unit);
    }
    // The built-in values have to pass the same checks as values from a settings file.
    const game::ad_config built = app::built_ad_config();
    EXPECT_TRUE(app::valid_sdk_key(built.sdk_key));
    for (const std::string& u : {built.banner, built.interstitial, built.rewarded}) EXPECT_TRUE(app::valid_ad_unit(u));
}

TEST(ad_settings, the_settings_file_overrides_what_it_may_and_names_what_it_refuses) {
    // The three unit ids differ, so a value that lands in the wrong field shows up.
    const game::ad_config base = {std::string(86, 'b'), "000000000000000b", "000000000000000c", "000000000000000d"};
    struct file_case {
        const char* name;
        std::string text;  // empty: no file
        game::ad_config want;
        std::vector<std::string> notices;  // a part of each line, in order
    };
    // Each setting stands alone: in "wrong forms" three values are refused and keep their base,
    // while the rewarded id from the same file still applies. A number where a string belongs is
    // refused like a badly formed string. An unrelated setting such as "volume" brings no notice,
    // and a file that is no JSON object leaves the base whole with a single notice.
    const file_case cases[] = {
        {"no file", "", base, {}},
        {"overrides", R"({"ad_sdk_key":")" + kKey + R"(","ad_unit_rewarded":"00000000000000ee","volume":3})",
         {kKey, base.banner, base.interstitial, "00000000000000ee"}, {}},
        {"not JSON", "{ad_sdk_key:", base, {"settings.json is not a JSON object"}},
        {"a list", "[1,2]", base, {"settings.json is not a JSON object"}},
        {"wrong forms", R"({"ad_sdk_key":"short","ad_unit_banner":"XYZ","ad_unit_interstitial":12,"ad_unit_rewarded":"00000000000000ee"})",
         {base.sdk_key, base.banner, base.interstitial, "00000000000000ee"},
         {"\"ad_sdk_key\" must be 86 letters and digits", "\"ad_unit_banner\" must be 16 lowercase hexadecimal",
          "\"ad_unit_interstitial\" must be 16"}},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so no settings file from the case before is left when "no
        // file" or a later case runs.
        temp_dir dir;
        if (!c.text.empty()) dir.write(c.text);
        std::vector<std::string> notices;
        game::ad_config got = app::read_ad_config(dir.settings().string(), base, notices);
        EXPECT_EQ(got.sdk_key, c.want.sdk_key);
        EXPECT_EQ(got.banner, c.want.banner);
        EXPECT_EQ(got.interstitial, c.want.interstitial);
        EXPECT_EQ(got.rewarded, c.want.rewarded);
        // Has to be an ASSERT: the loop below indexes c.notices by the position in notices, and a
        // surplus notice would read past its end.
        ASSERT_EQ(notices.size(), c.notices.size());
        for (size_t i = 0; i < notices.size(); ++i) {
            EXPECT_NE(notices[i].find(c.notices[i]), std::string::npos) << notices[i];
            EXPECT_EQ(notices[i].find('\n'), std::string::npos) << "one line";
            EXPECT_EQ(notices[i].find("short"), std::string::npos) << "a refused value is not repeated";
            EXPECT_EQ(notices[i].find(dir.path().string()), std::string::npos) << "no path of this machine";
        }
    }
}

// The key from the settings file reaches the SDK, and no line of a whole
// start-up (scene load, first frames, both ad networks) contains it.
TEST(ad_settings, the_sdk_key_never_reaches_the_log) {
    temp_dir dir;
    dir.write(R"({"ad_sdk_key":")" + kKey + R"("})");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // Drops the lines of earlier tests. The take_all at the end of each round empties the log
    // again, so the second round sees its own lines alone.
    qm::log::take_all();
    for (bool house : {false, true}) {
        SCOPED_TRACE(house ? "house" : "scripted");
        app::session s;
        app::options o;
        o.verbose = true;
        std::string error;
        ASSERT_TRUE(app::open_session(s, o, app::storage::memory, error)) << error;
        // Swapped in before the scene loads, so that its components start up against the house
        // network.
        if (house) app::use_house_services(s, 1);
        ASSERT_TRUE(qm::load_scene(s.world, app::game_scene));
        // 240 steps of 1/60 s are four seconds of game time.
        for (int i = 0; i < 240; ++i) s.world.step(1.0 / 60);
        // The cast gives null in the house round, so the length is checked in the scripted round
        // alone. It shows that a key of full length reached the network, without which a clean log
        // would prove little.
        if (auto* scripted = dynamic_cast<qm::scripted_ads*>(s.ads.get())) {
            EXPECT_EQ(scripted->key_length(), 86u);
        }
        EXPECT_EQ(game::ad_settings().sdk_key, kKey);
        std::string all;
        for (auto& l : qm::log::take_all()) all += l + "\n";
        // An empty log would pass both searches below without testing them.
        EXPECT_FALSE(all.empty());
        EXPECT_EQ(all.find(kKey), std::string::npos);
        EXPECT_EQ(all.find(kKey.substr(0, 16)), std::string::npos);
    }
    if (old)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    // The ad settings outlive the session, so the test key would otherwise stay in force for later
    // tests in this process.
    game::set_ad_settings(app::built_ad_config());
}

// The executable: --version, a verbose headless run with a log file, and a
// settings file with a bad value keep the key out of every output.
TEST(ad_settings, the_program_keeps_the_key_out_of_its_output_and_log) {
    const char* bin = std::getenv("QM_BIN_DIR");
    if (!bin) GTEST_SKIP() << "QM_BIN_DIR is not set (run through ctest)";
    temp_dir dir;
    // The malformed banner id makes the program write a notice about the very file that holds the
    // key.
    dir.write(R"({"ad_sdk_key":")" + kKey + R"(","ad_unit_banner":"nothex"})");
    const fs::path data = dir.path() / "data", out = dir.path() / "out.txt", err = dir.path() / "err.txt";
    const fs::path script = dir.path() / "script.txt";
    std::ofstream(script) << "{\"do\":\"frames\",\"count\":120}\n{\"do\":\"ads\"}\n{\"do\":\"log\"}\n";
    // The variable is set for the child process alone. The single quotes keep a path with spaces
    // in one piece for the shell.
    const std::string env = "env XDG_CONFIG_HOME='" + dir.path().string() + "' '" + (fs::path(bin) / "quillmoor").string() + "' ";
    for (const std::string& args : {std::string("--version"), "--headless --verbose --data-dir '" + data.string() +
                                                                   "' --script '" + script.string() + "'"}) {
        SCOPED_TRACE(args);
        const std::string cmd = env + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        // std::system returns a wait status, and WEXITSTATUS has a meaning only after a normal
        // exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << slurp(err);
        // Both redirections overwrite their file, so each round reads its own output. The
        // --version run gets no data directory, and its missing log simply adds nothing.
        std::string all = slurp(out) + slurp(err) + slurp(data / "quillmoor.log");
        EXPECT_EQ(all.find(kKey), std::string::npos);
        if (args != "--version") {
            // Proves that this run did hold a key, so its absence from the output is not just the
            // absence of a key.
            EXPECT_NE(all.find("\"key_set\":true"), std::string::npos);
            EXPECT_NE(slurp(err).find("\"ad_unit_banner\" must be 16 lowercase hexadecimal"), std::string::npos)
                << "one line names the refused setting";
        }
    }
}

}  // namespace
