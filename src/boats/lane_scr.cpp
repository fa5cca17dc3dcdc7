/*
 * Dresses a lane boat and keeps it circulating on its lane's routes. start puts on the model,
 * picks a path and scatters the boat along it; update watches the position and, at the end that
 * matches the boat's direction, picks again and jumps to the opposite end.
 */
#include "boats/lane_scr.hpp"

#include <algorithm>

#include "boats/road_scr.hpp"
#include "game/scene_roles.hpp"
#include "progress/splash_scr.hpp"

namespace game {

namespace {
constexpr float kModelGrowSeconds = 0.5f;
// Wrap thresholds, single precision as the follower's position is compared with them.
constexpr float kEndOfPath = 0.99f;
constexpr float kStartOfPath = 0.01f;
}  // namespace

road_scr* lane_scr::roads() {
    if (!roadSRC)
        if (qm::object* cam = w().main_camera()) roadSRC = cam->get<road_scr>();
    return roadSRC.get(w());
}

void lane_scr::start() {
    // Has to come first: set_boat also finds the follower, without which choose_path returns at
    // once.
    set_boat();
    // A lane-3 boat named "player_1" keeps the path and position the scene gives it.
    if (lane() == 3 && obj().name() == "player_1") return;
    choose_path();
    if (auto* f = follower_.get(w())) f->position = static_cast<double>(w().rng().range(0.0f, 1.0f));
}

void lane_scr::choose_path() {
    auto* f = follower_.get(w());
    road_scr* r = roads();
    if (!f || !r) return;
    auto& set = r->current(lane());
    int index = w().rng().range(4);
    // An index beyond a shorter set leaves the boat on its present path, which it then runs again.
    if (static_cast<size_t>(index) < set.size()) f->set_path(set[static_cast<size_t>(index)]);
}

void lane_scr::set_boat() {
    qm::object* holder = boat_model_holder(obj());
    if (lane() == 1 && obj().name() == "player_1_first" && holder)
        if (qm::object* scene_model = holder->child(size_t{0})) w().destroy(*scene_model);

    int income = w().progress().get_int(splash_scr::income);
    // Incomes outside 1..10 use the nearest model: 0 gives index 0, 14 gives index 9.
    size_t index = static_cast<size_t>(std::clamp(income, 1, 10) - 1);
    qm::object* templ = index < level_bots.size() ? w().get(level_bots[index]) : nullptr;
    if (holder && templ) {
        qm::object& model = w().clone(*templ, holder);
        // Read before the scale is zeroed, as it is the size the tween grows back to.
        qm::vec3 scale = model.local_scale();
        model.set_local_scale(qm::vec3(0.0f));
        w().tweens().scale(model.id(), scale, kModelGrowSeconds, {.ease = qm::ease::out_back});
    }
    if (auto* fx = creationParticleFx.get(w())) fx->play();
    follower_ = obj().get<qm::path_follower>();
    roads();
}

void lane_scr::update() {
    auto* f = follower_.get(w());
    if (!f) return;
    double p = f->current_position();
    bool forward_end = !backwards() && p > static_cast<double>(kEndOfPath);
    bool backward_end = backwards() && p < static_cast<double>(kStartOfPath);
    if (!forward_end && !backward_end) return;
    choose_path();
    f->set_position(forward_end ? 0.0 : 1.0, true);
}

}  // namespace game
