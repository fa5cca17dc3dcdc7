// Welcome back: what an absence pays (a table of times away), and on the game
// scene itself the card on a start after the game was closed -- shown when it
// should be, paid exactly once by Collect, kept across a game killed before
// Collect, and left out of the tutorial, a first start, a session without a
// calendar and a player who turned it off. The time of the last save stays
// out of the progress values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "app/driver.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/money_text.hpp"
#include "game/rules.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "game/player_settings.hpp"
#include "progress/welcome_back_scr.hpp"
#include "support/game_session.hpp"

namespace {

using game::splash_scr;
using game::welcome_back_scr;
using game::rules::welcome_back;

constexpr int64_t kMinute = 60, kHour = 3600;
constexpr int64_t kCapMinutes = int64_t{welcome_back.cap_hours} * 60;
// 2026-01-01 00:00:30 UTC: half a minute past a whole minute, so the
// rounding of the saved minute shows.
constexpr int64_t kNow = 1767225630;
// 2026-01-01 00:00 UTC: the game scene tests start on a whole minute, where
// the saved minute is exact.
constexpr int64_t kStart = 1767225600;

// ---- what an absence pays --------------------------------------------------------------

TEST(welcome_back_reckoning, pays_a_share_of_the_estimate_per_whole_minute_up_to_the_cap) {
    constexpr float kPerMinute = 200;
    const auto paid = [](int64_t minutes) {
        return static_cast<float>(std::floor(kPerMinute * static_cast<double>(minutes) * welcome_back.share));
    };
    struct row {
        const char* what;
        int64_t away_seconds;  // from the save to the start
        int64_t away_minutes;
        float amount;
        bool offered;
    };
    const row rows[] = {
        {"no time away", 0, 0, 0, false},
        {"below the minimum", 40, 0, 0, false},
        {"just the minimum", welcome_back.min_minutes * kMinute, welcome_back.min_minutes,
         paid(welcome_back.min_minutes), true},
        {"an hour", kHour, 60, paid(60), true},
        {"an hour and a half minute: whole minutes", kHour + 30, 60, paid(60), true},
        {"at the cap", kCapMinutes * kMinute, kCapMinutes, paid(kCapMinutes), true},
        {"past the cap", 3 * kCapMinutes * kMinute, 3 * kCapMinutes, paid(kCapMinutes), true},
        {"the clock set back", -5 * kMinute, -5, 0, false},
        {"a clock a century ahead", 100LL * 365 * 24 * kHour, 100LL * 365 * 24 * 60, paid(kCapMinutes), true},
    };
    for (const row& r : rows) {
        // A save at a whole minute, so that the stored minute is exact.
        const int64_t saved_at = kNow - 30;
        const int32_t saved = welcome_back_scr::minute_of(saved_at);
        const auto got = welcome_back_scr::reckon(saved_at + r.away_seconds, saved, kPerMinute);
        EXPECT_EQ(got.away_minutes, r.away_minutes) << r.what;
        EXPECT_EQ(got.amount, r.amount) << r.what;
        EXPECT_EQ(got.offered, r.offered) << r.what;
        EXPECT_LE(got.paid_minutes, kCapMinutes) << r.what;
    }
    EXPECT_FALSE(welcome_back_scr::reckon(kNow + kHour, welcome_back_scr::minute_of(kNow), 0).offered)
        << "nothing earns: nothing to offer";
}

TEST(welcome_back_reckoning, the_saved_minute_never_makes_the_absence_longer) {
    // Saved half a minute past a minute, back 59 s later: less than a minute
    // away, whatever the rounding.
    EXPECT_EQ(welcome_back_scr::reckon(kNow + 59, welcome_back_scr::minute_of(kNow), 100).away_minutes, 0);
    for (int64_t s = 0; s < 120; s += 7) {
        const int64_t at = kNow + s;
        const auto r = welcome_back_scr::reckon(at + 10 * kMinute, welcome_back_scr::minute_of(at), 100);
        EXPECT_TRUE(r.away_minutes == 9 || r.away_minutes == 10) << s;
    }
    // The stored minutes reach far either way and stop at the int32 ends.
    EXPECT_EQ(welcome_back_scr::minute_of(welcome_back_scr::kEpochUnix), 0);
    EXPECT_EQ(welcome_back_scr::minute_of(welcome_back_scr::kEpochUnix + 1), 1);
    EXPECT_EQ(welcome_back_scr::minute_of(welcome_back_scr::kEpochUnix - 61), -1);
    const int64_t year_4000 = 64060588800;
    EXPECT_GT(welcome_back_scr::minute_of(year_4000), 0);
    EXPECT_LT(welcome_back_scr::minute_of(year_4000), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(welcome_back_scr::minute_of(std::numeric_limits<int64_t>::max() / 2), std::numeric_limits<int32_t>::max());
}

TEST(welcome_back_reckoning, the_time_away_reads_in_minutes_hours_or_days) {
    const std::pair<int64_t, const char*> rows[] = {
        {1, "1 min"}, {59, "59 min"}, {60, "1 h"}, {134, "2 h 14 min"}, {47 * 60 + 59, "47 h 59 min"},
        {48 * 60, "2 days"}, {400 * 24 * 60 + 5, "400 days"},
    };
    for (const auto& [minutes, text] : rows) EXPECT_EQ(welcome_back_scr::span_text(minutes), text) << minutes;
}

// ---- on the game scene -----------------------------------------------------------------

constexpr double kStep = 1.0 / 30;

// The game scene with a calendar clock the test sets; the clock runs on with
// the time played (which a scene load does not set back), as it does in play.
struct session : game_test::game_session {
    qm::settings choices;
    int64_t base = kStart;  // the clock's reading when `played` was `base_played`
    double played = 0;     // seconds stepped, across scene loads
    double base_played = 0;

    session() : game_session(kStep) {
        w.svc().choices = &choices;
        w.end_of_frame.push_back([this](qm::world& at) { played += at.delta(); });
        w.svc().wall_clock = [this] { return base + static_cast<int64_t>(std::floor(played - base_played)); };
    }
    int64_t now() { return w.svc().wall_clock(); }
    /// The game closed now and started again `seconds` later (nothing is
    /// written at a kill; a quit goes through save_time first).
    void restart_after(int64_t seconds) {
        base = now() + seconds;
        base_played = played;
        ASSERT_TRUE(load());
        run(1.5);  // the estimate settles and the card opens
    }
    void finished_tutorial() {
        splash_scr::write_first_run_defaults(store);
        store.set_int(splash_scr::tutorial, 1);
        store.set_int(splash_scr::add_road, 2);
        store.set_int(splash_scr::open_road_no, 1);
        store.set_int(splash_scr::upgrade_count, 1);
    }
    welcome_back_scr& away() { return *w.main_camera()->get<welcome_back_scr>(); }
    bool card_up() { return object("welcome_back").shown(); }
    float money() const { return store.get_float(splash_scr::money); }
    float estimate() { return w.find_component<game::PerminCalculator>()->totalIncomePerMinute; }
    bool has_saved_time() const { return store.has(welcome_back_scr::last_save); }
    int32_t saved_minute() const { return store.get_int(welcome_back_scr::last_save); }
    std::string text(const char* name) { return object(name).get<qm::ui_text>()->text; }
    // A press on the Collect button's middle, through real picking.
    void press_collect() {
        const qm::vec3 at = object("welcome_back_collect").position();
        w.input().pointer_down({at.x, at.y});
        w.input().pointer_up({at.x, at.y});
        step();
    }
};

class welcome_back_session : public ::testing::Test {
protected:
    void SetUp() override {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
    }
    void TearDown() override { qm::log::set_quiet_notices(false); }
};

TEST_F(welcome_back_session, collect_pays_the_absence_once) {
    session s;
    s.finished_tutorial();
    s.restart_after(0);
    EXPECT_FALSE(s.card_up()) << "a first start has no time away";
    ASSERT_TRUE(s.has_saved_time()) << "the first start begins the record";

    s.restart_after(2 * kHour + 14 * kMinute);
    ASSERT_TRUE(s.card_up());
    const float estimate = s.estimate();
    ASSERT_GT(estimate, 0);
    const float expected = std::floor(estimate * 134 * welcome_back.share);
    EXPECT_EQ(s.away().amount, expected);
    EXPECT_EQ(s.text("welcome_back_away"), "You were away 2 h 14 min");
    EXPECT_EQ(s.text("welcome_back_amount"), game::offer_text(expected));

    // The Collect button is a large target, pressed like any other.
    const qm::object& button = s.object("welcome_back_collect");
    EXPECT_GE(button.get<qm::ui_rect>()->size.x, 48);
    EXPECT_GE(button.get<qm::ui_rect>()->size.y, 48);
    const float before = s.money();
    s.press_collect();
    EXPECT_EQ(s.money(), before + expected) << "paid into the balance at once";
    EXPECT_EQ(s.saved_minute(), welcome_back_scr::minute_of(s.now())) << "Collect writes the time";
    s.press_collect();
    EXPECT_EQ(s.money(), before + expected) << "a second press pays nothing";
    const qm::object* coins = nullptr;
    s.w.for_each_object([&](qm::object& o) {
        if (o.name() == "come_up_money" && o.shown() && o.child(0) &&
            o.child(0)->get<qm::ui_text>()->text == game::bonus_popup_text(expected))
            coins = &o;
    });
    ASSERT_TRUE(coins) << "the amount flies to the balance as a money pop-up";
    EXPECT_NEAR(coins->position().x, button.position().x, 1) << "rising from the button";
    EXPECT_GE(coins->position().y, button.position().y) << "rising from the button";
    EXPECT_LT(coins->position().y, button.position().y + 150) << "rising from the button";
    s.run(1.5);
    EXPECT_FALSE(s.card_up());
    EXPECT_EQ(s.text("money_text"), game::balance_text(s.money())) << "the balance label caught up";

    const float after = s.money();
    s.restart_after(20);
    EXPECT_FALSE(s.card_up()) << "a restart after Collect pays nothing again";
    EXPECT_EQ(s.away().amount, 0);
    EXPECT_LT(s.money(), after + expected / 2) << "only the gates paid since";
}

TEST_F(welcome_back_session, a_game_killed_before_collect_offers_the_absence_again) {
    session s;
    s.finished_tutorial();
    s.restart_after(0);
    s.restart_after(kHour);
    ASSERT_TRUE(s.card_up());
    const int32_t saved = s.saved_minute();
    const float offered = s.away().amount;
    // Play goes on behind the card past a periodic save, and a quit asks for
    // one: the absence stays on record while it waits.
    s.run(welcome_back.save_seconds + 5);
    s.away().save_time();
    EXPECT_EQ(s.saved_minute(), saved);

    const float before = s.money();
    s.restart_after(10 * kMinute);  // killed with the card up
    ASSERT_TRUE(s.card_up()) << "not lost";
    EXPECT_GE(s.away().away_minutes, 70) << "the whole absence, counted from the last save";
    EXPECT_GE(s.away().amount, offered);
    const float again = s.away().amount;
    const float at_collect = s.money();
    s.away().collect_click();
    EXPECT_EQ(s.money(), at_collect + again);
    s.restart_after(10);
    EXPECT_FALSE(s.card_up()) << "not paid twice";
    EXPECT_LT(s.money() - before, again + s.estimate()) << "one payment for the absence, gates aside";
}

TEST_F(welcome_back_session, play_keeps_the_time_of_the_last_save_current) {
    session s;
    s.finished_tutorial();
    s.restart_after(0);
    const int32_t first = s.saved_minute();
    s.run(welcome_back.save_seconds / 2.0);
    EXPECT_EQ(s.saved_minute(), first) << "not on every frame";
    s.run(3 * welcome_back.save_seconds);
    EXPECT_GE(s.saved_minute(), welcome_back_scr::minute_of(s.now() - welcome_back.save_seconds))
        << "within a save interval of the clock (" << welcome_back.save_seconds << " s)";
    EXPECT_GT(s.saved_minute(), first);
}

TEST_F(welcome_back_session, the_card_stays_away_where_it_does_not_belong) {
    struct row {
        const char* what;
        bool tutorial_done;
        bool setting_on;
        int64_t away;  // seconds from the last save to the start
        bool offered;
    };
    const row rows[] = {
        {"an hour away", true, true, kHour, true},
        {"below the minimum", true, true, 30, false},
        {"the clock set back", true, true, -3 * kHour, false},
        {"the tutorial not done", false, true, kHour, false},
        {"the setting off", true, false, kHour, false},
    };
    for (const row& r : rows) {
        session s;
        s.finished_tutorial();
        if (!r.tutorial_done) s.store.set_int(splash_scr::tutorial, 0);
        if (!r.setting_on) s.choices.set_bool(game::player_settings::welcome_back, false);
        s.restart_after(0);
        s.restart_after(r.away);
        EXPECT_EQ(s.card_up(), r.offered) << r.what;
        EXPECT_EQ(s.away().amount > 0, r.offered) << r.what;
        if (!r.offered) {
            EXPECT_EQ(s.saved_minute(), welcome_back_scr::minute_of(s.now()))
                << r.what << ": the record starts again from this start";
        }
    }
}

TEST_F(welcome_back_session, a_session_without_a_calendar_writes_and_shows_nothing) {
    // Autoplay, benchmarks and scripts that set no clock.
    session s;
    s.w.svc().wall_clock = nullptr;
    s.finished_tutorial();
    s.store.set_int(welcome_back_scr::last_save, welcome_back_scr::minute_of(kNow - 5 * kHour));
    const int32_t saved = s.saved_minute();
    ASSERT_TRUE(s.load());
    s.run(2 * welcome_back.save_seconds);
    EXPECT_FALSE(s.card_up());
    EXPECT_EQ(s.saved_minute(), saved);
}

TEST_F(welcome_back_session, the_last_save_is_not_a_progress_value) {
    session s;
    s.finished_tutorial();
    s.restart_after(0);
    ASSERT_TRUE(s.has_saved_time());
    for (const auto& k : splash_scr::keys()) EXPECT_NE(*k.key, welcome_back_scr::last_save) << k.field;
    app::driver d(s.w, 30);
    const qm::json answer = qm::json::parse(d.handle(R"({"do":"store"})"));
    EXPECT_EQ(answer["store"].size(), splash_scr::keys().size());
    const qm::json clock = qm::json::parse(d.handle(R"({"do":"clock"})"));
    EXPECT_EQ(clock["last_save"], welcome_back_scr::kEpochUnix + int64_t{s.saved_minute()} * 60)
        << "the driver reads it on its own";
    // A save copied by its progress values, as an export moves it, starts the record afresh.
    session copy;
    game_test::copy_progress(s.store, copy.store);
    EXPECT_FALSE(copy.has_saved_time());
}

}  // namespace
