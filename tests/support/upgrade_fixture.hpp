#pragma once
// The upgrade panel and the world the upgrades change, built in code on top
// of game_world. The panel's four buttons are laid out as the game scene has
// them: frame, money icon and upgrade icon images, and a price holder whose
// first child is the price icon and which holds the price label; the island
// button's price holder sits in a price group. Around it: the four canal
// blockers with their drills, rock groups and pier huts, the three later
// islands with their props, docks, pipes and ships, the water and its marker,
// the four stage views, the special ships, the milestone prop groups and the
// crescent island. Scene objects that start hidden in the game start hidden
// here. The controllers ui_scr_2, tutorial_scr, RewardedAD (and, when asked,
// save_load_scr) sit on the main camera with ui_scr.
#include <array>
#include <string>
#include <vector>

#include "ads/RewardedAD.hpp"
#include "progress/save_load_scr.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "support/game_fixture.hpp"
#include "tutorial/tutorial_scr.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace game_test {

/// One upgrade button's parts.
struct upgrade_button {
    qm::object* root = nullptr;
    qm::ui_image* frame = nullptr;
    qm::ui_image* money_icon = nullptr;
    qm::ui_image* icon = nullptr;
    qm::object* group = nullptr;  // the island button's price group; null on the others
    qm::object* holder = nullptr;
    qm::object* price_icon = nullptr;  // the holder's first child
    qm::ui_text* label = nullptr;      // the price label, in the holder
};

struct upgrade_build_options {
    /// Stored before the first frame: 1 keeps the tutorial's entry from
    /// resetting the progress a test writes.
    int tutorial = 1;
    /// A save_load_scr on the main camera, added ahead of tutorial_scr so
    /// that only its own call can run the tutorial's entry before the restore.
    bool save_load = false;
};

/// Price list every button gets unless a test sets its own: level k costs
/// 100 + k (20 levels, so no cap is reached by accident).
inline std::vector<float> upgrade_prices() {
    std::vector<float> v(20);
    for (size_t k = 0; k < v.size(); ++k) v[k] = 100.0f + static_cast<float>(k);
    return v;
}

class upgrade_world : public game_world {
public:
    std::array<upgrade_button, 4> buttons;  // by game::upgrade
    qm::ui_text* caption = nullptr;         // the road button's caption
    qm::object* systems = nullptr;          // holds the SoundManager
    qm::object* sound_on = nullptr;
    qm::object* sound_off = nullptr;

    game::ui_scr_2* fx = nullptr;
    game::tutorial_scr* tutorial = nullptr;
    game::RewardedAD* ad = nullptr;
    game::save_load_scr* restore = nullptr;

    // Drills die 8 s after their canal is bought and rock groups at a drill's
    // finish: tests that outlive them keep their handles instead.
    std::array<qm::object*, 4> blockers{}, drills{}, rocks{}, huts{};
    qm::object* player_1_first = nullptr;  // the tutorial's first boat, hidden

    qm::object* island_3 = nullptr;  // children: 0 mesh, 1 shore, 2 cover
    qm::object* island_4 = nullptr;  // children: 0 mesh, 1 shore, 2 cover, 3-5 rigs, 6-8 pipe stands (hidden)
    qm::object* island_5 = nullptr;  // children: 0-2 covers, 3-5 the big docks
    qm::mesh_renderer* island_3_mesh = nullptr;
    qm::mesh_renderer* island_4_mesh = nullptr;
    qm::object* ada_3_props = nullptr;         // three shown props
    qm::object* ada_3_second_props = nullptr;  // three hidden props
    qm::object* ada_3_dock_2 = nullptr;
    qm::object* ada_3_dock_3 = nullptr;
    std::array<qm::object*, 3> ada_3_boats{}, pipes{}, oil_ships{}, big_docks{}, cruisers{};
    qm::object* iskele_set_1 = nullptr;
    qm::object* iskele_set_2 = nullptr;
    qm::object* water = nullptr;
    qm::object* water_marker = nullptr;
    std::array<qm::virtual_camera*, 4> stages{};

