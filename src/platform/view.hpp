#pragma once
// How the main camera and the screen-space layer meet the world: screen points
// are in canvas units (the reference resolution scaled to the window), origin at
// the bottom-left, y up. Implemented by camera.cpp and ui.cpp.
#include <optional>

#include "math.hpp"

namespace qm {

class world;
class object;

struct ray {
    vec3 origin{0.0f};
    vec3 dir{0, 0, 1};  // unit length
};

/// Size of the canvas in canvas units.
vec2 canvas_size(const world& w);
/// Screen point of a world position as seen by the main camera.
vec2 world_to_screen(const world& w, vec3 p);
/// The ray from the main camera through a screen point.
ray screen_ray(const world& w, vec2 screen);
/// The topmost shown UI element that takes presses at this point, or null.
object* ui_hit(const world& w, vec2 screen);

}  // namespace qm

namespace qm {

enum class press_phase { down, up };
/// Offers a press to the screen-space layer first. Returns true when a UI
/// element at that point took it (then the world behind gets no tap).
bool ui_press(world& w, vec2 screen, press_phase phase);

}  // namespace qm
