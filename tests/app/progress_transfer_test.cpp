// Export and import of progress: the document's checks, the backup, and the
// settings panel's rows through the driver (open, toggle, cycle, close, and
// an import that restarts the game with the imported values).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/driver.hpp"
#include "app/progress_transfer.hpp"
#include "app/session.hpp"
#include "game/player_settings.hpp"
#include "platform/camera.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"
#include "progress/progress_file.hpp"
#include "support/game_session.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

namespace pf = game::progress_file;

// The upgrade panel's caps of the shipped scene are larger; these keep the
// table's "beyond reach" cases plain.
const game::splash_scr::level_caps kCaps{15, 30, 15, 4};

// Reads the bytes as they are, without newline translation. A file that can't be opened gives an
// empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// A mid-game store: the harbour island, seven boats, some money.
void fill(qm::store& s) {
    // The defaults go in first because they would overwrite the values set below.
    game::splash_scr::write_first_run_defaults(s);
    s.set_float(game::splash_scr::money, 1234.5f);
    s.set_int(game::splash_scr::add_island, 2);
    s.set_int(game::splash_scr::add_road, 6);
    s.set_int(game::splash_scr::open_road_no, 4);
    s.set_int(game::splash_scr::add_boat, 8);
    // The two lane counts, 4 and 3, make the "7 boats" that the tests expect in the summary; the
    // money of 1234.5 shows there as 1.2K.
    s.set_int(game::splash_scr::player_1_count, 4);
    s.set_int(game::splash_scr::player_2_count, 3);
    s.set_int(game::splash_scr::income, 5);
    s.set_int(game::splash_scr::upgrade_count, 16);
    s.set_int(game::splash_scr::tutorial, 1);
}

/// Re-signs an edited document, as a tool that knows the format would.
void sign(json& doc) {
    // The checksum covers the compact text of progress and version only, so edits to other fields
    // leave it valid. A json object sorts its keys, which makes the text the same whatever order
    // the fields were added in. Signing a document without a version would put the field back as
    // null, so the row that removes it is not signed again.
    doc["crc32"] = [&] {
        // Eight hex digits, padded with zeros on the left, and the terminating null.
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08x",
                      pf::crc32(json{{"progress", doc["progress"]}, {"version", doc["version"]}}.dump()));
        return std::string(buf);
    }();
}

// Gives every test a folder of its own for documents, backups and, in the panel tests, the save
// and settings. It is removed afterwards.
class progress_transfer : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name together keep tests that run at the same time in
        // separate processes out of each other's files.
        dir = fs::temp_directory_path() / ("qm_transfer_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run may have left a folder under a reused process id, and its backups would
        // spoil the counts.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Counts by the name's start and looks only at the folder itself, not below it.
    int backups() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("progress-backup-", 0) == 0) ++n;
        return n;
    }
};