    qm::object* fish_ship = nullptr;
    game::fisherman_boat_scr* fisher = nullptr;
    qm::object* fish_badge = nullptr;  // video_uiuse
    qm::object* fish_prompt = nullptr;  // click_2
    qm::object* oil_ship = nullptr;

    std::array<qm::object*, 3> prop_groups{};  // props_2, props_3, props_4: three hidden children each
    qm::object* hilal_ada = nullptr;           // child 0 the old part, child 1 the new one (hidden)
    qm::mesh_renderer* hilal_mesh = nullptr;
    std::vector<qm::object*> delete_props;  // three of the ten slots filled

    upgrade_button& button(game::upgrade u) { return buttons[static_cast<size_t>(u)]; }
    float money() const { return store.get_float(game::splash_scr::money); }

    void build_upgrades(upgrade_build_options o = {}) {
        build();
        for (int lane = 1; lane <= 4; ++lane) lane_routes(lane);
        store.set_int(game::splash_scr::tutorial, o.tutorial);
        ui->add_road_money_list = ui->add_boat_money_list = ui->income_money_list = ui->add_island_money_list =
            upgrade_prices();
        build_panel();
        build_canals();
        build_islands();
        build_ships();
        build_milestones();

        fx = &cam->add<game::ui_scr_2>();
        wire_effects(*fx);
        if (o.save_load) {
            restore = &cam->add<game::save_load_scr>();
            wire_restore(*restore);
        }
        tutorial = &cam->add<game::tutorial_scr>();
        tutorial->player_1_first = player_1_first->id();
        tutorial->player_1 = boat_template(1).id();
        ad = &cam->add<game::RewardedAD>();
        w.activate_pending();
    }

    /// Steps frames of `dt` seconds until `seconds` of game time have passed
    /// (coarse steps for the long waits of the special ships).
    void run_for_steps(double seconds, double dt) {
        double until = w.time() + seconds - 1e-9;
        while (w.time() < until) w.step(dt);
    }

    /// Shown lane boats of lane 1..4 (templates are hidden).
    int boats_on_lane(int lane) const {
        int n = 0;
        w.for_each_object([&](qm::object& o) {
            if (auto* l = o.get<game::lane_scr>(); l && o.shown() && l->lane() == lane) ++n;
        });
        return n;
    }

    /// Opens canals 1..n as far as the blockers tell (the lane choice reads them).
    void open_canals(int n) {
        for (int k = 0; k < 4; ++k) blockers[static_cast<size_t>(k)]->show(k >= n);
    }

private:
    qm::object& hidden(const std::string& name, qm::object* parent = nullptr) {
        qm::object& o = w.create(name, parent);
        o.show(false);
        return o;
    }
    qm::ui_image& image(const std::string& name, qm::object* parent) {
        return w.create(name, parent).add<qm::ui_image>();
    }

