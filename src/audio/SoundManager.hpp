#pragma once
// The game's sound effects, reached through the single instance.
#include "platform/engine.hpp"

namespace game {

class SoundManager : public qm::component {
public:
    static inline SoundManager* Instance = nullptr;

    int money_income_plays = 0;  // counts, for scripts and tests
    int ship_click_plays = 0;
    int button_plays = 0;
    int ad_ready_plays = 0;

    static void reflect(qm::type_builder<SoundManager>& t);
    void awake() override;
    void on_destroy() override;

    void PlayMoneyIncome();
    void PlayShipClick();
    void PlayButtonSound();
    /// A special ship's offer is open.
    void PlayAdvertisementReady();
};

}  // namespace game
