/*
 * Drives a lap as stop handlers and routines that hand over through the follower's speed: a stop
 * sets it to 0, and whatever ends the stop sets it back to kShipSpeed. At the offer the ship waits
 * for a button and then for loop_for_add to collect a reward; at the oil point loop() times work
 * and payment; at the rest point a wait ends the lap. The public timer is the one value the other
 * ship looks at, so it has to stay above 0 while this offer holds the other back.
 */
#include "ships/oil_ship_scr.hpp"

#include "audio/SoundManager.hpp"
#include "audio/caption_scr.hpp"
#include "economy/money_text.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "ships/special_ship.hpp"

namespace game {

namespace {
constexpr double kPayAfter = 3;  // seconds into the work that the bonus is paid
// Must not be below kPayAfter: loop() waits 3 s, pays, then waits the remaining 7 - 3 = 4 s.
constexpr double kWorking = 7;   // seconds the ship works at its oil point
}  // namespace

void oil_ship_scr::reflect(qm::type_builder<oil_ship_scr>& t) {
    t.field("uitransform", &oil_ship_scr::uitransform)
        .field("video_uiuse", &oil_ship_scr::video_uiuse)
        .field("oil_ship_option_ui", &oil_ship_scr::oil_ship_option_ui)
        .field("oil_image", &oil_ship_scr::oil_image)
        .field("OilPoint", &oil_ship_scr::OilPoint)
        .field("wait_time", &oil_ship_scr::wait_time)
        .field("timer", &oil_ship_scr::timer)
        .field("fisher_boat", &oil_ship_scr::fisher_boat)
        .op("oil_first_stop", &oil_ship_scr::oil_first_stop)
        .op("oil_second_stop", &oil_ship_scr::oil_second_stop)
        .op("oil_finish_stop", &oil_ship_scr::oil_finish_stop)
        .op("oil_ship_onay_click", &oil_ship_scr::oil_ship_onay_click)
        .op("oil_ship_red_click", &oil_ship_scr::oil_ship_red_click)
        .op("oil_ship_button_click", &oil_ship_scr::oil_ship_button_click)
        .op("oil_ship_onay_click_2", &oil_ship_scr::oil_ship_onay_click_2);
}

void oil_ship_scr::start() {
    anim = obj().get<qm::animator>();
    set_animation_speed(0);
}

void oil_ship_scr::update() {
    float_icon_over(w(), video_uiuse, uitransform);
    mark_badge_waiting(w(), video_uiuse, routine_running(watcher_));
}

// ---- the offer ------------------------------------------------------------------------

void oil_ship_scr::oil_first_stop() {
    // While the other offer is open or counting down, just the stop at the end happens now, and
    // popup_wait calls this method again later. The running check keeps a second arrival from
    // starting a second wait.
    if (fishing_boat_timer() != 0) {
        if (!routine_running(fisher_wait_)) fisher_wait_ = start_routine(popup_wait());
    } else {
        w().show(OilPoint);
        if (qm::ui_image* img = oil_image.get(w())) img->fill_amount = 1;
        w().show(oil_ship_option_ui);
        // Set but not yet counting: close_popup starts the countdown, so an unanswered pop-up
        // holds the other ship for as long as it is open.
        timer = kOfferSeconds;
        if (SoundManager* s = sound_effects(w())) s->PlayAdvertisementReady();
        caption(w(), captions::oil_offer);
        open_offer(w(), oil_ship_option_ui);
        set_offer_amount(w(), oil_ship_option_ui, oil_offer_text(draw_bonus(w(), minCoefficient, maxCoefficient)));
        // With the estimate still at 0 the amount just written is 0 too, so a later draw replaces
        // it.
        if (estimate_pending(w()))
            start_routine(offer_amount_when_estimated(w(), minCoefficient, maxCoefficient, [this](float amount) {
                set_offer_amount(w(), oil_ship_option_ui, oil_offer_text(amount));
            }));
    }
    set_speed(0);
}

qm::routine oil_ship_scr::popup_wait() {
    for (;;) {
        co_await qm::wait{1.0};
        if (fishing_boat_timer() == 0) break;
    }
    fisher_wait_ = {};
    oil_first_stop();
}

// Shared by accept and reject: both start the countdown and show the floating icon, so a rejected
// offer can still be accepted through the icon.
void oil_ship_scr::close_popup() {
    close_offer(w(), oil_ship_option_ui);
    start_routine(oil_ship_option_ui_timer());
    w().show(video_uiuse);
}

void oil_ship_scr::oil_ship_onay_click() {
    ask_for_rewarded_ad(w());
    close_popup();
    // Another tap while the reward is outstanding keeps the running watcher.
    if (!routine_running(watcher_)) watcher_ = start_routine(loop_for_add());
}

void oil_ship_scr::oil_ship_red_click() { close_popup(); }

void oil_ship_scr::oil_ship_button_click() { oil_ship_onay_click(); }

qm::routine oil_ship_scr::oil_ship_option_ui_timer() { return offer_countdown(timer); }

qm::routine oil_ship_scr::loop_for_add() {
    for (;;) {
        co_await qm::wait{kRewardPoll};
        if (collect_reward(w())) break;
    }
    watcher_ = {};
    oil_ship_onay_click_2();
    w().show(video_uiuse, false);
}

void oil_ship_scr::oil_ship_onay_click_2() {
    ask_for_rewarded_ad(w());
    set_speed(kShipSpeed);
}

// ---- work and rest --------------------------------------------------------------------

void oil_ship_scr::oil_second_stop() {
    set_speed(0);
    set_animation_speed(1);
    start_routine(loop());
}

qm::routine oil_ship_scr::loop() {
    qm::world& world = w();
    world.show(video_uiuse, false);
    if (qm::ui_image* img = oil_image.get(world))
        world.tweens().to_float(img->id(), &img->fill_amount, 0, static_cast<float>(kWorking),
                                {.ease = qm::ease::linear});
    // Drawn before the wait, so a change of income during the first 3 s does not alter it; 1000 a
    // minute gives 900 to 1200.
    const float payout = draw_bonus(world, minCoefficient, maxCoefficient);
    co_await qm::wait{kPayAfter};
    pay_bonus(world, obj().id(), payout);
    co_await qm::wait{kWorking - kPayAfter};
    set_speed(kShipSpeed);
    set_animation_speed(0);
    world.show(OilPoint, false);
}

void oil_ship_scr::oil_finish_stop() {
    set_speed(0);
    start_routine(wait_for_nex_turn());
}

qm::routine oil_ship_scr::wait_for_nex_turn() {
    // The full rest comes first, then a check each second until the fishing boat's timer is 0, so
    // a rest can outlast wait_time.
    co_await qm::wait{wait_time};
    while (fishing_boat_timer() != 0) co_await qm::wait{1.0};
    set_speed(kShipSpeed);
}

// ---- helpers --------------------------------------------------------------------------

void oil_ship_scr::set_speed(float speed) {
    if (auto* f = obj().get<qm::path_follower>()) f->speed = speed;
}

void oil_ship_scr::set_animation_speed(float speed) {
    if (qm::animator* a = anim.get(w())) a->set_speed(speed);
}

float oil_ship_scr::animation_speed() const {
    const qm::animator* a = anim.get(w());
    return a ? a->speed : -1.0f;
}

int oil_ship_scr::fishing_boat_timer() const {
    const qm::object* o = w().get(fisher_boat);
    const auto* fisher = o ? o->get<fisherman_boat_scr>() : nullptr;
    // A missing fishing boat counts as one without a countdown, so it does not hold this ship.
    return fisher ? fisher->timer : 0;
}

}  // namespace game
