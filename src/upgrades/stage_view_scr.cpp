/*
 * Moves a virtual camera over a stage, starting from a home position that fits the stage's bounds
 * into the screen area its edge panels leave free. Each update renews home if the screen changed,
 * lets gestures alter zoom and pan, eases both back within their limits, and then derives the
 * camera position from them. Zoom and pan are thus the state to change; a position set directly on
 * the object is overwritten while the view is live.
 */
#include "upgrades/stage_view_scr.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui.hpp"

namespace game {

namespace {
// How far a pinch may go past the zoom limits, and a drag past the pan
// limits (as a share of the stage's half size), before easing back.
constexpr float kZoomGive = 1.25f;
constexpr float kPanGive = 0.2f;

// Where a ray meets the plane y = 0. From height 10 with dir.y -0.5 it travels 20 lengths of dir.
// Rays that are level or rising give nothing, which also avoids dividing by a value near zero.
std::optional<qm::vec3> on_ground(const qm::ray& r) {
    if (r.dir.y > -1e-4f) return std::nullopt;
    return r.origin + r.dir * (-r.origin.y / r.dir.y);
}
}  // namespace

void stage_view_scr::reflect(qm::type_builder<stage_view_scr>& t) {
    t.field("bounds_min", &stage_view_scr::bounds_min)
        .field("bounds_max", &stage_view_scr::bounds_max)
        .field("top_edge", &stage_view_scr::top_edge)
        .field("bottom_edge", &stage_view_scr::bottom_edge)
        .field("margin", &stage_view_scr::margin)
        .field("max_zoom", &stage_view_scr::max_zoom)
        .field("ease_seconds", &stage_view_scr::ease_seconds)
        .field("zoom", &stage_view_scr::zoom)
        .field("pan", &stage_view_scr::pan)
        .op("reset_view", &stage_view_scr::reset_view);
}

// Canvas area with y growing upward. It starts as the safe area, and min and max let each panel
// only shrink it, never widen it.
qm::screen_rect stage_view_scr::free_rect() const {
    const qm::vec2 size = qm::canvas_size(w());
    const qm::safe_insets in = qm::safe_area(w());
    qm::screen_rect r{{in.left, in.bottom}, {size.x - in.right, size.y - in.top}};
    if (const qm::object* top = w().get(top_edge))
        if (auto e = qm::ui_screen_rect(*top)) r.hi.y = std::min(r.hi.y, e->lo.y);
    if (const qm::object* bottom = w().get(bottom_edge))
        if (auto e = qm::ui_screen_rect(*bottom)) r.lo.y = std::max(r.lo.y, e->hi.y);
    r.lo += margin;
    r.hi -= margin;
    // A screen too small for the panels still gets a view: the middle third.
    if (r.hi.y - r.lo.y < size.y / 3) {
        r.lo.y = size.y / 3;
        r.hi.y = 2 * size.y / 3;
    }
    // Margins and insets can use up the width too; the full canvas width then stands in for it.
    if (r.hi.x <= r.lo.x) {
        r.lo.x = 0;
        r.hi.x = size.x;
    }
    return r;
}

// The fallback of 40 must match the one in follow_gestures, or the ground point worked out under a
// finger would not fit the picture.
qm::vec3 stage_view_scr::home_position() const {
    const auto* vc = obj().get<qm::virtual_camera>();
    return qm::fit_bounds(obj().rotation(), vc ? vc->fov : 40.0f, qm::canvas_size(w()), free_rect(), bounds_min,
                          bounds_max);
}

// False during a blend as well, so gestures count only once this view alone fills the main camera.
bool stage_view_scr::live() const {
    const qm::object* main = w().main_camera();
    const auto* cam = main ? main->get<qm::camera>() : nullptr;
    const auto* vc = obj().get<qm::virtual_camera>();
    return cam && vc && cam->following() == vc && !cam->blending();
}

// Zoom shortens the distance to the target and leaves the field of view alone: 40 units at zoom 1
// become 20 at zoom 2. Zoom 1 with no pan gives home exactly.
qm::vec3 stage_view_scr::eye_for(float z, qm::vec3 p) const { return target_ + p + (home_ - target_) / z; }

void stage_view_scr::update() {
    // Home is worked out again only when the screen changed: the panels that
    // bound its free room follow the screen's size and safe insets.
    const qm::vec2 canvas = qm::canvas_size(w());
    const qm::safe_insets in = qm::safe_area(w());
    const qm::vec4 insets{in.left, in.top, in.right, in.bottom};
    const bool moved = canvas != canvas_ || insets != insets_ || !placed_;
    if (moved) {
        canvas_ = canvas;
        insets_ = insets;
        placed_ = true;
        home_ = home_position();
        const qm::vec3 ahead = obj().rotation() * qm::vec3{0, 0, 1};
        // The target is where the view's centre line meets the ground; a view that does not look
        // down takes a point 50 units ahead, dropped to the ground on the next line.
        target_ = ahead.y < -1e-4f ? home_ + ahead * (-home_.y / ahead.y) : home_ + ahead * 50.0f;
        target_.y = 0;
    }
    if (live()) {
        follow_gestures(w().input().gesture());
    } else {
        // Out of view, zoom and pan return to home at once. A changed screen must still go on to
        // the end, because home itself has moved.
        if (!moved && zoom == 1 && pan == qm::vec3(0.0f)) return;  // standing at home
        zoom = 1;
        pan = qm::vec3(0.0f);
        homing_ = false;
    }
    // Easing waits until the drag ends, otherwise it would pull against the finger.
    if (!w().input().gesture().dragging) settle(w().delta());
    const qm::vec3 eye = eye_for(zoom, pan);
    if (eye != obj().position()) obj().set_position(eye);
}

void stage_view_scr::follow_gestures(const qm::gestures& g) {
    // Comes first, so a drag or pinch in the same frame cancels the return home.
    if (g.double_tap) reset_view();
    const auto* vc = obj().get<qm::virtual_camera>();
    const float fov = vc ? vc->fov : 40.0f;
    const qm::vec2 canvas = qm::canvas_size(w());
    const qm::quat rot = obj().rotation();
    auto ground = [&](qm::vec2 at) { return on_ground(qm::eye_ray(eye_for(zoom, pan), rot, fov, canvas, at)); };
    if (g.dragging && g.on_ui) return;
    if (g.dragging && g.from != g.to) {
        homing_ = false;
        auto a = ground(g.from), b = ground(g.to);
        // The pan moves against the finger, which keeps the grabbed ground under it: a drag from
        // ground x 2 to x 5 lowers pan.x by 3.
        if (a && b) pan -= *b - *a;
    }
    if (g.zoom != 1 && std::isfinite(g.zoom)) {
        homing_ = false;
        if (auto at = ground(g.zoom_at)) {
            const float z = std::clamp(zoom * g.zoom, 1 / kZoomGive, std::max(max_zoom, 1.0f) * kZoomGive);
            // Moving the eye along its line through the ground point keeps
            // that point where it is on the screen.
            const qm::vec3 eye = *at + (eye_for(zoom, pan) - *at) * (zoom / z);
            zoom = z;
            // This is eye_for solved for pan, so the next eye_for(zoom, pan) returns this same
            // eye.
            pan = eye - (home_ - target_) / z - target_;
        }
    }
    pan.y = 0;
    const qm::vec3 half = 0.5f * (bounds_max - bounds_min);
    // The allowed pan grows with zoom. For a half size of 50 it is 10 at zoom 1 (the give alone)
    // and 25 + 10 = 35 at zoom 2.
    const qm::vec3 give = half * (1 - 1 / std::max(zoom, 1.0f)) + half * kPanGive;
    pan = glm::clamp(pan, -give, give);
}

void stage_view_scr::settle(float dt) {
    float want_zoom = std::clamp(zoom, 1.0f, std::max(max_zoom, 1.0f));
    // Uses the zoom being eased to, so both settle together. At zoom 1 the limit is zero, and any
    // pan eases back to the centre.
    const qm::vec3 half = 0.5f * (bounds_max - bounds_min) * (1 - 1 / want_zoom);
    qm::vec3 want_pan = glm::clamp(pan, -half, half);
    want_pan.y = 0;
    if (homing_) {
        want_zoom = 1;
        want_pan = qm::vec3(0.0f);
    }
    if (want_zoom == zoom && want_pan == pan) {
        homing_ = false;
        return;
    }
    // Exponential easing covers the same share in equal time at any frame rate: about 63 % once
    // ease_seconds have passed. An ease_seconds of zero jumps straight there.
    const float k = dt > 0 && ease_seconds > 0 ? 1 - std::exp(-dt / ease_seconds) : 1.0f;
    zoom += (want_zoom - zoom) * k;
    pan += (want_pan - pan) * k;
    // Easing alone only creeps closer; snapping makes the exact comparison above succeed, which
    // ends the homing.
    if (std::abs(zoom - want_zoom) < 1e-3f && glm::length(pan - want_pan) < 1e-2f) {
        zoom = want_zoom;
        pan = want_pan;
    }
}

// Only sets the flag; settle does the moving over the next frames.
void stage_view_scr::reset_view() { homing_ = true; }

}  // namespace game
