// The shipped game scene against the structural roles the code reads: every
// role, looked up the way the components look it up, lands on the object the
// scene generator meant for it (checked by name, tag or component).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "boats/ada_3_boat.hpp"
#include "boats/big_cruzer_scr.hpp"
#include "boats/boats_colors_scr.hpp"
#include "boats/lane_scr.hpp"
#include "boats/oil_island_boats_scr.hpp"
#include "boats/players_clicker.hpp"
#include "boats/road_scr.hpp"
#include "boats/traffic_control_scr.hpp"
#include "economy/MoneyContributionCalculation.hpp"
#include "economy/money_scr.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "platform/animator.hpp"
#include "platform/mesh.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "progress/save_load_scr.hpp"
#include "scenery/walker.hpp"
#include "support/game_session.hpp"
#include "upgrades/ui_scr.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace {

// Loads the game scene once per test and checks that the lookups the game code uses land on the
// expected objects. The starting points are object references held by components on the main
// camera; at() resolves them, and the role functions walk from there to children, bodies and
// holders. Results are compared by name, tag or component, so a scene that was regenerated with a
// different child order or a missing part fails here. The tests read the loaded scene without
// advancing it, so they see its initial state.
class scene_roles_test : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so no test uses the null
        // pointers below when there are no assets.
        if (!game_test::use_source_assets()) GTEST_SKIP() << "no assets in the source tree";
        ASSERT_TRUE(s.load());
        cam = s.w.main_camera();
        ASSERT_NE(cam, nullptr);
        effects = cam->get<game::ui_scr_2>();
        restore = cam->get<game::save_load_scr>();
        // The tests read references through both components without checking them again, so a
        // missing one has to stop here.
        ASSERT_TRUE(effects && restore);
    }
    // Throws instead of asserting, because a fatal gtest assertion only works in a function that
    // returns void. The test framework reports the exception as a failure of the running test.
    qm::object& at(qm::object_id id) {
        qm::object* o = s.w.get(id);
        if (!o) throw std::runtime_error("a scene reference of the main camera is empty");
        return *o;
    }
    // Gives a missing object a printable name, so a failed lookup shows up as a text mismatch
    // instead of a null dereference.
    static std::string name_of(const qm::object* o) { return o ? o->name() : "(none)"; }

    // Owns the loaded world; the three pointers below point into it and are valid only after SetUp
    // has filled them.
    game_test::game_session s{1.0 / 60};
    qm::object* cam = nullptr;
    game::ui_scr_2* effects = nullptr;
    game::save_load_scr* restore = nullptr;
};

TEST_F(scene_roles_test, every_boat_has_its_body_model_holder_tap_target_and_look_ahead) {
    struct boat_case {
        qm::object_id boat;
        int lane;
    };
    // Lane 1 is listed twice because two different boats sail on it, and both bodies must carry
    // the tag player_1.
    const boat_case boats[] = {{effects->player_1, 1},
                               {effects->player_2, 2},
                               {effects->player_3, 3},
                               {effects->player_4, 4},
                               {effects->player_1_first, 1}};
    for (const boat_case& c : boats) {
        qm::object& boat = at(c.boat);
        SCOPED_TRACE(boat.name());
        EXPECT_NE(boat.get<game::lane_scr>(), nullptr);
        auto* follower = boat.get<qm::path_follower>();
        ASSERT_NE(follower, nullptr);
        EXPECT_EQ(follower->speed, game::rules::cruise_speed) << "the scene sails at the rules' speed";
        qm::object* body = game::boat_body(boat);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->tag(), "player_" + std::to_string(c.lane));
        EXPECT_NE(body->get<qm::collider>(), nullptr) << "the gates see the body";
        // Checks the way back as well: from a body, as a gate sees it, the code must arrive at the
        // same boat it started from.
        EXPECT_EQ(game::boat_of_body(*body), &boat);
        EXPECT_EQ(name_of(game::boat_model_holder(boat)), "model_holder");
        // The holder can be reached from the boat or from its body, and both routes must end at
        // the same object.
        EXPECT_EQ(game::body_model_holder(*body), game::boat_model_holder(boat));
        qm::object* tap = game::boat_tap_target(boat);
        ASSERT_NE(tap, nullptr);
        EXPECT_NE(tap->get<game::players_clicker>(), nullptr);
        EXPECT_NE(tap->get<qm::collider>(), nullptr) << "taps land on it";
        qm::object* look = game::boat_look_ahead(boat);
        ASSERT_NE(look, nullptr);
        EXPECT_NE(look->get<game::traffic_control_scr>(), nullptr);
    }
}

