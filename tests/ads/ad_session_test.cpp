// Scripted sessions on the game scene: the headless driver's "ads" and
// "social" commands drive the scripted network through start-up, banner,
// interstitial countdown and rewarded ad, one JSON line at a time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <cstdlib>

#include "app/ad_settings.hpp"
#include "app/driver.hpp"
#include "app/session.hpp"
#include "platform/scene_file.hpp"

namespace {

// One exchange with the headless driver: the JSON line sent and a part its answer must contain. A
// step can so pin just the fields it is about, but a fragment that spans several fields also fixes
// their order and that nothing stands between them.
struct step_case {
    std::string command;
    std::string answer_has;  // a part of the answer line
};

// Gives each test a session, a loaded game scene and a driver of its own, so no ad state carries
// over from one script to the next. The driver is built on the world inside s_ and is declared
// after it, so it is destroyed first.
class ad_session : public ::testing::Test {
protected:
    // The redirect comes first so that it is in place when the session opens and the scene loads.
    // A failed ASSERT leaves d_ null; gtest then skips the test body but still runs TearDown.
    void SetUp() override {
        // The build's ad units, whatever settings file this machine has.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once because the setenv below may invalidate the pointer from getenv. An empty
        // optional means the variable was not set, which differs from set to an empty string.
        saved_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CONFIG_HOME", "/nonexistent-quillmoor-test", 1);
        std::string error;
        ASSERT_TRUE(app::open_session(s_, app::options{}, app::storage::memory, error)) << error;
        ASSERT_TRUE(qm::load_scene(s_.world, app::game_scene));
        d_ = std::make_unique<app::driver>(s_.world, 60);
    }
    // The environment belongs to the whole process, so the change would otherwise reach later
    // tests. A variable that was absent is removed again, not left empty.
    void TearDown() override {
        if (saved_)
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    // Sends the steps in order to the same driver, so each one acts on the state the earlier ones
    // left. A mismatch does not stop the script; one wrong answer can cause several later
    // failures, and the first reported is the one to read.
    void play(const std::vector<step_case>& steps) {
        for (const step_case& c : steps) {
            const std::string answer = d_->handle(c.command);
            EXPECT_NE(answer.find(c.answer_has), std::string::npos) << c.command << "\n -> " << answer;
        }
    }
    std::optional<std::string> saved_;
    app::session s_;
    std::unique_ptr<app::driver> d_;
};

// The first frame is enough for the network to be initialised and the banner created. After the
// failed banner load, 130 seconds pass and the request count is still 1. The social part shows
// that activation waits for init_done, and that a hide stops game time, so a wait is refused until
// show. A frame runs after each of these events before its effect is checked.
TEST_F(ad_session, start_up_banner_and_social) {
    play({
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"ads"})", R"("initialised":true)"},
        {R"({"do":"ads"})", R"("key_set":true)"},
        {R"({"do":"ads"})", R"("background":[1.0,1.0,1.0,1.0],"created":true)"},
        {R"({"do":"ads"})", R"("position":"bottom_center")"},
        {R"({"do":"ads","format":"banner","event":"load_fail"})", R"("ok":true)"},
        {R"({"do":"wait","seconds":130})", R"("ok":true)"},
        {R"({"do":"ads"})", "\"banner\":{\"" + app::built_ad_config().banner + "\":{\"background\""},
        {R"({"do":"ads"})", R"("load_requests":1,"loading":false,"position")"},  // no retry
        {R"({"do":"social"})", R"("activations":0,"init_calls":1,"initialised":false)"},
        {R"({"do":"social","event":"init_done"})", R"("ok":true)"},
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"social"})", R"("activations":1)"},
        {R"({"do":"social","event":"hide"})", R"("ok":true)"},
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"wait","seconds":1})", R"(game time is stopped)"},
        {R"({"do":"social","event":"show"})", R"("ok":true)"},
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"wait","seconds":1})", R"("ok":true)"},
        {R"({"do":"social","event":"init_done"})", R"(no social initialisation is waiting)"},
    });
}

