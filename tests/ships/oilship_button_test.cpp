// The oil ship's floating button bobs 56 units up and down, 1 s each way.
#include <gtest/gtest.h>

#include <algorithm>

#include "ships/oilship_button_ui_scr_2.hpp"
#include "support/game_fixture.hpp"

namespace {

TEST(oilship_button, bobs_56_up_and_down_without_end) {
    game_test::game_world g;
    g.build();
    qm::object& button = g.w.create("oil_button", g.canvas);
    button.set_local_position({30, 100, 0});
    button.add<game::oilship_button_ui_scr_2>();
    g.w.activate_pending();

    // Both extremes start at the button's starting height of 100, so low moves only if it dips
    // below that.
    float low = 100, high = 100;
    double top_at = 0;
    const double t0 = g.w.time();
    for (int i = 0; i < 6 * 60; ++i) {
        g.frames(1);
        const float y = button.local_position().y;
        // Strictly greater, so an equal peak in a later swing leaves top_at alone.
        if (y > high) {
            high = y;
            top_at = g.w.time() - t0;
        }
        low = std::min(low, y);
        EXPECT_FLOAT_EQ(button.local_position().x, 30.0f);
    }
    EXPECT_NEAR(high, 156.0f, 1e-3f);
    EXPECT_NEAR(low, 100.0f, 1e-3f);
    // The highest sample may fall in any swing; the remainder by 2 takes peaks at 1, 3 or 5 s all
    // to 1.
    EXPECT_NEAR(std::fmod(top_at, 2.0), 1.0, 0.05) << "at the top 1 s into each 2 s swing";
}

}  // namespace