TEST(progress_file, crc32_is_the_usual_one) {
    // This is the published check value of the common CRC-32, so other tools can compute the same
    // checksum.
    EXPECT_EQ(pf::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(pf::crc32(""), 0u);
}

// Goes round the full circle: export from one store, import into another, then read the backup
// into a third. Values are compared exactly, not within a tolerance, because a transfer must not
// shift them.
TEST_F(progress_transfer, an_export_imports_back_to_the_same_values_and_keeps_a_backup) {
    qm::memory_store played;
    fill(played);
    const fs::path file = dir / "moved.json";
    app::transfer_result out = app::export_progress(played, file.string());
    ASSERT_TRUE(out.ok) << out.reason;
    EXPECT_EQ(out.summary, "island 2, 7 boats, 1.2K money");

    qm::memory_store other;
    game::splash_scr::write_first_run_defaults(other);
    other.set_float(game::splash_scr::money, 0.1f);  // a float that has no short double
    app::transfer_result in = app::import_progress(other, file.string(), dir.string(), kCaps);
    ASSERT_TRUE(in.ok) << in.reason;
    // Walks the game's own key list, so a key added there later is compared here without a change
    // to the test.
    for (const auto& k : game::splash_scr::keys()) {
        SCOPED_TRACE(k.field);
        if (k.is_float)
            EXPECT_EQ(other.get_float(*k.key), played.get_float(*k.key));
        else
            EXPECT_EQ(other.get_int(*k.key), played.get_int(*k.key));
    }
    // The backup holds what was replaced, and imports like any export.
    ASSERT_EQ(backups(), 1);
    // The result names the backup relative to the folder given to the import.
    const fs::path backup = dir / in.backup;
    pf::checked back = pf::read_document(slurp(backup), QM_VERSION, kCaps);
    ASSERT_TRUE(back.ok) << back.error;
    // The store starts empty, so the values checked below can only have come from the backup.
    qm::memory_store undone;
    pf::apply(undone, back.progress);
    // The float has to survive the trip to decimal text and back bit for bit.
    EXPECT_EQ(undone.get_float(game::splash_scr::money), 0.1f);
    EXPECT_EQ(undone.get_int(game::splash_scr::add_island), 1);
}

TEST_F(progress_transfer, a_damaged_document_is_refused_in_one_line_and_nothing_is_replaced) {
    qm::memory_store source;
    fill(source);
    // One good document serves all rows; each gets a copy, so one row's damage never reaches the
    // next.
    const json good = json::parse(pf::write_document(source, QM_VERSION));
    struct damage {
        const char* what;
        // Returns text and not json, because some rows need content that is not JSON or not an
        // object at all.
        std::function<std::string(json)> make;  // the file's text from the good document
        const char* says;
    };
    // Wraps an edit as a row's maker. With resign set, the checksum is made to match the edited
    // document, so the refusal must come from the check the row is about; without it, the mismatch
    // or the missing field is itself the case.
    auto edited = [](std::function<void(json&)> edit, bool resign) {
        // Both values are captured by copy, since the returned function runs long after this call
        // has ended.
        return [edit, resign](json d) {
            edit(d);
            if (resign) sign(d);
            return d.dump(2);
        };
    };
    // Several rows sit just past a particular limit. 4294967296 is 2 to the 32nd and would become
    // 0 if cut to 32 bits. 1e39 is larger than any finite float, while 1e30 fits a float and fails
    // only on the game's cap. The huge file is the good document followed by kMaxBytes spaces,
    // still valid JSON, so only its size can be the reason.
    const damage table[] = {
        {"not JSON", [](json) { return std::string("{\"game\": \"quill"); }, "it is not a progress file (not JSON)"},
        {"a list", [](json) { return std::string("[1, 2]"); }, "it is not a Quillmoor progress file"},
        {"another game", edited([](json& d) { d["game"] = "canals"; }, true), "it is not a Quillmoor progress file"},
        {"an extra field", edited([](json& d) { d["cheat"] = true; }, true), "it holds an unknown field \"cheat\""},
        {"a later format", edited([](json& d) { d["format"] = 2; }, true), "it is of a format this game does not know"},
        {"no version", edited([](json& d) { d.erase("version"); }, false), "it names no game version"},
        {"a version of two parts", edited([](json& d) { d["version"] = "1.0"; }, true), "it names no game version"},
        {"a newer game", edited([](json& d) { d["version"] = "99.0.0"; }, true),
         "it comes from a newer game (99.0.0; this is " QM_VERSION ")"},
        {"an unknown key", edited([](json& d) { d["progress"]["gems_x2"] = 5; }, true),
         "it holds an unknown progress key \"gems_x2\""},
        {"a key without _x2", edited([](json& d) { d["progress"]["money"] = 5; }, true),
         "it holds an unknown progress key \"money\""},
        {"a missing key", edited([](json& d) { d["progress"].erase("add_boat_x2"); }, true),
         "it lacks the progress key \"add_boat_x2\""},
        {"a fraction of a level", edited([](json& d) { d["progress"]["add_boat_x2"] = 2.5; }, true),
         "\"add_boat_x2\" must be a whole number"},
        {"a level as text", edited([](json& d) { d["progress"]["income_x2"] = "3"; }, true),
         "\"income_x2\" must be a whole number"},
        {"a level past 32 bits", edited([](json& d) { d["progress"]["income_x2"] = 4294967296LL; }, true),
         "\"income_x2\" must be a whole number"},
        {"money as text", edited([](json& d) { d["progress"]["money_x2"] = "lots"; }, true),
         "\"money_x2\" must be a number"},
        {"money past a float", edited([](json& d) { d["progress"]["money_x2"] = 1e39; }, true),
         "\"money_x2\" must be a number"},
        {"an edited value", edited([](json& d) { d["progress"]["money_x2"] = 999999; }, false),
         "its checksum does not match"},
        {"no checksum", edited([](json& d) { d.erase("crc32"); }, false), "it has no checksum"},
        {"an island past the last", edited([](json& d) { d["progress"]["add_island_x2"] = 5; }, true),
         "\"add_island_x2\" is beyond what the game can reach"},
        {"a flood of boats", edited([](json& d) { d["progress"]["player_1_count_x2"] = 1000; }, true),
         "\"player_1_count_x2\" is beyond what the game can reach"},
        {"money past the cap", edited([](json& d) { d["progress"]["money_x2"] = 1e30; }, true),
         "\"money_x2\" is beyond what the game can reach"},
        {"a tutorial state of 2", edited([](json& d) { d["progress"]["tutorial_x2"] = 2; }, true),
         "\"tutorial_x2\" is beyond what the game can reach"},
        {"a huge file", [](json d) { return d.dump(2) + std::string(pf::kMaxBytes, ' '); },
         "it is too large to be a progress file"},
    };
    for (const damage& d : table) {
        SCOPED_TRACE(d.what);
        const fs::path file = dir / "damaged.json";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the import reads it. Truncating clears the previous row's longer text.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << d.make(good);
        qm::memory_store save;
        game::splash_scr::write_first_run_defaults(save);
        // A balance that differs from the document's 1234.5, so even a partial import would show.
        save.set_float(game::splash_scr::money, 77);
        app::transfer_result r = app::import_progress(save, file.string(), dir.string(), kCaps);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.reason.find(d.says), std::string::npos) << r.reason;
        EXPECT_EQ(r.reason.find('\n'), std::string::npos) << r.reason;
        EXPECT_EQ(save.get_float(game::splash_scr::money), 77) << "the save is untouched";
        EXPECT_EQ(save.get_int(game::splash_scr::add_island), 1);
        // The folder is shared by all rows, so a backup made by an earlier one would be counted
        // here too.
        EXPECT_EQ(backups(), 0) << "nothing replaced, nothing to back up";
    }
    // The good document itself passes the same way, and an older game's too.
    json older = good;
    older["version"] = "0.0.9";
    // The version is part of the checksum, so changing it calls for a new one.
    sign(older);
    EXPECT_TRUE(pf::read_document(good.dump(), QM_VERSION, kCaps).ok);
    EXPECT_TRUE(pf::read_document(older.dump(), QM_VERSION, kCaps).ok);
    qm::memory_store save;
    app::transfer_result missing = app::import_progress(save, (dir / "nowhere.json").string(), dir.string(), kCaps);
    EXPECT_EQ(missing.reason, "no such file");
}

