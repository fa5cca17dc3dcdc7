#pragma once
// Geometry generators behind the model recipes (mesh.cpp reads the JSON and
// calls these). Internal to the engine: the build refuses it anywhere outside
// src/platform (cmake/check_layering.cmake). Units are metres, y is up, models point +z. Every generator
// writes flat-shaded triangles into a tri_sink and says which way each face
// looks; the sink fixes the winding so fronts are counter-clockwise.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.hpp"

namespace qm::mesh_detail {

/// Collects triangles by material slot, in the coordinates of the model.
class tri_sink {
public:
    using lists = std::vector<std::vector<vec3>>;  // per slot: 3 positions a triangle

    explicit tri_sink(lists& out) : out_(out) {}

    /// Local-to-model transform of what follows; a mirroring transform flips
    /// the winding back so fronts stay fronts.
    void set_transform(const mat4& m);
    const mat4& transform() const { return xf_; }
    void set_material(uint32_t slot) { material_ = slot; }
    uint32_t material() const { return material_; }

    /// A triangle whose front looks roughly along `facing` (local space).
    /// Triangles of (near) zero area are dropped.
    void tri(vec3 a, vec3 b, vec3 c, vec3 facing);
    /// A quad a-b-c-d (a loop), split along a-c.
    void quad(vec3 a, vec3 b, vec3 c, vec3 d, vec3 facing);
    /// A convex planar loop, fan-triangulated.
    void fan(const std::vector<vec3>& loop, vec3 facing);
    /// Both sides of a thin surface (leaves, flags).
    void tri_two_sided(vec3 a, vec3 b, vec3 c);

private:
    lists& out_;
    mat4 xf_{1.0f};
    bool mirrored_ = false;
    uint32_t material_ = 0;
};

// ---- 2D outlines (x, z pairs; islands and extrusions) ----------------------

using outline = std::vector<vec2>;

/// Twice the signed area; positive when the loop runs from +x towards +z.
float signed_area2(const outline& o);
/// The loop turned so that signed_area2 > 0.
outline ccw(outline o);
outline ellipse_outline(float rx, float rz, int segments);
/// Corner cutting: each pass replaces a corner by two points at 1/4 and 3/4.
outline chaikin(const outline& o, int passes);
/// Points spaced evenly along the perimeter; exactly `count` when count > 0,
/// else about one per `spacing` metres.
outline resample(const outline& o, float spacing, int count = 0);
/// Unit outward normals at the vertices of a ccw loop (mitred: length 1 /
/// cos of the half angle, capped), so p + n * d offsets edges by d.
outline vertex_offsets(const outline& o);
/// Ear-clipping triangulation of a simple loop (any winding); index triples.
std::vector<uint32_t> triangulate(const outline& o);

// ---- solids -------------------------------------------------------------------

/// Box centred on the origin; `bevel` chamfers every edge (0 = sharp).
void box(tri_sink& s, vec3 size, float bevel);
/// Solid between the convex faces of `loops`, fronts facing away from `centre`.
void convex_solid(tri_sink& s, const std::vector<std::vector<vec3>>& loops, vec3 centre);
/// Square beam from a to b (posts, rails, spars).
void beam(tri_sink& s, vec3 a, vec3 b, float thickness);
/// Cylinder, cone or frustum along +y from y = 0 to `height`; `angle` turns
/// the polygon (degrees) so a flat side can face the front.
void frustum(tri_sink& s, float r_bottom, float r_top, float height, int segments, bool caps,
             float angle);
void ico_sphere(tri_sink& s, float radius, int detail);
void uv_sphere(tri_sink& s, float radius, int segments, int rings, bool hemisphere);
/// Capsule centred on the origin along y, `height` end to end.
void capsule(tri_sink& s, float radius, float height, int segments, int rings);
/// Ring in the x/z plane; every other of `stripes` sectors gets `stripe_slot`.
void torus(tri_sink& s, float radius, float tube, int segments, int sides, int stripes,
           uint32_t stripe_slot);
/// Profile of (radius, y) pairs revolved about y; ends off the axis get
/// caps. `slots` (optional, one per profile segment) colours bands.
void lathe(tri_sink& s, const std::vector<vec2>& profile, int segments,
           const std::vector<uint32_t>& slots);

struct extrude_params {
    outline shape;     // x, z
    float height = 0.2f;
    float bevel = 0.0f;  // chamfer of the top edge, metres
    float taper = 1.0f;  // scale of the top outline about the centroid
    bool bottom = true;
    uint32_t top_slot = 0;
};
void extrude(tri_sink& s, const extrude_params& p);

/// Gable (ridge 1), hip (0 < ridge < 1) or pyramid (ridge 0) roof on a w x d
/// footprint centred on the origin, rising `h` above y = 0, ridge along z.
void roof(tri_sink& s, vec3 size, float ridge);

enum class stern_kind { transom, round, pointed };

struct hull_params {
    float length = 3.0f;      // overall, deck tip to stern
    float beam = 1.2f;        // widest, at the deck edge
    float draft = 0.25f;      // keel below the waterline
    float freeboard = 0.3f;   // deck above the waterline amidships
    float bow = 0.6f;         // 0 blunt and round .. 1 fine and sharp
    float sheer = 0.1f;       // extra deck height at the bow
    float sheer_stern = 0.0f; // extra deck height at the stern
    float rake = 0.2f;        // how far the deck tip overhangs the forefoot
    float flare = 0.08f;      // waterline narrower than the deck by this fraction
    float deadrise = 0.4f;    // 0 flat bottom .. 1 deep V
    float stern_width = 0.8f; // transom width as a fraction of the beam
    float bulwark = 0.0f;     // side height above the deck (open boats, rims)
    float bulwark_thickness = 0.05f;
    float trim = 0.06f;       // height of the trim band under the gunwale
    stern_kind stern = stern_kind::transom;
    int stations = 16;
    uint32_t side = 0, bottom = 0, trim_slot = 0, deck = 0, rim = 0;
};
void hull(tri_sink& s, const hull_params& p);

struct railing_params {
    std::vector<vec3> points;
    bool closed = false;
    float height = 0.22f;
    float spacing = 0.4f;   // longest gap between posts
    float post = 0.03f;     // post thickness
    float rail = 0.03f;     // rail thickness
    int rails = 2;
};
void railing(tri_sink& s, const railing_params& p);

struct island_params {
    outline shape;           // the waterline, x/z, before noise
    float height = 0.6f;     // grass top
    float beach = 0.9f;      // sand width from the waterline to the grass bank
    float beach_rise = 0.22f;// sand height where the bank starts
    float bank = 0.15f;      // horizontal width of the grass bank
    float toe = 0.35f;       // how far the sand reaches out under water
    float depth = 0.5f;      // how deep the sand goes
    float noise = 0.12f;     // waterline wobble, metres
    float spacing = 0.6f;    // outline point spacing
    int points = 0;          // exact outline point count (blend shapes)
    uint32_t seed = 1;
    uint32_t grass = 0, sand = 0;
};
void island(tri_sink& s, const island_params& p);

struct rock_params {
    vec3 size{1.0f, 0.7f, 0.9f};
    int detail = 1;
    float noise = 0.22f;
    uint32_t seed = 1;
    float sink = 0.15f;  // fraction of the height below y = 0
};
void rock(tri_sink& s, const rock_params& p);

enum class tree_kind { palm, round, pine };

struct tree_params {
    tree_kind kind = tree_kind::round;
    float height = 2.0f;
    float lean = 0.0f;  // top offset along +x as a fraction of the height (palms)
    uint32_t seed = 1;
    uint32_t leaves = 0, trunk = 0, fruit = 0;
};
void tree(tri_sink& s, const tree_params& p);

}  // namespace qm::mesh_detail
