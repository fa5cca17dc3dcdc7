#pragma once
// The player's accessibility choices, kept in the settings file: the text
// size, reduced motion and captions of the sound cues. The text size and
// reduced motion are the engine's (ui.hpp, tween.hpp); `follow_accessibility`
// keeps them as the settings say, frame by frame, so a change applies at
// once. Captions are the game's: see audio/caption_scr.hpp.
#include <string_view>

#include "platform/engine.hpp"

namespace game {

struct accessibility {
    int text_size = 100;
    bool reduced_motion = false;
    bool captions = false;

    /// The choices in `s` (all defaults when null; a value the setting does
    /// not allow reads as its default, said once in one line).
    static accessibility read(const qm::settings* s);
    /// Hands the text size and reduced motion to `w`'s engine.
    void apply(qm::world& w) const;
};

/// Applies the choices of `w`'s settings now and again at the end of every
/// frame from here on. Call once per world, when its services are set.
void follow_accessibility(qm::world& w);

}  // namespace game
