#pragma once
// Captions of the sound cues that carry meaning, for a player who plays
// without sound or cannot hear it: a short line in a panel just above the
// upgrade panel, up for two seconds, while the captions setting is on. Cues
// that only answer the player's own tap (a boat tap, an upgrade bought on
// its card) and the coin chime of every gate payment get none: what they say
// is on screen already, and the last would never leave.
#include <string>
#include <string_view>

#include "platform/engine.hpp"

namespace game {

/// The captions, one per meaningful cue.
namespace captions {
inline constexpr std::string_view fishing_offer = "Offer: Fishing Boat";  // the offer chime of the fishing boat
inline constexpr std::string_view oil_offer = "Offer: Oil Ship";          // the offer chime of the oil ship
inline constexpr std::string_view island_unlocked = "Island unlocked";    // the purchase sound of an island
}  // namespace captions

class caption_scr : public qm::component {
public:
    /// The world's single instance, or null.
    static caption_scr* Instance(const qm::world& w) { return w.instance<caption_scr>(); }

    qm::object_id caption_panel;  // shown while a caption is up
    qm::object_id caption_text;   // the label in it
    float seconds = 2;            // how long a caption stays up, game time

    static void reflect(qm::type_builder<caption_scr>& t);
    void awake() override;
    void update() override;

    /// Puts `text` up for `seconds` when the captions setting is on; a new
    /// caption takes the place of the one up. Nothing when it is off.
    void show_caption(std::string text);
    /// The caption up now, or empty.
    std::string current() const;

private:
    void take_down();
    double until_ = -1;  // game time the caption up goes; < 0: none up
};

/// The caption of a sound cue, through the world's caption_scr (none: nothing).
void caption(qm::world& w, std::string_view text);

}  // namespace game
