#pragma once
// The main camera, virtual cameras that take it over by priority, and the
// window-to-canvas mapping that every screen point goes through.
//
// A camera looks along its object's +z with +y up; +x is right on screen.
#include "reflect.hpp"
#include "view.hpp"
#include "world.hpp"

namespace qm {

class virtual_camera;

/// The eye the world is drawn from. A main camera registers its object as the
/// world's main camera on creation. Each late frame it takes the pose and
/// field of view of the highest-priority active virtual camera, easing over
/// `blend_seconds` of game time when that choice changes.
class camera : public component {
public:
    float fov = 40;            // vertical, degrees
    float near_clip = 0.3f;    // metres
    float far_clip = 400.0f;   // metres
    bool main = true;
    float blend_seconds = 1.5f;

    static void reflect(type_builder<camera>& t);
    void awake() override;
    void late_update() override;

    /// True while easing from one virtual camera to another.
    bool blending() const { return blend_left_ > 0; }
    /// The virtual camera followed since the last late frame, or null.
    virtual_camera* following() const;

private:
    component_id current_{};  // virtual camera followed
    bool had_frame_ = false;
    float blend_left_ = 0;    // seconds of game time
    float blend_total_ = 0;
    vec3 from_pos_{0.0f};
    quat from_rot_{1, 0, 0, 0};
    float from_fov_ = 40;
};

/// A camera pose the main camera can take: the object's pose and `fov`.
/// Active ones compete by `priority`; on a tie the one enabled last wins.
class virtual_camera : public component {
public:
    int priority = 0;
    float fov = 40;  // vertical, degrees

    static void reflect(type_builder<virtual_camera>& t);
    void on_enable() override;
    void on_disable() override;
};

/// Registers camera and virtual_camera with reflection.
void register_camera_types();

/// Tells the world its window's size in window units (the units pointer
/// events use; a headless world keeps 540 x 960). Applies UI anchors at once.
void set_window_size(world& w, int width, int height);
/// The window's size in window units.
vec2 window_size(const world& w);
/// Window units per canvas unit: min(width / 540, height / 960).
float canvas_scale(const world& w);
/// Canvas size for a canvas of another reference size (canvas_size is the
/// 540 x 960 one).
vec2 canvas_size_for(const world& w, vec2 reference);
/// Turns a point in window units (origin top-left, y down) into canvas units
/// (origin bottom-left, y up).
vec2 window_to_canvas(const world& w, vec2 window_point);

/// How far in from each window edge a display's cut-outs and rounded corners
/// reach, in window units (a desktop window has none).
struct safe_insets {
    float left = 0, top = 0, right = 0, bottom = 0;
};
/// Tells the world its window's safe insets (negative values count as 0).
/// Applies UI anchors at once: elements anchored to an edge keep clear of it.
void set_safe_insets(world& w, safe_insets insets);
/// The safe insets in canvas units.
safe_insets safe_area(const world& w);

/// Where an eye of rotation `rotation` and vertical field of view `fov`
/// (degrees) must stand so that the world box `lo`..`hi` looks as large as it
/// can while all of it stays inside `rect` of a canvas of size `canvas` (canvas
/// units): one pair of the rect's edges touches the box's outline, and the box
/// is centred between the other pair. The eye keeps its rotation; only its
/// position is worked out, exactly (no search), so any aspect works.
vec3 fit_bounds(quat rotation, float fov, vec2 canvas, screen_rect rect, vec3 lo, vec3 hi);

/// What the main camera sees, for a canvas of aspect width / height.
struct camera_view {
    mat4 view{1.0f};
    mat4 projection{1.0f};
    vec3 eye{0.0f};
    vec3 forward{0, 0, 1};
    float near_clip = 0.3f;
    float far_clip = 400.0f;
};
/// The main camera's view; without a main camera, an eye at the origin
/// looking north with the default field of view.
camera_view main_camera_view(const world& w, float aspect);

/// The screen point of world point `p` for an eye at `eye` with `rotation` and
/// vertical `fov` degrees, on a canvas of size `canvas`.
vec2 project_point(vec3 eye, quat rotation, float fov, vec2 canvas, vec3 p);
/// The ray from such an eye through screen point `screen`.
ray eye_ray(vec3 eye, quat rotation, float fov, vec2 canvas, vec2 screen);

}  // namespace qm