    void build_panel() {
        static const char* names[] = {"add_road", "add_boat", "income", "add_island"};
        for (size_t i = 0; i < 4; ++i) {
            upgrade_button& b = buttons[i];
            std::string n = names[i];
            b.root = &w.create(n + "_button", canvas);
            b.frame = &image(n + "_cerceve", b.root);
            b.money_icon = &image(n + "_money_icon", b.root);
            b.icon = &image(n + "_icon", b.root);
            qm::object* holder_parent = b.root;
            if (i == 3) holder_parent = b.group = &w.create(n + "_price_group", b.root);
            b.holder = &w.create(n + "_price", holder_parent);
            b.price_icon = &game_test::role_child(w, *b.holder, game::role::holder_price_icon, n + "_price_icon");
            b.price_icon->add<qm::ui_image>();
            b.label = &w.create(n + "_money_text", b.holder).add<qm::ui_text>();
        }
        caption = &w.create("add_canal_text", buttons[0].root).add<qm::ui_text>();
        caption->text = "Add Canal";

        ui->add_road_cerceve = buttons[0].frame->obj().id();
        ui->add_boat_cerceve = buttons[1].frame->obj().id();
        ui->income_cerceve = buttons[2].frame->obj().id();
        ui->add_island_cerceve = buttons[3].frame->obj().id();
        ui->add_road_money_icon = buttons[0].money_icon->obj().id();
        ui->add_boat_money_icon = buttons[1].money_icon->obj().id();
        ui->income_money_icon = buttons[2].money_icon->obj().id();
        ui->add_island_money_icon = buttons[3].money_icon->obj().id();
        ui->add_road_icon = buttons[0].icon->obj().id();
        ui->add_boat_icon = buttons[1].icon->obj().id();
        ui->income_icon = buttons[2].icon->obj().id();
        ui->add_island_icon = buttons[3].icon->obj().id();
        ui->add_road_money_text = buttons[0].label->obj().id();
        ui->add_boat_money_text = buttons[1].label->obj().id();
        ui->income_money_text = buttons[2].label->obj().id();
        ui->add_island_money_text = buttons[3].label->obj().id();
        ui->add_canal_text = caption->obj().id();

        systems = &w.create("SYSTEMS");
        sound->obj().set_parent(systems);
        sound_on = &w.create("sound_on_img", canvas);
        sound_off = &hidden("sound_off_img", canvas);
        ui->SYSTEMS = systems->id();
        ui->sound_on_img = sound_on->id();
        ui->sound_off_img = sound_off->id();
    }

    void build_canals() {
        for (size_t k = 0; k < 4; ++k) {
            std::string n = std::to_string(k + 1);
            blockers[k] = &w.create("yol_" + n);
            drills[k] = &hidden("yol_" + n + "_diril");
            rocks[k] = &w.create("canal_" + n + "_rock_parrent");
            for (int r = 0; r < 3; ++r) w.create("rock_" + std::to_string(r), rocks[k]);
            huts[k] = &hidden("iskeleli_kulube_" + n);
        }
        ui->yol_1 = blockers[0]->id();
        player_1_first = &spawn_boat(1, "player_1_first");
        player_1_first->show(false);
    }

    qm::mesh_renderer& island_mesh(qm::object& island) {
        auto& r = role_child(w, island, game::role::island_mesh, "mesh").add<qm::mesh_renderer>();
        r.materials = {qm::color{0.4f, 0.4f, 0.4f, 1.0f}};
        return r;
    }

    void build_islands() {
        island_3 = &w.create("island_3");
        island_3_mesh = &island_mesh(*island_3);
        w.create("shore", island_3);
        role_child(w, *island_3, game::role::island_cover, "cover").set_local_position({0, 2, 5});
        ada_3_props = &w.create("ada_3_props", island_3);
        ada_3_second_props = &w.create("ada_3_second_props", island_3);
        for (int i = 0; i < 3; ++i) {
            w.create("old_prop_" + std::to_string(i), ada_3_props).set_local_scale(qm::vec3(1.4f));
            hidden("new_prop_" + std::to_string(i), ada_3_second_props).set_local_scale(qm::vec3(0.9f));
        }
        ada_3_dock_2 = &hidden("ada_3_dock_2", island_3);
        ada_3_dock_2->set_local_scale({1.3f, 1.0f, 2.0f});
        ada_3_dock_3 = &hidden("ada_3_dock_3", island_3);
        ada_3_dock_3->set_local_scale(qm::vec3(0.8f));
        for (size_t k = 0; k < 3; ++k) ada_3_boats[k] = &hidden("ada_3_boat_" + std::to_string(k + 1));
        iskele_set_1 = &hidden("iskele_set_1", island_3);
        iskele_set_2 = &hidden("iskele_set_2", island_3);

        island_4 = &w.create("island_4");
        island_4_mesh = &island_mesh(*island_4);
        w.create("shore", island_4);
        role_child(w, *island_4, game::role::island_cover, "cover").set_local_position({0, 2, 5});
        for (int i = 0; i < 3; ++i) w.create("rig_" + std::to_string(i), island_4);
        for (size_t k = 0; k < game::role::oil_island_works; ++k)
            role_child(w, *island_4, game::role::oil_island_first_work + k, "pipe_stand_" + std::to_string(k))
                .show(false);
        for (size_t k = 0; k < 3; ++k) {
            pipes[k] = &hidden("ada_4_pipe_" + std::to_string(k + 1));
            pipes[k]->set_local_scale(qm::vec3(0.6f + 0.1f * static_cast<float>(k)));
            oil_ships[k] = &hidden("ada_4_ship_" + std::to_string(k + 1));
        }

        island_5 = &w.create("island_5");
        for (size_t k = 0; k < game::role::big_island_covers; ++k)
            role_child(w, *island_5, k, "cover_" + std::to_string(k));
        for (size_t k = 0; k < 3; ++k) {
            big_docks[k] = &hidden("big_island_dock_" + std::to_string(k + 1), island_5);
            big_docks[k]->set_local_scale(qm::vec3(1.1f + 0.1f * static_cast<float>(k)));
            cruisers[k] = &hidden("big_cruzer_" + std::to_string(k + 1));
        }

        water = &w.create("water");
        water->set_local_scale({1, 1, 1});
        water->set_local_position({0, -0.2f, 0});
        water_marker = &hidden("water_second_scale");
        water_marker->set_local_scale({1.6f, 1, 1.9f});
        water_marker->set_local_position({4, -0.2f, -12});

        for (size_t k = 0; k < 4; ++k) {
            stages[k] = &w.create("Stage" + std::to_string(k + 1) + "Camera").add<qm::virtual_camera>();
            stages[k]->priority = k == 0 ? 2 : 0;
        }
    }

