// The stage views on real screens: each stage's world box framed between the
// money bar and the upgrade panel at any aspect, boats tapped within a
// finger's reach at every stage and zoom, and the view dragged, zoomed and
// brought home without a drag ever tapping a boat or pressing a button.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "boats/players_clicker.hpp"
#include "game/scene_roles.hpp"
#include "platform/camera.hpp"
#include "platform/collision.hpp"
#include "platform/input.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "support/game_session.hpp"
#include "upgrades/stage_view_scr.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace {

using game::splash_scr;

struct stage_world {
    game_test::game_session s{1.0 / 60};

    bool open(int stage, int width = 540, int height = 960) {
        if (!game_test::use_source_assets()) return false;
        s.store.set_int(splash_scr::tutorial, 1);
        s.store.set_int(splash_scr::add_island, stage);
        s.store.set_int(splash_scr::add_road, 5);
        s.store.set_int(splash_scr::open_road_no, 4);
        for (auto* k : {&splash_scr::player_1_count, &splash_scr::player_2_count, &splash_scr::player_3_count,
                        &splash_scr::player_4_count})
            s.store.set_int(*k, 4);
        if (!s.load()) return false;
        qm::set_window_size(s.w, width, height);
        s.run(2);  // the restored stage's view blends in from the first stage's
        return true;
    }
    qm::camera& main_camera() { return *s.w.main_camera()->get<qm::camera>(); }
    game::stage_view_scr& live() {
        return *main_camera().following()->obj().get<game::stage_view_scr>();
    }
    std::vector<qm::object*> tap_targets() {
        std::vector<qm::object*> out;
        for (const char* tag : {"player_1", "player_2", "player_3", "player_4"})
            for (qm::object* body : s.w.find_all_by_tag(tag))
                if (qm::object* t = body->parent() ? game::boat_tap_target(*body->parent()) : nullptr) out.push_back(t);
        return out;
    }
    // The screen points of a tap target's collider corners as drawn now.
    std::vector<qm::vec2> corners(const qm::object& t) {
        const auto* c = t.get<qm::collider>();
        std::vector<qm::vec2> out;
        for (int i = 0; i < 8; ++i) {
            const qm::vec3 local = c->center + 0.5f * c->size * qm::vec3{i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1};
            out.push_back(qm::world_to_screen(s.w, qm::vec3(t.world_matrix() * qm::vec4(local, 1))));
        }
        return out;
    }
    qm::object_id pick(qm::vec2 p) {
        auto hit = s.w.collision().pick_near(qm::screen_ray(s.w, p), 10000, qm::main_screen_projection(s.w), p,
                                             qm::input_state::finger_radius);
        return hit ? hit->object : qm::object_id{};
    }
};

