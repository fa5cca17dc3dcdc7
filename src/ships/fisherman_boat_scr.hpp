#pragma once
// The fishing boat: a special ship that sails its own route for the rest of
// the game once it has appeared. Each lap it stops at its offer point and
// offers a bonus of about a minute's income for a rewarded ad; once the ad's
// reward is in it sails to its fishing point, fishes for 7 s (paying at 3 s),
// rests at its rest point and starts the next lap. Route markers call the
// three stops; the pop-up's buttons and the floating ad icon call the
// presses. It holds its offer while the oil ship's countdown runs, and the
// oil ship holds its own while this one's does.
#include <vector>

#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace game {

class fisherman_boat_scr : public qm::component {
private:
    float minCoefficient = 0.9f;  // the bonus factor's range
    float maxCoefficient = 1.2f;

public:
    qm::object_id uitransform;          // point on the boat above which video_uiuse floats
    qm::object_id video_uiuse;          // floating ad icon; its parent follows uitransform
    qm::object_id fisherman_option_ui;  // the offer pop-up; child 2 holds the amount label
    qm::comp_ref<qm::ui_image> fish_image;  // fishing progress, fill 1 -> 0; click_2 floats over it
    std::vector<qm::object_id> fishs = std::vector<qm::object_id>(5);  // shown at the offer point
    float wait_time = 20;               // seconds of rest before the next lap
    qm::object_id fish_point;           // fishing-spot marker, put on the current route's anchor
    qm::object_id first_fish_point_pos, second_fish_point_pos, third_fish_point_pos;  // its anchors by route
    qm::object_id fisherman_first_road, fisherman_second_road, third_second_road;     // the three routes
    bool action = false;  // this lap's bonus was granted; cleared when the boat leaves its rest point
    bool pass = false;    // the next offer point opens no pop-up (an island purchase moved the boat)
    qm::object_id click_2;   // second floating icon; its parent follows fish_image
    qm::object_id oil_ship;  // the oil ship, whose countdown holds this boat's offer
    int timer = 0;           // offer countdown, whole seconds: 20 while the pop-up is open

    static void reflect(qm::type_builder<fisherman_boat_scr>& t);
    void start() override;
    void late_update() override;

    /// Picks the route and fishing-spot anchor of the current island level.
    void set_roads_and_pos();
    /// Offer point: stops and opens the offer (after the oil ship's, if that is open).
    void fish_first_stop();
    /// Fishing point: stops and fishes.
    void fisherman_second_stop();
    /// Rest point: stops and rests.
    void fish_finish();
    /// Accepts the offer: asks for an ad and waits for its reward.
    void fish_onay_click();
    /// Rejects the offer: the boat stays at the offer point.
    void fish_red_click();
    /// The floating ad icon: accepts, unless this lap's bonus is already granted.
    void fish_button_click();
    /// The reward came: sail to the fishing point.
    void fish_onay_click_2();

private:
    qm::routine popup_wait();
    qm::routine fish_ship_option_ui_timer();
    qm::routine loop();
    qm::routine wait_for_next_fishing();
    qm::routine loop_for_add();

    qm::path_follower* follower();
    void set_speed(float speed);
    int oil_ship_timer() const;
    void close_popup();

    qm::comp_ref<qm::path_follower> follower_;
    // One reward watcher and one wait for the oil ship at a time: a second
    // watcher would take a later reward meant for another offer.
    qm::routine_id watcher_, oil_wait_;
};

}  // namespace game
