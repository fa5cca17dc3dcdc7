#include "audio/SoundManager.hpp"

namespace game {

void SoundManager::reflect(qm::type_builder<SoundManager>& t) {
    t.field("money_income_plays", &SoundManager::money_income_plays)
        .field("ship_click_plays", &SoundManager::ship_click_plays)
        .op("PlayMoneyIncome", &SoundManager::PlayMoneyIncome)
        .op("PlayShipClick", &SoundManager::PlayShipClick);
}

void SoundManager::awake() {
    if (Instance && Instance != this) {
        w().destroy(*this);
        return;
    }
    Instance = this;
}

void SoundManager::on_destroy() {
    if (Instance == this) Instance = nullptr;
}

void SoundManager::PlayMoneyIncome() { ++money_income_plays; }
void SoundManager::PlayShipClick() { ++ship_click_plays; }

}  // namespace game
