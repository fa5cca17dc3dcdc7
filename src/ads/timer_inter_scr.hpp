#pragma once
// The interstitial countdown: one step per second of game time; the last
// five steps show the countdown panel (the parent of Interstitial_text), and
// at expiry the interstitial is shown and the next one loaded.
#include "platform/engine.hpp"

namespace game {

class timer_inter_scr : public qm::component {
public:
    float timer = 120;  // seconds to the next attempt; a scene value changes only the first cycle
    qm::object_id Interstitial_text;  // ui_text; its parent is the countdown panel

    static void reflect(qm::type_builder<timer_inter_scr>& t);
    void start() override;

private:
    qm::routine loop();
};

}  // namespace game
