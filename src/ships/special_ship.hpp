#pragma once
// What the fishing boat and the oil ship share: their bonus draw and payout,
// the offer pop-up's opening and closing, the offer countdown, the rewarded
// ad they ask for and the reward they collect, and the floating icons that
// follow them on screen.
#include <functional>
#include <string>

#include "platform/engine.hpp"

namespace game {

class PerminCalculator;
class SoundManager;

/// The world's income-per-minute estimate, or null.
PerminCalculator* income_estimate(qm::world& w);
/// The world's sound effects, or null.
SoundManager* sound_effects(qm::world& w);

/// A bonus of [lo, hi] (both ends included) times the current income per minute.
float draw_bonus(qm::world& w, float lo, float hi);
/// The income estimate counts its contributors only from 0.2 s after a
/// start, so an offer opened in that moment (the oil ship's offer point lies
/// just past its route's start) would read 0. True while it is 0.
bool estimate_pending(qm::world& w);
/// While the estimate is 0 this waits frame by frame, a second at most, then
/// hands a new draw of [lo, hi] times the estimate to `set` (the offer's text).
qm::routine offer_amount_when_estimated(qm::world& w, float lo, float hi, std::function<void(float)> set);
/// Pays `amount` into the balance with a pop-up rising from `pos`.
void pay_bonus(qm::world& w, qm::object_id pos, float amount);

/// Shows the offer pop-up and grows it from nothing over 0.5 s (out-back).
void open_offer(qm::world& w, qm::object_id popup);
/// Shrinks the pop-up to nothing over 0.5 s (in-back), then hides it.
void close_offer(qm::world& w, qm::object_id popup);
/// The text of the pop-up's amount label (its child 2).
void set_offer_amount(qm::world& w, qm::object_id popup, const std::string& text);

/// Logs "show_ad" and shows the loaded rewarded ad, if the network has one ready.
void ask_for_rewarded_ad(qm::world& w);
/// True while a rewarded ad's reward waits to be collected.
bool reward_waiting(qm::world& w);
/// Collects the waiting reward: true when there was one (it is then gone).
bool collect_reward(qm::world& w);

/// Shows the waiting mark of the ad badge `badge` while `waiting` (an
/// accepted video's reward not in yet), so that the badge's two states,
/// "tap to watch" and "reward on its way", differ by more than timing.
void mark_badge_waiting(qm::world& w, qm::object_id badge, bool waiting);
/// Where an object is on screen, canvas units: a UI element's own position,
/// a world object's point as the main camera sees it.
qm::vec2 screen_point(qm::world& w, qm::object_id of);
/// Puts the parent of `icon` at the screen point of `over`.
void float_icon_over(qm::world& w, qm::object_id icon, qm::object_id over);

/// Seconds an offer's countdown runs after accept or reject (and its value
/// while the pop-up is open); whole seconds.
inline constexpr int kOfferSeconds = 20;
/// The ships' cruising speed, world units per second.
inline constexpr float kShipSpeed = 15;
/// How often a waiting ship looks for the reward, seconds.
inline constexpr double kRewardPoll = 0.2;

/// Sets `timer` to 20, then takes one off a second until it is 0. Two
/// countdowns on one timer each take one off, but never below 0.
qm::routine offer_countdown(int& timer);

}  // namespace game
