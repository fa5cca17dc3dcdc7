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
    static constexpr std::string_view text_size_key = "text_size";          // whole percent
    static constexpr std::string_view reduced_motion_key = "reduced_motion";  // true or false
    static constexpr std::string_view captions_key = "captions";            // true or false
    /// The text sizes offered, percent of the scenes' own sizes.
    static constexpr int text_sizes[] = {100, 125, 150};

    int text_size = 100;
    bool reduced_motion = false;
    bool captions = false;

    /// The choices in `s` (all defaults when null). A text size that is not
    /// one of text_sizes reads as 100, said once in one line.
    static accessibility read(const qm::settings* s);
    static bool valid_text_size(int percent);
    /// Hands the text size and reduced motion to `w`'s engine.
    void apply(qm::world& w) const;
};

/// Applies the choices of `w`'s settings now and again at the end of every
/// frame from here on. Call once per world, when its services are set.
void follow_accessibility(qm::world& w);

}  // namespace game