// ---- the panel, through the driver, on a session with its own data folder

class settings_panel : public progress_transfer {
protected:
    // Members are destroyed in reverse order, so the driver goes before the session whose world it
    // was given.
    app::session s;
    std::unique_ptr<app::driver> d;
    // Starts a real session with disk storage in the test's folder and puts the driver on it. It
    // is called by each test and not from SetUp.
    void open() {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no assets";
        app::options o;
        o.data_dir = dir.string();
        std::string error;
        qm::log::set_quiet_notices(true);
        ASSERT_TRUE(app::open_session(s, o, app::storage::disk, error)) << error;
        qm::set_window_size(s.world, o.width, o.height);
        // Set before the scene loads, so the scene starts with this tutorial state and not the
        // first-run one.
        s.world.progress().set_int(game::splash_scr::tutorial, 1);
        ASSERT_TRUE(qm::load_scene(s.world, app::game_scene));
        d = std::make_unique<app::driver>(s.world, 60);
        run(R"({"do":"frames","count":2})");
    }
    // This replaces the base class's TearDown, so that one has to be called by hand. It comes
    // last, so the world is cleared before its folder is deleted. Taking the log keeps this test's
    // lines from the next.
    void TearDown() override {
        qm::log::set_quiet_notices(false);
        qm::log::take_all();
        s.world.clear();
        progress_transfer::TearDown();
    }
    // Sends one JSON command and returns the parsed answer. A refused command is recorded as a
    // failure but does not end the test, because gtest's ASSERT macros can't be used in a function
    // that returns a value.
    json run(const std::string& line) {
        json answer = json::parse(d->handle(line));
        EXPECT_TRUE(answer["ok"].get<bool>()) << line << " -> " << answer.dump();
        return answer;
    }
    // The name goes into the JSON unescaped, so it must hold no quotes or backslashes.
    json state(const std::string& object) { return run(R"({"do":"state","object":")" + object + "\"}")["state"]; }
    /// A press in the middle of a shown object, through the UI's picking.
    void press(const std::string& object) {
        // The position is asked for at each press, so the tests hold no coordinates that a layout
        // change would break.
        json at = state(object);
        ASSERT_TRUE(at["shown"].get<bool>()) << object;
        run(R"({"do":"press","x":)" + at["position"][0].dump() + R"(,"y":)" + at["position"][1].dump() + "}");
        // A frame runs after the press, so the state a test reads next already shows its effect.
        run(R"({"do":"frames","count":1})");
    }
    bool panel_shown() { return state("settings_card")["shown"].get<bool>(); }
};

