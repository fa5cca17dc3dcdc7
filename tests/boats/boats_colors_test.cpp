// Boat looks: which hull slot keeps the model's own colour, which figure is
// repainted, and that colours are drawn once per model, on its first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boats/boats_colors_scr.hpp"
#include "game/scene_roles.hpp"
#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "progress/splash_scr.hpp"
#include "support/game_session.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace {

using game::boats_colors_scr;

// Ten palette colours, none of them a colour the models start with.
qm::color_list palette() {
    // Red runs from 0.05 to 0.5 while green and blue stay fixed at 0.9 and 0.3. The models' own
    // colours have green below 0.1 and blue 0.7, so the two sets can't be confused.
    qm::color_list p;
    for (int i = 0; i < 10; ++i) p.push_back(qm::color{0.05f * static_cast<float>(i + 1), 0.9f, 0.3f, 1.0f});
    return p;
}
// The model's own colour of slot i: distinct per slot and never in the palette.
qm::color own(size_t i) { return qm::color{0.5f, 0.01f * static_cast<float>(i), 0.7f, 1.0f}; }

// Checks against the palette the model itself carries, which in the shipped scene isn't the test's
// own. The object must have the colour component, as the pointer is used unchecked.
bool from_palette_of(const qm::object& model, const qm::color& c) {
    const qm::color_list& p = model.get<boats_colors_scr>()->set_materyals_2;
    return std::find(p.begin(), p.end(), c) != p.end();
}

// The defaults describe a complete model, and each test names just the fields it changes. With
// holder false the figures count is ignored.
struct model_layout {
    std::string hull = "level1";
    size_t hull_slots = 5;
    size_t figures = 2;  // objects under the figures' holder, 3 slots each
    bool holder = true;
};

class boats_colors_test : public ::testing::Test {
protected:
    // A fixed seed makes the random colours the same on each run, so a check that relies on an
    // unlikely coincidence not happening gives a stable result.
    void SetUp() override { w.rng().seed(7); }

    /// A model laid out as the game's boat models are, in its own colours.
    qm::object& model(const model_layout& s) {
        qm::object& root = w.create("model");
        root.add<boats_colors_scr>().set_materyals_2 = palette();
        // Child order matters: the hull is the root's first child and the figures' holder the
        // hull's first child. That is where the helpers below look for them.
        qm::object& hull = w.create(s.hull, &root);  // child model_hull
        paint(hull, s.hull_slots);
        if (s.holder) {
            qm::object& holder = w.create("crew", &hull);  // child hull_figures
            for (size_t k = 0; k < s.figures; ++k) paint(w.create("figure_" + std::to_string(k), &holder), 3);
        }
        // Created last so that the holder stays child 0. In a model without a holder this object
        // takes that place, with neither figures nor a renderer of its own.
        w.create("fittings", &hull);
        return root;
    }
    static void paint(qm::object& o, size_t slots) {
        auto& r = o.add<qm::mesh_renderer>();
        // Emptied first, so that the list ends up with exactly the given number of slots whatever
        // a new renderer starts with.
        r.materials.clear();
        for (size_t i = 0; i < slots; ++i) r.materials.push_back(own(i));
    }
    // Returns a reference to the live list, so a test that compares colours before and after a
    // frame has to take a copy.
    static const qm::color_list& colours(const qm::object& o) { return o.get<qm::mesh_renderer>()->materials; }
    static const qm::color_list& hull_colours(const qm::object& model) { return colours(*model.child(size_t{0})); }
    // Goes from root to hull to holder to figure k, so it may be called only for models that have
    // a holder with more than k figures.
    static const qm::object& figure(const qm::object& model, size_t k) {
        return *model.child(size_t{0})->child(size_t{0})->child(k);
    }
    static bool from_palette(const qm::color& c) {
        const qm::color_list p = palette();
        return std::find(p.begin(), p.end(), c) != p.end();
    }
    void first_frame() { w.step(1.0 / 60); }

    qm::world w;
};

