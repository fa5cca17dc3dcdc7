#pragma once
// Colliders, trigger volumes and ray casts.
//
// The physics service keeps a flat table of collider records refreshed once
// per step (after late_update), so ray casts and trigger tests between steps
// see the poses of the last step, like the picture the player tapped on.
// Only enabled colliders on shown objects take part.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "view.hpp"
#include "world.hpp"

namespace qm {

enum class shape_kind : uint8_t { box, sphere };

/// A box (oriented with its object, scale applied) or a sphere.
class collider : public component {
public:
    std::string shape = "box";  // "box" or "sphere"
    vec3 size{1.0f};            // box: full extents; sphere: size.x is the radius (local units)
    vec3 center{0.0f};          // local offset of the shape's centre
    bool is_trigger = false;    // a volume that reports entry and exit instead of blocking
    /// 0, the default layer: seen by ray casts and trigger volumes. Any other
    /// layer is a tap target only, seen by tap picking and nothing else.
    int layer = 0;

    static void reflect(type_builder<collider>& t);
    void awake() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    shape_kind kind() const {
        return shape.size() == 6 && shape == "sphere" ? shape_kind::sphere : shape_kind::box;
    }
    /// Enabled with its object and all parents shown (tracked through the
    /// enable and disable handlers).
    bool live() const { return live_; }

private:
    bool registered_ = false;
    bool live_ = false;
};

/// The nearest surface a ray met.
struct ray_hit {
    object_id object;        // the collider's object
    component_id collider;   // the collider hit
    float distance = 0;      // world units from the ray's origin
    vec3 point{0.0f};        // world position of the hit
};

/// A collider's world-space shape as of the last step (for debug drawing).
struct world_shape {
    shape_kind kind = shape_kind::box;
    vec3 center{0.0f};
    vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit box axes
    vec3 half{0.0f};                                   // box half extents along the axes
    float radius = 0;                                  // sphere radius
    bool trigger = false;
    object_id object;
};

/// Overlap tests between trigger and non-trigger colliders, and ray casts.
/// Owned by the world, which calls step() once per frame after late_update.
class physics {
public:
    explicit physics(world& w);
    ~physics();
    physics(const physics&) = delete;
    physics& operator=(const physics&) = delete;

    /// Refreshes every collider's world shape, then delivers trigger exits
    /// (first) and entries (second), each ordered by the trigger's
    /// registration, then the other collider's. `on_trigger_enter(other)` /
    /// `on_trigger_exit(other)` go to every component of the trigger's object
    /// with the other collider's object, then to every component of the
    /// other's object with the trigger's object. An exit caused by hiding goes
    /// to the side still shown only; a destroyed collider's exits are
    /// delivered at once from its destroy handler (see remove()).
    void step();
    /// Refreshes the world shapes now without delivering anything: for a ray
    /// cast that must see colliders moved earlier in the same frame.
    void sync();
    /// Nearest hit of any collider (triggers included) along `dir` from
    /// `origin` within `max_distance` world units. A collider containing the
    /// origin is not hit. `dir` need not be unit length; zero gives no hit.
    std::optional<ray_hit> raycast(vec3 origin, vec3 dir, float max_distance) const;
    std::optional<ray_hit> raycast(const ray& r, float max_distance) const;
    /// The nearest collider of any layer along the ray (tap picking): the
    /// default layer as of the last step, tap targets as they stand now.
    std::optional<ray_hit> pick(const ray& r, float max_distance) const;
    /// Tap picking with a finger's reach: the tap target drawn nearest to
    /// `screen` (canvas units, as `view` projects) within `radius` canvas
    /// units of it, a target under the point counting as 0 away and the
    /// nearer along the ray winning among those; when no tap target is that
    /// near, the collider `pick` finds of the default layer. The distance
    /// reported for a target near the point is that of its centre.
    std::optional<ray_hit> pick_near(const ray& r, float max_distance, const screen_projection& view, vec2 screen,
                                     float radius) const;
    /// The same, passing through the colliders of `ignore` and of all its
    /// descendants (a boat looking past its own hull).
    std::optional<ray_hit> raycast(vec3 origin, vec3 dir, float max_distance, object_id ignore) const;
    /// Shapes of the colliders taking part, for debug drawing (allocates).
    std::vector<world_shape> debug_shapes() const;
    /// Forgets all colliders and contacts without delivering exits; the
    /// world calls it before tearing a scene down.
    void clear();
    /// Colliders registered (live or not yet swept away).
    size_t record_count() const { return records_.size(); }

