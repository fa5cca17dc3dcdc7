/*
 * Brings the scene to the state that saved progress implies, by showing, hiding and cloning
 * objects in a fixed order. start runs the tutorial's entry and then get_load, which reads the
 * levels once and works through canals, props, boats, islands and later purchases before
 * refreshing the buttons. Most levels act as thresholds, so a high value also passes the lower
 * tests and their effects add up. The camera is the exception: each island reached calls
 * stage_view, and the last call wins. A missing object or component skips its own step and the
 * rest goes on.
 */
#include "progress/save_load_scr.hpp"

#include "boats/road_scr.hpp"
#include "game/scene_roles.hpp"
#include "platform/render.hpp"
#include "progress/splash_scr.hpp"
#include "tutorial/tutorial_scr.hpp"
#include "upgrades/ui_scr.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace game {

namespace {

// Acts on the direct children and leaves the object's own visibility alone, so a group that is
// itself hidden is not revealed by this.
void show_children(qm::world& w, qm::object_id id, bool on) {
    if (qm::object* o = w.get(id))
        for (size_t i = 0; i < o->child_count(); ++i)
            if (qm::object* c = o->child(i)) c->show(on);
}

// Hides the part `part` finds on the object `id`.
void hide_part(qm::world& w, qm::object_id id, qm::object* (*part)(const qm::object&)) {
    // The finder takes a reference, so the object must be resolved before it is called. A null
    // from either lookup means there is nothing to hide.
    if (qm::object* o = w.get(id))
        if (qm::object* c = part(*o)) c->show(false);
}

// The island's land in its own colours at once.
void whiten(qm::world& w, qm::object_id island) {
    qm::object* o = w.get(island);
    qm::object* body = o ? island_mesh(*o) : nullptr;
    // r ends up null when the island, its mesh or the renderer is missing, which lets one test
    // cover all three. The empty check guards materials[0], the only material that is tinted. A
    // zero duration makes the tween a change of colour with no visible fade.
    if (auto* r = body ? body->get<qm::mesh_renderer>() : nullptr; r && !r->materials.empty())
        w.tweens().to_color(r->id(), &r->materials[0], qm::color{1, 1, 1, 1}, 0.0f);
}

}  // namespace

void save_load_scr::reflect(qm::type_builder<save_load_scr>& t) {
    t.field("canal_1", &save_load_scr::canal_1)
        .field("canal_2", &save_load_scr::canal_2)
        .field("canal_3", &save_load_scr::canal_3)
        .field("canal_4", &save_load_scr::canal_4)
        .field("canal_1_rock_parrent", &save_load_scr::canal_1_rock_parrent)
        .field("canal_2_rock_parrent", &save_load_scr::canal_2_rock_parrent)
        .field("canal_3_rock_parrent", &save_load_scr::canal_3_rock_parrent)
        .field("canal_4_rock_parrent", &save_load_scr::canal_4_rock_parrent)
        .field("iskeleli_kulube_1", &save_load_scr::iskeleli_kulube_1)
        .field("iskeleli_kulube_2", &save_load_scr::iskeleli_kulube_2)
        .field("iskeleli_kulube_3", &save_load_scr::iskeleli_kulube_3)
        .field("iskeleli_kulube_4", &save_load_scr::iskeleli_kulube_4)
        .field("props_2", &save_load_scr::props_2)
        .field("props_3", &save_load_scr::props_3)
        .field("props_4", &save_load_scr::props_4)
        .field("player_1", &save_load_scr::player_1)
        .field("player_2", &save_load_scr::player_2)
        .field("player_3", &save_load_scr::player_3)
        .field("player_4", &save_load_scr::player_4)
        .field("island_3", &save_load_scr::island_3)
        .field("island_4", &save_load_scr::island_4)
        .field("island_5", &save_load_scr::island_5)
        .field("water", &save_load_scr::water)
        .field("water_second_scale", &save_load_scr::water_second_scale)
        .field("ada_3_props", &save_load_scr::ada_3_props)
        .field("ada_3_second_props", &save_load_scr::ada_3_second_props)
        .field("iskele_set_1", &save_load_scr::iskele_set_1)
        .field("iskele_set_2", &save_load_scr::iskele_set_2)
        .field("ada_3_boat_1", &save_load_scr::ada_3_boat_1)
        .field("ada_3_boat_2", &save_load_scr::ada_3_boat_2)
        .field("ada_3_boat_3", &save_load_scr::ada_3_boat_3)
        .field("ada_4_pipe_1", &save_load_scr::ada_4_pipe_1)
        .field("ada_4_pipe_2", &save_load_scr::ada_4_pipe_2)
        .field("ada_4_pipe_3", &save_load_scr::ada_4_pipe_3)
        .field("ada_4_ship_1", &save_load_scr::ada_4_ship_1)
        .field("ada_4_ship_2", &save_load_scr::ada_4_ship_2)
        .field("ada_4_ship_3", &save_load_scr::ada_4_ship_3)
        .field("big_island_dock_1", &save_load_scr::big_island_dock_1)
        .field("big_island_dock_2", &save_load_scr::big_island_dock_2)
        .field("big_island_dock_3", &save_load_scr::big_island_dock_3)
        .field("big_cruzer_1", &save_load_scr::big_cruzer_1)
        .field("big_cruzer_2", &save_load_scr::big_cruzer_2)
        .field("big_cruzer_3", &save_load_scr::big_cruzer_3)
        .field("Stage1Camera", &save_load_scr::Stage1Camera)
        .field("Stage2Camera", &save_load_scr::Stage2Camera)
        .field("Stage3Camera", &save_load_scr::Stage3Camera)
        .field("Stage4Camera", &save_load_scr::Stage4Camera)
        .op("get_load", &save_load_scr::get_load);
}

