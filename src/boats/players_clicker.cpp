/*
 * Turns taps into a sparkle and a timed boost. The component sits on a child of the boat, so the
 * follower comes from the parent. Pressing shows the sparkle and cancels a running boost;
 * releasing starts a new one.
 */
#include "boats/players_clicker.hpp"

#include "audio/SoundManager.hpp"

namespace game {

namespace {
constexpr double kShineSeconds = 3;
constexpr double kBoostSeconds = 1;
}  // namespace

void players_clicker::reflect(qm::type_builder<players_clicker>& t) {
    t.field("speed", &players_clicker::speed)
        .field("vibrat", &players_clicker::vibrat)
        .field("parilti_effect", &players_clicker::parilti_effect)
        .field("shinyFx", &players_clicker::shinyFx)
        .op("DisableShiny", &players_clicker::DisableShiny)
        .op("loop", &players_clicker::loop);
}

qm::path_follower* players_clicker::follower() const {
    qm::object* boat = obj().parent();
    return boat ? boat->get<qm::path_follower>() : nullptr;
}

void players_clicker::start() {
    qm::object* templ = w().get(parilti_effect);
    if (!templ) return;
    qm::object& fx = w().clone(*templ, &obj());
    fx.set_local_position(qm::vec3(0.0f));
    fx.show(false);
    shinyFx = fx.id();
}

void players_clicker::on_tap_down() {
    if (qm::object* fx = w().get(shinyFx)) fx->show(true);
    invoke("DisableShiny", kShineSeconds);
    // Otherwise the old routine would end the boost during a new press: released at 0 s and
    // pressed at 0.5 s, the boat would slow at 1 s.
    if (lastRoutine) stop_routine(lastRoutine);
}

void players_clicker::on_tap_up() { loop(); }

void players_clicker::loop() { lastRoutine = start_routine(boost()); }

void players_clicker::DisableShiny() {
    if (qm::object* fx = w().get(shinyFx)) fx->show(false);
}

qm::routine players_clicker::boost() {
    if (qm::haptics* h = w().svc().vibration) h->vibrate(vibrat);
    // Set along with the follower's speed, because traffic_control_scr keeps easing the follower
    // towards this value.
    speed = boosted_speed;
    if (auto* f = follower()) f->speed = boosted_speed;
    if (auto* sound = SoundManager::Instance(w())) sound->PlayShipClick();
    co_await qm::wait{kBoostSeconds};
    speed = normal_speed;
    if (auto* f = follower()) f->speed = normal_speed;
}

}  // namespace game
