/*
 * Free functions without state of their own: the ships pass in the world, object ids and their own
 * timer, and objects are looked up afresh on each call. An offer runs from draw_bonus and
 * open_offer to close_offer and offer_countdown. The ad side runs from ask_for_rewarded_ad to
 * collect_reward, which polls a flag on the main camera's RewardedAD.
 */
#include "ships/special_ship.hpp"

#include "ads/RewardedAD.hpp"
#include "audio/SoundManager.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "game/scene_roles.hpp"
#include "platform/ui.hpp"

namespace game {

namespace {
constexpr float kPopSeconds = 0.5f;  // the offer pop-up opens and closes this fast
constexpr size_t kAmountChild = 2;   // the pop-up's child that holds the amount label

RewardedAD* rewarded_on_camera(qm::world& w) {
    qm::object* cam = w.main_camera();
    return cam ? cam->get<RewardedAD>() : nullptr;
}

bool on_canvas(const qm::object& o) {
    for (const qm::object* p = &o; p; p = p->parent())
        if (p->get<qm::canvas>()) return true;
    return false;
}
}  // namespace

PerminCalculator* income_estimate(qm::world& w) { return PerminCalculator::Instance(w); }

SoundManager* sound_effects(qm::world& w) { return SoundManager::Instance(w); }

float draw_bonus(qm::world& w, float lo, float hi) {
    const float factor = w.rng().range(lo, hi);
    const PerminCalculator* estimate = income_estimate(w);
    return factor * (estimate ? estimate->totalIncomePerMinute : 0.0f);
}

// A missing estimate is not pending: there is nothing to wait for, and draw_bonus gives 0.
bool estimate_pending(qm::world& w) {
    const PerminCalculator* estimate = income_estimate(w);
    return estimate && estimate->totalIncomePerMinute <= 0;
}

qm::routine offer_amount_when_estimated(qm::world& w, float lo, float hi, std::function<void(float)> set) {
    constexpr double kLongest = 1.0;  // seconds; an estimate still 0 then is the true one
    const double until = w.time() + kLongest;
    while (estimate_pending(w) && w.time() < until) co_await qm::next_frame{};
    // If the second runs out with the estimate still at 0, set is not called and the text written
    // at the opening stays.
    if (!estimate_pending(w)) set(draw_bonus(w, lo, hi));
}

void pay_bonus(qm::world& w, qm::object_id pos, float amount) {
    if (qm::object* cam = w.main_camera())
        if (auto* money = cam->get<money_scr>()) money->static_add_money(pos, amount);
}

void open_offer(qm::world& w, qm::object_id popup) {
    qm::object* o = w.get(popup);
    if (!o) return;
    w.tweens().kill_all(popup);  // a close still running would hide it again
    o->show(true);
    // The growth must start from 0, whatever scale an interrupted close left behind.
    o->set_local_scale(qm::vec3(0.0f));
    w.tweens().scale(popup, qm::vec3(1.0f), kPopSeconds, {.ease = qm::ease::out_back, .motion = qm::motion::pop});
}

void close_offer(qm::world& w, qm::object_id popup) {
    w.tweens().scale(popup, qm::vec3(0.0f), kPopSeconds,
                     {.ease = qm::ease::in_back,
                      .on_complete = [&w, popup] { w.show(popup, false); },
                      .motion = qm::motion::pop});
}

void set_offer_amount(qm::world& w, qm::object_id popup, const std::string& text) {
    qm::object* o = w.get(popup);
    qm::object* label = o ? o->child(kAmountChild) : nullptr;
    if (auto* t = label ? label->get<qm::ui_text>() : nullptr) t->text = text;
}

void ask_for_rewarded_ad(qm::world& w) {
    qm::log::line("show_ad");
    if (RewardedAD* ad = RewardedAD::Instance(w)) ad->ShowLoadedRewardedAd();
}

bool reward_waiting(qm::world& w) {
    const RewardedAD* ad = rewarded_on_camera(w);
    return ad && ad->reward_gain;
}

bool collect_reward(qm::world& w) {
    RewardedAD* ad = rewarded_on_camera(w);
    // Reading and clearing go together, so the first caller takes the reward and the next one gets
    // false.
    if (!ad || !ad->reward_gain) return false;
    ad->reward_gain = false;
    return true;
}

void mark_badge_waiting(qm::world& w, qm::object_id badge, bool waiting) {
    qm::object* b = w.get(badge);
    qm::object* mark = b ? badge_waiting_mark(*b) : nullptr;
    // The oil ship calls this each frame, so show() is called just when the state changes.
    if (mark && mark->shown_self() != waiting) mark->show(waiting);
}

qm::vec2 screen_point(qm::world& w, qm::object_id of) {
    const qm::object* o = w.get(of);
    if (!o) return {0, 0};
    if (on_canvas(*o)) return qm::vec2(o->position());
    return qm::world_to_screen(w, o->position());
}

void float_icon_over(qm::world& w, qm::object_id icon, qm::object_id over) {
    qm::object* i = w.get(icon);
    qm::object* holder = i ? i->parent() : nullptr;
    // A missing target has to be caught here: screen_point would answer 0, 0 and the icon would
    // jump there.
    if (!holder || !w.get(over)) return;
    const qm::vec2 p = screen_point(w, over);
    holder->set_position({p.x, p.y, 0});
}

// The reference is used across the waits, so timer must outlive the routine. A new start while one
// is running sets the value back to 20.
qm::routine offer_countdown(int& timer) {
    timer = kOfferSeconds;
    while (timer > 0) {
        co_await qm::wait{1.0};
        // Tested again after the wait, because another countdown on the same timer may have
        // brought it to 0 meanwhile.
        if (timer > 0) --timer;
    }
}

}  // namespace game