// Follows each control from the press to where it takes effect: the label, the systems object, the
// audio device, the motor and finally the file.
TEST_F(settings_panel, the_gear_opens_it_a_toggle_switches_and_a_press_outside_closes_it) {
    open();
    EXPECT_FALSE(panel_shown());
    press("settings_button");
    ASSERT_TRUE(panel_shown());
    EXPECT_EQ(state("settings_sound_value")["text"], "On");
    press("settings_sound_control");
    EXPECT_EQ(state("settings_sound_value")["text"], "Off");
    EXPECT_TRUE(state("sound_off_img")["shown"].get<bool>()) << "the speaker follows the panel";
    EXPECT_FALSE(state("SYSTEMS")["shown"].get<bool>());
    // The speaker switches it back; the open panel follows.
    run(R"({"do":"call","component":"ui_scr","op":"sound_on_click"})");
    run(R"({"do":"frames","count":1})");
    EXPECT_EQ(state("settings_sound_value")["text"], "On");
    press("settings_volume_less");
    press("settings_volume_less");
    EXPECT_EQ(state("settings_volume_value")["text"], "80 %");
    EXPECT_NEAR(s.audio->master_volume(), 0.8f, 1e-6) << "the volume reaches the device";
    press("settings_vibration_control");
    // Clears the count first, so that only the direct request below is measured and not anything
    // the earlier presses set off.
    s.haptics = {};
    s.world.svc().vibration->vibrate(40);
    EXPECT_EQ(s.haptics.calls(), 0u) << "vibration off: the motor is not asked";
    // A press on the card between controls stays on the card; one beside it closes.
    press("settings_title");
    EXPECT_TRUE(panel_shown());
    // Bare coordinates, because the point must belong to no control and lie off the card.
    run(R"({"do":"press","x":20,"y":20})");
    run(R"({"do":"frames","count":1})");
    EXPECT_FALSE(panel_shown());
    // Everything went to the file beside the save.
    qm::settings file;
    // A second settings object reads the file from disk, so these checks don't pass on values the
    // session merely holds in memory.
    file.open((dir / "settings.json").string());
    EXPECT_FALSE(game::player_settings::vibration_on(file));
    EXPECT_DOUBLE_EQ(game::player_settings::volume_of(file), 0.8);
    // The float 0.8f widened to a double prints as 0.800000011920929, which contains "0.8000"; a
    // clean 0.8 does not.
    EXPECT_EQ(slurp(dir / "settings.json").find("0.8000"), std::string::npos) << "whole steps, no float dust";
}

