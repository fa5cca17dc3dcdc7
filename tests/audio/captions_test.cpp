// Captions and reduced motion on the shipped scene, set through the settings
// as the player sets them: each meaningful sound cue puts its caption up for
// two seconds while captions are on; the cues that only answer a tap or a
// gate payment put none up; with captions off nothing shows. Reduced motion
// keeps the tutorial's prompt from pulsing and makes its bubble pop short.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "audio/caption_scr.hpp"
#include "economy/money_scr.hpp"
#include "game/accessibility.hpp"
#include "game/player_settings.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "ships/oil_ship_scr.hpp"
#include "support/game_session.hpp"

namespace {

using game::accessibility;
using game::splash_scr;

class captions_test : public ::testing::Test {
protected:
    void SetUp() override {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
        s.w.svc().choices = &choices;
        game::follow_accessibility(s.w);
    }
    void TearDown() override { qm::log::set_quiet_notices(false); }
    void start_after_tutorial() {
        s.store.set_int(splash_scr::tutorial, 1);
        s.store.set_int(splash_scr::open_road_no, 1);
        ASSERT_TRUE(s.load());
        s.step();
        captions = game::caption_scr::Instance(s.w);
        ASSERT_NE(captions, nullptr);
    }
    template <class T>
    T& on(const std::string& object) {
        return *s.object(object).get<T>();
    }

    qm::settings choices;  // in memory, as a script's session keeps them
    game_test::game_session s{1.0 / 60};
    game::caption_scr* captions = nullptr;
};

TEST_F(captions_test, the_meaningful_cues_put_their_caption_up_for_two_seconds) {
    choices.set_bool(game::player_settings::captions, true);
    start_after_tutorial();
    s.store.set_int(splash_scr::add_island, 1);
    s.store.set_int(splash_scr::add_road, game::rules::stage(1)->road);
    s.store.set_int(splash_scr::player_1_count, game::rules::stage(1)->boats);
    s.store.set_int(splash_scr::income, game::rules::stage(1)->income);
    s.store.set_int(splash_scr::open_road_no, 4);
    struct cue {
        const char* what;
        std::function<void()> play;
        std::string_view caption;
    };
    const cue cues[] = {
        {"the fishing boat's offer", [&] { on<game::fisherman_boat_scr>("fish_ship").fish_first_stop(); },
         game::captions::fishing_offer},
        {"the oil ship's offer",
         [&] {
             on<game::fisherman_boat_scr>("fish_ship").timer = 0;  // the fishing boat's offer no longer holds it
             on<game::oil_ship_scr>("oil_ship").oil_first_stop();
         },
         game::captions::oil_offer},
        {"an island bought",
         [&] {
             s.store.set_float(splash_scr::money, 1e9f);
             s.ui().set_buttons();
             s.ui().press(game::upgrade::island);
         },
         game::captions::island_unlocked},
    };
    for (const cue& c : cues) {
        SCOPED_TRACE(c.what);
        s.run(3);
        ASSERT_EQ(captions->current(), "");
        c.play();
        EXPECT_EQ(captions->current(), c.caption);
        EXPECT_TRUE(s.object("caption_panel").shown());
        s.run(1.9);
        EXPECT_EQ(captions->current(), c.caption);
        s.run(0.2);
        EXPECT_EQ(captions->current(), "") << "up for two seconds";
    }
}

TEST_F(captions_test, taps_payments_and_plain_purchases_put_none_up_nor_does_anything_with_captions_off) {
    for (bool on_setting : {true, false}) {
        SCOPED_TRACE(on_setting ? "captions on" : "captions off");
        choices.set_bool(game::player_settings::captions, on_setting);
        start_after_tutorial();
        auto& money = *s.w.main_camera()->get<game::money_scr>();
        money.add_money(s.object("player_1_first").id());  // a gate payment: the coin chime
        s.store.set_float(splash_scr::money, 1e9f);
        s.ui().set_buttons();
        s.ui().press(game::upgrade::road);  // the purchase sound of a canal
        s.step();
        EXPECT_EQ(captions->current(), "");
        if (!on_setting) {
            on<game::fisherman_boat_scr>("fish_ship").fish_first_stop();
            EXPECT_EQ(captions->current(), "") << "no caption while the setting is off";
        }
    }
}

TEST_F(captions_test, reduced_motion_stills_the_prompt_and_shortens_the_bubble_pop) {
    choices.set_bool(game::player_settings::reduced_motion, true);
    ASSERT_TRUE(s.load());  // a first run: the tutorial starts
    qm::object& bubble = s.object("bobble");
    ASSERT_TRUE(s.run_until([&] { return bubble.shown(); }, 5));
    const double shown_at = s.w.time();
    ASSERT_TRUE(s.run_until([&] { return bubble.local_scale().x >= 1.0f; }, 1));
    EXPECT_LT(s.w.time() - shown_at, 0.25) << "the bubble's pop takes a third of its half second";
    qm::object& prompt = s.object("tap_to_continue_image");
    ASSERT_TRUE(s.run_until([&] { return prompt.shown() && prompt.local_scale().x >= 1.0f; }, 5));
    for (int i = 0; i < 180; ++i) {
        s.step();
        ASSERT_FLOAT_EQ(prompt.local_scale().x, 1.0f) << "the prompt pulses after " << i << " frames";
    }
    choices.set_bool(game::player_settings::reduced_motion, false);  // applies from the next frame on
    s.run(0.5);
    EXPECT_GT(prompt.local_scale().x, 1.01f) << "it pulses again";
}

}  // namespace
