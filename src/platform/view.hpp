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

/// An upright rectangle of the screen in canvas units (origin bottom-left).
struct screen_rect {
    vec2 lo{0.0f};  // lower-left corner
    vec2 hi{0.0f};  // upper-right corner
    vec2 size() const { return hi - lo; }
    bool contains(vec2 p) const { return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y; }
};

/// How world points reach the screen: clip = view_projection * point, then
/// the canvas of `size` canvas units.
struct screen_projection {
    mat4 view_projection{1.0f};
    vec2 size{540.0f, 960.0f};
    float focal = 1;  // canvas units across the screen per world unit across at distance 1
    /// The screen point of `p`, and its distance ahead of the eye (w).
    vec3 project(vec3 p) const {
        const vec4 c = view_projection * vec4(p, 1.0f);
        const float cw = c.w > 1e-6f ? c.w : 1e-6f;
        return {(vec2(c) / cw * 0.5f + 0.5f) * size, c.w};
    }
};

/// Size of the canvas in canvas units.
vec2 canvas_size(const world& w);
/// Screen point of a world position as seen by the main camera.
vec2 world_to_screen(const world& w, vec3 p);
/// The ray from the main camera through a screen point.
ray screen_ray(const world& w, vec2 screen);
/// The main camera's projection onto the canvas.
screen_projection main_screen_projection(const world& w);
/// The topmost shown UI element that takes presses at this point, or null.
object* ui_hit(const world& w, vec2 screen);

}  // namespace qm

namespace qm {

enum class press_phase { down, up };
/// Offers a press to the screen-space layer first. Returns true when a UI
/// element at that point took it (then the world behind gets no tap).
bool ui_press(world& w, vec2 screen, press_phase phase);

}  // namespace qm
