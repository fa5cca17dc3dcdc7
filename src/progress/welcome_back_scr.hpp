#pragma once
// "Welcome back": on a start after the game was closed, a card tells how long
// the player was away and offers what the boats earned meanwhile, a share of
// the per-minute estimate for each whole minute away up to a cap; Collect pays
// it into the balance with the usual coin flight. The time away is measured
// from the time of the last save, which this component writes every
// rules::welcome_back.save_seconds of play and when the game quits.
//
// Only a session with a calendar clock (services::wall_clock) takes part: the
// desktop game, and tests and scripts that set one. It stays out of the
// tutorial and a first start, and the setting "welcome_back" turns it off.
#include <cstdint>
#include <string>

#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace game {

class welcome_back_scr : public qm::component {
public:
    /// The time of the last save, in the store beside the progress keys but
    /// not one of the twelve progress values (an export leaves it out). A
    /// 32-bit integer of whole minutes since kEpochUnix, rounded up: the store
    /// holds 32-bit ints and floats only, a float cannot hold a Unix time to
    /// the second, and Unix seconds leave int32 in 2038, while these minutes
    /// last some four thousand years either side of 2020. Rounding up keeps the
    /// time away read back from it at or below the true one, by under a minute.
    static inline const std::string last_save = "last_save_minutes_x2";
    static constexpr int64_t kEpochUnix = 1577836800;  // 2020-01-01 00:00 UTC

    qm::object_id panel;                     // the dimmed backdrop; its child 0 is the card
    qm::comp_ref<qm::ui_text> away_text;     // "You were away 2 h 14 min"
    qm::comp_ref<qm::ui_text> note_text;     // what the amount pays for
    qm::comp_ref<qm::ui_text> amount_text;   // the amount, in the offers' money text
    qm::object_id collect_button;            // the coins fly from here
    float amount = 0;                        // earnings waiting to be collected; 0: none
    int away_minutes = 0;                    // whole minutes of the absence on offer

    static void reflect(qm::type_builder<welcome_back_scr>& t);
    void start() override;

    /// Pays the waiting earnings once, closes the card and saves the time.
    void collect_click();
    /// Writes the time of the last save, unless earnings wait to be collected:
    /// until then the absence they pay for stays on record, so that a game
    /// closed or killed before Collect offers it again (never twice: Collect
    /// writes the time).
    void save_time();
    /// Shows the stored balance once the collected coins reach it.
    void refresh_balance();

    /// What an absence pays: from the clock's reading `now_unix`, the saved
    /// minute `saved` and the per-minute estimate `per_minute`.
    struct reckoning {
        int64_t away_minutes;  // whole minutes; negative: the clock was set back
        int64_t paid_minutes;  // 0 .. the cap
        float amount;          // whole money
        bool offered;          // away long enough, and something to pay
    };
    static reckoning reckon(int64_t now_unix, int32_t saved, float per_minute);
    /// The stored form of the Unix time `unix_seconds` (see last_save), clamped to int32.
    static int32_t minute_of(int64_t unix_seconds);
    /// "14 min", "2 h 14 min", "3 h", "5 days".
    static std::string span_text(int64_t minutes);

private:
    qm::routine offer_when_estimated();
    qm::routine keep_time();
    void offer(const reckoning& r);
};

}  // namespace game
