// The player's settings file, and the sound switch that lives in it across
// restarts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "audio/SoundManager.hpp"
#include "game/player_settings.hpp"
#include "support/game_session.hpp"

namespace fs = std::filesystem;

namespace {

// Tests settings persistence by closing the loop through a real file: one qm::settings makes a
// choice, then a second one opened on the same path plays the next run. Each test works in its own
// temporary folder, named from the process id and the test name, so parallel processes don't share
// files. The log is emptied before each test, which lets a test count the lines its own reads and
// writes cause. The last test carries the same file through three starts of the game session.
class settings_test : public ::testing::Test {
protected:
    fs::path dir;
    fs::path file;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qm_settings_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would break the tests that begin
        // with no file.
        fs::remove_all(dir);
        // The quillmoor folder is not created here, so a test that doesn't call write() also
        // exercises the making of it.
        file = dir / "quillmoor" / "settings.json";
        qm::log::set_quiet_notices(true);
        qm::log::take_all();
    }
    void TearDown() override {
        qm::log::set_quiet_notices(false);
        fs::remove_all(dir);
    }
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before a test opens it.
        std::ofstream(file) << text;
    }
    /// Lines logged since the last look (the settings log only notices).
    static int notices() { return static_cast<int>(qm::log::take_all().size()); }
};

TEST_F(settings_test, a_choice_is_written_at_once_and_read_back_by_the_next_run) {
    {
        qm::settings s;
        s.open(file.string());
        EXPECT_TRUE(s.get_bool("sound", true)) << "no file yet: the default";
        s.set_bool("sound", false);
    }
    EXPECT_TRUE(fs::exists(file)) << "the folder is made as needed";
    EXPECT_FALSE(fs::exists(file.string() + ".tmp")) << "the temporary file is renamed into place";
    qm::settings again;
    again.open(file.string());
    // The default passed is true, so false can only have come from the file.
    EXPECT_FALSE(again.get_bool("sound", true));
    EXPECT_EQ(notices(), 0);
}

TEST_F(settings_test, a_damaged_file_or_value_is_one_line_and_the_defaults) {
    struct damage {
        const char* text;
        const char* says;
    };
    // The first text is cut off and the second is valid JSON but not an object; both count as
    // damaged. The third parses, and only its value has the wrong type, so its line says what was
    // expected.
    for (const damage& d : {damage{"{\"sound\": fal", "damaged"}, damage{"[true]", "damaged"},
                            damage{"{\"sound\": \"off\"}", "true or false"}}) {
        SCOPED_TRACE(d.text);
        write(d.text);
        qm::settings s;
        s.open(file.string());
        EXPECT_TRUE(s.get_bool("sound", true));
        EXPECT_TRUE(s.get_bool("sound", true)) << "asked twice, said once";
        auto lines = qm::log::take_all();
        // Stops the test on a wrong count, because the next line indexes lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(d.says), std::string::npos) << lines[0];
        // The next choice replaces the damaged file with a good one.
        s.set_bool("sound", false);
        qm::settings again;
        again.open(file.string());
        EXPECT_FALSE(again.get_bool("sound", true));
        EXPECT_EQ(notices(), 0);
    }
}