void save_load_scr::start() {
    // The tutorial's entry may reset the progress: restore what it leaves.
    if (auto* tutorial = obj().get<tutorial_scr>()) tutorial->entry();
    get_load();
}

// live counts from 1 while the array counts from 0, hence i + 1 in the test. The chosen camera
// gets priority 2 and the others 1, so earlier choices are undone by each call. A number outside 1
// to 4 would leave all of them equal.
void save_load_scr::stage_view(int live) {
    qm::virtual_camera* cams[] = {Stage1Camera.get(w()), Stage2Camera.get(w()), Stage3Camera.get(w()),
                                  Stage4Camera.get(w())};
    for (int i = 0; i < 4; ++i)
        if (cams[i]) cams[i]->priority = i + 1 == live ? 2 : 1;
}

void save_load_scr::get_load() {
    qm::world& world = w();
    const qm::store& s = world.progress();
    const int open = s.get_int(splash_scr::open_road_no);
    const int count = s.get_int(splash_scr::upgrade_count);
    const int island = s.get_int(splash_scr::add_island);
    const int road = s.get_int(splash_scr::add_road);

    // 1. Canals bought.
    const qm::object_id blockers[] = {canal_1, canal_2, canal_3, canal_4};
    // These arrays run in parallel: index k stands for canal k + 1 in blockers, rocks and huts
    // alike, so a new canal needs an entry in each.
    const qm::object_id rocks[] = {canal_1_rock_parrent, canal_2_rock_parrent, canal_3_rock_parrent,
                                   canal_4_rock_parrent};
    const qm::object_id huts[] = {iskeleli_kulube_1, iskeleli_kulube_2, iskeleli_kulube_3, iskeleli_kulube_4};
    // open counts canals from the first one on, so 2 clears the blockers and rocks of canals 1 and
    // 2 and shows their huts. The upper bound keeps k inside the four-entry arrays; a larger value
    // opens none at all.
    if (open >= 1 && open <= 4)
        for (int k = 0; k < open; ++k) {
            world.show(blockers[k], false);
            world.show(rocks[k], false);
            world.show(huts[k]);
        }

    // 2. Prop groups earned by the upgrade counter.
    if (count >= 3) show_children(world, props_2, true);
    if (count >= 6) show_children(world, props_3, true);
    if (count >= 9) {
        // Two ui_scr_2 lookups are made in this block: the list of props to remove comes from the
        // component on the main camera, while the animation below is started on the one beside
        // this component. Either may be absent without stopping the other.
        if (qm::object* cam = world.main_camera())
            if (auto* effects = cam->get<ui_scr_2>())
                for (qm::object_id prop : effects->delete_props) world.show(prop, false);
        show_children(world, props_4, true);
        if (auto* effects = obj().get<ui_scr_2>()) effects->start_routine(effects->hilal_ada_anim());
    }

    // 3. Lane boats.
    const qm::object_id templates[] = {player_1, player_2, player_3, player_4};
    // The lane index ties each template to its stored count, so both tables must keep the same
    // order. A count of 3 adds three clones and leaves the template itself as it was. Nothing here
    // removes earlier clones, so calling get_load twice in one scene would add the boats twice.
    for (int lane = 0; lane < 4; ++lane)
        if (qm::object* templ = world.get(templates[lane]))
            for (int i = 0, n = s.get_int(*splash_scr::lane_count[lane]); i < n; ++i) world.clone(*templ);

    // 4-9. Islands and the docks of the second island.
    if (island >= 2) {
        if (auto* roads = obj().get<road_scr>()) roads->chenge_roads();
        stage_view(2);
        hide_part(world, island_3, island_cover);
        whiten(world, island_3);
        // This call is repeated with the same ids for each later island, so a save at island 4
        // makes it three times. Merging the blocks into one for the highest island would change
        // that number.
        take_water_marker(world, water, water_second_scale);
    }
    if (road >= 6) {
        // One set of props gives way to the other here. The next two tests only add to it, so a
        // road level of 8 shows all three boats and both dock sets.
        show_children(world, ada_3_props, false);
        show_children(world, ada_3_second_props, true);
        world.show(ada_3_boat_1);
    }
    if (road >= 7) {
        world.show(iskele_set_1);
        world.show(ada_3_boat_2);
    }
    if (road >= 8) {
        world.show(iskele_set_2);
        world.show(ada_3_boat_3);
    }
    if (island >= 3) {
        // Overrides the view chosen in the island 2 block, which has also run by now; the blocks
        // must therefore stay in rising order.
        stage_view(3);
        hide_part(world, island_4, island_cover);
        whiten(world, island_4);
        take_water_marker(world, water, water_second_scale);
        if (auto* effects = obj().get<ui_scr_2>()) effects->start_routine(effects->oil_ship_loop());
    }
    if (island >= 4) {
        stage_view(4);
        // Unlike the two islands before it, this one has several covers to hide and its land is
        // not recoloured.
        if (qm::object* big = world.get(island_5))
            for (size_t i = 0; i < role::big_island_covers; ++i)
                if (qm::object* cover = big_island_cover(*big, i)) cover->show(false);
        take_water_marker(world, water, water_second_scale);
    }

    // 10-11. The oil island's pipes and ships, the big island's docks and cruisers.
    const qm::object_id pipes[] = {ada_4_pipe_1, ada_4_pipe_2, ada_4_pipe_3};
    const qm::object_id ships[] = {ada_4_ship_1, ada_4_ship_2, ada_4_ship_3};
    const qm::object_id docks[] = {big_island_dock_1, big_island_dock_2, big_island_dock_3};
    const qm::object_id cruisers[] = {big_cruzer_1, big_cruzer_2, big_cruzer_3};
    // Each road level from 9 to 14 adds one step: pipes and ships at 9, 10 and 11, docks and
    // cruisers at 12, 13 and 14. A level of 13 therefore gives all three pipes and the first two
    // docks. Only the road level is tested, not the island.
    for (int k = 0; k < 3; ++k) {
        if (road >= 9 + k) {
            world.show(pipes[k]);
            world.show(ships[k]);
            // The oil island's works that live play shows with this pipe:
            // without them a restart would look like a lost purchase.
            if (qm::object* o = world.get(island_4))
                if (qm::object* c = oil_island_work(*o, static_cast<size_t>(k))) c->show(true);
        }
        if (road >= 12 + k) {
            world.show(docks[k]);
            world.show(cruisers[k]);
        }
    }

    // 12.
    if (auto* ui = obj().get<ui_scr>()) ui->set_buttons();
}

}  // namespace game