TEST_F(boats_colors_test, one_hull_slot_chosen_by_the_hull_name_keeps_its_colour) {
    struct kept_case {
        const char* hull;
        size_t slots;
        std::optional<size_t> kept;  // none: every slot repainted
    };
    // The name has to match exactly: a capital letter or a trailing space falls back to slot 0, as
    // does any unlisted name. With 8 slots, level9 still keeps slot 7, its last.
    const kept_case cases[] = {
        {"level1", 5, 0},        {"level2", 4, 1},  {"level3", 8, 2},        {"level4", 5, 0},
        {"level5", 4, 0},        {"level6", 6, 0},  {"level7", 6, 5},        {"level8", 4, 2},
        {"level9", 9, 7},        {"level9", 8, 7},  {"level10", 6, 0},       {"level1Revize", 5, 0},
        {"hull", 3, 0},          {"Level9", 9, 0},  {"level9 ", 9, 0},       {"level11", 4, 0},
        // Fewer slots than the kept index: nothing to keep.
        {"level9", 7, std::nullopt}, {"level7", 5, std::nullopt}, {"level2", 1, std::nullopt},
    };
    for (const kept_case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.hull + "\" with " + std::to_string(c.slots) + " slots");
        qm::object& m = model({.hull = c.hull, .hull_slots = c.slots});
        first_frame();
        const qm::color_list& got = hull_colours(m);
        ASSERT_EQ(got.size(), c.slots) << "the list keeps its length";
        for (size_t i = 0; i < got.size(); ++i) {
            // An absent index means that slot 0 is repainted too. A level9 hull with 7 slots ends
            // at index 6, and its missing slot 7 isn't replaced by another.
            if (c.kept && i == *c.kept)
                EXPECT_EQ(got[i], own(i)) << "slot " << i << " keeps the model's own colour";
            else
                EXPECT_TRUE(from_palette(got[i])) << "slot " << i << " is repainted";
        }
    }
}

TEST_F(boats_colors_test, the_revised_dinghy_repaints_its_first_figure_the_others_their_second) {
    struct figure_case {
        const char* hull;
        size_t repainted;
    };
    const figure_case cases[] = {{"level1Revize", 0}, {"level1", 1}, {"level9", 1}, {"level10", 1}, {"boat", 1}};
    for (const figure_case& c : cases) {
        SCOPED_TRACE(c.hull);
        qm::object& m = model({.hull = c.hull, .figures = 2});
        first_frame();
        // Both figures are checked in all their slots: one must be wholly repainted and the other
        // wholly untouched.
        for (size_t k = 0; k < 2; ++k) {
            const qm::color_list& got = colours(figure(m, k));
            for (size_t i = 0; i < got.size(); ++i) {
                if (k == c.repainted)
                    EXPECT_TRUE(from_palette(got[i])) << "figure " << k << ": every slot is repainted, slot " << i;
                else
                    EXPECT_EQ(got[i], own(i)) << "figure " << k << " keeps its colours, slot " << i;
            }
        }
    }
}

TEST_F(boats_colors_test, boats_of_one_level_differ_but_share_the_kept_slot) {
    std::vector<qm::object*> models;
    for (int i = 0; i < 20; ++i) models.push_back(&model({.hull = "level9", .hull_slots = 9}));
    first_frame();
    std::set<std::vector<float>> looks;
    std::set<std::vector<float>> figures;
    for (qm::object* m : models) {
        EXPECT_EQ(hull_colours(*m)[7], own(7));
        // The look is flattened to red, green and blue values in slot order, 27 numbers for nine
        // slots, because a set needs something it can sort.
        std::vector<float> key;
        for (const qm::color& c : hull_colours(*m)) key.insert(key.end(), {c.r, c.g, c.b});
        looks.insert(key);
        key.clear();
        // Figure 1 is the one repainted on this hull; figure 0 would look the same on every boat.
        for (const qm::color& c : colours(figure(*m, 1))) key.insert(key.end(), {c.r, c.g, c.b});
        figures.insert(key);
    }
    // Eight slots of ten colours each: two equal hulls are a one-in-10^8 event.
    EXPECT_EQ(looks.size(), models.size());
    // Three slots of ten colours give only 1000 looks, and among 20 boats a repeat has a chance of
    // about one in six. So the check asks for more than 10 different figures, not for 20.
    EXPECT_GT(figures.size(), models.size() / 2) << "figures differ too";
    // Over all boats every palette colour shows up somewhere: the draw spans the palette.
    std::set<std::vector<float>> used;
    for (qm::object* m : models)
        for (const qm::color& c : hull_colours(*m)) used.insert({c.r, c.g, c.b});
    // 20 boats with 8 repainted slots make 160 draws. A given colour is missed by all of them with
    // a chance of 0.9 to the power 160, about 5 in 100 million.
    EXPECT_EQ(used.size(), palette().size() + 1) << "the ten palette colours and the kept slot's own";
}

