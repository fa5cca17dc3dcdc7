#pragma once
// A small world for the ad components: the scripted ad network and social
// SDK as the world's services, and a main camera carrying RewardedAD,
// Interstitial and the countdown timer_inter_scr, whose label sits in a
// hidden countdown panel on a canvas.
#include <string>

#include "ads/Interstitial.hpp"
#include "ads/RewardedAD.hpp"
#include "ads/ad_config.hpp"
#include "ads/timer_inter_scr.hpp"
#include "platform/backends/scripted_ads.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace game_test {

inline const game::ad_config kTestAds = {std::string(86, 'K'), "00000000000000a1", "00000000000000b2",
                                        "00000000000000c3"};

class ad_world {
public:
    // The services outlive the world, whose teardown still runs handlers.
    qm::scripted_ads ads;
    qm::scripted_social social;
    qm::world w;

    qm::object* cam = nullptr;
    qm::object* panel = nullptr;
    qm::object* label = nullptr;
    game::RewardedAD* rewarded = nullptr;
    game::Interstitial* inter = nullptr;
    game::timer_inter_scr* countdown = nullptr;

    static constexpr double kFrame = 1.0 / 60;

    /// `activate`: run the creation handlers now (tests may add to the
    /// world first and call w.activate_pending() themselves).
    explicit ad_world(bool activate = true) {
        game::set_ad_settings(kTestAds);
        qm::attach_services(w, &ads, &social);
        qm::object& canvas = w.create("Canvas");
        canvas.add<qm::canvas>();
        panel = &w.create("interstitial_panel", &canvas);
        panel->add<qm::ui_rect>();
        panel->show(false);
        label = &w.create("Interstitial_text", panel);
        label->add<qm::ui_text>();
        cam = &w.create("Main Camera");
        w.set_main_camera(cam);
        rewarded = &cam->add<game::RewardedAD>();
        inter = &cam->add<game::Interstitial>();
        countdown = &cam->add<game::timer_inter_scr>();
        countdown->Interstitial_text = label->id();
        if (activate) w.activate_pending();
    }
    ~ad_world() { qm::attach_services(w, nullptr, nullptr); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) w.step(kFrame);
    }
    /// Steps whole frames until `seconds` of game time have passed.
    void run(double seconds) {
        const double until = w.time() + seconds - 1e-9;
        while (w.time() < until) w.step(kFrame);
    }
    std::string text() const { return label->get<qm::ui_text>()->text; }
    const qm::scripted_ads::unit_state& rewarded_unit() const { return ads.state(qm::ad_format::rewarded, kTestAds.rewarded); }
    const qm::scripted_ads::unit_state& inter_unit() const {
        return ads.state(qm::ad_format::interstitial, kTestAds.interstitial);
    }
};

}  // namespace game_test
