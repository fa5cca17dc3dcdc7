// The shipped game scene keeps every control clear of the banner strip along
// the bottom edge, at the reference window and at taller and wider ones.
#include <gtest/gtest.h>

#include <string>

#include "platform/backends/house_ads.hpp"
#include "platform/camera.hpp"
#include "platform/ui.hpp"
#include "support/game_session.hpp"

namespace {

bool in_templates(const qm::object& o) {
    for (const qm::object* p = &o; p; p = p->parent())
        if (p->name() == "__templates") return true;
    return false;
}

TEST(banner_layout, no_control_of_the_game_scene_sits_under_the_banner) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no assets";
    struct window_case {
        int width, height;
    };
    for (const window_case c : {window_case{540, 960}, window_case{540, 1170}, window_case{720, 960}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        game_test::game_session s(1.0 / 60);
        qm::set_window_size(s.w, c.width, c.height);
        ASSERT_TRUE(s.load());
        s.step();
        int buttons = 0;
        s.w.for_each_object([&](qm::object& o) {
            auto* b = o.get<qm::ui_button>();
            auto* r = o.get<qm::ui_rect>();
            if (!b || !r || in_templates(o)) return;
            // A modal backdrop (the settings panel's: a press off its card
            // closes it) covers the whole screen, the banner too, on purpose.
            if (r->size.x >= static_cast<float>(c.width) * 2 && r->size.y >= static_cast<float>(c.height) * 2) return;
            ++buttons;
            const float bottom = o.position().y + r->min_corner().y * o.lossy_scale().y;
            EXPECT_GE(bottom, qm::house_ads::kBannerHeight) << o.name();
        });
        EXPECT_GE(buttons, 6) << "the four upgrade cards and the sound toggle at least";
    }
}

}  // namespace