// Every boat model a lane puts on: the hull named for its level with a slot
// to keep, the livery in that slot, the repainted figure where the code
// looks for it, and the fixed fittings that make up the rest of the ship.
TEST_F(scene_roles_test, every_boat_model_has_its_named_hull_slots_and_figure) {
    // The order is the lane number, since the loop reads lanes[lane - 1] and builds mesh names
    // from the same number.
    const qm::object_id lanes[] = {effects->player_1, effects->player_2, effects->player_3, effects->player_4};
    for (int lane = 1; lane <= 4; ++lane) {
        auto* comp = at(lanes[lane - 1]).get<game::lane_scr>();
        ASSERT_NE(comp, nullptr);
        // Stops the test on a shorter list, because the loop below indexes ten entries directly.
        ASSERT_EQ(comp->level_bots.size(), 10u);
        for (size_t k = 0; k < 10; ++k) {
            // The list counts from 0 and levels from 1, so entry 0 is the model of level 1 and
            // entry 9 that of level 10.
            const int level = static_cast<int>(k) + 1;
            qm::object& model = at(comp->level_bots[k]);
            SCOPED_TRACE(model.name());
            auto* looks = model.get<game::boats_colors_scr>();
            ASSERT_NE(looks, nullptr) << "on the model's root";
            EXPECT_EQ(looks->set_materyals_2.size(), 10u) << "a palette of ten";

            qm::object* hull = game::model_hull(model);
            ASSERT_NE(hull, nullptr);
            // The revised hull has its own name instead of level1 and is accepted only at level 1;
            // it also keeps its figure in another place, checked further down.
            const bool revised = hull->name() == game::role::revised_hull_name;
            EXPECT_TRUE(hull->name() == "level" + std::to_string(level) || (revised && level == 1)) << hull->name();
            auto* hr = hull->get<qm::mesh_renderer>();
            ASSERT_NE(hr, nullptr);
            const qm::mesh_data* hm = hr->resolved();
            ASSERT_NE(hm, nullptr) << hr->mesh;
            // The kept slot is an index derived from the hull's name, so the mesh needs at least
            // one more slot than that number: slot 2 would need three.
            const size_t kept = game::boats_colors_scr::kept_slot(hull->name());
            EXPECT_GE(hm->default_colors.size(), kept + 1) << "the hull has the slot its level keeps";
            EXPECT_GE(hm->default_colors.size(), 4u) << "enough slots to tell two boats apart";
            const qm::mesh_data* lane_1 = qm::find_mesh("boat_1_" + std::to_string(level));
            ASSERT_NE(lane_1, nullptr);
            // Lane 1 is the reference the other lanes' colours are compared with, so comparing it
            // with itself would prove nothing.
            if (lane != 1) {
                EXPECT_NE(hm->default_colors[kept], lane_1->default_colors[kept]) << "the kept slot is the livery";
            }

            // The hull and its fittings together are the whole ship and its flag.
            qm::object* fittings = hull->child(std::string_view("fittings"));
            // All the meshes must be there before their index counts are read in the sum below.
            ASSERT_TRUE(fittings && fittings->get<qm::mesh_renderer>());
            const qm::mesh_data* fm = fittings->get<qm::mesh_renderer>()->resolved();
            const qm::mesh_data* ship = qm::find_mesh("ship_" + std::to_string(level));
            const qm::mesh_data* flag = qm::find_mesh("flag_" + std::to_string(lane));
            ASSERT_TRUE(fm && ship && flag);
            // Compares the totals only: a part dropped from both hull and fittings, or present in
            // both, would change the sum.
            EXPECT_EQ(hm->indices.size() + fm->indices.size(), ship->indices.size() + flag->indices.size());

            qm::object* figures = game::hull_figures(*hull);
            ASSERT_NE(figures, nullptr);
            qm::object* figure = game::hull_figure(*hull);
            ASSERT_NE(figure, nullptr);
            // The revised hull has its figure as the first child of the group, the other hulls as
            // the second.
            EXPECT_EQ(figure, figures->child(revised ? size_t{0} : size_t{1}));
            auto* fr = figure->get<qm::mesh_renderer>();
            ASSERT_TRUE(fr && fr->resolved());
            EXPECT_GE(fr->resolved()->default_colors.size(), 2u) << "clothes to repaint";
            EXPECT_NE(figure->get<qm::animator>(), nullptr) << "the figure moves";
            // These parts must be separate children of the figure, so that repainting its clothes
            // leaves them alone.
            for (const char* part : {"head", "arm_l", "arm_r"})
                EXPECT_NE(figure->child(std::string_view(part)), nullptr) << part << " keeps its own colours";
        }
    }
}

