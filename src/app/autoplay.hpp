#pragma once
// The autoplay player: plays the game scene headless from the end of the
// tutorial, buying like a sensible idle player, and reports the pace of the
// economy (docs/economy.md, docs/scripting.md).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/session.hpp"
#include "upgrades/ui_scr.hpp"

namespace app {

/// What the autoplay player does about ads. With `accept` or `decline` the
/// game runs on the house ad network (its load, countdown and close timings,
/// on game time); with `none` no ad ever loads, so no special ship comes.
enum class ad_choice { none, accept, decline };
/// "none", "accept", "decline".
const char* ad_choice_name(ad_choice c);

struct autoplay_settings {
    double hours = 4;              // game time to play, hours (> 0)
    double taps_per_second = 0;    // taps on random lane boats per second of game time (0: none)
    int fps = 30;                  // fixed frames per second of game time
    double decision_seconds = 0.25;  // game time between two looks at the upgrade panel
    ad_choice ads = ad_choice::none;
};

/// The ads of a run with the house network.
struct autoplay_ads {
    int offers = 0;              // special-ship offers answered
    int rewards = 0;             // rewarded ads watched to their reward
    int bonuses = 0;             // bonuses paid by the ships
    double bonus_money = 0;      // what they paid
    int interstitials = 0;       // interstitials shown
    double covered_seconds = 0;  // game time a full-screen ad covered the game
};

/// One purchase: game time, the upgrade, its level after, price paid and the
/// balance left.
struct autoplay_purchase {
    double time = 0;
    game::upgrade what = game::upgrade::road;
    int level = 0;
    double price = 0;
    double balance = 0;
};

/// One game minute, sampled at its end.
struct autoplay_minute {
    double time = 0;      // seconds of game time at the sample
    double estimate = 0;  // the per-minute estimate (PerminCalculator) at the sample
    double earned = 0;    // money actually earned during the minute
    double balance = 0;
};

struct autoplay_report {
    autoplay_settings settings;
    uint64_t seed = 1;
    double start_balance = 0;  // the gift's rest after canal 1
    std::vector<autoplay_purchase> purchases;
    std::vector<autoplay_minute> minutes;
    double longest_wait = 0;       // seconds between two purchases (the first counts from the start)
    double longest_wait_from = 0;  // game time the longest wait began
    std::optional<double> capped_at;  // game time after which every button showed "MAX"
    std::array<int, 4> levels{};      // final levels, indexed by game::upgrade
    int boats = 0;                    // counted lane boats at the end
    double balance = 0;               // at the end
    double game_seconds = 0;          // game time played
    double wall_seconds = 0;          // wall time the run took
    long taps = 0;                    // taps dispatched
    autoplay_ads ads;
};

/// Store key name of an upgrade for reports: "road", "boat", "income", "island".
const char* upgrade_name(game::upgrade u);

/// Sets `s`'s progress store to what a finished tutorial leaves (canal 1 open,
/// its price paid from the 100-money gift), loads the game scene into `s` and
/// plays `a.hours` of game time at the fixed step. `s` must come from
/// open_session; its world's random numbers decide the boats' paths, `seed`
/// the boats tapped. Returns false with one line in `error` when the scene
/// lacks the upgrade panel or cannot be loaded.
bool run_autoplay(session& s, const autoplay_settings& a, uint64_t seed, autoplay_report& out, std::string& error);

/// The report as JSON (layout in docs/scripting.md).
std::string report_json(const autoplay_report& r);
/// A few readable lines: islands, longest wait, end state, wall time.
std::string report_summary(const autoplay_report& r);

/// `quillmoor --headless --autoplay`: plays, prints the summary, writes the
/// JSON report to `o.report` when set. Returns the process exit code.
int run_autoplay_cli(const options& o);

}  // namespace app