TEST_F(settings_panel, a_choice_cycles_through_its_values_and_the_close_button_closes) {
    open();
    // Opens the panel through its component, so this test does not depend on the gear.
    run(R"({"do":"call","component":"settings_panel_scr","op":"open_click"})");
    // The first press gives Low and the fourth gives Auto, so the list wraps. The fifth press
    // leaves it on a value other than the starting one, which makes the stored choice below worth
    // checking.
    for (const char* shown : {"Low", "Medium", "High", "Auto", "Low"}) {
        press("settings_quality_control");
        EXPECT_EQ(state("settings_quality_value")["text"], shown);
    }
    EXPECT_EQ(game::player_settings::quality_of(s.choices), "low");
    for (const char* shown : {"30", "60", "120", "Display"}) {
        press("settings_max_fps_control");
        EXPECT_EQ(state("settings_max_fps_value")["text"], shown);
    }
    // Display is stored as 0, the same value the command line uses for the display's own rate.
    EXPECT_EQ(game::player_settings::max_fps_of(s.choices), 0);
    press("settings_text_size_control");
    EXPECT_EQ(game::player_settings::text_size_of(s.choices), 125);
    // Every row is at least a finger tall at the reference size.
    for (const char* control : {"settings_quality_control", "settings_volume_less", "settings_volume_more",
                                "settings_export_progress_control", "settings_close"}) {
        qm::object* o = s.world.find(control);
        ASSERT_NE(o, nullptr) << control;
        EXPECT_GE(o->get<qm::ui_rect>()->size.y, 48) << control;
        EXPECT_GE(o->get<qm::ui_rect>()->size.x, 48) << control;
    }
    press("settings_close");
    EXPECT_FALSE(panel_shown());
}

// Runs the import from the panel's button, which takes no file name: the document has to lie in
// the data folder under the fixed name.
TEST_F(settings_panel, import_replaces_the_progress_and_restarts_the_game_with_it) {
    open();
    qm::memory_store moved;
    fill(moved);
    const fs::path file = dir / app::progress_file_name;
    std::ofstream(file) << pf::write_document(moved, QM_VERSION);
    run(R"({"do":"call","component":"settings_panel_scr","op":"open_click"})");
    // Three seconds of play push the clock well past zero, so that a restarted scene, whose clock
    // begins again, reads clearly less.
    const double before = run(R"({"do":"wait","seconds":3})")["time"].get<double>();
    press("settings_import_progress_control");
    // Two more frames, on top of the one in press, give the restart time to finish before the
    // store and the scene are read.
    run(R"({"do":"frames","count":2})");
    const json store = run(R"({"do":"store"})")["store"];
    // The driver's store answer uses the plain key names, without the _x2 ending they carry in the
    // document.
    EXPECT_EQ(store["add_island"], 2);
    EXPECT_EQ(store["player_1_count"], 4);
    EXPECT_EQ(store["player_2_count"], 3);
    // Asking for 0 frames reads the clock without moving it on.
    EXPECT_LT(run(R"({"do":"frames","count":0})")["time"].get<double>(), before) << "the scene started again";
    // The restarted scene is the imported game's: seven lane boats sail.
    EXPECT_EQ(run(R"({"do":"find","tag":"player_1"})")["objects"].size() +
                  run(R"({"do":"find","tag":"player_2"})")["objects"].size(),
              7u + 1u)
        << "the first boat and the seven bought";
    ASSERT_TRUE(panel_shown()) << "the panel is back with what happened";
    EXPECT_EQ(state("settings_status")["text"], "Imported: island 2, 7 boats, 1.2K money");
    // Counted before the later import, so this one belongs to the import that succeeded.
    EXPECT_EQ(backups(), 1);
    // Export writes the fixed file; a damaged one is refused in the panel's line.
    press("settings_export_progress_control");
    EXPECT_EQ(state("settings_status")["text"], "Exported to quillmoor-progress.json");
    // An empty object is valid JSON, so the refusal comes from the missing game name and not from
    // the parser. It overwrites the file just exported.
    std::ofstream(file, std::ios::trunc) << "{}";
    press("settings_import_progress_control");
    // The panel puts its own words in front of the same reason that the import gives its caller.
    EXPECT_EQ(state("settings_status")["text"], "Not imported: it is not a Quillmoor progress file");
    // The island from the first import is still there, so the refused file changed nothing in the
    // running game.
    EXPECT_EQ(run(R"({"do":"store"})")["store"]["add_island"], 2);
}

}  // namespace