    /// Called by collider (once per collider): takes part from now on.
    void add(collider& c);
    /// Called by collider's on_destroy: ends its contacts, telling the other
    /// side (if shown) with the dying collider's object while it still exists.
    void remove(collider& c);

private:
    struct record {
        component_id cid;
        object_id oid;
        uint32_t seq = 0;  // registration order: the delivery order
        bool active = false;
        bool trigger = false;
        bool tap_target = false;  // not on the default layer: left out of steps and ray casts
        shape_kind kind = shape_kind::box;
        vec3 c{0.0f};             // world centre
        // Box: world images of the local axes (scale included).
        vec3 col[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        vec3 hs{0.0f};            // box: local half size
        vec3 lo{0.0f}, hi{0.0f};  // world bounding box
        // Filled by unit() on first use after a refresh:
        mutable bool unit = false;
        mutable vec3 u[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit box axes
        mutable vec3 e{0.0f};     // box half extents along u
        mutable float r = 0;      // sphere radius (set by refresh); a box's bounding-sphere radius
        // What the world shape above was worked out from, so that an unmoved,
        // unedited collider skips the work (most of a harbour stands still).
        bool posed = false;
        uint32_t version = 0;  // its object's matrix_version()
        vec3 center{0.0f}, size{0.0f};
    };
    struct contact {
        uint32_t tseq, oseq;
        component_id tcol, ocol;
        object_id tobj, oobj;
        bool operator<(const contact& b) const { return tseq != b.tseq ? tseq < b.tseq : oseq < b.oseq; }
        bool same(const contact& b) const { return tseq == b.tseq && oseq == b.oseq; }
    };

    bool refresh(record& r, bool any_layer = false) const;  // false once the collider is gone
    static const record& unit(const record& r);
    /// Calls `f` with each active tap target's unit record, posed as it
    /// stands now (tap targets are not kept up to date between taps).
    template <class F>
    void each_tap_target(F&& f) const;
    bool within(object_id o, object_id root) const;  // o is root or below it
    void refresh_all();
    void compact();
    void build_cells();
    template <class F>
    void query(const vec3& lo, const vec3& hi, F&& f) const;
    void find_contacts();
    void deliver(const contact& k, bool enter);
    void send(object_id to, object_id about, bool enter);

    // Broad phase: a loose grid over x and z rebuilt every step. Each box
    // goes into the one cell holding its centre; a query widens its own box
    // by the largest half extent. Boxes far wider than the rest, and
    // colliders registered since the last step, are checked by every query.
    struct cell_box {
        float lo_x, hi_x, lo_y, hi_y, lo_z, hi_z;
        uint32_t index;  // into records_
    };

    world& w_;
    std::vector<record> records_;  // in registration order, so index order is delivery order
    std::vector<cell_box> boxes_;  // grouped by cell, cells row by row
    std::vector<uint32_t> start_;  // per cell, into boxes_; cells + 1 entries
    std::vector<uint32_t> cell_of_;
    std::vector<uint32_t> wide_, fresh_;
    float x0_ = 0, z0_ = 0, inv_cell_ = 1;
    int nx_ = 0, nz_ = 0;
    float reach_x_ = 0, reach_z_ = 0;  // largest half extents among the boxes in cells
    float width_sum_ = 0;              // x and z extents of the active boxes, summed by refresh_all
    size_t width_count_ = 0;
    std::vector<uint32_t> triggers_, candidates_;
    std::vector<contact> prev_, cur_;
    std::vector<std::pair<contact, bool>> events_;
    uint32_t next_seq_ = 1;
    bool has_dead_ = false;
};

/// Registers collider (idempotent).
void register_collision_types();

}  // namespace qm
