#pragma once
// The game's sound effects, reached through the single instance. Four audio
// sources on the manager's object take the sounds in turn, so up to four
// overlap and a fifth cuts off the oldest. Muting is not the manager's: the
// sound switch hides SYSTEMS, the manager's parent, and hidden sources stay
// silent.
#include <string>
#include <vector>

#include "platform/engine.hpp"

namespace game {

class SoundManager : public qm::component {
public:
    /// The world's single instance, or null.
    static SoundManager* Instance(const qm::world& w) { return w.instance<SoundManager>(); }

    std::vector<std::string> shipTapSounds;     // clip names; one at random per boat tap
    std::vector<std::string> moneyClickSounds;  // clip names; one at random per money refresh
    std::string advertReady;                    // a special ship's offer pop-up
    std::string buttonSound;                    // an upgrade button press

    // Sounds that started (not while muted), for scripts and tests.
    int money_income_plays = 0;
    int ship_click_plays = 0;
    int button_plays = 0;
    int advert_plays = 0;

    static void reflect(qm::type_builder<SoundManager>& t);
    void awake() override;

    void PlayShipClick();
    void PlayMoneyIncome();
    void PlayAdvertisementReady();
    void PlayButtonSound();

    /// Index of the source the next sound will use (0..3).
    int next_source_index() const { return lastAudioSourceIndex; }

private:
    struct pitch_range {
        float low, high;
    };
    void IncrementAudioSourceIndex();
    /// Plays `clip` on the current source and moves on; a pitch range draws a
    /// new pitch, none keeps the source's. True when the sound started.
    bool play(const std::string& clip, float volume, const pitch_range* pitch);
    const std::string& pick(const std::vector<std::string>& clips);

    std::vector<qm::comp_ref<qm::audio_source>> audioSources;
    int lastAudioSourceIndex = 0;
    qm::comp_ref<qm::audio_source> currentAudioSource;
};

}  // namespace game
