/*
 * Carries out bought upgrades in the scene: canals, docks and pipes, new boats, refreshed boat
 * models and the move to the next island stage. The panel raises the level in the progress store
 * first, and open_road and add_island read it back to choose their step. Road, income and
 * button-bought boats then go through upgrade_check, whose saved count sets off decorations at 3,
 * 6 and 9. Longer changes run as tweens and routines, which keep ids over a wait and look the
 * object up again. The fishing boat's and oil ship's routines poll for a rewarded ad.
 */
#include "upgrades/ui_scr_2.hpp"

#include "ads/RewardedAD.hpp"
#include "boats/lane_scr.hpp"
#include "boats/road_scr.hpp"
#include "game/scene_roles.hpp"
#include "game/rules.hpp"
#include "platform/render.hpp"
#include "progress/splash_scr.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "tutorial/tutorial_scr.hpp"

namespace game {

namespace {

constexpr double kDrillSeconds = 8;       // a drill is removed this long after its canal is bought
constexpr double kFishShipWait = 60;      // the fishing boat comes this long after the first boat
constexpr double kAdPoll = 0.2;           // how often the special ships look for a ready ad
constexpr float kCoverSlideZ = -33;       // local z an island's cover slides to
constexpr float kCrescentLeaveZ = -15.4f; // local z the crescent island's old part sails off to

// The renderer whose blend shapes play the crescent island's change: the
// object's own, else the first below it that has blend shapes.
qm::mesh_renderer* blend_renderer(qm::object& o) {
    // The object's own renderer is taken without asking whether it has shapes. Children are
    // searched one level down, and there the mesh must be resolved and have shapes.
    if (auto* r = o.get<qm::mesh_renderer>()) return r;
    for (size_t i = 0; i < o.child_count(); ++i)
        if (qm::object* c = o.child(i))
            if (auto* r = c->get<qm::mesh_renderer>(); r && r->resolved() && !r->resolved()->shapes.empty()) return r;
    return nullptr;
}

void set_blend(qm::world& w, qm::component_id renderer, float weight) {
    // Looked up anew on each call, because the fade that uses this waits between its steps. Only
    // entry 0 is driven, and an empty weight list is first given that one entry.
    if (auto* r = w.get<qm::mesh_renderer>(renderer)) {
        if (r->blend_weights.empty()) r->blend_weights.resize(1);
        r->blend_weights[0] = weight;
    }
}

// Takes a ready rewarded ad: true when one was ready.
bool take_ad(qm::world& w) {
    RewardedAD* ad = RewardedAD::Instance(w);
    // `add_failty` being true stands for "no ad to take", as does a missing RewardedAD.
    if (!ad || ad->add_failty) return false;
    // Uses the ad up. The fishing boat's and the oil ship's routines look at this same flag, so
    // one ad cannot release both.
    ad->add_failty = true;
    return true;
}

}  // namespace

void ui_scr_2::reflect(qm::type_builder<ui_scr_2>& t) {
    t.field("yol_1", &ui_scr_2::yol_1)
        .field("yol_2", &ui_scr_2::yol_2)
        .field("yol_3", &ui_scr_2::yol_3)
        .field("yol_4", &ui_scr_2::yol_4)
        .field("yol_1_diril", &ui_scr_2::yol_1_diril)
        .field("yol_2_diril", &ui_scr_2::yol_2_diril)
        .field("yol_3_diril", &ui_scr_2::yol_3_diril)
        .field("yol_4_diril", &ui_scr_2::yol_4_diril)
        .field("player_1", &ui_scr_2::player_1)
        .field("player_2", &ui_scr_2::player_2)
        .field("player_3", &ui_scr_2::player_3)
        .field("player_4", &ui_scr_2::player_4)
        .field("player_1_first", &ui_scr_2::player_1_first)
        .field("island_3", &ui_scr_2::island_3)
        .field("ada_3_props", &ui_scr_2::ada_3_props)
        .field("ada_3_second_props", &ui_scr_2::ada_3_second_props)
        .field("ada_3_dock_2", &ui_scr_2::ada_3_dock_2)
        .field("ada_3_dock_3", &ui_scr_2::ada_3_dock_3)
        .field("ada_3_boat_1", &ui_scr_2::ada_3_boat_1)
        .field("ada_3_boat_2", &ui_scr_2::ada_3_boat_2)
        .field("ada_3_boat_3", &ui_scr_2::ada_3_boat_3)
        .field("island_4", &ui_scr_2::island_4)
        .field("ada_4_pipe_1", &ui_scr_2::ada_4_pipe_1)
        .field("ada_4_pipe_2", &ui_scr_2::ada_4_pipe_2)
        .field("ada_4_pipe_3", &ui_scr_2::ada_4_pipe_3)
        .field("ada_4_ship_1", &ui_scr_2::ada_4_ship_1)
        .field("ada_4_ship_2", &ui_scr_2::ada_4_ship_2)
        .field("ada_4_ship_3", &ui_scr_2::ada_4_ship_3)
        .field("big_island_dock_1", &ui_scr_2::big_island_dock_1)
        .field("big_island_dock_2", &ui_scr_2::big_island_dock_2)
        .field("big_island_dock_3", &ui_scr_2::big_island_dock_3)
        .field("big_cruzer_1", &ui_scr_2::big_cruzer_1)
        .field("big_cruzer_2", &ui_scr_2::big_cruzer_2)
        .field("big_cruzer_3", &ui_scr_2::big_cruzer_3)
        .field("water", &ui_scr_2::water)
        .field("water_second_scale", &ui_scr_2::water_second_scale)
        .field("Stage1Camera", &ui_scr_2::Stage1Camera)
        .field("Stage2Camera", &ui_scr_2::Stage2Camera)
        .field("Stage3Camera", &ui_scr_2::Stage3Camera)
        .field("Stage4Camera", &ui_scr_2::Stage4Camera)
        .field("fish_ship", &ui_scr_2::fish_ship)
        .field("oil_ship", &ui_scr_2::oil_ship)
        .field("props_2", &ui_scr_2::props_2)
        .field("props_3", &ui_scr_2::props_3)
        .field("props_4", &ui_scr_2::props_4)
        .field("hilal_ada", &ui_scr_2::hilal_ada)
        .field("delete_props", &ui_scr_2::delete_props)
        .op("open_road", &ui_scr_2::open_road)
        .op("add_boat", &ui_scr_2::add_boat)
        .op("add_income", &ui_scr_2::add_income)
        .op("add_island", &ui_scr_2::add_island)
        .op("upgrade_check", &ui_scr_2::upgrade_check);
}

void ui_scr_2::start() {
    // Takes up the wait for the fishing boat again in a later session, since a running routine is
    // not kept in the store; its 60 seconds start afresh. While lane 1 has no boat, the start is
    // left to add_boat.
    const qm::store& s = w().progress();
    if (s.get_int(splash_scr::tutorial) == 1 && s.get_int(splash_scr::player_1_count) >= 1)
        start_routine(wait_for_fish_ship());
}

// ---- road -----------------------------------------------------------------------------

void ui_scr_2::open_canal(qm::object_id drill, qm::object_id blocker) {
    w().show(drill);
    // Hiding the blocker is what opens the lane, because add_boat tells open canals by it. The
    // lane therefore takes boats while the drill is still on show. An empty id leaves the blocker
    // standing.
    if (blocker) w().show(blocker, false);
    if (qm::object* d = w().get(drill)) w().destroy(*d, kDrillSeconds);
}

// Shows an object and grows it back to its scene scale from `from`.
void ui_scr_2::grow_from(qm::object_id id, float from, qm::ease curve) {
    qm::object* o = w().get(id);
    if (!o) return;
    o->show(true);
    // The target is the scale the object has at this moment, so it must be at full size when the
    // call comes; called again halfway through, it would settle at a partial size. An object of
    // scale 2 drops to `from` and is back at 2 after one second.
    const qm::vec3 scale = o->local_scale();
    o->set_local_scale(qm::vec3(from));
    w().tweens().scale(id, scale, 1.0f, {.ease = curve});
}

void ui_scr_2::open_road() {
    // Two separate steps run in one call. The first switch opens the next canal by its own counter
    // and does nothing once that stands at 4. The second goes by the road level, which the
    // purchase has already raised, and has something to show from level 6 to level 14.
    qm::store& s = w().progress();
    switch (s.get_int(splash_scr::open_road_no)) {
        case 0:
            s.set_int(splash_scr::open_road_no, 1);
            // Canal 1's blocker stays until its drill finishes.
            open_canal(yol_1_diril, {});
            if (auto* tutorial = obj().get<tutorial_scr>()) tutorial->asama_10();
            break;
        case 1:
            s.set_int(splash_scr::open_road_no, 2);
            open_canal(yol_2_diril, yol_2);
            break;
        case 2:
            s.set_int(splash_scr::open_road_no, 3);
            open_canal(yol_3_diril, yol_3);
            break;
        case 3:
            s.set_int(splash_scr::open_road_no, 4);
            open_canal(yol_4_diril, yol_4);
            break;
        default: break;
    }

    const qm::ease out_back = qm::ease::out_back;
    switch (s.get_int(splash_scr::add_road)) {
        case 6:
            // The old props shrink while the new ones grow, as the tweens and the routine start in
            // the same call.
            if (qm::object* old = w().get(ada_3_props))
                for (size_t i = 0; i < old->child_count(); ++i)
                    if (qm::object* c = old->child(i))
                        w().tweens().scale(c->id(), qm::vec3(0.0f), 1.0f, {.ease = qm::ease::in_back});
            start_routine(ada_3_make_props());
            w().show(ada_3_boat_1);
            break;
        case 7:
            grow_from(ada_3_dock_2, 0.001f, out_back);
            w().show(ada_3_boat_2);
            break;
        case 8:
            grow_from(ada_3_dock_3, 0.001f, out_back);
            w().show(ada_3_boat_3);
            break;
        case 9:
        case 10:
        case 11: {
            // Level 9 gives 0, so level 10 grows ada_4_pipe_2, shows ada_4_ship_2 and turns on the
            // oil island's work at index 1. The case labels keep k inside the three entries.
            const int k = s.get_int(splash_scr::add_road) - 9;
            const qm::object_id pipes[] = {ada_4_pipe_1, ada_4_pipe_2, ada_4_pipe_3};
            const qm::object_id ships[] = {ada_4_ship_1, ada_4_ship_2, ada_4_ship_3};
            grow_from(pipes[k], 0.001f, qm::ease::out_quad);
            w().show(ships[k]);
            if (qm::object* oil = w().get(island_4))
                if (qm::object* work = oil_island_work(*oil, static_cast<size_t>(k))) work->show(true);
            break;
        }
        case 12:
        case 13:
        case 14: {
            // The same count from 12: level 14 gives 2, the third dock and the third cruiser.
            const int k = s.get_int(splash_scr::add_road) - 12;
            const qm::object_id docks[] = {big_island_dock_1, big_island_dock_2, big_island_dock_3};
            const qm::object_id cruisers[] = {big_cruzer_1, big_cruzer_2, big_cruzer_3};
            grow_from(docks[k], 0.0f, out_back);
            w().show(cruisers[k]);
            break;
        }
        default: break;
    }
    // Reached also when neither switch had a step for this level, so a road purchase counts once
    // in any case.
    upgrade_check();
}

// ---- boats ----------------------------------------------------------------------------

void ui_scr_2::add_boat(bool button) {
    qm::store& s = w().progress();
    // Read before the new boat is added, so the tests and the choice of lane below work on the old
    // counts.
    const int a = s.get_int(splash_scr::player_1_count), b = s.get_int(splash_scr::player_2_count),
              c = s.get_int(splash_scr::player_3_count), d = s.get_int(splash_scr::player_4_count);
    // With canal 1 alone open, this call makes two clones: the uncounted replacement here and the
    // new boat further down. The count goes from 1 to 2, which again matches the boats in the
    // lane.
    if (a == 1) {
        // The tutorial's first boat gives way to an ordinary lane-1 boat, not
        // counted -- once: while lane 1 stays at one boat (the next boats going
        // to another lane) there is no first boat left to replace.
        if (qm::object* first = w().get(player_1_first)) {
            w().destroy(*first);
            player_1_first = {};  // gone at the end of this frame; replaced now
            if (qm::object* templ = w().get(player_1)) w().clone(*templ);
        }
    } else if (a == 0) {
        start_routine(wait_for_fish_ship());
    }

    auto open = [&](qm::object_id blocker) {
        // A blocker that cannot be found counts as a closed canal.
        qm::object* o = w().get(blocker);
        return o && !o->shown();
    };
    // Canals open in order, so the highest open one tells how many lanes to choose from, and the
    // one with the fewest boats is taken. Ties differ: with two lanes open, counts of 2 and 2 go
    // to lane 2, while with three open, 2, 2 and 2 go to lane 1.
    int lane = 0;
    if (open(yol_1) && !open(yol_2))
        lane = 1;
    else if (open(yol_2) && !open(yol_3))
        lane = a < b ? 1 : 2;
    else if (open(yol_3) && !open(yol_4))
        lane = a <= b && a <= c ? 1 : b <= a && b <= c ? 2 : 3;
    else if (open(yol_4))
        lane = a <= b && a <= c && a <= d ? 1 : b <= a && b <= c && b <= d ? 2 : c <= a && c <= b && c <= d ? 3 : 4;

    // Lane 0 means that no canal is open yet, and then nothing is cloned or counted.
    if (lane != 0) {
        const qm::object_id templates[] = {player_1, player_2, player_3, player_4};
        if (qm::object* templ = w().get(templates[lane - 1])) w().clone(*templ);
        const std::string& key = *splash_scr::lane_count[lane - 1];
        // The panel's limits and the next choice of lane work from this stored count and not from
        // the boats in the scene, so it has to rise with each clone.
        s.set_int(key, s.get_int(key) + 1);
    }
    // With `button` false a boat is added without moving the milestones.
    if (button) upgrade_check();
}

// ---- income ---------------------------------------------------------------------------

void ui_scr_2::add_income() {
    for (const char* tag : {"player_1", "player_2", "player_3", "player_4"}) {
        for (qm::object* body : w().find_all_by_tag(tag)) {
            // The old models are removed before set_boat runs. Destroyed objects last until the
            // end of the frame, as noted in add_boat, so walking forward through the children
            // skips none.
            if (qm::object* holder = body_model_holder(*body))
                for (size_t i = 0; i < holder->child_count(); ++i)
                    if (qm::object* model = holder->child(i)) w().destroy(*model);
            if (qm::object* boat = boat_of_body(*body))
                if (auto* lane = boat->get<lane_scr>()) lane->set_boat();
        }
    }
    upgrade_check();
}

// ---- islands --------------------------------------------------------------------------

void ui_scr_2::set_priorities(int s1, int s2) {
    // Stages count from 1, and both arguments must lie in 1 to 4, since nothing checks the index.
    // After the step from stage 2 to 3, camera 3 stands at 2 and camera 2 at 1.
    qm::virtual_camera* cams[] = {Stage1Camera.get(w()), Stage2Camera.get(w()), Stage3Camera.get(w()),
                                  Stage4Camera.get(w())};
    // s2 goes live (2) and s1, the stage before, steps down (1).
    if (qm::virtual_camera* c = cams[s2 - 1]) c->priority = 2;
    if (qm::virtual_camera* c = cams[s1 - 1]) c->priority = 1;
}

// Copies the marker's scale and position but not its rotation. These are local values, so the sea
// ends up where the marker is only if the parents of both are placed alike. If either is missing,
// the sea stays as it was.
void take_water_marker(qm::world& w, qm::object_id water, qm::object_id marker) {
    qm::object* sea = w.get(water);
    qm::object* m = w.get(marker);
    if (!sea || !m) return;
    sea->set_local_scale(m->local_scale());
    sea->set_local_position(m->local_position());
}

// The cover slides off and goes; the island's land takes its colours.
void ui_scr_2::reveal(qm::object_id island) {
    qm::world& world = w();
    qm::object* o = world.get(island);
    if (!o) return;
    if (qm::object* cover = island_cover(*o)) {
        // The id is kept for the end of the slide, three seconds from now (one of delay, two of
        // movement), when a pointer might no longer hold.
        const qm::object_id id = cover->id();
        world.tweens().move_local_axis(id, qm::axis::z, kCoverSlideZ, 2.0f,
                                       {.delay = 1.0f, .on_complete = [&world, id] { world.show(id, false); }});
    }
    if (qm::object* body = island_mesh(*o))
        if (auto* r = body->get<qm::mesh_renderer>(); r && !r->materials.empty())
            world.tweens().to_color(r->id(), &r->materials[0], qm::color{1, 1, 1, 1}, 2.0f, {.delay = 1.0f});
}

void ui_scr_2::add_island() {
    // Goes by the level just bought. A value other than 2, 3 or 4 returns at once and leaves the
    // fishing boat below alone as well.
    switch (w().progress().get_int(splash_scr::add_island)) {
        case 2:
            set_priorities(1, 2);
            reveal(island_3);
            take_water_marker(w(), water, water_second_scale);
            if (auto* roads = obj().get<road_scr>()) roads->chenge_roads();
            break;
        case 3:
            set_priorities(2, 3);
            reveal(island_4);
            start_routine(oil_ship_loop());
            break;
        case 4:
            set_priorities(3, 4);
            // The covers are reached through the first dock's parent, so they stay in place if
            // that dock is not bound.
            if (qm::object* dock = w().get(big_island_dock_1))
                if (qm::object* holder = dock->parent())
                    for (size_t i = 0; i < role::big_island_covers; ++i)
                        if (qm::object* c = big_island_cover(*holder, i)) c->show(false);
            break;
        default: return;
    }

    // Follows each of the three stage changes. A fishing boat that is on show is set up again; one
    // that is still hidden, or has `action` set, is left as it is.
    qm::object* boat = w().get(fish_ship);
    auto* fisher = boat ? boat->get<fisherman_boat_scr>() : nullptr;
    if (!boat || !boat->shown() || !fisher || fisher->action) return;
    fisher->pass = true;
    w().show(fisher->video_uiuse);
    w().show(fisher->click_2);
    fisher->set_roads_and_pos();
    if (auto* follower = boat->get<qm::path_follower>()) {
        follower->set_position(0.26, false);
        follower->speed = rules::cruise_speed;
    }
}

// ---- the upgrade counter and its milestones --------------------------------------------

void ui_scr_2::upgrade_check() {
    qm::store& s = w().progress();
    // The count is saved and tested for equality, so a milestone plays as the count reaches it and
    // not again after a restart. One road, one boat and one income purchase make 3 and bring out
    // props_2. Islands do not count, as add_island does not call this.
    s.set_int(splash_scr::upgrade_count, s.get_int(splash_scr::upgrade_count) + 1);
    switch (s.get_int(splash_scr::upgrade_count)) {
        case 3: start_routine(props_anim(props_2)); break;
        case 6: start_routine(props_anim(props_3)); break;
        case 9:
            start_routine(props_anim(props_4));
            start_routine(hilal_ada_anim());
            break;
        default: break;
    }
}

qm::routine ui_scr_2::grow_children(qm::object_id parent, double gap) {
    for (size_t i = 0;; ++i) {
        // The parent and its child count are read again after each wait, because either may have
        // changed. With a gap of 0.05 the tenth child starts after 0.45 seconds and is full size
        // after about 1.45.
        qm::object* p = w().get(parent);
        if (!p || i >= p->child_count()) co_return;
        if (qm::object* c = p->child(i)) grow_from(c->id(), 0.001f, qm::ease::out_back);
        co_await qm::wait{gap};
    }
}

qm::routine ui_scr_2::props_anim(qm::object_id props_parrent) { return grow_children(props_parrent, 0.05); }

qm::routine ui_scr_2::ada_3_make_props() { return grow_children(ada_3_second_props, 0.15); }

qm::routine ui_scr_2::hilal_ada_anim() {
    qm::world& world = w();
    // The loop waits while it walks the member list, so delete_props must not be changed until it
    // is through. An id that finds no object still takes its 0.05 seconds.
    for (qm::object_id prop : delete_props) {
        if (world.get(prop))
            world.tweens().scale(prop, qm::vec3(0.0f), 1.0f,
                                 {.ease = qm::ease::in_back, .on_complete = [&world, prop] { world.show(prop, false); }});
        co_await qm::wait{0.05};
    }
    // Gives the last prop time to finish its one-second shrink before the island itself changes.
    co_await qm::wait{1.0};

    // Looked up after the waits and not at the start, since the island may have gone in the
    // meantime.
    qm::object* island = world.get(hilal_ada);
    if (!island) co_return;
    qm::object* old_part = crescent_old_part(*island);
    qm::object* new_part = crescent_new_part(*island);
    if (old_part) {
        const qm::object_id id = old_part->id();
        world.tweens().move_local_axis(id, qm::axis::z, kCrescentLeaveZ, 1.0f,
                                       {.ease = qm::ease::linear, .on_complete = [&world, id] {
                                            // Found again by id, because a second has passed by
                                            // the time the slide ends.
                                            if (qm::object* o = world.get(id)) world.destroy(*o);
                                        }});
    }
    if (new_part) {
        // Grows to scale 1 whatever scale the scene gave it, unlike grow_from, which returns to
        // the scene's own.
        new_part->show(true);
        new_part->set_local_scale(qm::vec3(0.0f));
        world.tweens().scale(new_part->id(), qm::vec3(1.0f), 1.0f, {.ease = qm::ease::out_back});
    }
    qm::mesh_renderer* r = blend_renderer(*island);
    if (!r) co_return;
    // The id is what survives the waits below; set_blend skips its step if the renderer is gone.
    const qm::component_id renderer = r->id();
    set_blend(world, renderer, 0);
    // The 99 steps of 0.01 seconds take about as long as the slide and the growth running beside
    // them. The weight ends at 99 and stays there.
    for (int weight = 1; weight <= 99; ++weight) {
        co_await qm::wait{0.01};
        set_blend(world, renderer, static_cast<float>(weight));
    }
}

// ---- special ships --------------------------------------------------------------------

qm::routine ui_scr_2::wait_for_fish_ship() {
    // The polling wait comes on top, so the first look for an ad is 60.2 seconds after the start.
    co_await qm::wait{kFishShipWait};
    for (;;) {
        co_await qm::wait{kAdPoll};
        if (take_ad(w())) {
            w().show(fish_ship);
            co_return;
        }
        qm::log::line("add_faild");
        // Each failed look asks for a load again, and the loop goes on until an ad can be taken.
        if (RewardedAD* ad = RewardedAD::Instance(w())) ad->LoadRewarded();
    }
}

qm::routine ui_scr_2::oil_ship_loop() {
    // Shown at once with the island, before there is any ad. The second show below comes after 1.2
    // seconds at the earliest and brings the ship back if it was hidden meanwhile. Unlike the
    // fishing boat's routine, this one does not ask for a load and just waits for the flag to
    // change.
    w().show(oil_ship);
    co_await qm::wait{1.0};
    for (;;) {
        co_await qm::wait{kAdPoll};
        if (take_ad(w())) {
            w().show(oil_ship);
            co_return;
        }
        qm::log::line("add_faild");
    }
}

}  // namespace game
