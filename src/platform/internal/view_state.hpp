#pragma once
// Per-world state shared by the camera and the screen-space layer: the window
// size, the enabled virtual cameras and the press held on a UI button. Not for
// game code (the build refuses it outside src/platform): the game reaches it
// through `view.hpp`, `camera.hpp` and `ui.hpp`.
//
// It lives as long as its world and survives scene changes (the window does),
// in the world's view_data slot.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/math.hpp"
#include "platform/world.hpp"

namespace qm::detail {

struct view_state {
    vec2 window{540.0f, 960.0f};  // window units (what pointer events report); a headless world's virtual window
    vec4 insets{0.0f};            // safe insets, window units: left, top, right, bottom
    std::vector<std::pair<component_id, uint64_t>> vcams;  // enabled virtual cameras with their enable order
    uint64_t enable_seq = 0;
    object_id pressed;          // button held since the last press went down on it
    bool press_taken = false;   // the press that is down went to the UI
    float text_scale = 1.0f;    // the player's text size: UI text em heights times this
};

/// The world's view state, made on first use.
view_state& view_of(world& w);
/// The world's view state, or the defaults when none was made yet.
const view_state& view_of(const world& w);

}  // namespace qm::detail