// Each typed getter: good values read as they are; a value of the wrong kind
// or outside what the key allows falls back to the key's default alone, with
// one line that names the key and not the value.
TEST_F(settings_test, every_key_reads_its_value_or_falls_back_alone) {
    namespace ps = game::player_settings;
    struct reading {
        const char* key;
        nlohmann::json stored;
        nlohmann::json read;  // what player_settings::value gives
    };
    // The max_fps rows bracket the limits: 20 and 240 are read, 19 and 241 fall back to 0, and 0
    // itself is allowed. A window must have exactly the four whole-number fields; a missing, extra
    // or fractional one gives null for the whole window.
    const reading table[] = {
        {"sound", false, false},           {"sound", "off", true},
        {"volume", 0.4, 0.4},              {"volume", 0, 0.0},
        {"volume", 1.5, 1.0},              {"volume", "loud", 1.0},
        {"vibration", false, false},       {"vibration", 0, true},
        {"fullscreen", true, true},        {"fullscreen", nullptr, false},
        {"quality", "medium", "medium"},   {"quality", "ultra", "auto"},
        {"quality", "High", "auto"},       {"max_fps", 0, 0},
        {"max_fps", 20, 20},               {"max_fps", 240, 240},
        {"max_fps", 144, 144},             {"max_fps", 19, 0},
        {"max_fps", 241, 0},               {"max_fps", 60.5, 0},
        {"max_fps", 60.0, 60},             {"welcome_back", false, false},
        {"welcome_back", "no", true},      {"text_size", 125, 125},
        {"text_size", 110, 100},           {"text_size", "big", 100},
        {"reduced_motion", true, true},    {"reduced_motion", 1, false},
        {"captions", true, true},          {"captions", nullptr, false},
        {"window", {{"w", 600}, {"h", 900}, {"x", -20}, {"y", 40}}, {{"w", 600}, {"h", 900}, {"x", -20}, {"y", 40}}},
        {"window", {{"w", 100}, {"h", 900}, {"x", 0}, {"y", 0}}, nullptr},
        {"window", {{"w", 600}, {"h", 900}}, nullptr},
        {"window", {{"w", 600}, {"h", 900}, {"x", 0}, {"y", 0}, {"z", 1}}, nullptr},
        {"window", {{"w", 600.5}, {"h", 900}, {"x", 0}, {"y", 0}}, nullptr},
        {"window", "600x900", nullptr},
    };
    for (const reading& r : table) {
        SCOPED_TRACE(std::string(r.key) + " = " + r.stored.dump());
        // Beside a neighbour with a good value: a bad value falls back alone.
        const bool sizes = std::string(r.key) == "text_size";
        nlohmann::json doc = {{r.key, r.stored}};
        doc[sizes ? "sound" : "text_size"] = sizes ? nlohmann::json(false) : nlohmann::json(150);
        write(doc.dump());
        qm::settings s;
        s.open(file.string());
        EXPECT_EQ(ps::value(s, r.key), r.read);
        EXPECT_EQ(ps::value(s, r.key), r.read) << "read twice";
        const auto lines = qm::log::take_all();
        // A line is due only when the read value differs from the stored one. JSON numbers compare
        // by value, so 60.0 read as 60 expects none, while 60.5 read as 0 expects one. Both reads
        // above share this count.
        ASSERT_EQ(lines.size(), r.read != r.stored ? 1u : 0u) << (lines.empty() ? "" : lines[0]);
        if (!lines.empty()) {
            EXPECT_NE(lines[0].find("\"" + std::string(r.key) + "\""), std::string::npos) << lines[0];
            if (r.stored.is_string()) {
                EXPECT_EQ(lines[0].find(r.stored.get<std::string>()), std::string::npos) << lines[0];
            }
        }
        if (sizes)
            EXPECT_FALSE(ps::sound_on(s));
        else
            EXPECT_EQ(ps::text_size_of(s), 150) << "the neighbour keeps its value";
    }
}

TEST_F(settings_test, a_choice_replaces_the_file_whole_and_a_failed_write_keeps_the_old_one) {
    namespace ps = game::player_settings;
    qm::settings s;
    s.open(file.string());
    const uint64_t before = s.revision();
    EXPECT_TRUE(ps::choose(s, ps::volume, 0.3));
    EXPECT_TRUE(ps::choose(s, ps::quality, "low"));
    EXPECT_GT(s.revision(), before) << "a change is seen by the components that follow it";
    const uint64_t after = s.revision();
    // Still returns true: the value is acceptable, though neither the revision nor the write count
    // moves.
    EXPECT_TRUE(ps::choose(s, ps::quality, "low"));
    EXPECT_EQ(s.revision(), after) << "the same value again is no change";
    EXPECT_EQ(s.writes(), 2u);
    // Refused: the file and the value stay.
    EXPECT_FALSE(ps::choose(s, ps::quality, "ultra"));
    EXPECT_FALSE(ps::choose(s, ps::text_size, 110));
    EXPECT_FALSE(ps::choose(s, "colour", "red"));
    EXPECT_EQ(s.writes(), 2u);
    // Drops whatever the refusals logged, so the count after the failed write covers that write
    // alone.
    qm::log::take_all();
    {
        qm::settings again;
        again.open(file.string());
        EXPECT_DOUBLE_EQ(ps::volume_of(again), 0.3);
        EXPECT_EQ(ps::quality_of(again), "low");
    }
    // A folder where the temporary file should go: the write fails, the old
    // file stays whole, the choice holds for the run.
    fs::create_directories(file.string() + ".tmp");
    // True means the value was accepted, not that it reached the disk.
    EXPECT_TRUE(ps::choose(s, ps::volume, 0.9));
    EXPECT_DOUBLE_EQ(ps::volume_of(s), 0.9);
    EXPECT_EQ(notices(), 1);
    qm::settings again;
    again.open(file.string());
    EXPECT_DOUBLE_EQ(ps::volume_of(again), 0.3);
    EXPECT_EQ(notices(), 0);
}

