#include "progress/welcome_back_scr.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "audio/SoundManager.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "economy/money_text.hpp"
#include "game/player_settings.hpp"
#include "game/rules.hpp"
#include "progress/splash_scr.hpp"

namespace game {

namespace {
constexpr auto kRule = rules::welcome_back;
constexpr int64_t kCapMinutes = int64_t{kRule.cap_hours} * 60;
constexpr float kPopSeconds = 0.5f;    // the card opens and closes as fast as the offers'
constexpr float kFadeSeconds = 0.3f;   // the backdrop's dimming
constexpr double kCoinFlight = 1.0;    // a money pop-up's rise and flight to the balance, seconds
// The estimate counts its contributors from 0.2 s after a start; one still 0
// after this long is the true one (nothing earns yet).
constexpr double kLongestEstimateWait = 1.0;

qm::object* card_of(qm::object* panel) { return panel ? panel->child(0) : nullptr; }

void set_text(qm::world& w, const qm::comp_ref<qm::ui_text>& label, const std::string& text) {
    if (auto* t = label.get(w)) t->text = text;
}
}  // namespace

void welcome_back_scr::reflect(qm::type_builder<welcome_back_scr>& t) {
    t.field("panel", &welcome_back_scr::panel)
        .field("away_text", &welcome_back_scr::away_text)
        .field("note_text", &welcome_back_scr::note_text)
        .field("amount_text", &welcome_back_scr::amount_text)
        .field("collect_button", &welcome_back_scr::collect_button)
        .field("amount", &welcome_back_scr::amount)
        .field("away_minutes", &welcome_back_scr::away_minutes)
        .op("collect_click", &welcome_back_scr::collect_click)
        .op("save_time", &welcome_back_scr::save_time)
        .op("refresh_balance", &welcome_back_scr::refresh_balance);
}

int32_t welcome_back_scr::minute_of(int64_t unix_seconds) {
    const int64_t seconds = unix_seconds - kEpochUnix;
    // Rounded up, also before the epoch (a clock set far back).
    const int64_t minutes = seconds >= 0 ? (seconds + 59) / 60 : -((-seconds) / 60);
    return static_cast<int32_t>(std::clamp<int64_t>(minutes, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

welcome_back_scr::reckoning welcome_back_scr::reckon(int64_t now_unix, int32_t saved, float per_minute) {
    const int64_t away_seconds = (now_unix - kEpochUnix) - int64_t{saved} * 60;
    if (away_seconds < 0) return {-((-away_seconds + 59) / 60), 0, 0, false};  // a clock set back pays nothing
    reckoning r{away_seconds / 60, 0, 0, false};
    r.paid_minutes = std::min(r.away_minutes, kCapMinutes);
    const double pay = std::max(0.0, static_cast<double>(per_minute)) * static_cast<double>(r.paid_minutes) *
                       static_cast<double>(kRule.share);
    r.amount = static_cast<float>(std::floor(pay));
    r.offered = r.away_minutes >= kRule.min_minutes && r.amount > 0;
    return r;
}

std::string welcome_back_scr::span_text(int64_t minutes) {
    if (minutes < 60) return std::to_string(minutes) + " min";
    // Past two days the minutes and hours no longer matter to anyone.
    if (minutes >= 48 * 60) return std::to_string(minutes / (24 * 60)) + " days";
    std::string text = std::to_string(minutes / 60) + " h";
    if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + " min";
    return text;
}

void welcome_back_scr::start() {
    if (!w().svc().wall_clock) return;  // no calendar in this run: nothing to measure or keep
    start_routine(keep_time());
    const qm::store& s = w().progress();
    const bool tutorial_done = s.get_int(splash_scr::tutorial) != 0;
    const qm::settings* choices = w().svc().choices;
    const bool wanted = !choices || game::player_settings::welcome_back_on(*choices);
    const bool saved_int = s.has(last_save) && !(s.get_int(last_save, 1) == 1 && s.get_int(last_save, 2) == 2);
    if (s.has(last_save) && !saved_int)
        qm::log::notice("saved progress: the time of the last save is not a whole number; counting no time away");
    // A first start has no time of its own to go by, and the tutorial plays
    // without interruptions: both only start the record.
    if (saved_int && tutorial_done && wanted)
        start_routine(offer_when_estimated());
    else
        save_time();
}

qm::routine welcome_back_scr::offer_when_estimated() {
    const double until = w().time() + kLongestEstimateWait;
    auto estimate = [this] {
        const PerminCalculator* p = PerminCalculator::Instance(w());
        return p ? p->totalIncomePerMinute : 0.0f;
    };
    while (estimate() <= 0 && w().time() < until) co_await qm::next_frame{};
    const reckoning r = reckon(w().svc().wall_clock(), w().progress().get_int(last_save), estimate());
    if (r.away_minutes < 0)
        qm::log::line("welcome back: the clock reads " + std::to_string(-r.away_minutes) +
                      " min before the last save; nothing paid");
    if (r.offered)
        offer(r);
    else
        save_time();
}

void welcome_back_scr::offer(const reckoning& r) {
    amount = r.amount;
    away_minutes = static_cast<int>(std::min<int64_t>(r.away_minutes, std::numeric_limits<int>::max()));
    set_text(w(), away_text, "You were away " + span_text(r.away_minutes));
    set_text(w(), note_text, r.paid_minutes < r.away_minutes
                                 ? "Your boats earned for the first " + std::to_string(kRule.cap_hours) + " h"
                                 : "Your boats kept earning");
    set_text(w(), amount_text, offer_text(amount));
    qm::log::line("welcome back: " + std::to_string(r.away_minutes) + " min away, " + float_text(amount));
    qm::object* backdrop = w().get(panel);
    if (!backdrop) return;
    backdrop->show(true);
    if (auto* dim = backdrop->get<qm::ui_image>()) {
        const qm::color full = dim->tint;
        dim->tint.a = 0;
        w().tweens().to_color(dim->id(), &dim->tint, full, kFadeSeconds);
    }
    if (qm::object* card = card_of(backdrop)) {
        card->set_local_scale(qm::vec3(0.0f));
        w().tweens().scale(card->id(), qm::vec3(1.0f), kPopSeconds, {.ease = qm::ease::out_back});
    }
}

void welcome_back_scr::collect_click() {
    if (amount <= 0) return;  // a second press while the card closes
    const float paid = amount;
    amount = 0;
    // The balance first, then the time: a kill between the two writes pays
    // this absence again on the next start rather than losing it.
    if (qm::object* cam = w().main_camera())
        if (auto* money = cam->get<money_scr>()) money->static_add_money(collect_button, paid);
    save_time();
    qm::log::line("welcome back: collected " + float_text(paid));
    if (auto* sound = SoundManager::Instance(w())) sound->PlayButtonSound();
    invoke("refresh_balance", kCoinFlight);
    qm::object* backdrop = w().get(panel);
    if (auto* dim = backdrop ? backdrop->get<qm::ui_image>() : nullptr)
        w().tweens().to_color(dim->id(), &dim->tint, {dim->tint.r, dim->tint.g, dim->tint.b, 0}, kPopSeconds);
    if (qm::object* card = card_of(backdrop))
        w().tweens().scale(card->id(), qm::vec3(0.0f), kPopSeconds,
                           {.ease = qm::ease::in_back, .on_complete = [&world = w(), id = panel] { world.show(id, false); }});
    else if (backdrop)
        backdrop->show(false);
}

void welcome_back_scr::save_time() {
    if (amount > 0 || !w().svc().wall_clock) return;
    w().progress().set_int(last_save, minute_of(w().svc().wall_clock()));
}

void welcome_back_scr::refresh_balance() {
    if (qm::object* cam = w().main_camera())
        if (auto* money = cam->get<money_scr>()) money->money_update();
}

qm::routine welcome_back_scr::keep_time() {
    for (;;) {
        co_await qm::wait{static_cast<double>(kRule.save_seconds)};
        save_time();
    }
}

}  // namespace game
