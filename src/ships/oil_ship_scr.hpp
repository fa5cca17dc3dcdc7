#pragma once
// The oil ship: the fishing boat's twin, in play from the third island on.
// Each lap it stops at its offer point and offers a bonus for a rewarded ad;
// with the reward in, it sails to its oil point, pumps there for 7 s (paying
// at 3 s), rests at its rest point and starts the next lap. It has one route
// (its follower's), one floating ad icon, and an animation controller that
// plays (speed 1) only at the oil point and is paused (speed 0) otherwise. The two ships hold their offers while the other's
// countdown runs.
#include "platform/animator.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace game {

class oil_ship_scr : public qm::component {
private:
    float minCoefficient = 0.9f;  // the bonus factor's range
    float maxCoefficient = 1.2f;

public:
    qm::object_id uitransform;         // point on the ship above which video_uiuse floats
    qm::object_id video_uiuse;         // floating ad icon; its parent follows uitransform
    qm::object_id oil_ship_option_ui;  // the offer pop-up; child 2 holds the amount label

private:
    qm::comp_ref<qm::animator> anim;  // the ship's own controller, found on the first frame

public:
    qm::comp_ref<qm::ui_image> oil_image;  // work progress, fill 1 -> 0 at the oil point
    qm::object_id OilPoint;                // oil-spot marker: shown at the offer, hidden after the work
    float wait_time = 20;                  // seconds of rest before the next lap
    int timer = 0;                         // offer countdown, whole seconds: 20 while the pop-up is open
    qm::object_id fisher_boat;             // the fishing boat, whose countdown holds this ship's offer

    static void reflect(qm::type_builder<oil_ship_scr>& t);
    void start() override;
    void update() override;

    /// Offer point: stops and opens the offer (after the fishing boat's, if that is open).
    void oil_first_stop();
    /// Oil point: stops and works.
    void oil_second_stop();
    /// Rest point: stops and rests.
    void oil_finish_stop();
    /// Accepts the offer: asks for an ad and waits for its reward.
    void oil_ship_onay_click();
    /// Rejects the offer: the ship stays at the offer point.
    void oil_ship_red_click();
    /// The floating ad button: accepts, every time.
    void oil_ship_button_click();
    /// The reward came: sail to the oil point.
    void oil_ship_onay_click_2();

    /// The animation's playback speed (0 paused, 1 playing); -1 without one.
    float animation_speed() const;

private:
    qm::routine popup_wait();
    qm::routine oil_ship_option_ui_timer();
    qm::routine loop();
    qm::routine wait_for_nex_turn();
    qm::routine loop_for_add();

    void set_speed(float speed);
    void set_animation_speed(float speed);
    int fishing_boat_timer() const;
    void close_popup();

    // One reward watcher and one wait for the fishing boat at a time: a
    // second watcher would take a later reward meant for another offer.
    qm::routine_id watcher_, fisher_wait_;
};

}  // namespace game
