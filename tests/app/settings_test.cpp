// The player's settings file, and the sound switch that lives in it across
// restarts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "audio/SoundManager.hpp"
#include "support/game_session.hpp"

namespace fs = std::filesystem;

namespace {

class settings_test : public ::testing::Test {
protected:
    fs::path dir;
    fs::path file;
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qm_settings_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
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
        std::ofstream(file) << text;
    }
    static int notices() {
        int n = 0;
        for (const auto& l : qm::log::take_all())
            if (l.find("[note]") != std::string::npos) ++n;
        return n;
    }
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
    EXPECT_FALSE(again.get_bool("sound", true));
    EXPECT_EQ(notices(), 0);
}

TEST_F(settings_test, a_damaged_file_or_value_is_one_line_and_the_defaults) {
    struct damage {
        const char* text;
        const char* says;
    };
    for (const damage& d : {damage{"{\"sound\": fal", "damaged"}, damage{"[true]", "damaged"},
                            damage{"{\"sound\": \"off\"}", "true or false"}}) {
        SCOPED_TRACE(d.text);
        write(d.text);
        qm::settings s;
        s.open(file.string());
        EXPECT_TRUE(s.get_bool("sound", true));
        EXPECT_TRUE(s.get_bool("sound", true)) << "asked twice, said once";
        auto lines = qm::log::take_all();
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

TEST_F(settings_test, sound_off_survives_a_restart_and_keeps_the_game_silent) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no assets";
    qm::set_sound_dir(QM_TEST_BIN_DIR "/assets/sounds");
    auto run = [&](bool switch_off) -> std::pair<bool, bool> {
        qm::settings choices;
        choices.open(file.string());
        game_test::game_session g(1 / 60.0);
        qm::null_audio device(&g.w);
        g.w.svc().audio = &device;
        g.w.svc().choices = &choices;
        if (!g.load()) return {};
        g.run(0.5);  // the first frames refresh the balance, with its sound
        if (switch_off) g.ui().sound_off_click();
        const bool systems_shown = g.object("SYSTEMS").shown();
        EXPECT_EQ(g.object("sound_off_img").shown(), !systems_shown);
        if (auto* sound = game::SoundManager::Instance(g.w)) sound->PlayShipClick();
        const bool heard = !device.take().empty();
        // Switched on again, the sounds are back at once.
        g.ui().sound_on_click();
        EXPECT_NE(game::SoundManager::Instance(g.w), nullptr);
        if (auto* sound = game::SoundManager::Instance(g.w)) sound->PlayShipClick();
        EXPECT_EQ(device.take().size(), 1u);
        if (!systems_shown) g.ui().sound_off_click();
        g.w.clear();  // the sources let go of the device before it goes
        return std::pair{systems_shown, heard};
    };
    EXPECT_EQ(run(false), std::pair(true, true)) << "sound is on at first";
    EXPECT_EQ(run(true), std::pair(false, true)) << "switched off after the first frames had their sounds";
    EXPECT_EQ(run(false), std::pair(false, false)) << "the next start is silent from its first frame";
}

}  // namespace
