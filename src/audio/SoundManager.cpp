#include "audio/SoundManager.hpp"

namespace game {

void SoundManager::reflect(qm::type_builder<SoundManager>& t) {
    t.field("money_income_plays", &SoundManager::money_income_plays)
        .field("ship_click_plays", &SoundManager::ship_click_plays)
        .op("PlayMoneyIncome", &SoundManager::PlayMoneyIncome)
        .field("button_plays", &SoundManager::button_plays)
        .op("PlayShipClick", &SoundManager::PlayShipClick)
        .op("PlayButtonSound", &SoundManager::PlayButtonSound)
        .field("ad_ready_plays", &SoundManager::ad_ready_plays)
        .op("PlayAdvertisementReady", &SoundManager::PlayAdvertisementReady);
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

// Until the sounds themselves exist, a play is counted -- and only while the
// manager is switched on (it lives under the sound switch's SYSTEMS object).
void SoundManager::PlayMoneyIncome() {
    if (active()) ++money_income_plays;
}
void SoundManager::PlayShipClick() {
    if (active()) ++ship_click_plays;
}
void SoundManager::PlayButtonSound() {
    if (active()) ++button_plays;
}
void SoundManager::PlayAdvertisementReady() {
    if (active()) ++ad_ready_plays;
}

}  // namespace game
