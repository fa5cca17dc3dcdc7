/*
 * Takes a boat round its path through an offer, a fishing stop and a rest, holding it at each by
 * setting the path follower's speed to 0. Accepting the offer asks for an ad and starts
 * loop_for_add, which polls for the reward and then calls fish_onay_click_2 to send the boat on.
 * The second stop plays the fishing and pays the bonus, and the last one rests the boat. The
 * action flag links these steps: it is set when the bonus is granted and cleared after the rest.
 */
#include "ships/fisherman_boat_scr.hpp"

#include "audio/SoundManager.hpp"
#include "audio/caption_scr.hpp"
#include "economy/money_text.hpp"
#include "progress/splash_scr.hpp"
#include "ships/oil_ship_scr.hpp"
#include "ships/special_ship.hpp"

namespace game {

namespace {
constexpr double kEndOfLap = 0.99;  // past this the boat takes the route of the current island level
// Two halves make 7 s, the same as kFishing, so the two constants must change together for the
// turn to end as the boat leaves.
constexpr float kHalfTurn = 3.5f;   // seconds for each half of the turn while fishing
// Must stay below kFishing, because loop waits kFishing - kPayAfter for the remainder.
constexpr double kPayAfter = 3;     // seconds into the fishing that the bonus is paid
constexpr double kFishing = 7;      // seconds the boat fishes
}  // namespace

void fisherman_boat_scr::reflect(qm::type_builder<fisherman_boat_scr>& t) {
    t.field("uitransform", &fisherman_boat_scr::uitransform)
        .field("video_uiuse", &fisherman_boat_scr::video_uiuse)
        .field("fisherman_option_ui", &fisherman_boat_scr::fisherman_option_ui)
        .field("fish_image", &fisherman_boat_scr::fish_image)
        .field("fishs", &fisherman_boat_scr::fishs)
        .field("wait_time", &fisherman_boat_scr::wait_time)
        .field("fish_point", &fisherman_boat_scr::fish_point)
        .field("first_fish_point_pos", &fisherman_boat_scr::first_fish_point_pos)
        .field("second_fish_point_pos", &fisherman_boat_scr::second_fish_point_pos)
        .field("third_fish_point_pos", &fisherman_boat_scr::third_fish_point_pos)
        .field("fisherman_first_road", &fisherman_boat_scr::fisherman_first_road)
        .field("fisherman_second_road", &fisherman_boat_scr::fisherman_second_road)
        .field("third_second_road", &fisherman_boat_scr::third_second_road)
        .field("action", &fisherman_boat_scr::action)
        .field("pass", &fisherman_boat_scr::pass)
        .field("click_2", &fisherman_boat_scr::click_2)
        .field("oil_ship", &fisherman_boat_scr::oil_ship)
        .field("timer", &fisherman_boat_scr::timer)
        .op("set_roads_and_pos", &fisherman_boat_scr::set_roads_and_pos)
        .op("fish_first_stop", &fisherman_boat_scr::fish_first_stop)
        .op("fisherman_second_stop", &fisherman_boat_scr::fisherman_second_stop)
        .op("fish_finish", &fisherman_boat_scr::fish_finish)
        .op("fish_onay_click", &fisherman_boat_scr::fish_onay_click)
        .op("fish_red_click", &fisherman_boat_scr::fish_red_click)
        .op("fish_button_click", &fisherman_boat_scr::fish_button_click)
        .op("fish_onay_click_2", &fisherman_boat_scr::fish_onay_click_2);
}

void fisherman_boat_scr::start() {
    follower_ = obj().get<qm::path_follower>();
    set_roads_and_pos();
}

void fisherman_boat_scr::late_update() {
    float_icon_over(w(), video_uiuse, uitransform);
    mark_badge_waiting(w(), video_uiuse, routine_running(watcher_));
    if (qm::ui_image* img = fish_image.get(w())) float_icon_over(w(), click_2, img->obj().id());
    // This can run on several frames in a row near the end of a lap; that does no harm, since
    // set_roads_and_pos assigns a path only when it differs from the current one.
    if (qm::path_follower* f = follower(); f && f->current_position() > kEndOfLap) set_roads_and_pos();
}

void fisherman_boat_scr::set_roads_and_pos() {
    const int level = w().progress().get_int(splash_scr::add_island);
    qm::object_id anchor = first_fish_point_pos, road = fisherman_first_road;
    // Levels below 2 keep the first route, 2 takes the second, and 3 and above share the third.
    if (level == 2) {
        anchor = second_fish_point_pos;
        road = fisherman_second_road;
    } else if (level >= 3) {
        anchor = third_fish_point_pos;
        road = third_second_road;
    }
    qm::object* spot = w().get(fish_point);
    if (const qm::object* a = w().get(anchor); spot && a) spot->set_position(a->position());
    // A path change ends the marker sweep under way, so only a new route is assigned.
    if (qm::path_follower* f = follower(); f && f->path != road) f->set_path(road);
}

// ---- the offer ------------------------------------------------------------------------

void fisherman_boat_scr::fish_first_stop() {
    if (action) {
        // The bonus came before the boat got here (an island purchase sent
        // it on while the ad ran): no second offer, on to the fishing point.
        w().show(fish_point);
        for (qm::object_id fish : fishs) w().show(fish);
        pass = false;
        // Returning here skips the set_speed(0) at the end of the method, so the boat sails
        // through without stopping.
        return;
    }
    // While the oil ship's timer runs, the boat stops but no offer opens; popup_wait calls this
    // method again once the timer reads 0. Checking the handle keeps a repeated call from starting
    // a second wait.
    if (oil_ship_timer() != 0) {
        if (!routine_running(oil_wait_)) oil_wait_ = start_routine(popup_wait());
    } else {
        w().show(fish_point);
        for (qm::object_id fish : fishs) w().show(fish);
        if (qm::ui_image* img = fish_image.get(w())) img->fill_amount = 1;
        // A set pass suppresses the popup once and then clears itself.
        if (pass) {
            pass = false;
        } else {
            w().show(fisherman_option_ui);
            timer = kOfferSeconds;
            if (SoundManager* s = sound_effects(w())) s->PlayAdvertisementReady();
            caption(w(), captions::fishing_offer);
            open_offer(w(), fisherman_option_ui);
            const float amount = draw_bonus(w(), minCoefficient, maxCoefficient);
            qm::log::line(float_text(amount));
            set_offer_amount(w(), fisherman_option_ui, offer_text(amount));
            // The amount just shown is provisional while the estimate is pending; the routine's
            // callback overwrites it later.
            if (estimate_pending(w()))
                start_routine(offer_amount_when_estimated(w(), minCoefficient, maxCoefficient, [this](float a) {
                    qm::log::line(float_text(a));
                    set_offer_amount(w(), fisherman_option_ui, offer_text(a));
                }));
        }
    }
    set_speed(0);
}

qm::routine fisherman_boat_scr::popup_wait() {
    for (;;) {
        co_await qm::wait{1.0};
        if (oil_ship_timer() == 0) break;
    }
    // This routine is still executing, so its handle must be cleared before fish_first_stop tests
    // whether a wait is running.
    oil_wait_ = {};
    fish_first_stop();
}

// Accepting and declining both come through here. The icons appear either way, so a declined offer
// can still be taken up through fish_button_click.
void fisherman_boat_scr::close_popup() {
    close_offer(w(), fisherman_option_ui);
    start_routine(fish_ship_option_ui_timer());
    w().show(video_uiuse);
    w().show(click_2);
}

void fisherman_boat_scr::fish_onay_click() {
    ask_for_rewarded_ad(w());
    close_popup();
    // Repeated presses ask for an ad again but share one watcher, so a single reward is not
    // awaited by two loops.
    if (!routine_running(watcher_)) watcher_ = start_routine(loop_for_add());
}

void fisherman_boat_scr::fish_red_click() { close_popup(); }

void fisherman_boat_scr::fish_button_click() {
    // Once the bonus is granted, presses are ignored until the rest clears action.
    if (!action) fish_onay_click();
}

qm::routine fisherman_boat_scr::fish_ship_option_ui_timer() { return offer_countdown(timer); }

// The polling has no time limit: it ends when collect_reward reports a reward, and until then the
// badge is marked as waiting in late_update.
qm::routine fisherman_boat_scr::loop_for_add() {
    for (;;) {
        co_await qm::wait{kRewardPoll};
        if (collect_reward(w())) break;
    }
    watcher_ = {};
    fish_onay_click_2();
    w().show(video_uiuse, false);
    w().show(click_2, false);
}

void fisherman_boat_scr::fish_onay_click_2() {
    ask_for_rewarded_ad(w());
    // From here fish_first_stop lets the boat pass without an offer, which matters when a route
    // change brings it there after the reward.
    action = true;
    if (qm::ui_image* img = fish_image.get(w())) {
        img->obj().show(true);
        img->fill_amount = 1;
    }
    set_speed(kShipSpeed);
}

// ---- fishing and rest -----------------------------------------------------------------

void fisherman_boat_scr::fisherman_second_stop() {
    set_speed(0);
    start_routine(loop());
}

qm::routine fisherman_boat_scr::loop() {
    qm::world& world = w();
    world.show(video_uiuse, false);
    world.show(click_2, false);
    if (qm::object* net = obj().child(size_t{0})) {
        const qm::object_id id = net->id();
        world.tweens().rotate_local(id, {0, -180, 0}, kHalfTurn,
                                    {.ease = qm::ease::linear, .on_complete = [&world, id] {
                                         world.tweens().rotate_local(id, {0, -360, 0}, kHalfTurn,
                                                                     {.ease = qm::ease::linear});
                                     }});
    }
    // The fill drains over the same 7 s as the turn and the waits below, so it reaches 0 as the
    // boat leaves.
    if (qm::ui_image* img = fish_image.get(world))
        world.tweens().to_float(img->id(), &img->fill_amount, 0, static_cast<float>(kFishing),
                                {.ease = qm::ease::linear});
    // The payout is fixed as the fishing begins, so changes during the 3 s before it is paid do
    // not alter it.
    const float payout = draw_bonus(world, minCoefficient, maxCoefficient);
    co_await qm::wait{kPayAfter};
    pay_bonus(world, obj().id(), payout);
    // The remaining 7 - 3 = 4 s complete the fishing time before the fish are hidden and the boat
    // moves again.
    co_await qm::wait{kFishing - kPayAfter};
    for (qm::object_id fish : fishs) world.show(fish, false);
    set_speed(kShipSpeed);
}

void fisherman_boat_scr::fish_finish() {
    set_speed(0);
    start_routine(wait_for_next_fishing());
}

qm::routine fisherman_boat_scr::wait_for_next_fishing() {
    // The rest lasts at least wait_time and then goes on while the oil ship's timer runs,
    // rechecked each second.
    co_await qm::wait{wait_time};
    while (oil_ship_timer() != 0) co_await qm::wait{1.0};
    set_speed(kShipSpeed);
    // Clearing action makes the next first stop open an offer again.
    action = false;
}

// ---- helpers --------------------------------------------------------------------------

// Looked up on the first frame; an island purchase may reach the boat the
// frame it is shown, before that.
qm::path_follower* fisherman_boat_scr::follower() {
    if (!follower_.get(w())) follower_ = obj().get<qm::path_follower>();
    return follower_.get(w());
}

void fisherman_boat_scr::set_speed(float speed) {
    if (qm::path_follower* f = follower()) f->speed = speed;
}

int fisherman_boat_scr::oil_ship_timer() const {
    const qm::object* o = w().get(oil_ship);
    const auto* oil = o ? o->get<oil_ship_scr>() : nullptr;
    // A missing ship or component reads as 0, so the boat does not wait for an oil ship that is
    // not there.
    return oil ? oil->timer : 0;
}

}  // namespace game