TEST_F(scene_roles_test, islands_show_their_land_covers_works_and_crescent_parts_where_the_code_looks) {
    // Both components hold their own references to the islands, so each is checked; one could be
    // wrong while the other is right.
    for (qm::object_id id : {effects->island_3, effects->island_4, restore->island_3, restore->island_4}) {
        qm::object& island = at(id);
        SCOPED_TRACE(island.name());
        qm::object* land = game::island_mesh(island);
        EXPECT_EQ(name_of(land), island.name() + "_land");
        // A missing land gives a null renderer here, so the next check fails with its message
        // instead of crashing.
        auto* r = land ? land->get<qm::mesh_renderer>() : nullptr;
        EXPECT_TRUE(r && !r->materials.empty()) << "its first material is tweened to white";
        EXPECT_EQ(name_of(game::island_cover(island)), island.name() + "_cover");
    }

    qm::object& oil = at(effects->island_4);
    const char* works[] = {"oil_derrick", "oil_tanks", "oil_pumpjack"};
    // The position in the names array is the index passed to the lookup, so index 0 must be the
    // derrick, 1 the tanks and 2 the pumpjack.
    for (size_t k = 0; k < game::role::oil_island_works; ++k) {
        qm::object* work = game::oil_island_work(oil, k);
        EXPECT_EQ(name_of(work), works[k]);
        EXPECT_TRUE(work && !work->shown_self()) << "shown with its pipe";
    }

    // Island level 4 hides the covers of the big docks' holder; the restore
    // finds the same island by its own reference.
    qm::object* big = at(effects->big_island_dock_1).parent();
    ASSERT_NE(big, nullptr);
    // Compares addresses, not names: the parent of the first big dock and the restore's own
    // reference must be one and the same object.
    EXPECT_EQ(big, &at(restore->island_5));
    for (size_t k = 0; k < game::role::big_island_covers; ++k)
        EXPECT_EQ(name_of(game::big_island_cover(*big, k)), "island_5_cover_" + std::to_string(k + 1));

    // The crescent has two parts reached by separate lookups: the fog that is there at first, and
    // the resort, which must start hidden.
    qm::object& crescent = at(effects->hilal_ada);
    EXPECT_EQ(name_of(game::crescent_old_part(crescent)), "fog");
    qm::object* resort = game::crescent_new_part(crescent);
    EXPECT_EQ(name_of(resort), "resort");
    EXPECT_TRUE(resort && !resort->shown_self()) << "it grows in later";
}

TEST_F(scene_roles_test, island_vessels_sail_at_the_rules_speed_and_stop_at_their_markers) {
    struct vessel_case {
        qm::object_id vessel;
        const char* component;
        const char* stop;
    };
    // The component name does double duty: it must be found on the vessel, and it picks out the
    // marker on the path that is meant for that vessel.
    const vessel_case vessels[] = {
        {effects->ada_3_boat_1, "ada_3_boat", "drop_point"},
        {effects->ada_3_boat_2, "ada_3_boat", "drop_point"},
        {effects->ada_3_boat_3, "ada_3_boat", "drop_point"},
        {effects->ada_4_ship_1, "oil_island_boats_scr", "drop_point"},
        {effects->ada_4_ship_2, "oil_island_boats_scr", "drop_point"},
        {effects->ada_4_ship_3, "oil_island_boats_scr", "drop_point"},
        {effects->big_cruzer_1, "big_cruzer_scr", "dock_stop"},
        {effects->big_cruzer_2, "big_cruzer_scr", "dock_stop"},
        {effects->big_cruzer_3, "big_cruzer_scr", "dock_stop"},
    };
    for (const vessel_case& c : vessels) {
        qm::object& v = at(c.vessel);
        SCOPED_TRACE(v.name());
        EXPECT_NE(v.get(c.component), nullptr);
        auto* follower = v.get<qm::path_follower>();
        ASSERT_NE(follower, nullptr);
        EXPECT_EQ(follower->speed, game::rules::cruise_speed);
        EXPECT_NE(v.get<game::MoneyContributionCalculation>(), nullptr) << "it counts in the estimate";
        // The path is reached through the follower, so the markers checked are those on the route
        // the vessel really sails.
        qm::object* path = s.w.get(follower->path);
        ASSERT_NE(path, nullptr);
        // Only markers naming this vessel's component are counted; others on the same path are
        // ignored. No match means it would not stop, and two would mean a second stop each lap.
        int stops = 0;
        for (size_t k = 0; k < path->child_count(); ++k)
            if (auto* m = path->child(k)->get<qm::route_marker>(); m && m->component_name == c.component) {
                EXPECT_EQ(m->op, c.stop);
                ++stops;
            }
        EXPECT_EQ(stops, 1) << "one stop a lap";
    }
    // The walkers each island-3 boat puts ashore, and the figures of every walker.
    for (qm::object_id id : {effects->ada_3_boat_1, effects->ada_3_boat_2, effects->ada_3_boat_3}) {
        // The group is taken from the boat's own component, so a boat without its walkers is
        // caught even if other boats have theirs.
        qm::object* group = s.w.get(at(id).get<game::ada_3_boat>()->Bungalov_1);
        ASSERT_NE(group, nullptr);
        EXPECT_FALSE(group->shown_self()) << "ashore only after a stop";
        // Tests each index up to the number the code puts ashore, so a group with too few walkers
        // fails at the first gap.
        for (size_t k = 0; k < game::role::walkers_ashore; ++k) {
            qm::object* walker = game::ashore_walker(*group, k);
            ASSERT_NE(walker, nullptr);
            EXPECT_NE(walker->get<game::walker>(), nullptr);
        }
    }
    // Counts the walkers found, since the loop over objects would pass without checking anything
    // in a scene that has none.
    int walkers = 0;
    // A fatal assertion inside this lambda leaves only the lambda, so the remaining objects are
    // still visited and further bad walkers are reported too.
    s.w.for_each_object([&](qm::object& o) {
        if (!o.get<game::walker>()) return;
        ++walkers;
        qm::object* figure = game::walker_figure(o);
        auto* anim = figure ? figure->get<qm::animator>() : nullptr;
        ASSERT_NE(anim, nullptr) << o.name();
        // Both parameters must exist by exactly these names in the animator's table; a walker with
        // just one of them fails.
        EXPECT_TRUE(anim->parameters.count("to_walk") && anim->parameters.count("to_zip")) << o.name();
    });
    EXPECT_GT(walkers, 0);
}

