// The same first run at any frame rate: the headless driver plays the whole
// tutorial at 10 to 144 frames a second, and every text the guide's bubble
// shows, every stage flag and every balance comes in the same order as at 60.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "support/game_session.hpp"
#include "tutorial/tutorial_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace {

using game::splash_scr;

// What the player sees, as the sequence of distinct values of each channel,
// recorded after every step of the world.
struct trace {
    std::vector<std::vector<std::string>> texts{5};  // the bubble's five labels
    std::vector<std::string> stages;
    std::vector<float> balances;
    std::string stuck;  // the first wait that never ended, if any
};

template <class T>
void note(std::vector<T>& seen, const T& v) {
    if (seen.empty() || seen.back() != v) seen.push_back(v);
}

// The first place two sequences part, or "" when they are equal.
template <class T>
std::string first_difference(const std::vector<T>& got, const std::vector<T>& want) {
    for (size_t i = 0; i < got.size() || i < want.size(); ++i) {
        if (i < got.size() && i < want.size() && got[i] == want[i]) continue;
        std::ostringstream out;
        out << "value " << i << " of " << want.size() << ": ";
        if (i < got.size())
            out << "'" << got[i] << "'";
        else
            out << "nothing";
        out << " instead of ";
        if (i < want.size())
            out << "'" << want[i] << "'";
        else
            out << "nothing";
        return out.str();
    }
    return "";
}

const char* const kLabels[] = {"first_text_ui", "second_text_ui", "third_text_ui", "fourth_text_ui", "fifth_text_ui"};

// Plays the tutorial through the driver at `fps`. Each move waits for its
// moment in whole half seconds, which every rate here ends a frame on, so all
// rates take each move at the same game time.
trace play_tutorial(int fps) {
    game_test::game_session s(1.0 / 60);
    trace t;
    if (!s.load()) {
        t.stuck = "the game scene did not load";
        return t;
    }
    app::driver d(s.w, fps);
    auto& tutorial = *s.w.main_camera()->get<game::tutorial_scr>();
    std::vector<qm::object_id> labels;
    for (const char* name : kLabels) labels.push_back(s.object(name).id());
    qm::object& first_boat = s.object("player_1_first");
    s.w.end_of_frame.push_back([&](qm::world& w) {
        for (size_t i = 0; i < labels.size(); ++i) {
            qm::object* o = w.get(labels[i]);
            note(t.texts[i], o && o->shown() ? o->get<qm::ui_text>()->text : std::string("(hidden)"));
        }
        const qm::object* tap = first_boat.child(size_t{1});
        std::ostringstream stage;
        stage << "first_tab=" << tutorial.first_tab_flag << " second_tab=" << tutorial.second_tab_flag
              << " fourth_tab=" << tutorial.fourth_tab_flag << " prompt=" << tutorial.tap_to_continue_anim_flag
              << " boat_tap=" << (tap && tap->shown()) << " done=" << s.store.get_int(splash_scr::tutorial);
        note(t.stages, stage.str());
        note(t.balances, s.store.get_float(splash_scr::money));
    });
    auto ask = [&](const std::string& line) {
        const qm::json answer = qm::json::parse(d.handle(line));
        if (!answer.value("ok", false) && t.stuck.empty()) t.stuck = line + ": " + answer.dump();
    };
    auto wait_for = [&](const char* what, const std::function<bool()>& done) {
        for (int i = 0; i < 80 && t.stuck.empty(); ++i) {
            if (done()) return true;
            ask(R"({"do":"wait","seconds":0.5})");
        }
        if (t.stuck.empty()) t.stuck = std::string("waited 40 s for ") + what;
        return false;
    };
    const char* tab = R"({"do":"call","component":"tutorial_scr","op":"tab_click"})";
    if (wait_for("the first text", [&] { return tutorial.first_tab_flag; })) ask(tab);
    if (wait_for("the second text", [&] { return tutorial.second_tab_flag; })) ask(tab);
    if (wait_for("the canal button", [&] { return s.ui().active(game::upgrade::road); })) {
        ask(R"({"do":"call","component":"ui_scr","op":"add_road_button_click_down"})");
        ask(R"({"do":"call","component":"ui_scr","op":"add_road_button_click_Up"})");
    }
    if (wait_for("the first money", [&] { return tutorial.fourth_tab_flag; })) ask(tab);
    qm::object* boat_tap = first_boat.child(size_t{1});
    if (wait_for("the tap on the boat", [&] { return boat_tap && boat_tap->shown(); }))
        ask(R"({"do":"tap","tag":"player_1","index":0})");
    ask(R"({"do":"wait","seconds":2})");
    s.w.end_of_frame.clear();
    return t;
}

class frame_rate : public ::testing::Test {
protected:
    void SetUp() override {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
    }
    void TearDown() override {
        qm::log::set_quiet_notices(false);
        qm::log::take_lines();
    }
};

TEST_F(frame_rate, the_tutorial_plays_the_same_from_10_to_144_frames_a_second) {
    const trace at60 = play_tutorial(60);
    ASSERT_EQ(at60.stuck, "");
    // The reference run is the tutorial as written: each text typed once, to its end.
    auto typed_once = [](const std::vector<std::string>& seen, const std::string& text) {
        for (const std::string& v : seen)
            if (v != "(hidden)" && text.compare(0, v.size(), v) != 0) return "'" + v + "' is not part of it";
        return std::find(seen.begin(), seen.end(), text) == seen.end() ? std::string("never whole") : std::string();
    };
    EXPECT_EQ(typed_once(at60.texts[3], "Congratulations! You have earned your first money!"), "");
    EXPECT_EQ(typed_once(at60.texts[4], "These boats will pay you! You can make them move faster by tapping on them"), "");
    EXPECT_NE(at60.stages.back().find("done=1"), std::string::npos) << at60.stages.back();
    ASSERT_GE(at60.balances.size(), 3u) << "the gift, the canal, the first earnings";

    for (int fps : {10, 20, 30, 144}) {
        const trace t = play_tutorial(fps);
        EXPECT_EQ(t.stuck, "") << fps << " fps";
        for (size_t i = 0; i < t.texts.size(); ++i)
            EXPECT_EQ(first_difference(t.texts[i], at60.texts[i]), "") << fps << " fps, " << kLabels[i];
        EXPECT_EQ(first_difference(t.stages, at60.stages), "") << fps << " fps, stages";
        EXPECT_EQ(first_difference(t.balances, at60.balances), "") << fps << " fps, balance";
    }
}

}  // namespace