TEST_F(settings_test, an_override_holds_for_the_run_and_is_never_written) {
    namespace ps = game::player_settings;
    write(R"({"fullscreen": false, "quality": "high"})");
    qm::settings s;
    s.open(file.string());
    // Both overrides differ from the file's values, so the reads below can only be answered by the
    // overrides.
    s.set_override(ps::fullscreen, true);
    s.set_override(ps::quality, "low");
    EXPECT_TRUE(ps::fullscreen_on(s));
    EXPECT_EQ(ps::quality_of(s), "low");
    // Saving one key while fullscreen is overridden is the moment the override could leak into the
    // file.
    s.set_bool(ps::sound, false);  // writes the file
    s.set_text(ps::quality, "medium");  // the player's own choice replaces the override
    EXPECT_EQ(ps::quality_of(s), "medium");
    qm::settings again;
    again.open(file.string());
    EXPECT_FALSE(ps::fullscreen_on(again)) << "the command line's fullscreen stays out of the file";
    EXPECT_EQ(ps::quality_of(again), "medium");
    EXPECT_FALSE(ps::sound_on(again));
}

TEST_F(settings_test, sound_off_survives_a_restart_and_keeps_the_game_silent) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no assets";
    qm::set_sound_dir(QM_TEST_BIN_DIR "/assets/sounds");
    // One call is one start of the game. It returns whether SYSTEMS was shown and whether the
    // device received any sound, start-up frames included.
    auto run = [&](bool switch_off) -> std::pair<bool, bool> {
        // Declared before the session, so it outlives the world that holds a pointer to it.
        qm::settings choices;
        choices.open(file.string());
        game_test::game_session g(1 / 60.0);
        // Declared after the session, so it is destroyed first; the world must be cleared before
        // the lambda returns.
        qm::null_audio device(&g.w);
        g.w.svc().audio = &device;
        g.w.svc().choices = &choices;
        if (!g.load()) return {};
        g.run(0.5);  // the first frames refresh the balance, with its sound
        if (switch_off) g.ui().sound_off_click();
        const bool systems_shown = g.object("SYSTEMS").shown();
        EXPECT_EQ(g.object("sound_off_img").shown(), !systems_shown);
        if (auto* sound = game::SoundManager::Instance(g.w)) sound->PlayShipClick();
        // take() also empties the device, so the later count of 1 is the second click alone.
        const bool heard = !device.take().empty();
        // Switched on again, the sounds are back at once.
        g.ui().sound_on_click();
        EXPECT_NE(game::SoundManager::Instance(g.w), nullptr);
        if (auto* sound = game::SoundManager::Instance(g.w)) sound->PlayShipClick();
        EXPECT_EQ(device.take().size(), 1u);
        // Switching on above changed the stored choice. A run that was off puts it back, so the
        // second run leaves the file off for the third.
        if (!systems_shown) g.ui().sound_off_click();
        g.w.clear();  // the sources let go of the device before it goes
        return std::pair{systems_shown, heard};
    };
    EXPECT_EQ(run(false), std::pair(true, true)) << "sound is on at first";
    EXPECT_EQ(run(true), std::pair(false, true)) << "switched off after the first frames had their sounds";
    EXPECT_EQ(run(false), std::pair(false, false)) << "the next start is silent from its first frame";
}

}  // namespace
