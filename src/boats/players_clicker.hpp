#pragma once
// The player's lever on a boat: a tap makes it sparkle, vibrate and sail at
// boosted speed until a second after the last release.
#include "platform/engine.hpp"
#include "game/rules.hpp"

namespace game {

class players_clicker : public qm::component {
public:
    static constexpr float normal_speed = rules::cruise_speed;
    static constexpr float boosted_speed = rules::boost_speed;

    float speed = normal_speed;  // the boat's wanted speed; the spacing rule reads it
    int vibrat = 40;             // tap vibration, milliseconds
    qm::object_id parilti_effect;  // sparkle template
    qm::object_id shinyFx;         // this boat's sparkle

    static void reflect(qm::type_builder<players_clicker>& t);
    void start() override;
    void on_tap_down() override;
    void on_tap_up() override;

    void DisableShiny();
    /// Starts the boost routine.
    void loop();

private:
    qm::routine boost();
    qm::path_follower* follower() const;
    qm::routine_id lastRoutine;
};

}  // namespace game
