/*
 * Holds the view state of each world (window size, safe insets, enabled virtual cameras) and works
 * out from it the canvas mapping, the conversions between world and screen points, and the main
 * camera's pose. Setting the size or insets lays the UI out again; the mapping functions read the
 * state at each call and cache nothing. Virtual cameras enter a list when enabled and leave it
 * when disabled. In its late update the main camera chooses one of them and moves its own object
 * to that pose, at once or eased, and main_camera_view builds the matrices from that object.
 */
#include "camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "tween.hpp"
#include "ui.hpp"
#include "internal/view_state.hpp"

namespace qm {

// ---- per-world view state ---------------------------------------------------------

namespace detail {

// Makes the state on first use. Both overloads cast without a check, so view_data must hold a
// view_state and nothing else.
view_state& view_of(world& w) {
    if (!w.view_data) w.view_data = std::make_shared<view_state>();
    return *static_cast<view_state*>(w.view_data.get());
}

const view_state& view_of(const world& w) {
    if (w.view_data) return *static_cast<const view_state*>(w.view_data.get());
    // A const world cannot be given a state, so worlds without one share these read-only defaults.
    static const view_state defaults;
    return defaults;
}
}  // namespace detail

// ---- window and canvas --------------------------------------------------------------

namespace {
constexpr vec2 kReference{540.0f, 960.0f};

// The smaller ratio makes the whole reference area fit: a 1080 x 1200 window gives min(2, 1.25) =
// 1.25 and so a canvas of 864 x 960. The fallback of 1 keeps callers from dividing by zero.
float scale_for(vec2 window, vec2 reference) {
    float s = std::min(window.x / reference.x, window.y / reference.y);
    return s > 0 ? s : 1.0f;
}
}  // namespace

void set_window_size(world& w, int width, int height) {
    // A minimised window may report 0; at least 1 keeps scales and aspects finite.
    detail::view_of(w).window = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
    apply_ui_layout(w);
}

vec2 window_size(const world& w) { return detail::view_of(w).window; }

float canvas_scale(const world& w) { return scale_for(window_size(w), kReference); }

vec2 canvas_size(const world& w) { return window_size(w) / canvas_scale(w); }

vec2 canvas_size_for(const world& w, vec2 reference) {
    return window_size(w) / scale_for(window_size(w), reference);
}

vec2 window_to_canvas(const world& w, vec2 p) {
    vec2 win = window_size(w);
    // The flip comes first, in window units. In a 1080 x 1920 window (scale 2) the point (540,
    // 480) becomes (540, 1440) and then (270, 720).
    return vec2{p.x, win.y - p.y} / canvas_scale(w);
}

void set_safe_insets(world& w, safe_insets in) {
    // NaN and infinity count as 0 too, so they cannot spread into the UI layout.
    auto pos = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    detail::view_of(w).insets = {pos(in.left), pos(in.top), pos(in.right), pos(in.bottom)};
    apply_ui_layout(w);
}

safe_insets safe_area(const world& w) {
    const vec4 in = detail::view_of(w).insets / canvas_scale(w);
    return {in.x, in.y, in.z, in.w};
}

// ---- projection -------------------------------------------------------------------

camera_view main_camera_view(const world& w, float aspect) {
    camera_view v;
    float fov = 40;
    vec3 up{0, 1, 0};
    // A main object without a camera component still gives its pose, with the default field of
    // view and clip planes.
    if (object* o = w.main_camera()) {
        v.eye = o->position();
        quat r = o->rotation();
        v.forward = r * vec3{0, 0, 1};
        up = r * vec3{0, 1, 0};
        if (auto* c = o->get<camera>()) {
            fov = c->fov;
            v.near_clip = c->near_clip;
            v.far_clip = c->far_clip;
        }
    }
    // The clamps keep the matrix finite: the tangent of half the angle must be neither 0 nor
    // unbounded, and the far plane must lie beyond the near one.
    fov = std::clamp(fov, 1.0f, 170.0f);
    v.near_clip = std::max(v.near_clip, 1e-3f);
    v.far_clip = std::max(v.far_clip, v.near_clip * 2);
    v.view = glm::lookAtLH(v.eye, v.eye + v.forward, up);
    // Depth runs from -1 to 1 in this projection; screen_ray relies on that when it unprojects the
    // two planes.
    v.projection = glm::perspectiveLH_NO(glm::radians(fov), aspect > 0 ? aspect : 1.0f, v.near_clip, v.far_clip);
    return v;
}

vec2 project_point(vec3 eye, quat rotation, float fov, vec2 canvas, vec3 p) {
    const vec3 q = glm::conjugate(rotation) * (p - eye);  // x right, y up, z ahead
    const float t = std::tan(glm::radians(std::clamp(fov, 1.0f, 170.0f)) * 0.5f);
    const float aspect = canvas.y > 0 ? canvas.x / canvas.y : 1.0f;
    // Keeps the division defined for a point level with the eye. A point behind keeps its negative
    // depth and comes out mirrored.
    const float z = std::abs(q.z) > 1e-6f ? q.z : 1e-6f;
    const vec2 ndc{q.x / (z * t * aspect), q.y / (z * t)};
    return (ndc * 0.5f + 0.5f) * canvas;
}

// The inverse of project_point: the canvas centre gives (0, 0, 1) in the eye's frame, which is
// straight ahead.
ray eye_ray(vec3 eye, quat rotation, float fov, vec2 canvas, vec2 screen) {
    const float t = std::tan(glm::radians(std::clamp(fov, 1.0f, 170.0f)) * 0.5f);
    const vec2 size{std::max(canvas.x, 1e-3f), std::max(canvas.y, 1e-3f)};
    const vec2 ndc = screen / size * 2.0f - 1.0f;
    return {eye, glm::normalize(rotation * vec3{ndc.x * t * size.x / size.y, ndc.y * t, 1.0f})};
}

vec3 fit_bounds(quat rotation, float fov, vec2 canvas, screen_rect rect, vec3 lo, vec3 hi) {
    // In the eye's frame a point (X, Y, Z) seen from (px, py, pz) lands inside
    // the rect when its slopes (X - px) / (Z - pz) and (Y - py) / (Z - pz) lie
    // between the slopes of the rect's edges. Each pair of edges bounds how far
    // forward the eye may come; the nearer bound decides, and across the other
    // axis the eye sits midway in the room it has.
    const vec3 r = rotation * vec3{1, 0, 0}, u = rotation * vec3{0, 1, 0}, f = rotation * vec3{0, 0, 1};
    const float t = std::tan(glm::radians(std::clamp(fov, 1.0f, 170.0f)) * 0.5f);
    const vec2 size{std::max(canvas.x, 1e-3f), std::max(canvas.y, 1e-3f)};
    const float aspect = size.x / size.y;
    const vec2 slope_lo = (rect.lo / size * 2.0f - 1.0f) * vec2{t * aspect, t};
    vec2 slope_hi = (rect.hi / size * 2.0f - 1.0f) * vec2{t * aspect, t};
    // An empty or inverted rect is widened to a sliver, so the division by the slope difference
    // below stays positive.
    slope_hi = glm::max(slope_hi, slope_lo + 1e-4f);
    vec2 left_most{std::numeric_limits<float>::max()}, right_most{-std::numeric_limits<float>::max()};
    float nearest = std::numeric_limits<float>::max();
    for (int i = 0; i < 8; ++i) {
        const vec3 c{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        const vec2 across{glm::dot(c, r), glm::dot(c, u)};
        const float ahead = glm::dot(c, f);
        nearest = std::min(nearest, ahead);
        // At eye depth pz, px may be at most left_most + slope_lo * pz and at least right_most +
        // slope_hi * pz; the tightest corner sets each limit.
        left_most = glm::min(left_most, across - slope_lo * ahead);
        right_most = glm::max(right_most, across - slope_hi * ahead);
    }
    // The depth at which the two limits meet. For a cube from -1 to 1, a 90 degree view and a full
    // square canvas, the slopes are -1 and 1 and the limits -2 and 2, so reach is -4 / 2 = -2: the
    // front face, 1 ahead, just fills the view.
    const vec2 reach = (left_most - right_most) / (slope_hi - slope_lo);
    // The last term keeps the eye in front of the nearest corner even when the rect would let it
    // closer.
    const float pz = std::min({reach.x, reach.y, nearest - 1e-3f});
    const vec2 mid = 0.5f * ((right_most + slope_hi * pz) + (left_most + slope_lo * pz));
    return r * mid.x + u * mid.y + f * pz;
}

vec2 world_to_screen(const world& w, vec3 p) {
    vec2 size = canvas_size(w);
    camera_view v = main_camera_view(w, size.x / size.y);
    vec4 clip = v.projection * v.view * vec4(p, 1.0f);
    // Behind the eye the division mirrors the point; keep it on the far side instead.
    float cw = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
    vec2 ndc = vec2(clip) / cw;
    return (ndc * 0.5f + 0.5f) * size;
}

screen_projection main_screen_projection(const world& w) {
    vec2 size = canvas_size(w);
    camera_view v = main_camera_view(w, size.x / size.y);
    // The last value is the focal length in canvas units: an object of size s at depth z covers
    // about s * focal / z.
    return {v.projection * v.view, size, v.projection[1][1] * 0.5f * size.y};
}

ray screen_ray(const world& w, vec2 screen) {
    vec2 size = canvas_size(w);
    camera_view v = main_camera_view(w, size.x / size.y);
    vec2 ndc = screen / size * 2.0f - 1.0f;
    mat4 inv = glm::inverse(v.projection * v.view);
    // Unprojects the point on the near and the far plane. The ray starts on the near plane, so hit
    // distances count from there and not from the eye.
    vec4 a = inv * vec4(ndc, -1.0f, 1.0f);
    vec4 b = inv * vec4(ndc, 1.0f, 1.0f);
    vec3 pa = vec3(a) / a.w;
    vec3 pb = vec3(b) / b.w;
    ray r;
    r.origin = pa;
    vec3 d = pb - pa;
    r.dir = glm::dot(d, d) > 0 ? glm::normalize(d) : v.forward;
    return r;
}

// ---- camera -----------------------------------------------------------------------

void camera::reflect(type_builder<camera>& t) {
    t.field("fov", &camera::fov);
    t.field("near_clip", &camera::near_clip);
    t.field("far_clip", &camera::far_clip);
    t.field("main", &camera::main);
    t.field("blend_seconds", &camera::blend_seconds);
}

// Looked up by id at each call, so a virtual camera destroyed since the last late frame gives null
// and not a dangling pointer.
virtual_camera* camera::following() const { return current_ ? w().get<virtual_camera>(current_) : nullptr; }

void camera::awake() {
    if (main) w().set_main_camera(&obj());
}

namespace {
// The active virtual camera of highest priority; on a tie the latest enabled.
virtual_camera* choose(world& w) {
    auto& list = detail::view_of(w).vcams;
    virtual_camera* best = nullptr;
    uint64_t best_seq = 0;
    // Entries of destroyed cameras are squeezed out during the same pass; keep never overtakes the
    // entry being read, so writing in place is sound.
    size_t keep = 0;
    for (auto& [id, seq] : list) {
        auto* vc = w.get<virtual_camera>(id);
        if (!vc) continue;  // destroyed
        list[keep++] = {id, seq};
        if (!vc->active()) continue;
        if (!best || vc->priority > best->priority || (vc->priority == best->priority && seq > best_seq)) {
            best = vc;
            best_seq = seq;
        }
    }
    list.resize(keep);
    return best;
}
}  // namespace

void camera::late_update() {
    if (w().main_camera() != &obj()) return;
    virtual_camera* vc = choose(w());
    // The first frame snaps to its virtual camera. It counts as used even if none was found, so
    // one that turns up later is eased to.
    bool first = !had_frame_;
    had_frame_ = true;
    if (!vc) {
        // The camera stays where it is. Forgetting the choice makes the next virtual camera count
        // as a change, even if it is the same one.
        current_ = {};
        blend_left_ = 0;
        return;
    }
    if (vc->id() != current_) {
        current_ = vc->id();
        if (first || blend_seconds <= 0) {
            blend_left_ = 0;
        } else {
            // The start is the present pose, which in the middle of a blend is the half-way one,
            // so a change of mind does not jump. The duration is copied so that later edits of
            // blend_seconds leave this blend alone.
            from_pos_ = obj().position();
            from_rot_ = obj().rotation();
            from_fov_ = fov;
            blend_total_ = blend_seconds;
            blend_left_ = blend_seconds;
        }
    }
    // The target is read anew each frame, so a blend also ends correctly on a moving virtual
    // camera.
    vec3 pos = vc->obj().position();
    quat rot = vc->obj().rotation();
    float target_fov = vc->fov;
    if (blend_left_ > 0) {
        blend_left_ = std::max(0.0f, blend_left_ - w().delta());
        // Progress before easing: with 0.75 s left of 1.5 s it is 0.5.
        float k = evaluate(ease::in_out_cubic, 1.0f - blend_left_ / blend_total_);
        pos = glm::mix(from_pos_, pos, k);
        rot = glm::slerp(from_rot_, rot, k);
        target_fov = glm::mix(from_fov_, target_fov, k);
    }
    obj().set_position(pos);
    obj().set_rotation(rot);
    fov = target_fov;
}

// ---- virtual camera ---------------------------------------------------------------

void virtual_camera::reflect(type_builder<virtual_camera>& t) {
    t.field("priority", &virtual_camera::priority);
    t.field("fov", &virtual_camera::fov);
}

void virtual_camera::on_enable() {
    auto& s = detail::view_of(w());
    // A fresh number at each enabling makes this one the latest for ties; an entry already listed
    // is renumbered, so no id appears twice.
    uint64_t seq = ++s.enable_seq;
    for (auto& e : s.vcams)
        if (e.first == id()) {
            e.second = seq;
            return;
        }
    s.vcams.emplace_back(id(), seq);
}

void virtual_camera::on_disable() {
    auto& list = detail::view_of(w()).vcams;
    list.erase(std::remove_if(list.begin(), list.end(), [this](auto& e) { return e.first == id(); }), list.end());
}

void register_camera_types() {
    register_type<camera>("camera");
    register_type<virtual_camera>("virtual_camera");
}

}  // namespace qm
