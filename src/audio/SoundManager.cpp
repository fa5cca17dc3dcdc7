#include "audio/SoundManager.hpp"

namespace game {

namespace {
// The sources taken in turn, whatever the number on the object.
constexpr int kRotation = 4;

constexpr float kShipClickVolume = 0.5f;
constexpr float kMoneyVolume = 0.11f;  // it plays on every gate payment: kept quiet
constexpr float kAdvertVolume = 1.0f;
constexpr float kButtonVolume = 0.66f;
}  // namespace

void SoundManager::reflect(qm::type_builder<SoundManager>& t) {
    t.field("shipTapSounds", &SoundManager::shipTapSounds)
        .field("moneyClickSounds", &SoundManager::moneyClickSounds)
        .field("advertReady", &SoundManager::advertReady)
        .field("buttonSound", &SoundManager::buttonSound)
        .field("money_income_plays", &SoundManager::money_income_plays)
        .field("ship_click_plays", &SoundManager::ship_click_plays)
        .field("button_plays", &SoundManager::button_plays)
        .field("advert_plays", &SoundManager::advert_plays)
        .op("PlayShipClick", &SoundManager::PlayShipClick)
        .op("PlayMoneyIncome", &SoundManager::PlayMoneyIncome)
        .op("PlayAdvertisementReady", &SoundManager::PlayAdvertisementReady)
        .op("PlayButtonSound", &SoundManager::PlayButtonSound);
}

void SoundManager::awake() {
    if (!w().claim_instance(*this)) return;
    audioSources.clear();
    for (const auto& c : obj().components())
        if (auto* s = dynamic_cast<qm::audio_source*>(c.get())) audioSources.emplace_back(s);
    IncrementAudioSourceIndex();
    // Every clip is decoded with the scene, none on its first play.
    if (qm::audio_device* d = w().svc().audio) {
        for (const auto* list : {&shipTapSounds, &moneyClickSounds})
            for (const std::string& clip : *list) d->load(clip);
        d->load(advertReady);
        d->load(buttonSound);
    }
}

void SoundManager::IncrementAudioSourceIndex() {
    lastAudioSourceIndex = (lastAudioSourceIndex + 1) % kRotation;
    const auto i = static_cast<size_t>(lastAudioSourceIndex);
    currentAudioSource = i < audioSources.size() ? audioSources[i] : qm::comp_ref<qm::audio_source>{};
}

const std::string& SoundManager::pick(const std::vector<std::string>& clips) {
    static const std::string none;
    if (clips.empty()) return none;
    return clips[static_cast<size_t>(w().rng().range(static_cast<int>(clips.size())))];
}

bool SoundManager::play(const std::string& clip, float volume, const pitch_range* pitch) {
    bool started = false;
    if (qm::audio_source* s = currentAudioSource.get(w())) {
        s->clip = clip;
        s->volume = volume;
        if (pitch) s->pitch = w().rng().range(pitch->low, pitch->high);
        started = s->play();
    }
    IncrementAudioSourceIndex();
    return started;
}

void SoundManager::PlayShipClick() {
    static constexpr pitch_range kPitch{0.75f, 1.25f};
    const std::string& clip = pick(shipTapSounds);
    if (play(clip, kShipClickVolume, &kPitch)) ++ship_click_plays;
}

void SoundManager::PlayMoneyIncome() {
    static constexpr pitch_range kPitch{0.95f, 1.2f};
    const std::string& clip = pick(moneyClickSounds);
    if (play(clip, kMoneyVolume, &kPitch)) ++money_income_plays;
}

void SoundManager::PlayAdvertisementReady() {
    if (play(advertReady, kAdvertVolume, nullptr)) ++advert_plays;
}

void SoundManager::PlayButtonSound() {
    if (play(buttonSound, kButtonVolume, nullptr)) ++button_plays;
}

}  // namespace game
