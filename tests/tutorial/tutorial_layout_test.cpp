// Where the tutorial's screen layer puts its parts on the game scene itself,
// at window shapes from a tall phone to a wide desktop: the tap prompt stays
// inside the screen at the top of its breathing, and the pointer arrow at the
// canal card keeps clear of the guide.
#include <gtest/gtest.h>

#include <string>

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/ui.hpp"
#include "support/game_session.hpp"

namespace {

// The prompt breathes between scale 1 and this (tutorial_scr's anim_1).
constexpr float kPromptLargest = 1.1f;
constexpr float kMargin = 12;  // canvas units the prompt keeps from every edge

struct box {
    qm::vec2 lo, hi;
};

bool overlap(const box& a, const box& b) {
    return a.lo.x < b.hi.x && b.lo.x < a.hi.x && a.lo.y < b.hi.y && b.lo.y < a.hi.y;
}

std::string str(const box& b) {
    return "(" + std::to_string(b.lo.x) + ", " + std::to_string(b.lo.y) + ")..(" + std::to_string(b.hi.x) + ", " +
           std::to_string(b.hi.y) + ")";
}

class tutorial_layout : public ::testing::Test {
protected:
    void SetUp() override {
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
        qm::log::set_quiet_notices(true);
    }
    void TearDown() override { qm::log::set_quiet_notices(false); }

    // The rect `o` covers, in canvas units, when centred on `at` at `scale`.
    static box rect_at(qm::object& o, qm::vec2 at, float scale = 1) {
        const qm::ui_rect& r = *o.get<qm::ui_rect>();
        return {at + r.min_corner() * scale, at + r.max_corner() * scale};
    }
    static qm::vec2 at(qm::object& o) { return qm::vec2(o.position()); }
};

TEST_F(tutorial_layout, prompt_and_arrow_keep_their_places_at_every_window_shape) {
    struct window {
        int width, height;
    };
    const window windows[] = {{540, 960}, {1080, 2400}, {720, 1280}, {600, 960}, {960, 540}, {2560, 1080}};
    for (const window& win : windows) {
        SCOPED_TRACE(std::to_string(win.width) + "x" + std::to_string(win.height));
        game_test::game_session s(1.0 / 60);
        ASSERT_TRUE(s.load());
        qm::set_window_size(s.w, win.width, win.height);
        s.step();
        const qm::vec2 canvas = s.object("tutorial_ui").get<qm::canvas>()->size();

        qm::object& prompt = s.object("tap_to_continue_image");
        const box largest = rect_at(prompt, at(prompt), kPromptLargest);
        EXPECT_GE(largest.lo.x, kMargin) << str(largest);
        EXPECT_GE(largest.lo.y, kMargin) << str(largest);
        EXPECT_LE(largest.hi.x, canvas.x - kMargin) << str(largest) << " on " << canvas.x;
        EXPECT_LE(largest.hi.y, canvas.y - kMargin) << str(largest) << " on " << canvas.y;

        // The guide where he stands while the arrow shows (car_pos), the
        // arrow at both ends of its movement.
        const box guide = rect_at(s.object("caracter_image"), at(s.object("car_pos")));
        qm::object& arrow = s.object("tutoriol_arrow");
        for (const char* end : {"arrow_pos_1", "arrow_pos_2"}) {
            const box a = rect_at(arrow, at(s.object(end)));
            EXPECT_FALSE(overlap(a, guide)) << end << " " << str(a) << " and the guide " << str(guide);
        }
    }
}

}  // namespace