// With the timer set to 7, two seconds bring up the panel with the text 5, and five more reach
// zero: the panel goes, the ad shows and the timer is back at 120. The second load request is
// already out while the first ad is still showing. Events that do not fit the network's state are
// refused, except a close sent with "force". The backslashes in the last two fragments are
// literal, since the message is quoted inside a JSON string.
TEST_F(ad_session, interstitial_countdown_and_show) {
    play({
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"ads","format":"interstitial","event":"load"})", R"("ok":true)"},
        {R"({"do":"ads","format":"interstitial","event":"load"})", R"(no interstitial load is in flight)"},
        {R"({"do":"set","component":"timer_inter_scr","field":"timer","value":7})", R"("ok":true)"},
        {R"({"do":"wait","seconds":2})", R"("ok":true)"},
        {R"({"do":"state","object":"interstitial_panel"})", R"("shown":true)"},
        {R"({"do":"state","object":"Interstitial_text"})", R"("text":"5")"},
        {R"({"do":"wait","seconds":5})", R"("ok":true)"},
        {R"({"do":"state","object":"interstitial_panel"})", R"("shown":false)"},
        {R"({"do":"ads"})", R"("load_requests":2,"loading":true,"ready":false,"show_requests":1,"showing":true,"shows":1)"},
        {R"({"do":"get","component":"timer_inter_scr","field":"timer"})", R"("value":120)"},
        {R"({"do":"ads","format":"interstitial","event":"display"})", R"("ok":true)"},
        {R"({"do":"ads","format":"interstitial","event":"click"})", R"("ok":true)"},
        {R"({"do":"ads","format":"interstitial","event":"close"})", R"("ok":true)"},
        {R"({"do":"ads","format":"interstitial","event":"close"})", R"(no interstitial ad is showing)"},
        {R"({"do":"ads","format":"interstitial","event":"close","force":true})", R"("ok":true)"},
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"ads","format":"interstitial","event":"bounce"})", R"(unknown ad event \"bounce\")"},
        {R"({"do":"ads","format":"poster","event":"load"})", R"(\"format\" is \"banner\")"},
    });
}

// add_failty turns false one frame after the ad has loaded. The reward event is sent twice before
// the close, yet it must count once: the test clears reward_gain by hand, and five frames later it
// has to be still false. The closing steps check that the next rewarded ad is already loading and
// that a reward without a showing ad is refused.
TEST_F(ad_session, rewarded_ad_for_a_special_ship) {
    play({
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"get","component":"RewardedAD","field":"add_failty"})", R"("value":true)"},
        {R"({"do":"ads","format":"rewarded","event":"load"})", R"("ok":true)"},
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"get","component":"RewardedAD","field":"add_failty"})", R"("value":false)"},
        {R"({"do":"call","component":"RewardedAD","op":"ShowLoadedRewardedAd"})", R"("ok":true)"},
        {R"({"do":"ads","format":"rewarded","event":"display"})", R"("ok":true)"},
        {R"({"do":"ads","format":"rewarded","event":"reward","label":"coins","amount":5})", R"("ok":true)"},
        {R"({"do":"ads","format":"rewarded","event":"reward"})", R"("ok":true)"},  // twice
        {R"({"do":"ads","format":"rewarded","event":"close"})", R"("ok":true)"},
        {R"({"do":"frames","count":1})", R"("ok":true)"},
        {R"({"do":"get","component":"RewardedAD","field":"reward_gain"})", R"("value":true)"},
        {R"({"do":"set","component":"RewardedAD","field":"reward_gain","value":false})", R"("ok":true)"},
        {R"({"do":"frames","count":5})", R"("ok":true)"},
        {R"({"do":"get","component":"RewardedAD","field":"reward_gain"})", R"("value":false)"},
        {R"({"do":"get","component":"timer_inter_scr","field":"timer"})", R"("value":120)"},
        {R"({"do":"ads"})", "\"rewarded\":{\"" + app::built_ad_config().rewarded + "\":{\"load_requests\":2,\"loading\":true"},
        {R"({"do":"ads","format":"rewarded","event":"reward"})", R"(no rewarded ad is showing)"},
    });
}

}  // namespace