TEST(stage_view, every_stage_fills_the_free_screen_at_every_aspect) {
    struct screen {
        int w, h;
    } screens[] = {{540, 960}, {1080, 2340}, {1080, 1920}, {960, 540}, {2340, 1080}, {768, 1024}};
    for (int stage = 1; stage <= 4; ++stage)
        for (const screen& sc : screens) {
            stage_world g;
            if (!g.open(stage, sc.w, sc.h)) GTEST_SKIP() << "no assets";
            game::stage_view_scr& v = g.live();
            EXPECT_EQ(&v.obj(), &g.s.object("Stage" + std::to_string(stage) + "Camera"));
            const qm::screen_rect free = v.free_rect();
            qm::vec2 lo{1e9f}, hi{-1e9f};
            for (int i = 0; i < 8; ++i) {
                const qm::vec3 c{i & 1 ? v.bounds_max.x : v.bounds_min.x, i & 2 ? v.bounds_max.y : v.bounds_min.y,
                                 i & 4 ? v.bounds_max.z : v.bounds_min.z};
                const qm::vec2 p = qm::world_to_screen(g.s.w, c);
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            const std::string at = "stage " + std::to_string(stage) + " on " + std::to_string(sc.w) + "x" +
                                   std::to_string(sc.h);
            EXPECT_GE(lo.x, free.lo.x - 0.5f) << at;
            EXPECT_GE(lo.y, free.lo.y - 0.5f) << at;
            EXPECT_LE(hi.x, free.hi.x + 0.5f) << at;
            EXPECT_LE(hi.y, free.hi.y + 0.5f) << at;
            const qm::vec2 fill = (hi - lo) / free.size();
            EXPECT_GT(std::max(fill.x, fill.y), 0.99f) << at << ": fills " << fill.x << " x " << fill.y;
            // The free room lies between the money bar and the panel.
            EXPECT_LE(free.hi.y, qm::ui_screen_rect(g.s.object("money_panel"))->lo.y) << at;
            EXPECT_GE(free.lo.y, qm::ui_screen_rect(g.s.object("ui_panel"))->hi.y) << at;
        }
}

TEST(stage_view, a_boat_is_picked_within_a_finger_of_where_it_is_drawn_at_every_stage_and_zoom) {
    const float r = qm::input_state::finger_radius;
    for (int stage = 1; stage <= 4; ++stage)
        for (float zoom : {1.0f, 2.0f, 3.0f}) {
            stage_world g;
            if (!g.open(stage)) GTEST_SKIP() << "no assets";
            g.live().zoom = zoom;
            g.s.step();
            auto targets = g.tap_targets();
            ASSERT_GE(targets.size(), 4u);
            int checked = 0;
            for (qm::object* t : targets) {
                auto pts = g.corners(*t);
                auto right = *std::max_element(pts.begin(), pts.end(), [](auto a, auto b) { return a.x < b.x; });
                const qm::vec2 inside = right + qm::vec2{r - 0.5f, 0}, outside = right + qm::vec2{r + 0.5f, 0};
                // Only a boat with no other one within reach of the two points tells.
                bool alone = true;
                for (qm::object* o : targets) {
                    if (o == t) continue;
                    auto q = g.corners(*o);
                    qm::vec2 lo{1e9f}, hi{-1e9f};
                    for (auto p : q) lo = glm::min(lo, p), hi = glm::max(hi, p);
                    if (outside.x > lo.x - 2 * r - 2 && inside.x - r < hi.x + 2 && right.y > lo.y - 2 * r - 2 &&
                        right.y < hi.y + 2 * r + 2)
                        alone = false;
                }
                if (!alone || outside.x > qm::canvas_size(g.s.w).x) continue;
                const std::string at = "stage " + std::to_string(stage) + " zoom " + std::to_string(zoom);
                EXPECT_EQ(g.pick(inside), t->id()) << at << ": just inside the reach";
                EXPECT_NE(g.pick(outside), t->id()) << at << ": just outside it";
                ++checked;
            }
            EXPECT_GT(checked, 0) << "stage " << stage << " zoom " << zoom;
        }
}

TEST(stage_view, drags_pan_pinches_zoom_release_eases_back_and_a_double_tap_goes_home) {
    stage_world g;
    if (!g.open(2)) GTEST_SKIP() << "no assets";  // no special ship offers for a minute yet
    qm::input_state& in = g.s.w.input();
    game::stage_view_scr& v = g.live();
    const qm::vec3 home = g.s.w.main_camera()->position();
    const int boats = g.s.store.get_int(splash_scr::add_boat);
    auto drag = [&](qm::vec2 from, qm::vec2 to, int frames = 10) {
        in.pointer_down(from);
        for (int i = 1; i <= frames; ++i) {
            in.pointer_move(glm::mix(from, to, float(i) / float(frames)));
            if (i == frames) in.pointer_up(to);
            g.s.step();
        }
    };
    // A drag that starts on a boat neither boosts it nor anything else.
    qm::object* boat = g.tap_targets().front();
    const qm::vec2 on_boat = qm::world_to_screen(g.s.w, boat->position());
    drag(on_boat, on_boat + qm::vec2{0, -60});
    for (qm::object* t : g.tap_targets())
        EXPECT_EQ(t->get<game::players_clicker>()->speed, game::players_clicker::normal_speed) << "a drag is no tap";
    // A drag across the boat card buys nothing.
    const qm::vec2 card = qm::ui_screen_rect(g.s.object("add_boat_cerceve"))->lo + qm::vec2{40, 60};
    drag(card, card + qm::vec2{0, 40});
    EXPECT_EQ(g.s.store.get_int(splash_scr::add_boat), boats) << "a drag over a card is no press";

    // Spread two fingers: the view comes closer, and stays within its limits.
    in.pointer_down({200, 400}, 0);
    in.pointer_down({340, 400}, 1);
    g.s.step();
    for (int i = 1; i <= 10; ++i) {
        in.pointer_move({200 - 8.0f * i, 400}, 0);
        in.pointer_move({340 + 8.0f * i, 400}, 1);
        g.s.step();
    }
    EXPECT_GT(v.zoom, 1.5f);
    // Dragged far past the stage's side while still held ...
    for (int i = 1; i <= 20; ++i) {
        in.pointer_move({120 + 30.0f * i, 400}, 0);
        in.pointer_move({420 + 30.0f * i, 400}, 1);
        g.s.step();
    }
    const float held_pan = std::abs(v.pan.x);
    in.pointer_up({720, 400}, 0);
    in.pointer_up({1020, 400}, 1);
    g.s.run(1.5);
    // ... it eases back within bounds once let go.
    const float limit = 0.5f * (v.bounds_max.x - v.bounds_min.x) * (1 - 1 / v.zoom);
    EXPECT_GT(held_pan, limit) << "a held drag may go past the bounds";
    EXPECT_LE(std::abs(v.pan.x), limit + 1e-3f);
    EXPECT_NE(g.s.w.main_camera()->position(), home);

    // The wheel zooms out no further than home.
    for (int i = 0; i < 5; ++i) {
        in.wheel({270, 500}, -4);
        g.s.step();
    }
    g.s.run(1);
    EXPECT_FLOAT_EQ(v.zoom, 1.0f);

    // A double tap on the sea goes home.
    v.zoom = 2.5f;
    v.pan = {6, 0, 4};
    g.s.step();
    const qm::vec2 sea{20, 500};
    ASSERT_FALSE(g.pick(sea)) << "the test's sea point must be clear of boats";
    for (int i = 0; i < 2; ++i) {
        in.pointer_down(sea);
        in.pointer_up(sea);
    }
    g.s.run(1.5);
    EXPECT_FLOAT_EQ(v.zoom, 1.0f);
    EXPECT_EQ(v.pan, qm::vec3(0.0f));
    const qm::vec3 back = g.s.w.main_camera()->position();
    EXPECT_NEAR(glm::distance(back, home), 0.0f, 0.05f);

    // A new island still blends to its view, from wherever the player looked.
    v.zoom = 2;
    g.s.run(0.2);
    g.s.store.set_int(splash_scr::add_island, 3);
    g.s.w.main_camera()->get<game::ui_scr_2>()->add_island();
    g.s.run(2.0 / 60);
    EXPECT_TRUE(g.main_camera().blending());
    EXPECT_EQ(&g.main_camera().following()->obj(), &g.s.object("Stage3Camera"));
    g.s.run(2);
    EXPECT_FALSE(g.main_camera().blending());
    EXPECT_NEAR(glm::distance(g.s.w.main_camera()->position(), g.s.object("Stage3Camera").position()), 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v.zoom, 1.0f) << "the stage left behind is home again";
}

}  // namespace
