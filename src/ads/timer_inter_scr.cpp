#include "ads/timer_inter_scr.hpp"

#include <cstdio>
#include <string>

#include "ads/Interstitial.hpp"
#include "platform/ui.hpp"

namespace game {

namespace {
constexpr float kPanelBelow = 6;   // the panel shows while fewer seconds than this are left
constexpr float kRestart = 120;    // every cycle after the first

// Plain decimal text: whole values without a decimal point.
std::string general_number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}
}  // namespace

void timer_inter_scr::reflect(qm::type_builder<timer_inter_scr>& t) {
    t.field("timer", &timer_inter_scr::timer).field("Interstitial_text", &timer_inter_scr::Interstitial_text);
}

void timer_inter_scr::start() { start_routine(loop()); }

qm::routine timer_inter_scr::loop() {
    for (;;) {
        co_await qm::wait{1};
        timer -= 1;
        qm::object* label = w().get(Interstitial_text);
        qm::object* panel = label ? label->parent() : nullptr;
        if (timer < kPanelBelow) {
            if (panel) panel->show(true);
            if (auto* text = label ? label->get<qm::ui_text>() : nullptr) text->text = general_number(timer);
        }
        if (timer < 1) {
            if (panel) panel->show(false);
            timer = kRestart;
            if (Interstitial* ad = Interstitial::Instance(w())) {
                ad->ShowLoadedInterstitialAd();
                ad->LoadInterstitial();
            }
        }
    }
}

}  // namespace game
