/*
 * Runs a drill boat's trip through a rock barrier. The two-argument diril_start puts the boat's
 * follower on a path from road_scr. The plain diril_start slows it, sets the spin flag that update
 * reads, and starts break_rocks, which works across many frames. diril_finish clears the flag,
 * removes the rocks and switches the scene over to the open canal. Scene objects are held as ids
 * and looked up at use, so an absent one only skips its own step.
 */
#include "boats/diril_scr.hpp"

#include "boats/road_scr.hpp"
#include "game/rules.hpp"
#include "platform/render.hpp"
#include "upgrades/ui_scr.hpp"

namespace game {

namespace {
constexpr float kCruise = rules::cruise_speed;
constexpr float kDrilling = 2;     // while breaking the rocks
constexpr double kSmashFxSeconds = 3;
constexpr double kBetweenPieces = 0.05;
constexpr float kHutScale = 0.7f;
constexpr float kHutGrowSeconds = 0.7f;
}  // namespace

// diril_start is registered under one name for both overloads; each cast picks the member function
// that is meant.
void diril_scr::reflect(qm::type_builder<diril_scr>& t) {
    t.field("drill", &diril_scr::drill)
        .field("turn_speed", &diril_scr::turn_speed)
        .field("smash_fx", &diril_scr::smash_fx)
        .field("road_no", &diril_scr::road_no)
        .field("yol_1", &diril_scr::yol_1)
        .field("yol_2", &diril_scr::yol_2)
        .field("yol_3", &diril_scr::yol_3)
        .field("yol_4", &diril_scr::yol_4)
        .field("player_1", &diril_scr::player_1)
        .field("yol_parrent", &diril_scr::yol_parrent)
        .field("iskeleli_kulube", &diril_scr::iskeleli_kulube)
        .field("drill_spin", &diril_scr::drill_spin)
        .op("diril_start", static_cast<void (diril_scr::*)()>(&diril_scr::diril_start))
        .op("diril_start", static_cast<void (diril_scr::*)(int, int)>(&diril_scr::diril_start))
        .op("diril_finish", &diril_scr::diril_finish);
}

qm::path_follower* diril_scr::follower() const { return obj().get<qm::path_follower>(); }

void diril_scr::update() {
    if (!drill_spin) return;
    if (qm::object* head = w().get(drill)) {
        // Scaling by the frame time keeps the spin independent of the frame rate: at 100 degrees
        // per second, a 0.02 s frame turns the head 2 degrees. Multiplying on the right turns it
        // about its own x axis.
        const qm::quat turn = glm::angleAxis(glm::radians(w().delta() * turn_speed), qm::vec3(1, 0, 0));
        head->set_local_rotation(head->local_rotation() * turn);
    }
}

void diril_scr::diril_start() {
    drill_spin = true;
    if (auto* f = follower()) f->speed = kDrilling;
    start_routine(break_rocks());
}

qm::routine diril_scr::break_rocks() {
    for (size_t i = 0;; ++i) {
        qm::object* rocks = w().get(yol_parrent);
        // The rocks are looked up afresh on each pass because diril_finish may destroy them during
        // the wait. With 5 children, i runs from 0 to 3.
        if (!rocks || rocks->child_count() == 0 || i >= rocks->child_count() - 1) co_return;  // the last piece stays
        if (qm::object* piece = rocks->child(i)) {
            if (qm::object* fx = w().get(smash_fx)) {
                qm::object& burst = w().clone_at(*fx, piece->position());
                burst.set_rotation(qm::quat(1, 0, 0, 0));
                w().destroy(burst, kSmashFxSeconds);
            }
            // Only the mesh is switched off. The piece stays a child, so the count and the indices
            // don't shift under the loop.
            if (auto* mesh = piece->get<qm::mesh_renderer>()) mesh->set_enabled(false);
        }
        co_await qm::wait{kBetweenPieces};
    }
}

void diril_scr::diril_finish() {
    drill_spin = false;
    if (auto* f = follower()) f->speed = kCruise;
    if (qm::object* rocks = w().get(yol_parrent)) w().destroy(*rocks);
    if (qm::object* hut = w().get(iskeleli_kulube)) {
        hut->show(true);
        // Starts from zero so that the tween has something to grow; the hut ends at a uniform 0.7,
        // whatever scale it had before.
        hut->set_local_scale(qm::vec3(0.0f));
        w().tweens().scale(hut->id(), qm::vec3(kHutScale), kHutGrowSeconds, {.ease = qm::ease::out_bounce});
    }
    auto hide = [&](qm::object_id id) {
        if (qm::object* o = w().get(id)) o->show(false);
    };
    switch (road_no) {
        case 1:
            if (qm::object* first = w().get(player_1)) first->show(true);
            hide(yol_1);
            break;
        case 2: hide(yol_2); break;
        case 3: hide(yol_3); break;
        case 4: hide(yol_4); break;
        default: break;
    }
    if (qm::object* cam = w().main_camera())
        if (auto* ui = cam->get<ui_scr>()) ui->set_buttons();
}

void diril_scr::diril_start(int island_no, int canal_no) {
    if (island_no != 1 || canal_no < 1 || canal_no > 4) return;
    qm::object* cam = w().main_camera();
    auto* roads = cam ? cam->get<road_scr>() : nullptr;
    auto* f = follower();
    // canal_no counts from 1 and the list from 0: canal 3 needs at least three entries and takes
    // dril_splines[2].
    if (!roads || !f || static_cast<size_t>(canal_no) > roads->dril_splines.size()) return;
    f->set_path(roads->dril_splines[static_cast<size_t>(canal_no - 1)]);
}

}  // namespace game
