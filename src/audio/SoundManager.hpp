#pragma once
// The game's sound effects, reached through the single instance.
#include "platform/engine.hpp"

namespace game {

class SoundManager : public qm::component {
public:
    /// The world's single instance, or null.
    static SoundManager* Instance(const qm::world& w) { return w.instance<SoundManager>(); }

    int money_income_plays = 0;  // counts, for scripts and tests
    int ship_click_plays = 0;
    int button_plays = 0;

    static void reflect(qm::type_builder<SoundManager>& t);
    void awake() override;

    void PlayMoneyIncome();
    void PlayShipClick();
    void PlayButtonSound();
};

}  // namespace game