    void build_ships() {
        fish_ship = &hidden("fish_ship");
        fisher = &fish_ship->add<game::fisherman_boat_scr>();
        fish_ship->add<qm::path_follower>().speed = 4;
        fish_badge = &hidden("video_uiuse", fish_ship);
        fish_prompt = &hidden("click_2", fish_ship);
        fisher->video_uiuse = fish_badge->id();
        fisher->click_2 = fish_prompt->id();
        oil_ship = &hidden("oil_ship");
    }

    void build_milestones() {
        for (size_t k = 0; k < 3; ++k) {
            prop_groups[k] = &w.create("props_" + std::to_string(k + 2));
            for (int i = 0; i < 3; ++i)
                hidden("prop_" + std::to_string(i), prop_groups[k]).set_local_scale(qm::vec3(1.2f + 0.2f * i));
        }
        hilal_ada = &w.create("hilal_ada");
        hilal_mesh = &hilal_ada->add<qm::mesh_renderer>();
        role_child(w, *hilal_ada, game::role::crescent_old_part, "old_part").set_local_position({0, 0, 3});
        qm::object& new_part = role_child(w, *hilal_ada, game::role::crescent_new_part, "new_part");
        new_part.show(false);
        new_part.set_local_scale(qm::vec3(0.5f));
        for (int i = 0; i < 3; ++i) delete_props.push_back(&w.create("delete_prop_" + std::to_string(i)));
    }

