#include "audio/SoundManager.hpp"

namespace game {

void SoundManager::reflect(qm::type_builder<SoundManager>& t) {
    t.field("money_income_plays", &SoundManager::money_income_plays)
        .field("ship_click_plays", &SoundManager::ship_click_plays)
        .op("PlayMoneyIncome", &SoundManager::PlayMoneyIncome)
        .field("button_plays", &SoundManager::button_plays)
        .op("PlayShipClick", &SoundManager::PlayShipClick)
        .op("PlayButtonSound", &SoundManager::PlayButtonSound);
}

void SoundManager::awake() {
    w().claim_instance(*this);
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

}  // namespace game
