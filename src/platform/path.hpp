#pragma once
// Boat routes: a smooth loop or line through control points, things that
// travel along it at a steady speed in world units per second, and markers
// that make something happen when a traveller passes a point of the route.
#include <cstdint>
#include <string>
#include <vector>

#include "refs.hpp"
#include "world.hpp"

namespace qm {

class route_marker;

/// A centripetal Catmull-Rom curve through `points`, evaluated in world space
/// through its object's transform and parameterised by the fraction of its
/// length, so equal steps of t are equal distances everywhere.
class spline_path : public component {
public:
    std::vector<vec3> points;  // control points, local to the path's object
    bool closed = false;       // the last point joins back to the first
    int resolution = 16;       // length-table samples per segment, 1..256

    static void reflect(type_builder<spline_path>& t);
    void awake() override;

    /// Rebuilds the length table now. Edits of `points`, `closed`,
    /// `resolution` or a move of the object are noticed once per frame by
    /// themselves; call this after an edit that must show within the same frame.
    void rebuild();
    /// Length of the curve in world units (0 with fewer than two points).
    float length() const;
    /// World position at fraction `t` (0..1, clamped) of the length.
    vec3 point_at(double t) const;
    /// Unit world direction of increasing t at fraction `t`.
    vec3 tangent_at(double t) const;
    /// Both of the above with one table search.
    void pose_at(double t, vec3& position, vec3& tangent) const;
    /// The same, faster for nearby t: `hint` is a table index the caller
    /// keeps between calls (start with 0; any value is safe).
    void pose_at(double t, vec3& position, vec3& tangent, size_t& hint) const;

    struct marker_entry {
        float at;         // 0..1
        component_id id;  // the route_marker
    };
    /// Markers of this path sorted by position (refreshed once per frame).
    const std::vector<marker_entry>& markers() const;
    /// Makes `m` fire on this path; adding the same marker twice is harmless.
    void add_marker(const route_marker& m);

private:
    struct segment {
        vec3 a, b, c, d;  // world point = ((a s + b) s + c) s + d, s in 0..1
    };
    void sync() const;
    void build() const;
    void refresh_markers() const;
    void sort_markers() const;
    size_t locate(float target, size_t hint) const;
    void find(double t, size_t& seg, float& s, size_t& hint) const;
    float speed(const segment& g, float s) const;  // world units per unit of s
    float partial_length(const segment& g, float s0, float s1) const;

    mutable std::vector<segment> segs_;
    mutable std::vector<float> cum_;  // world length up to each table sample; cum_[0] = 0
    mutable std::vector<float> spd_;  // speed (world units per unit s) at each sample's start
    mutable std::vector<vec3> built_points_;
    mutable bool built_closed_ = false;
    mutable int built_res_ = 0;
    mutable int res_ = 16;
    mutable mat4 matrix_{1.0f};
    mutable bool valid_ = false;
    mutable uint64_t checked_frame_ = UINT64_MAX;
    mutable std::vector<marker_entry> markers_;
};

/// Moves its object along a spline_path every step on game time.
///
/// A looping follower never passes an end of its path within one step: a step
/// that would cross it stops at exactly 1 (0 travelling backwards) and the
/// rest of its distance is added to the next step, which starts from the
/// other end. So a check such as `position > 0.99` sees the end on every lap
/// however long the steps are, and markers fire once a pass, in order; the
/// markers at an end fire on arrival there. A jump (set_position, set_path)
/// drops any distance left over.
class path_follower : public component {
public:
    object_id path;                  // object carrying the spline_path
    float speed = 15;                // follow speed, world units per second (tweens write it)
    double position = 0;             // fraction of the path's length, 0..1
    bool following = true;           // moves only while on
    bool backwards = false;          // travels towards 0
    std::string end_action = "loop"; // "loop": wrap around; "stop": halt at the end
    bool face_path = true;           // turns the object's +z along the direction of travel
    bool fire_markers = true;        // route markers passed while moving fire

    static void reflect(type_builder<path_follower>& t);
    void start() override;
    void update() override;

    /// Switches to another path; the fractional position stays.
    void set_path(object_id p);
    /// Jumps to fraction `t`. With `fire_markers_on_the_way`, markers between
    /// the old and new position in the direction of travel fire, in order.
    void set_position(double t, bool fire_markers_on_the_way);
    double current_position() const { return position; }
    /// The spline_path followed, or null.
    spline_path* path_component() const;
    /// Puts the object at its current path position now.
    void snap();

private:
    bool stops() const;
    int direction() const;
    void move_by(const spline_path& sp, double fraction);
    void fire_crossed(const spline_path& sp, double from, double distance, int dir, bool wraps);
    void fire_at(const spline_path& sp, float at);  // the markers exactly at `at`, in order
    void fire(component_id marker);

    mutable object_id resolved_path_{};
    mutable component_id path_comp_{};
    mutable bool warned_ = false;
    size_t hint_ = 0;     // length-table index of the last lookup
    uint64_t jumps_ = 0;  // bumped by every jump or path change, so marker ops that jump end the sweep
    double carry_ = 0;    // fraction of the path still to go after a step stopped at an end, signed like the travel
    std::vector<component_id> crossing_;  // reused scratch: markers crossed this move
};

/// A point of a route that calls an operation by name when a follower passes it.
class route_marker : public component {
public:
    object_id path;              // the path's object; empty: this object's parent
    float at = 0;                // 0..1 along the path
    object_id target;            // whose component is called; empty: the passing follower's object
    std::string component_name;  // class name of the called component (field "component")
    std::string op;              // operation name, taking no arguments

    static void reflect(type_builder<route_marker>& t);
    void awake() override;

    /// The object carrying the path this marker belongs to, or null.
    object* path_object() const;
    /// Calls the operation for a follower on `traveller`; a marker that names
    /// nothing writes one info line and does nothing.
    void trigger(object& traveller);
};

/// Registers spline_path, path_follower and route_marker (idempotent).
void register_path_types();

}  // namespace qm