TEST_F(boats_colors_test, colours_are_drawn_on_the_first_frame_only) {
    qm::object& m = model({.hull = "level3", .hull_slots = 8});
    EXPECT_EQ(hull_colours(m)[0], own(0)) << "nothing before the first frame";
    first_frame();
    // A copy, not a reference: a reference would follow the live list, and the comparison after
    // the 30 frames would compare it with itself.
    const qm::color_list after_first = hull_colours(m);
    for (int i = 0; i < 30; ++i) first_frame();
    EXPECT_EQ(hull_colours(m), after_first) << "no repaint on later frames";
    // A new model (a new boat, an income upgrade) draws its own colours.
    qm::object& next = w.clone(m);
    first_frame();
    EXPECT_NE(hull_colours(next), after_first);
    // The clone was made from a model already painted, and slot 2 still has its own colour because
    // the first painting left it alone too.
    EXPECT_EQ(hull_colours(next)[2], own(2));
}

TEST_F(boats_colors_test, a_model_missing_parts_repaints_what_it_has) {
    struct partial_case {
        const char* what;
        model_layout layout;
    };
    const partial_case cases[] = {
        {"no figures holder", {.hull = "level2", .hull_slots = 4, .holder = false}},
        {"no figure at child 1", {.hull = "level2", .hull_slots = 4, .figures = 1}},
        {"an empty hull list", {.hull = "level2", .hull_slots = 0}},
    };
    for (const partial_case& c : cases) {
        SCOPED_TRACE(c.what);
        qm::object& m = model(c.layout);
        first_frame();
        const qm::color_list& hull = hull_colours(m);
        // One comparison covers both directions: slot 1, kept on level2, must not be from the
        // palette, and every other slot must be. For the empty hull the loop has nothing to check,
        // and the case is that the frame passes without trouble.
        for (size_t i = 0; i < hull.size(); ++i) EXPECT_EQ(from_palette(hull[i]), i != 1) << "slot " << i;
        // Without a holder, figure() would look for children under the fittings, which have none.
        if (c.layout.holder && c.layout.figures >= 1) {
            EXPECT_EQ(colours(figure(m, 0))[0], own(0)) << "child 0 is not the figure of this hull";
        }
    }
    // An empty palette leaves the model as it is; a model with no hull does nothing.
    qm::object& bare = w.create("model");
    bare.add<boats_colors_scr>();
    qm::object& m = model({.hull = "level5"});
    // Emptied before the first frame, since the colours are drawn then and not again.
    m.get<boats_colors_scr>()->set_materyals_2.clear();
    first_frame();
    // Slot 1 is the telling one: level5 keeps slot 0 in any case, so slot 0 would look right even
    // if the hull had been repainted.
    EXPECT_EQ(hull_colours(m)[1], own(1));
}

// The shipped scene: two boats of a lane at income level 9 put on cargo
// coasters that keep the lane's livery and differ in the rest.
TEST(boats_colors_scene, boats_put_on_models_in_fresh_colours_around_the_livery) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no assets in the source tree";
    game_test::game_session s{1.0 / 60};
    // Both values are stored before the scene loads, so that it starts with them.
    s.store.set_int(game::splash_scr::tutorial, 1);
    s.store.set_int(game::splash_scr::income, 9);
    ASSERT_TRUE(s.load());
    qm::object* lane_2 = s.w.get(s.w.main_camera()->get<game::ui_scr_2>()->player_2);
    ASSERT_NE(lane_2, nullptr);
    qm::object& a = s.w.clone(*lane_2);
    qm::object& b = s.w.clone(*lane_2);
    // Several frames pass because a boat first has to be given its model, and the model then draws
    // its colours on its own first frame.
    for (int i = 0; i < 3; ++i) s.step();
    const qm::mesh_data* recipe = qm::find_mesh("boat_2_9");
    ASSERT_NE(recipe, nullptr);
    std::vector<qm::color_list> hulls;
    for (qm::object* boat : {&a, &b}) {
        qm::object* holder = game::boat_model_holder(*boat);
        // Exactly one child is required, so child 0 below is surely the model now on the boat and
        // not one left from before.
        ASSERT_TRUE(holder && holder->child_count() == 1);
        qm::object* hull = game::model_hull(*holder->child(size_t{0}));
        ASSERT_NE(hull, nullptr);
        EXPECT_EQ(hull->name(), "level9");
        // The list is copied, so both hulls can be compared after the loop.
        hulls.push_back(hull->get<qm::mesh_renderer>()->materials);
        ASSERT_EQ(hulls.back().size(), recipe->default_colors.size());
        EXPECT_EQ(hulls.back()[7], recipe->default_colors[7]) << "the livery stays";
        for (size_t i = 0; i < hulls.back().size(); ++i) {
            if (i == 7) continue;
            EXPECT_TRUE(from_palette_of(*holder->child(size_t{0}), hulls.back()[i])) << "slot " << i;
        }
    }
    // Slot 7 is the same on both, so the difference has to come from the repainted slots.
    EXPECT_NE(hulls[0], hulls[1]);
}

}  // namespace
