// The oil ship's offer on the game scene against ad networks that misbehave:
// loads that never complete or always fail, displays that always fail, a
// reward sent twice, after the close, seconds late, or followed by a failed
// display, and an ad closed before its reward. Whatever the network does the
// game plays on, a bonus the network granted is paid, none is paid twice,
// and once the network behaves the ship's badge gets the offer going again.
#include <gtest/gtest.h>

#include <string>

#include "ads/RewardedAD.hpp"
#include "ads/ad_config.hpp"
#include "economy/money_scr.hpp"
#include "platform/backends/scripted_ads.hpp"
#include "platform/engine.hpp"
#include "progress/splash_scr.hpp"
#include "ships/oil_ship_scr.hpp"
#include "support/game_session.hpp"

namespace {

using game::splash_scr;
using qm::ad_format;

enum class loads { fill, fail, never };
enum class shows { display, fail };
enum class rewards { once, twice, after_close, late, none, then_display_fails };

struct network_behaviour {
    loads load = loads::fill;
    shows show = shows::display;
    rewards reward = rewards::once;
};

constexpr double kStep = 1.0 / 60;
constexpr double kLoadSeconds = 1;  // a load completes (or fails) this long after it is asked for
constexpr double kLateReward = 3;   // a late reward comes this long after the close

// The scripted network, answered at the end of every frame as `behaviour` says.
struct faulty_session : game_test::game_session {
    qm::scripted_ads ads;
    network_behaviour behaviour;
    double loading_since = -1;
    bool show_handled = false;
    double late_reward_at = -1;
    int granted = 0;  // rewards sent for shows that had not failed

    faulty_session() : game_session(kStep) {
        w.end_of_frame.push_back([this](qm::world&) { serve(); });
        qm::attach_services(w, &ads, nullptr);  // its pump runs after serve()
    }
    ~faulty_session() { qm::attach_services(w, nullptr, nullptr); }

    const std::string& unit() const { return game::ad_settings().rewarded; }
    const qm::scripted_ads::unit_state& rewarded() const { return ads.state(ad_format::rewarded, unit()); }

    void serve() {
        std::string error;
        const qm::scripted_ads::unit_state& u = rewarded();
        if (!u.loading) {
            loading_since = -1;
        } else if (loading_since < 0) {
            loading_since = w.time();
        } else if (behaviour.load != loads::never && w.time() - loading_since >= kLoadSeconds - 1e-9) {
            ads.finish_load(ad_format::rewarded, unit(), behaviour.load == loads::fill, 204, error);
            loading_since = -1;
        }
        if (late_reward_at >= 0 && w.time() >= late_reward_at) {
            ads.reward(unit(), {"coins", 1}, error, true);
            late_reward_at = -1;
            ++granted;
        }
        if (!u.showing) {
            show_handled = false;
            return;
        }
        if (show_handled) return;
        show_handled = true;
        if (behaviour.show == shows::fail) {
            ads.fail_display(ad_format::rewarded, unit(), -1, error);
            return;
        }
        ads.display(ad_format::rewarded, unit(), error);
        if (behaviour.reward != rewards::none && behaviour.reward != rewards::late) ++granted;
        switch (behaviour.reward) {
            case rewards::once:
                ads.reward(unit(), {"coins", 1}, error);
                ads.close(ad_format::rewarded, unit(), error);
                break;
            case rewards::twice:
                ads.reward(unit(), {"coins", 1}, error);
                ads.reward(unit(), {"coins", 1}, error, true);
                ads.close(ad_format::rewarded, unit(), error);
                break;
            case rewards::after_close:
                ads.close(ad_format::rewarded, unit(), error);
                ads.reward(unit(), {"coins", 1}, error, true);
                break;
            case rewards::late:
                ads.close(ad_format::rewarded, unit(), error);
                late_reward_at = w.time() + kLateReward;
                break;
            case rewards::none:
                ads.close(ad_format::rewarded, unit(), error);
                break;
            case rewards::then_display_fails:
                ads.reward(unit(), {"coins", 1}, error);
                ads.fail_display(ad_format::rewarded, unit(), -1, error);
                break;
        }
    }