TEST_F(scene_roles_test, price_labels_have_their_icon_and_the_island_price_its_group) {
    const game::ui_scr& ui = s.ui();
    // The prefix is what the scene's names are built from: for income the icon must be called
    // income_price_icon.
    const struct {
        qm::object_id label;
        const char* prefix;
    } labels[] = {{ui.add_road_money_text, "add_road"},
                  {ui.add_boat_money_text, "add_boat"},
                  {ui.income_money_text, "income"},
                  {ui.add_island_money_text, "add_island"}};
    for (const auto& c : labels) {
        SCOPED_TRACE(c.prefix);
        qm::object& label = at(c.label);
        EXPECT_NE(label.get<qm::ui_text>(), nullptr);
        EXPECT_EQ(name_of(game::price_icon(label)), std::string(c.prefix) + "_price_icon");
    }
    // Only the island price is looked up together with a surrounding group, so this check stands
    // outside the loop.
    EXPECT_EQ(name_of(game::price_group(at(ui.add_island_money_text))), "add_island_price_group");
}

TEST_F(scene_roles_test, a_money_popup_shows_its_amount_in_the_child_the_code_writes) {
    // Starts from the pop-up object that money_scr refers to, so the check covers the reference as
    // well as the child inside it.
    qm::object& popup = at(cam->get<game::money_scr>()->come_up_money);
    qm::object* amount = game::popup_amount(popup);
    ASSERT_NE(amount, nullptr);
    EXPECT_NE(amount->get<qm::ui_text>(), nullptr);
}

// The price lists (tools/economy.py) must reach as far as the island stages
// (src/game/rules.json) let the upgrades go: their length is each one's cap.
TEST_F(scene_roles_test, the_shipped_price_lists_reach_the_last_stage) {
    const game::ui_scr& ui = s.ui();
    // The expected lengths below are for lists used with the multiplier off, so this is settled
    // first.
    ASSERT_FALSE(ui.multiplier);
    const game::rules::stage_limits& last = *game::rules::stage(game::rules::last_island());
    int road_stop = 0;
    // Takes the highest road limit of all the stages, so the check doesn't rely on the last stage
    // having the largest one.
    for (const game::rules::stage_limits& st : game::rules::stages) road_stop = std::max(road_stop, st.road);
    // Must be longer than the highest limit, so that the limit itself is a valid index: a limit of
    // 8 needs at least 9 entries.
    EXPECT_GT(ui.add_road_money_list.size(), static_cast<size_t>(road_stop));
    // An exact length, because the list's end is the cap: a longer list would allow more boats
    // than the last stage does, a shorter one fewer.
    EXPECT_EQ(ui.add_boat_money_list.size(), static_cast<size_t>(last.boats + 1)) << "boat level 1 is no bought boat";
    // Needs at least as many prices as the last income level, so that index last.income - 1
    // exists; extra entries are accepted.
    EXPECT_GT(ui.income_money_list.size(), static_cast<size_t>(last.income - 1));
    EXPECT_EQ(ui.add_island_money_list.size(), static_cast<size_t>(last.island));
    // Payments are looked up by the level itself, not by level minus one, so this list needs one
    // entry more than the last level's number.
    EXPECT_GT(ui.income_value_list.size(), static_cast<size_t>(last.income));
}

}  // namespace
