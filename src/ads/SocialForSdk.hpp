#pragma once
// Starts the social SDK on creation, reports the app's activation to it and
// freezes game time while its own screens cover the game.
#include "platform/engine.hpp"

namespace game {

class SocialForSdk : public qm::component {
public:
    static void reflect(qm::type_builder<SocialForSdk>& t);
    void awake() override;

    void InitCallback();
    /// Time scale 1 when the game is shown again, 0 while it is hidden.
    void OnHideGame(bool isGameShown);
};

}  // namespace game