    game::oil_ship_scr& oil() { return *object("oil_ship").get<game::oil_ship_scr>(); }
    float money() const { return store.get_float(splash_scr::money); }
    float gate_amount() { return w.main_camera()->get<game::money_scr>()->money_amount; }

    /// Steps `seconds`, counting the bonuses paid (money beyond the gates'
    /// payments in a step) and the gate payments.
    void play(double seconds, int& bonuses, int& gates) {
        const double end = w.time() + seconds - 1e-9;
        while (w.time() < end) {
            const float before = money();
            qm::log::take_lines();
            step();
            int passes = 0;
            for (const std::string& line : qm::log::take_lines()) passes += line == "addmoney" ? 1 : 0;
            gates += passes;
            if (money() - before - static_cast<float>(passes) * gate_amount() > 0.5f) ++bonuses;
        }
    }
};

TEST(ad_faults, a_misbehaving_network_never_pays_twice_loses_no_granted_reward_and_leaves_the_ship_retryable) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
    struct fault_case {
        const char* name;
        network_behaviour network;
        int paid;  // bonuses the first accept brings
    };
    const fault_case cases[] = {
        {"loads never complete", {loads::never}, 0},
        {"every load fails", {loads::fail}, 0},
        {"every display fails", {loads::fill, shows::fail}, 0},
        {"closed before the reward", {loads::fill, shows::display, rewards::none}, 0},
        {"one reward", {}, 1},
        {"the reward twice", {loads::fill, shows::display, rewards::twice}, 1},
        {"the reward after the close", {loads::fill, shows::display, rewards::after_close}, 1},
        {"the reward seconds late", {loads::fill, shows::display, rewards::late}, 1},
        {"a failed display after the reward", {loads::fill, shows::display, rewards::then_display_fails}, 1},
    };
    qm::log::set_quiet_notices(true);
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        faulty_session s;
        s.behaviour = c.network;
        s.store.set_int(splash_scr::tutorial, 1);
        s.store.set_int(splash_scr::open_road_no, 1);
        s.store.set_int(splash_scr::add_road, 2);
        s.store.set_int(splash_scr::player_1_count, 1);
        s.store.set_int(splash_scr::add_island, 3);
        ASSERT_TRUE(s.load());
        // A ready ad for the offer, unless the network never gets one ready.
        ASSERT_TRUE(s.run_until([&] { return s.object("oil_offer").shown(); }, 2));
        s.run(1.5);
        game::oil_ship_scr& oil = s.oil();
        oil.oil_ship_onay_click();
        int bonuses = 0, gates = 0;
        s.play(20, bonuses, gates);
        EXPECT_EQ(bonuses, c.paid) << "from the first accept";
        EXPECT_GT(gates, 0) << "the game plays on";
        auto* follower = s.object("oil_ship").get<qm::path_follower>();
        if (c.paid == 0) {
            EXPECT_EQ(follower->speed, 0.0f) << "waiting at the offer point";
            EXPECT_TRUE(s.object("oil_video_uiuse").shown()) << "with its badge to press again";
        }

        // The network comes right; a press of the badge (if the bonus is
        // still owed) brings the one bonus, and nothing more follows.
        s.behaviour = {};
        if (c.paid == 0) {
            ASSERT_TRUE(s.run_until([&] { return s.rewarded().ready; }, 70)) << "the slot keeps asking";
            oil.oil_ship_button_click();
        }
        s.play(25, bonuses, gates);
        EXPECT_EQ(bonuses, 1) << "the one bonus the offer promised";
        // A reward that came late, after the reload, may find the ad the ship
        // asks for once more on its way ready; what that ad grants waits for
        // the next offer. Nothing granted is lost, nothing is paid twice.
        EXPECT_EQ(bonuses + game::RewardedAD::Instance(s.w)->rewards_waiting(), s.granted);
    }
    qm::log::set_quiet_notices(false);
}

}  // namespace