    void wire_effects(game::ui_scr_2& e) {
        e.yol_1 = blockers[0]->id();
        e.yol_2 = blockers[1]->id();
        e.yol_3 = blockers[2]->id();
        e.yol_4 = blockers[3]->id();
        e.yol_1_diril = drills[0]->id();
        e.yol_2_diril = drills[1]->id();
        e.yol_3_diril = drills[2]->id();
        e.yol_4_diril = drills[3]->id();
        e.player_1 = boat_template(1).id();
        e.player_2 = boat_template(2).id();
        e.player_3 = boat_template(3).id();
        e.player_4 = boat_template(4).id();
        e.player_1_first = player_1_first->id();
        e.island_3 = island_3->id();
        e.ada_3_props = ada_3_props->id();
        e.ada_3_second_props = ada_3_second_props->id();
        e.ada_3_dock_2 = ada_3_dock_2->id();
        e.ada_3_dock_3 = ada_3_dock_3->id();
        e.ada_3_boat_1 = ada_3_boats[0]->id();
        e.ada_3_boat_2 = ada_3_boats[1]->id();
        e.ada_3_boat_3 = ada_3_boats[2]->id();
        e.island_4 = island_4->id();
        e.ada_4_pipe_1 = pipes[0]->id();
        e.ada_4_pipe_2 = pipes[1]->id();
        e.ada_4_pipe_3 = pipes[2]->id();
        e.ada_4_ship_1 = oil_ships[0]->id();
        e.ada_4_ship_2 = oil_ships[1]->id();
        e.ada_4_ship_3 = oil_ships[2]->id();
        e.big_island_dock_1 = big_docks[0]->id();
        e.big_island_dock_2 = big_docks[1]->id();
        e.big_island_dock_3 = big_docks[2]->id();
        e.big_cruzer_1 = cruisers[0]->id();
        e.big_cruzer_2 = cruisers[1]->id();
        e.big_cruzer_3 = cruisers[2]->id();
        e.water = water->id();
        e.water_second_scale = water_marker->id();
        e.Stage1Camera = stages[0];
        e.Stage2Camera = stages[1];
        e.Stage3Camera = stages[2];
        e.Stage4Camera = stages[3];
        e.fish_ship = fish_ship->id();
        e.oil_ship = oil_ship->id();
        e.props_2 = prop_groups[0]->id();
        e.props_3 = prop_groups[1]->id();
        e.props_4 = prop_groups[2]->id();
        e.hilal_ada = hilal_ada->id();
        for (size_t i = 0; i < delete_props.size(); ++i) e.delete_props[i] = delete_props[i]->id();
    }

    void wire_restore(game::save_load_scr& r) {
        r.canal_1 = blockers[0]->id();
        r.canal_2 = blockers[1]->id();
        r.canal_3 = blockers[2]->id();
        r.canal_4 = blockers[3]->id();
        r.canal_1_rock_parrent = rocks[0]->id();
        r.canal_2_rock_parrent = rocks[1]->id();
        r.canal_3_rock_parrent = rocks[2]->id();
        r.canal_4_rock_parrent = rocks[3]->id();
        r.iskeleli_kulube_1 = huts[0]->id();
        r.iskeleli_kulube_2 = huts[1]->id();
        r.iskeleli_kulube_3 = huts[2]->id();
        r.iskeleli_kulube_4 = huts[3]->id();
        r.props_2 = prop_groups[0]->id();
        r.props_3 = prop_groups[1]->id();
        r.props_4 = prop_groups[2]->id();
        r.player_1 = boat_template(1).id();
        r.player_2 = boat_template(2).id();
        r.player_3 = boat_template(3).id();
        r.player_4 = boat_template(4).id();
        r.island_3 = island_3->id();
        r.island_4 = island_4->id();
        r.island_5 = island_5->id();
        r.water = water->id();
        r.water_second_scale = water_marker->id();
        r.ada_3_props = ada_3_props->id();
        r.ada_3_second_props = ada_3_second_props->id();
        r.iskele_set_1 = iskele_set_1->id();
        r.iskele_set_2 = iskele_set_2->id();
        r.ada_3_boat_1 = ada_3_boats[0]->id();
        r.ada_3_boat_2 = ada_3_boats[1]->id();
        r.ada_3_boat_3 = ada_3_boats[2]->id();
        r.ada_4_pipe_1 = pipes[0]->id();
        r.ada_4_pipe_2 = pipes[1]->id();
        r.ada_4_pipe_3 = pipes[2]->id();
        r.ada_4_ship_1 = oil_ships[0]->id();
        r.ada_4_ship_2 = oil_ships[1]->id();
        r.ada_4_ship_3 = oil_ships[2]->id();
        r.big_island_dock_1 = big_docks[0]->id();
        r.big_island_dock_2 = big_docks[1]->id();
        r.big_island_dock_3 = big_docks[2]->id();
        r.big_cruzer_1 = cruisers[0]->id();
        r.big_cruzer_2 = cruisers[1]->id();
        r.big_cruzer_3 = cruisers[2]->id();
        r.Stage1Camera = stages[0];
        r.Stage2Camera = stages[1];
        r.Stage3Camera = stages[2];
        r.Stage4Camera = stages[3];
    }
};

}  // namespace game_test
