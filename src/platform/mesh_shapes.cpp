/*
 * Turns shape parameters into flat-shaded triangles and hands them to a tri_sink. The shape
 * functions compute points in local space and pass them on with a rough facing vector. The sink
 * settles the winding from that vector, applies the current transform and stores the result under
 * the current material slot. Transform and slot are therefore shared state that must be set before
 * the triangles they apply to. Lathe, torus, extrude and tree put the slot back when done, while
 * hull and island leave their last one set. Rocks, trees and coastlines draw from seeded
 * generators, so the order of draws is part of the shape.
 */
#include "internal/mesh_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <utility>

#include "random.hpp"

namespace qm::mesh_detail {
namespace {

constexpr float pi = 3.14159265358979f;

// Lifts a plan outline into space: the outline's second coordinate becomes z, and y is the height.
vec3 at_y(vec2 p, float y) { return {p.x, y, p.y}; }

/// Outward normal of the edge a->b of a ccw outline.
vec2 edge_normal(vec2 a, vec2 b) {
    // A ccw outline has its inside on the left, so turning the edge a quarter turn to the right
    // points outwards: (0,0)->(1,0) gives (0,-1). Coincident points give a zero vector instead of
    // a division by zero.
    vec2 d = b - a;
    float len = glm::length(d);
    return len > 1e-9f ? vec2{d.y, -d.x} / len : vec2{0.0f};
}

// Plain average of the corners, not the centre of area, so closely spaced points pull it towards
// them. An empty outline gives the origin.
vec2 centroid(const outline& o) {
    vec2 c{0.0f};
    for (vec2 p : o) c += p;
    return o.empty() ? c : c / static_cast<float>(o.size());
}

/// Corners of a box-like solid, indexed by bits (x: 1, y: 2, z: 4).
void hexahedron(tri_sink& s, const vec3 (&c)[8]) {
    // Each row walks one face in perimeter order, holding one bit fixed: 0,2,6,4 are the corners
    // with the x bit clear. The rows need no common winding because convex_solid orients each
    // face.
    static constexpr int faces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                        {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    vec3 centre{0.0f};
    for (vec3 p : c) centre += p;
    centre /= 8.0f;
    std::vector<std::vector<vec3>> loops;
    for (const auto& f : faces) loops.push_back({c[f[0]], c[f[1]], c[f[2]], c[f[3]]});
    convex_solid(s, loops, centre);
}

/// Icosphere as shared vertices (unit radius) and index triples.
void ico_mesh(int detail, std::vector<vec3>& v, std::vector<uint32_t>& f) {
    // The golden ratio places the 12 corners of a regular icosahedron; normalising them gives unit
    // radius, and the index list below joins them into 20 triangles.
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
         {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (vec3& p : v) p = glm::normalize(p);
    f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6,
         7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10,
         8, 6, 7, 9, 8, 1};
    // Each level replaces a triangle by four, so detail 0, 1 and 2 give 20, 80 and 320 faces.
    for (int level = 0; level < detail; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
        auto midpoint = [&](uint32_t a, uint32_t b) {
            // Sorting the pair makes edge a-b and edge b-a share one key, so both neighbouring
            // faces get the same midpoint vertex. Without that, blob would push the two copies
            // apart with different noise and open cracks.
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            // Normalising moves the midpoint of the chord out onto the unit sphere.
            v.push_back(glm::normalize(v[a] + v[b]));
            auto id = static_cast<uint32_t>(v.size() - 1);
            mid.emplace(key, id);
            return id;
        };
        std::vector<uint32_t> next;
        for (size_t i = 0; i < f.size(); i += 3) {
            uint32_t a = f[i], b = f[i + 1], c = f[i + 2];
            uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Three corner triangles followed by the middle one, all keeping the winding of the
            // parent.
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f = std::move(next);
    }
}

/// Faces of an indexed mesh, fronts away from `centre` (star-shaped solids).
void star_solid(tri_sink& s, const std::vector<vec3>& v, const std::vector<uint32_t>& f,
                vec3 centre) {
    // The direction from the centre to the triangle's middle serves as the outward side. This
    // holds as long as the surface can be seen whole from `centre`, even if it is dented.
    for (size_t i = 0; i + 2 < f.size(); i += 3) {
        vec3 a = v[f[i]], b = v[f[i + 1]], c = v[f[i + 2]];
        s.tri(a, b, c, (a + b + c) / 3.0f - centre);
    }
}

/// Frustum whose axis runs from a to b (trunk pieces of trees).
void frustum_between(tri_sink& s, vec3 a, vec3 b, float ra, float rb, int segments,
                     float angle, bool caps = true) {
    // The end points must differ, since the axis is normalised without a length check.
    vec3 axis = glm::normalize(b - a);
    // A steep axis switches to x as the reference, because its cross product with y would be close
    // to zero and give an unstable frame.
    vec3 ref = std::abs(axis.y) < 0.9f ? vec3{0, 1, 0} : vec3{1, 0, 0};
    vec3 u = glm::normalize(glm::cross(axis, ref));
    // Already of unit length, as axis and u are perpendicular unit vectors.
    vec3 w = glm::cross(axis, u);
    std::vector<vec3> lo, hi;
    for (int i = 0; i < segments; ++i) {
        float t = angle + 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        vec3 d = u * std::cos(t) + w * std::sin(t);
        lo.push_back(a + d * ra);
        hi.push_back(b + d * rb);
    }
    std::vector<std::vector<vec3>> loops;
    for (int i = 0; i < segments; ++i) {
        int j = (i + 1) % segments;
        loops.push_back({lo[i], lo[j], hi[j], hi[i]});
    }
    // Without caps the two ends stay open and just the side quads are emitted.
    if (caps) {
        loops.push_back(lo);
        loops.push_back(hi);
    }
    // With a zero radius at one end that ring shrinks to a point; the side quads become triangles,
    // and tri drops their collapsed halves and the empty cap.
    convex_solid(s, loops, (a + b) * 0.5f);
}

/// A noisy low-poly blob (rocks, tree crowns) centred on `centre`.
void blob(tri_sink& s, vec3 centre, vec3 radii, int detail, float noise, qm::random& rng) {
    std::vector<vec3> v;
    std::vector<uint32_t> f;
    ico_mesh(detail, v, f);
    // The generator is the caller's, so its draws here (one turn, then one per vertex) shift what
    // the caller draws next.
    float turn = rng.range(0.0f, 2.0f * pi);
    float c = std::cos(turn), sn = std::sin(turn);
    for (vec3& p : v) {
        // Scales the vertex along its own ray from the centre: noise 0.1 gives radii between 0.9
        // and 1.1. Noise must stay below 1 so that no vertex crosses the centre, which star_solid
        // relies on.
        p *= 1.0f + noise * rng.range(-1.0f, 1.0f);
        p = {p.x * c - p.z * sn, p.y, p.x * sn + p.z * c};
        // The radii are applied after the turn, so the facets rotate while the ellipsoid stays
        // aligned with the axes.
        p = centre + p * radii;
    }
    star_solid(s, v, f, centre);
}

/// Periodic value noise along a loop: s in [0, 1), about -1..1, features
/// about `wavelength` apart on a loop of `perimeter` metres.
struct loop_noise {
    float freq[3]{}, phase[3]{}, amp[3]{};
    loop_noise(uint32_t seed, float perimeter, float wavelength) {
        qm::random rng(seed);
        for (int k = 0; k < 3; ++k) {
            // Each of the three waves has half the wavelength and half the strength of the one
            // before.
            float wl = wavelength / static_cast<float>(1 << k);
            // A whole number of cycles makes the noise meet itself where the loop closes. A
            // perimeter of 24 with wavelength 2.4 gives 10, 20 and 40 cycles; a very short loop
            // still gets one.
            freq[k] = std::max(1.0f, std::round(perimeter / wl));
            phase[k] = rng.range(0.0f, 2.0f * pi);
            amp[k] = 1.0f / static_cast<float>(1 << k);
        }
    }
    float operator()(float s) const {
        float v = 0.0f, total = 0.0f;
        for (int k = 0; k < 3; ++k) {
            v += amp[k] * std::sin(2.0f * pi * freq[k] * s + phase[k]);
            total += amp[k];
        }
        // Dividing by the sum of the amplitudes, 1 + 0.5 + 0.25 = 1.75, keeps the result within
        // -1..1.
        return v / total;
    }
};

// The modulo adds the closing edge from the last point back to the first.
float perimeter(const outline& o) {
    float len = 0.0f;
    for (size_t i = 0; i < o.size(); ++i) len += glm::length(o[(i + 1) % o.size()] - o[i]);
    return len;
}

}  // namespace

// ---- sink -------------------------------------------------------------------------

void tri_sink::set_transform(const mat4& m) {
    xf_ = m;
    // A negative determinant means the transform mirrors space and so reverses the winding of a
    // triangle; tri corrects for it.
    mirrored_ = glm::determinant(glm::mat3(m)) < 0.0f;
}

// `facing` is in the same local space as the corners, and just its sign against the face normal
// matters, so callers may pass a rough, unnormalised direction and corners in either winding.
void tri_sink::tri(vec3 a, vec3 b, vec3 c, vec3 facing) {
    if (glm::dot(glm::cross(b - a, c - a), facing) < 0.0f) std::swap(b, c);
    vec3 pa{xf_ * vec4(a, 1.0f)}, pb{xf_ * vec4(b, 1.0f)}, pc{xf_ * vec4(c, 1.0f)};
    // The winding was chosen before the transform, so a mirroring one has turned it round and it
    // must be swapped back.
    if (mirrored_) std::swap(pb, pc);
    // The length of n is twice the triangle's area, measured after the transform, so a small scale
    // can also push a triangle below the limit. The test compares squares: 1e-13 matches an area
    // of about 1.6e-7.
    vec3 n = glm::cross(pb - pa, pc - pa);
    // Below ~1e-7 m^2 a triangle is a collapsed quad corner (cone tips,
    // poles, hull ends): dropping it keeps normals well defined.
    if (glm::dot(n, n) < 1e-13f) return;
    // Lists are indexed by slot and grow on demand; a slot that is skipped keeps an empty list, so
    // list index and slot number stay equal.
    if (out_.size() <= material_) out_.resize(material_ + 1);
    auto& list = out_[material_];
    list.insert(list.end(), {pa, pb, pc});
}

// Splits along the diagonal a-c, so the corners must go round the edge in order. Each half is
// oriented by itself, and if two corners coincide the other half still survives.
void tri_sink::quad(vec3 a, vec3 b, vec3 c, vec3 d, vec3 facing) {
    tri(a, b, c, facing);
    tri(a, c, d, facing);
}

// Suits convex loops, as each triangle starts from the first point; a concave loop has to go
// through triangulate. Fewer than three points emit nothing.
void tri_sink::fan(const std::vector<vec3>& loop, vec3 facing) {
    for (size_t i = 1; i + 1 < loop.size(); ++i) tri(loop[0], loop[i], loop[i + 1], facing);
}

// Emits the triangle once per side, each with its own normal, so thin sheets such as palm fronds
// are lit and visible from both.
void tri_sink::tri_two_sided(vec3 a, vec3 b, vec3 c) {
    vec3 n = glm::cross(b - a, c - a);
    tri(a, b, c, n);
    tri(a, b, c, -n);
}

// ---- outlines ------------------------------------------------------------------------

float signed_area2(const outline& o) {
    // Sums the shoelace terms to twice the enclosed area, positive for ccw loops: a unit square
    // gives 2, or -2 when walked the other way.
    float a = 0.0f;
    for (size_t i = 0; i < o.size(); ++i) {
        vec2 p = o[i], q = o[(i + 1) % o.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return a;
}

outline ccw(outline o) {
    // Reversing also changes which point comes first, so indices into the caller's outline do not
    // carry over to the result.
    if (signed_area2(o) < 0.0f) std::reverse(o.begin(), o.end());
    return o;
}

outline ellipse_outline(float rx, float rz, int segments) {
    outline o;
    for (int i = 0; i < segments; ++i) {
        float t = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        o.push_back({rx * std::cos(t), rz * std::sin(t)});
    }
    return o;
}

// Cuts corners: each edge is replaced by its points at one and three quarters, so a pass doubles
// the count, and a square grows to 8, then 16 points. Outlines of fewer than three points come
// back unchanged.
outline chaikin(const outline& o, int passes) {
    outline cur = o;
    for (int k = 0; k < passes && cur.size() >= 3; ++k) {
        outline next;
        for (size_t i = 0; i < cur.size(); ++i) {
            vec2 p = cur[i], q = cur[(i + 1) % cur.size()];
            next.push_back(p * 0.75f + q * 0.25f);
            next.push_back(p * 0.25f + q * 0.75f);
        }
        cur = std::move(next);
    }
    return cur;
}

outline resample(const outline& o, float spacing, int count) {
    float total = perimeter(o);
    if (o.size() < 3 || total <= 0.0f) return o;
    // A positive count overrides the spacing. Otherwise a perimeter of 10 at spacing 0.5 gives 20
    // points, and short loops still get 8.
    int n = count > 0 ? count : std::max(8, static_cast<int>(std::lround(total / spacing)));
    outline out;
    size_t edge = 0;
    float edge_start = 0.0f;
    for (int k = 0; k < n; ++k) {
        // Stops one step short of the full perimeter, as that point would repeat the first.
        float at = total * static_cast<float>(k) / static_cast<float>(n);
        // The distance `at` grows with k, so the edge reached for one point is the starting place
        // for the next and the outline is walked once.
        for (;;) {
            float len = glm::length(o[(edge + 1) % o.size()] - o[edge]);
            // The last edge accepts whatever distance remains, so rounding in the summed lengths
            // cannot carry the walk past the end; the clamp below then holds the point on that
            // edge.
            if (at <= edge_start + len || edge + 1 >= o.size()) {
                float f = len > 0.0f ? (at - edge_start) / len : 0.0f;
                out.push_back(glm::mix(o[edge], o[(edge + 1) % o.size()], std::clamp(f, 0.0f, 1.0f)));
                break;
            }
            edge_start += len;
            ++edge;
        }
    }
    return out;
}

// Gives each corner a vector which, multiplied by a distance, moves both adjoining edges outwards
// by that distance. The outline must be ccw, otherwise the vectors point inwards.
outline vertex_offsets(const outline& o) {
    outline n(o.size());
    for (size_t i = 0; i < o.size(); ++i) {
        vec2 prev = o[(i + o.size() - 1) % o.size()], here = o[i], next = o[(i + 1) % o.size()];
        vec2 a = edge_normal(prev, here), b = edge_normal(here, next);
        vec2 m = a + b;
        float len = glm::length(m);
        // At a spike that folds straight back the two normals cancel, so the normal of the
        // following edge stands in.
        m = len > 1e-6f ? m / len : b;
        // Mitre so the offset edges stay parallel; capped at 2 for sharp corners.
        n[i] = m / std::max(0.5f, glm::dot(m, b));
    }
    return n;
}

namespace {

// Twice the signed area of a, b, c: positive when the path turns left at b, zero when the three
// are in line.
float cross2(vec2 a, vec2 b, vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool in_triangle(vec2 p, vec2 a, vec2 b, vec2 c) {
    // Expects a ccw triangle. Points on an edge count as inside, which keeps an ear from being cut
    // through a corner that touches it.
    return cross2(a, b, p) >= 0.0f && cross2(b, c, p) >= 0.0f && cross2(c, a, p) >= 0.0f;
}

bool is_ear(const outline& o, const std::vector<uint32_t>& idx, size_t i) {
    size_t m = idx.size();
    vec2 a = o[idx[(i + m - 1) % m]], b = o[idx[i]], c = o[idx[(i + 1) % m]];
    // Corners on a straight line pass this test, so they can be cut off too; their flat triangles
    // are dropped later by tri.
    if (cross2(a, b, c) < 0.0f) return false;  // reflex corner
    for (size_t k = 0; k < m; ++k) {
        if (k == i || k == (i + 1) % m || k == (i + m - 1) % m) continue;
        vec2 p = o[idx[k]];
        // Another corner at the same position is not an obstacle; otherwise a loop that touches
        // itself would block its own ears.
        if (p == a || p == b || p == c) continue;
        if (in_triangle(p, a, b, c)) return false;
    }
    return true;
}

}  // namespace

// Clips ears and returns index triples into `o` as it was passed, whatever its winding. A loop of
// n points gives n - 2 triangles, so 5 points give 3; fewer than three points give none.
std::vector<uint32_t> triangulate(const outline& o) {
    std::vector<uint32_t> idx(o.size()), tris;
    std::iota(idx.begin(), idx.end(), 0u);
    // Just the index list is reversed, so the ear test sees a ccw loop while the indices still fit
    // the caller's points.
    if (signed_area2(o) < 0.0f) std::reverse(idx.begin(), idx.end());
    size_t start = 0;
    while (idx.size() > 3) {
        size_t m = idx.size(), found = m;
        for (size_t k = 0; k < m; ++k) {
            size_t i = (start + k) % m;
            if (is_ear(o, idx, i)) {
                found = i;
                break;
            }
        }
        // A self-touching loop may have no clean ear; cutting any corner
        // still ends the loop (a few triangles may overlap).
        if (found == m) found = start % m;
        size_t m1 = idx.size();
        tris.insert(tris.end(), {idx[(found + m1 - 1) % m1], idx[found], idx[(found + 1) % m1]});
        idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(found));
        // Resumes at the corner before the cut, because cutting changes the angles of the two
        // neighbours alone.
        start = found == 0 ? 0 : found - 1;
    }
    if (idx.size() == 3) tris.insert(tris.end(), idx.begin(), idx.end());
    return tris;
}

// ---- solids --------------------------------------------------------------------------------

void convex_solid(tri_sink& s, const std::vector<std::vector<vec3>>& loops, vec3 centre) {
    // Each loop must be a non-empty, convex face, and `centre` must lie inside the solid: the
    // direction from there to the middle of the face decides the outside. The loops may therefore
    // be wound either way.
    for (const auto& loop : loops) {
        vec3 c{0.0f};
        for (vec3 p : loop) c += p;
        c /= static_cast<float>(loop.size());
        s.fan(loop, c - centre);
    }
}

void box(tri_sink& s, vec3 size, float bevel) {
    vec3 h = size * 0.5f;
    // Limited to 95% of the smallest half size so that the flat faces keep some width: a 2 x 1 x 1
    // box with bevel 1 gets 0.475.
    float b = std::clamp(bevel, 0.0f, std::min({h.x, h.y, h.z}) * 0.95f);
    // Point of corner `sg` pushed out on axis `a`: the chamfers join these.
    auto pt = [&](vec3 sg, int a) {
        // With half sizes of 1 and a bevel of 0.1, corner (1,1,1) on axis 0 becomes (1, 0.9, 0.9).
        // Each corner has three such points, one for each face it touches.
        vec3 p = sg * (h - vec3(b));
        p[a] = sg[a] * h[a];
        return p;
    };
    std::vector<std::vector<vec3>> loops;
    for (int a = 0; a < 3; ++a) {
        int u = (a + 1) % 3, v = (a + 2) % 3;
        for (float sa : {-1.0f, 1.0f}) {
            std::vector<vec3> face;
            for (auto [su, sv] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                vec3 sg{0.0f};
                sg[a] = sa, sg[u] = su, sg[v] = sv;
                face.push_back(pt(sg, a));
            }
            loops.push_back(face);
        }
    }
    if (b > 0.0f) {
        // One strip for each of the 12 edges: it runs along axis c and joins the faces on axes a
        // and u. The loop after it closes the 8 corners with triangles.
        for (int a = 0; a < 3; ++a) {
            int u = (a + 1) % 3, c = (a + 2) % 3;
            for (float sa : {-1.0f, 1.0f})
                for (float su : {-1.0f, 1.0f}) {
                    vec3 lo{0.0f}, hi{0.0f};
                    lo[a] = hi[a] = sa, lo[u] = hi[u] = su, lo[c] = -1, hi[c] = 1;
                    loops.push_back({pt(lo, a), pt(hi, a), pt(hi, u), pt(lo, u)});
                }
        }
        for (float x : {-1.0f, 1.0f})
            for (float y : {-1.0f, 1.0f})
                for (float z : {-1.0f, 1.0f}) {
                    vec3 sg{x, y, z};
                    loops.push_back({pt(sg, 0), pt(sg, 1), pt(sg, 2)});
                }
    }
    convex_solid(s, loops, vec3{0.0f});
}

void beam(tri_sink& s, vec3 a, vec3 b, float thickness) {
    vec3 d = b - a;
    // Points this close give no usable direction, so nothing is drawn.
    if (glm::length(d) < 1e-6f) return;
    vec3 axis = glm::normalize(d);
    vec3 ref = std::abs(axis.y) < 0.9f ? vec3{0, 1, 0} : vec3{1, 0, 0};
    vec3 u = glm::normalize(glm::cross(axis, ref)) * (thickness * 0.5f);
    vec3 w = glm::normalize(glm::cross(axis, u)) * (thickness * 0.5f);
    vec3 c[8];
    // The bits follow the corner order hexahedron expects: 4 picks the end, 1 and 2 the sides, so
    // corner 5 is b + u - w.
    for (int i = 0; i < 8; ++i) {
        vec3 base = (i & 4) ? b : a;
        c[i] = base + u * ((i & 1) ? 1.0f : -1.0f) + w * ((i & 2) ? 1.0f : -1.0f);
    }
    hexahedron(s, c);
}

void frustum(tri_sink& s, float r_bottom, float r_top, float height, int segments, bool caps,
             float angle) {
    // The angle is in degrees here and in radians inside frustum_between. Height must not be zero,
    // as it gives the axis.
    frustum_between(s, vec3{0.0f}, vec3{0, height, 0}, r_bottom, r_top, segments,
                    glm::radians(angle), caps);
}

void ico_sphere(tri_sink& s, float radius, int detail) {
    std::vector<vec3> v;
    std::vector<uint32_t> f;
    ico_mesh(detail, v, f);
    // The corners lie on the radius, so the flat faces between them cut slightly inside the true
    // sphere.
    for (vec3& p : v) p *= radius;
    star_solid(s, v, f, vec3{0.0f});
}

void uv_sphere(tri_sink& s, float radius, int segments, int rings, bool hemisphere) {
    std::vector<vec2> profile;  // (r, y) from bottom to top
    // A hemisphere starts at the equator, off the axis, so lathe closes it underneath with a flat
    // disc.
    float from = hemisphere ? 0.0f : -pi / 2;
    for (int j = 0; j <= rings; ++j) {
        float a = from + (pi / 2 - from) * static_cast<float>(j) / static_cast<float>(rings);
        profile.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    // The cosine of a rounded pi/2 is not exactly zero; setting the pole onto the axis keeps lathe
    // from adding a tiny cap there.
    profile.back().x = 0.0f;
    if (!hemisphere) profile.front().x = 0.0f;
    lathe(s, profile, segments, {});
}

void capsule(tri_sink& s, float radius, float height, int segments, int rings) {
    // Height includes the round ends: height 2 and radius 0.5 put the cap centres at -0.5 and 0.5.
    // A height below twice the radius gives a plain sphere.
    float half = std::max(0.0f, height * 0.5f - radius);
    std::vector<vec2> profile;
    for (int j = 0; j <= rings; ++j) {
        float a = -pi / 2 + (pi / 2) * static_cast<float>(j) / static_cast<float>(rings);
        profile.push_back({radius * std::cos(a), -half + radius * std::sin(a)});
    }
    // The upper arc starts with the equator again at the other height, and the segment between the
    // two equators is the straight wall. If both heights are equal, that wall collapses and tri
    // drops it.
    for (int j = 0; j <= rings; ++j) {
        float a = (pi / 2) * static_cast<float>(j) / static_cast<float>(rings);
        profile.push_back({radius * std::cos(a), half + radius * std::sin(a)});
    }
    profile.front().x = profile.back().x = 0.0f;
    lathe(s, profile, segments, {});
}

void torus(tri_sink& s, float radius, float tube, int segments, int sides, int stripes,
           uint32_t stripe_slot) {
    uint32_t base = s.material();
    auto point = [&](int i, int j) {
        float u = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
        float v = 2.0f * pi * static_cast<float>(j) / static_cast<float>(sides);
        float r = radius + tube * std::cos(v);
        return vec3{r * std::cos(u), tube * std::sin(v), r * std::sin(u)};
    };
    for (int i = 0; i < segments; ++i) {
        // Splits the ring into twice as many bands as stripes and colours the odd ones. With 16
        // segments and 4 stripes the slot changes after two segments, starting with the base
        // colour.
        bool stripe = stripes > 0 && ((i * stripes * 2) / segments) % 2 == 1;
        s.set_material(stripe ? stripe_slot : base);
        float um = 2.0f * pi * (static_cast<float>(i) + 0.5f) / static_cast<float>(segments);
        // The middle of the tube at this segment; the direction from it to a quad is outwards from
        // the tube, including on the inner side of the ring.
        vec3 ring_centre{radius * std::cos(um), 0.0f, radius * std::sin(um)};
        for (int j = 0; j < sides; ++j) {
            vec3 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            s.quad(a, b, c, d, (a + b + c + d) * 0.25f - ring_centre);
        }
    }
    s.set_material(base);
}

void lathe(tri_sink& s, const std::vector<vec2>& profile_in, int segments,
           const std::vector<uint32_t>& slots_in) {
    std::vector<vec2> prof = profile_in;
    std::vector<uint32_t> slots = slots_in;
    if (prof.size() < 2) return;
    // Ends off the axis close with a flat cap (a segment to the axis).
    outline closed;
    // Closing the profile along the axis makes its area tell the direction of travel. The facing
    // formula below needs the solid on the left, so a profile given the other way is reversed
    // along with its slots.
    closed.push_back({0.0f, prof.front().y});
    closed.insert(closed.end(), prof.begin(), prof.end());
    closed.push_back({0.0f, prof.back().y});
    if (signed_area2(closed) < 0.0f) {
        std::reverse(prof.begin(), prof.end());
        std::reverse(slots.begin(), slots.end());
    }
    uint32_t base = s.material();
    auto slot_of = [&](size_t seg) {
        if (slots.empty()) return base;
        // A short slot list repeats its last entry for the remaining segments; an empty one uses
        // the current slot.
        return slots[std::min(seg, slots.size() - 1)];
    };
    std::vector<vec2> ext;
    std::vector<uint32_t> ext_slots;
    // An end on the axis needs no cap. Any added cap takes the slot of the profile segment beside
    // it, and ext_slots stays one entry shorter than ext.
    if (prof.front().x > 0.0f) {
        ext.push_back({0.0f, prof.front().y});
        ext_slots.push_back(slot_of(0));
    }
    for (size_t i = 0; i < prof.size(); ++i) {
        // Negative radii are pulled onto the axis.
        ext.push_back({std::max(0.0f, prof[i].x), prof[i].y});
        if (i + 1 < prof.size()) ext_slots.push_back(slot_of(i));
    }
    if (prof.back().x > 0.0f) {
        ext.push_back({0.0f, prof.back().y});
        ext_slots.push_back(slot_of(prof.size() - 2));
    }
    for (size_t k = 0; k + 1 < ext.size(); ++k) {
        s.set_material(ext_slots[k]);
        vec2 p = ext[k], q = ext[k + 1];
        for (int i = 0; i < segments; ++i) {
            float t0 = 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
            float t1 = 2.0f * pi * static_cast<float>(i + 1) / static_cast<float>(segments);
            float tm = (t0 + t1) * 0.5f;
            auto pt = [](vec2 rp, float t) { return vec3{rp.x * std::sin(t), rp.y, rp.x * std::cos(t)}; };
            vec3 radial{std::sin(tm), 0.0f, std::cos(tm)};
            // The segment turned a quarter to the right: a rising wall faces away from the axis,
            // while a flat piece running outwards, such as the bottom cap, faces down.
            vec3 facing = radial * (q.y - p.y) + vec3{0, -(q.x - p.x), 0};
            s.quad(pt(p, t0), pt(p, t1), pt(q, t1), pt(q, t0), facing);
        }
    }
    s.set_material(base);
}

void extrude(tri_sink& s, const extrude_params& p) {
    outline o = ccw(p.shape);
    if (o.size() < 3) return;
    vec2 c = centroid(o);
    outline n = vertex_offsets(o);
    // Leaves at least 5% of the height for the wall below the chamfer. Height must be positive, as
    // the taper divides by it.
    float bevel = std::clamp(p.bevel, 0.0f, p.height * 0.95f);
    auto ring = [&](float y, float inset) {
        // The scale about the centroid changes evenly from 1 at the base to `taper` at the top:
        // taper 0.5 gives 0.75 at half height.
        float k = 1.0f + (p.taper - 1.0f) * (y / p.height);
        std::vector<vec3> r;
        for (size_t i = 0; i < o.size(); ++i) r.push_back(at_y(c + (o[i] - c) * k - n[i] * inset, y));
        return r;
    };
    // The first ring is the outline itself, unscaled and without inset, which is why the bottom
    // can later be triangulated from `o` directly.
    std::vector<std::vector<vec3>> rings{ring(0.0f, 0.0f)};
    if (bevel > 0.0f) rings.push_back(ring(p.height - bevel, 0.0f));
    rings.push_back(ring(p.height, bevel));
    uint32_t side = s.material();
    for (size_t r = 0; r + 1 < rings.size(); ++r) {
        // With a bevel the last band is the sloping edge; it faces up as well as out and shares
        // the top's slot.
        bool chamfer = bevel > 0.0f && r + 2 == rings.size();
        s.set_material(chamfer ? p.top_slot : side);
        for (size_t i = 0; i < o.size(); ++i) {
            size_t j = (i + 1) % o.size();
            vec2 en = edge_normal(o[i], o[j]);
            vec3 facing{en.x, chamfer ? 1.0f : 0.0f, en.y};
            s.quad(rings[r][i], rings[r][j], rings[r + 1][j], rings[r + 1][i], facing);
        }
    }
    // The top is triangulated from its own ring, since taper and inset have moved its points; the
    // indices then fit rings.back().
    outline top;
    for (vec3 q : rings.back()) top.push_back({q.x, q.z});
    std::vector<uint32_t> tris = triangulate(top);
    s.set_material(p.top_slot);
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        s.tri(rings.back()[tris[i]], rings.back()[tris[i + 1]], rings.back()[tris[i + 2]], {0, 1, 0});
    s.set_material(side);
    if (!p.bottom) return;
    tris = triangulate(o);
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        s.tri(rings[0][tris[i]], rings[0][tris[i + 1]], rings[0][tris[i + 2]], {0, -1, 0});
}

void roof(tri_sink& s, vec3 size, float ridge) {
    float w = size.x * 0.5f, h = size.y, d = size.z * 0.5f;
    // Ridge 1 runs the full depth and gives a gable roof; 0 shrinks the ridge to a point and gives
    // a pyramid, whose collapsed halves tri drops.
    float r = std::clamp(ridge, 0.0f, 1.0f) * d;
    vec3 b0{-w, 0, -d}, b1{w, 0, -d}, b2{w, 0, d}, b3{-w, 0, d};
    vec3 r0{0, h, -r}, r1{0, h, r};
    // The reference point has to be inside the roof, above the floor and under the slopes; 0.3 of
    // the height on the centre line is.
    convex_solid(s, {{b0, b1, b2, b3}, {b1, b2, r1, r0}, {b3, b0, r0, r1}, {b2, b3, r1}, {b0, b1, r0}},
                 vec3{0, h * 0.3f, 0});
}

// ---- hull --------------------------------------------------------------------------------

namespace {

struct section {
    float z = 0;                 // station position (before the bow rake)
    std::vector<vec3> pts;       // right side, keel to deck edge
    std::vector<uint32_t> slots; // one per segment
};

// Falls from 1 at u = 0 to 0 at u = 1, and a smaller exponent stays full for longer: u = 0.6 with
// e = 0.5 gives 0.8. Clamping the base keeps pow away from negative numbers.
float taper_curve(float u, float e) { return std::pow(std::max(0.0f, 1.0f - u * u), e); }

section make_section(const hull_params& p, float t) {
    // t runs from 0 at the stern to 1 at the bow. A larger `bow` makes the tapering part longer
    // and sharper: 0 gives length 0.3 and exponent 0.5, 1 gives 0.55 and 1.2.
    const float bow_len = 0.3f + 0.25f * p.bow, e = 0.5f + 0.7f * p.bow;
    const float stern_len = p.stern == stern_kind::transom ? 0.22f : 0.3f;
    // How far the station is into the bow: 0 up to where the taper starts, 1 at the tip. With bow
    // 0, t = 0.85 gives 0.5; `us` does the same towards the stern.
    float ub = std::max(0.0f, (t - (1.0f - bow_len)) / bow_len);
    float us = std::max(0.0f, (stern_len - t) / stern_len);
    float w = p.beam * 0.5f * taper_curve(ub, e);
    // The keel rises towards the tip but keeps 15% of the draft there.
    float d = p.draft * (1.0f - 0.85f * std::pow(ub, 1.6f));
    switch (p.stern) {
        // A transom still has stern_width of its width at t = 0, leaving an opening that hull
        // closes; the other two kinds narrow to nothing.
        case stern_kind::transom: w *= 1.0f - (1.0f - p.stern_width) * us * us; break;
        case stern_kind::round: w *= taper_curve(us, 0.5f); break;
        case stern_kind::pointed: w *= taper_curve(us, e); break;
    }
    if (p.stern != stern_kind::transom) d *= 1.0f - 0.7f * std::pow(us, 1.6f);
    float deck = p.freeboard + p.sheer * ub * ub + p.sheer_stern * us * us;
    float gun = deck + p.bulwark;
    // Half width at the waterline. With flare the side widens from here in a straight line up to
    // the gunwale.
    float ww = w * (1.0f - p.flare);
    auto side_x = [&](float y) { return glm::mix(ww, w, std::clamp(y / gun, 0.0f, 1.0f)); };
    // Holds the trim line at or above 30% of the gunwale height, so a deep trim cannot swallow the
    // side below it.
    float y_trim = std::clamp(gun - p.trim, gun * 0.3f, gun);

    section sec;
    // The rake is held back from the length here and added again at the top of the bow, so the
    // overall length stays p.length.
    sec.z = -p.length * 0.5f + t * (p.length - p.rake);
    // Runs from the keel up the right side. Zero deadrise puts the second point level with the
    // keel, for a flat bottom.
    std::vector<vec2> xy = {{0.0f, -d},
                            {0.55f * ww, -d * (1.0f - 0.45f * p.deadrise)},
                            {0.93f * ww, -0.38f * d},
                            {ww, 0.0f},
                            {side_x(y_trim), y_trim},
                            {w, gun}};
    sec.slots = {p.bottom, p.bottom, p.bottom, p.side, p.trim_slot};
    // A bulwark adds its top and its inner face down to the deck. Without one the gunwale is the
    // deck edge, so the last point is the deck edge either way. The point count is the same for
    // each station of a hull, which hull_sides relies on.
    if (p.bulwark > 0.0f) {
        xy.push_back({std::max(0.0f, w - p.bulwark_thickness), gun});
        xy.push_back({std::max(0.0f, side_x(deck) - p.bulwark_thickness), deck});
        sec.slots.insert(sec.slots.end(), {p.rim, p.rim});
    }
    for (vec2 q : xy) {
        // The stem rakes forward: higher points of the bow reach further out.
        float lift = std::clamp((q.y + d) / (gun + d), 0.0f, 1.0f);
        sec.pts.push_back({q.x, q.y, sec.z + p.rake * ub * ub * lift});
    }
    return sec;
}

/// Outward normal of segment j of a right-side section in the x/y plane.
vec3 section_normal(const section& s, size_t j) {
    // Depends on the points running from keel to deck: the rising side faces out, the bulwark top
    // faces up and its inner face looks back across the deck.
    vec3 d = s.pts[j + 1] - s.pts[j];
    return {d.y, -d.x, 0.0f};
}

vec3 mirror_x(vec3 v) { return {-v.x, v.y, v.z}; }

void hull_sides(tri_sink& s, const section& a, const section& b) {
    for (size_t j = 0; j + 1 < a.pts.size(); ++j) {
        s.set_material(a.slots[j]);
        // Adding both ends gives a shared direction for a segment that turns between stations;
        // just its sign is used.
        vec3 n = section_normal(a, j) + section_normal(b, j);
        vec3 p0 = a.pts[j], p1 = a.pts[j + 1], q0 = b.pts[j], q1 = b.pts[j + 1];
        s.quad(p0, q0, q1, p1, n);
        // The normal is mirrored with the points, and tri then picks the matching winding for the
        // left half.
        s.quad(mirror_x(p0), mirror_x(q0), mirror_x(q1), mirror_x(p1), mirror_x(n));
    }
}

void transom(tri_sink& s, const section& sec) {
    outline loop;
    for (vec3 q : sec.pts) loop.push_back({q.x, q.y});
    // Comes back down the left side and leaves out the keel point, which lies on the centre line
    // and is already in the loop.
    for (size_t i = sec.pts.size() - 1; i > 0; --i) loop.push_back({-sec.pts[i].x, sec.pts[i].y});
    // A bulwark makes the loop dip down to the deck between its two sides, a concave shape that
    // fan could not fill.
    std::vector<uint32_t> tris = triangulate(loop);
    auto pt = [&](uint32_t i) { return vec3{loop[i].x, loop[i].y, sec.z}; };
    for (size_t i = 0; i + 2 < tris.size(); i += 3) s.tri(pt(tris[i]), pt(tris[i + 1]), pt(tris[i + 2]), {0, 0, -1});
}

}  // namespace

void hull(tri_sink& s, const hull_params& p) {
    std::vector<section> secs;
    for (int i = 0; i <= p.stations; ++i) {
        // Stations crowd towards both ends, where the plan curves most.
        float t = 0.5f - 0.5f * std::cos(pi * static_cast<float>(i) / static_cast<float>(p.stations));
        secs.push_back(make_section(p, t));
    }
    for (size_t i = 0; i + 1 < secs.size(); ++i) {
        hull_sides(s, secs[i], secs[i + 1]);
        s.set_material(p.deck);
        // The last point of a section is its deck edge, so this quad spans the deck from side to
        // side between two stations.
        vec3 r0 = secs[i].pts.back(), r1 = secs[i + 1].pts.back();
        s.quad(mirror_x(r0), r0, r1, mirror_x(r1), {0, 1, 0});
    }
    s.set_material(p.side);
    if (p.stern == stern_kind::transom) transom(s, secs.front());
}

// ---- railing -------------------------------------------------------------------------------

void railing(tri_sink& s, const railing_params& p) {
    size_t n = p.points.size();
    if (n < 2) return;
    // A closed railing has one more segment, from the last point back to the first.
    size_t segs = p.closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        vec3 a = p.points[i], b = p.points[(i + 1) % n];
        float len = glm::length(b - a);
        // Rounds up so that gaps do not exceed the spacing: length 2.5 at spacing 1 gives 3 gaps
        // of 0.83.
        int parts = std::max(1, static_cast<int>(std::ceil(len / p.spacing)));
        // Each segment leaves its end post to the next one, so corners get a single post; the
        // final segment of an open railing has no successor and adds its own.
        bool last_open = !p.closed && i + 1 == segs;
        for (int k = 0; k < parts + (last_open ? 1 : 0); ++k) {
            vec3 q = glm::mix(a, b, static_cast<float>(k) / static_cast<float>(parts));
            // The top rail is centred on p.height, so half its thickness more brings the post
            // level with its upper face.
            beam(s, q, q + vec3{0, p.height + p.rail * 0.5f, 0}, p.post);
        }
        if (len < 1e-6f) continue;
        // Extends each rail by half its thickness at both ends to fill the notch where segments
        // meet at a corner.
        vec3 dir = (b - a) / len * (p.rail * 0.5f);
        for (int r = 1; r <= p.rails; ++r) {
            // Spaces the rails evenly with the last at full height: two rails on a height of 1 sit
            // at 0.5 and 1.
            vec3 up{0, p.height * static_cast<float>(r) / static_cast<float>(p.rails), 0};
            beam(s, a + up - dir, b + up + dir, p.rail);
        }
    }
}

// ---- island --------------------------------------------------------------------------------

void island(tri_sink& s, const island_params& p) {
    // Offsets and facings below need a ccw loop, and resampling gives evenly spread points for the
    // noise to move.
    outline base = ccw(resample(ccw(p.shape), p.spacing, p.points));
    if (base.size() < 3) return;
    outline n = vertex_offsets(base);
    float per = perimeter(base);
    // Two separate noises: a fine one shifts the shoreline, a broad one varies the width of the
    // beach.
    loop_noise edge(p.seed, per, 2.4f), band(p.seed * 7919u + 13u, per, 7.0f);
    size_t count = base.size();
    std::vector<vec3> toe, water, sand_top, grass_edge;
    for (size_t i = 0; i < count; ++i) {
        float at = static_cast<float>(i) / static_cast<float>(count);
        float wob = p.noise * edge(at);
        // The beach varies by up to 35% either way, so a width of 2 ranges from 1.3 to 2.7.
        float width = p.beach * (1.0f + 0.35f * band(at));
        // All four rings are offset from the same base point along the same normal, so equal
        // indices line up in the strips. The shoreline noise moves the toe and waterline together,
        // while the inner rings ignore it.
        toe.push_back(at_y(base[i] + n[i] * (wob + p.toe), -p.depth));
        water.push_back(at_y(base[i] + n[i] * wob, 0.0f));
        sand_top.push_back(at_y(base[i] - n[i] * width, p.beach_rise));
        grass_edge.push_back(at_y(base[i] - n[i] * (width + p.bank), p.height));
    }
    auto strip = [&](const std::vector<vec3>& lo, const std::vector<vec3>& hi) {
        for (size_t i = 0; i < count; ++i) {
            size_t j = (i + 1) % count;
            vec2 en = edge_normal(base[i], base[j]);
            // The base edge gives the outward direction for each strip, and the upward part covers
            // the nearly flat beach.
            s.quad(lo[i], lo[j], hi[j], hi[i], {en.x, 1.0f, en.y});
        }
    };
    s.set_material(p.sand);
    strip(toe, water);
    strip(water, sand_top);
    s.set_material(p.grass);
    strip(sand_top, grass_edge);
    // The plateau is triangulated from the inner ring, as it may be concave and no longer matches
    // the base outline.
    outline top;
    for (vec3 q : grass_edge) top.push_back({q.x, q.z});
    std::vector<uint32_t> tris = triangulate(top);
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        s.tri(grass_edge[tris[i]], grass_edge[tris[i + 1]], grass_edge[tris[i + 2]], {0, 1, 0});
}

// ---- rocks and trees ---------------------------------------------------------------------

void rock(tri_sink& s, const rock_params& p) {
    qm::random rng(p.seed);
    vec3 radii = p.size * 0.5f;
    // Lowers the rock by a share of its height: height 1 and sink 0.2 put the centre at 0.3 and
    // the bottom near -0.2, before noise.
    blob(s, vec3{0.0f, radii.y - p.sink * p.size.y, 0.0f}, radii, p.detail, p.noise, rng);
}

namespace {

void palm(tri_sink& s, const tree_params& p, qm::random& rng) {
    float h = p.height;
    // The sideways shift grows with the square of t, so the trunk leaves the ground upright and
    // bends more towards the top. Lean 0.2 and height 5 move the top by 1.
    auto spine = [&](float t) { return vec3{p.lean * h * t * t, h * t, 0.0f}; };
    s.set_material(p.trunk);
    const int pieces = 6;
    for (int j = 0; j < pieces; ++j) {
        float t0 = static_cast<float>(j) / pieces, t1 = static_cast<float>(j + 1) / pieces;
        float r0 = 0.065f * h * (1.0f - 0.35f * t0), r1 = 0.065f * h * (1.0f - 0.35f * t1);
        // Each piece starts wider than the last one ends: the ringed bark of a palm.
        frustum_between(s, spine(t0), spine(t1), r0 * 1.2f, r1 * 0.9f, 6, 0.3f * static_cast<float>(j));
    }
    vec3 top = spine(1.0f);
    s.set_material(p.fruit);
    for (int k = 0; k < 3; ++k) {
        float a = 2.0f * pi * static_cast<float>(k) / 3.0f + 0.5f;
        vec3 c = top + vec3{std::cos(a) * 0.07f * h, -0.06f * h, std::sin(a) * 0.07f * h};
        blob(s, c, vec3{0.05f * h}, 0, 0.05f, rng);
    }
    s.set_material(p.leaves);
    int fronds = 7 + rng.range(2);
    for (int k = 0; k < fronds; ++k) {
        float az = 2.0f * pi * static_cast<float>(k) / static_cast<float>(fronds) + rng.range(-0.2f, 0.2f);
        float len = 0.5f * h * rng.range(0.85f, 1.1f);
        vec3 dir{std::cos(az), 0.0f, std::sin(az)};
        // Horizontal and at right angles to the frond, used to spread its two edges.
        vec3 side{-dir.z, 0.0f, dir.x};
        vec3 up{0, 1, 0};
        float droop = rng.range(0.7f, 1.0f);
        std::vector<vec3> mid, left, right;
        const int steps = 5;
        for (int i = 0; i <= steps; ++i) {
            float t = static_cast<float>(i) / steps;
            // The linear part lifts the frond first and the squared part then pulls it down: with
            // droop 1 it peaks near t = 0.22 and its tip ends 0.45 of the length below the crown.
            vec3 c = top + dir * (len * t) + up * (len * (0.35f * t - 0.8f * droop * t * t));
            // Narrow at both ends and widest near the middle. The sine of a rounded pi can fall
            // just below zero, and pow would turn that into NaN, hence the max.
            float w = 0.17f * len * std::pow(std::max(0.0f, std::sin(pi * std::min(1.0f, t * 1.05f))), 0.7f);
            mid.push_back(c);
            // Both edges hang below the midrib, giving the frond a ridged cross-section.
            left.push_back(c + side * w - up * (0.4f * w));
            right.push_back(c - side * w - up * (0.4f * w));
        }
        for (int i = 0; i < steps; ++i) {
            s.tri_two_sided(mid[i], mid[i + 1], left[i + 1]);
            s.tri_two_sided(mid[i], left[i + 1], left[i]);
            s.tri_two_sided(mid[i], right[i + 1], mid[i + 1]);
            s.tri_two_sided(mid[i], right[i], right[i + 1]);
        }
    }
}

void round_tree(tri_sink& s, const tree_params& p, qm::random& rng) {
    float h = p.height;
    s.set_material(p.trunk);
    // The trunk ends at half height, inside the main crown, whose underside is at about 0.39 of
    // the height.
    frustum_between(s, vec3{0.0f}, vec3{0, 0.5f * h, 0}, 0.07f * h, 0.045f * h, 6, 0.0f);
    s.set_material(p.leaves);
    blob(s, vec3{0, 0.66f * h, 0}, vec3{0.3f * h, 0.27f * h, 0.3f * h}, 1, 0.08f, rng);
    float az = rng.range(0.0f, 2.0f * pi);
    for (int k = 0; k < 2; ++k) {
        // The first side crown sits at az and the second 2.0 to 2.8 radians further round. The
        // draw for k = 0 has no effect on the angle but still advances the generator.
        float a = az + static_cast<float>(k) * rng.range(2.0f, 2.8f);
        vec3 c{std::cos(a) * 0.2f * h, rng.range(0.5f, 0.62f) * h, std::sin(a) * 0.2f * h};
        blob(s, c, vec3{0.19f * h * rng.range(0.9f, 1.1f)}, 1, 0.1f, rng);
    }
}

void pine(tri_sink& s, const tree_params& p, qm::random& rng) {
    float h = p.height;
    s.set_material(p.trunk);
    frustum_between(s, vec3{0.0f}, vec3{0, 0.3f * h, 0}, 0.06f * h, 0.04f * h, 6, 0.0f);
    s.set_material(p.leaves);
    for (int j = 0; j < 3; ++j) {
        float jf = static_cast<float>(j);
        // The tiers span 0.18-0.60, 0.42-0.78 and 0.66-0.96 of the height, so each cone starts
        // below the tip of the one beneath and hides it.
        float base = (0.18f + 0.24f * jf) * h;
        float tall = (0.42f - 0.06f * jf) * h;
        float r = 0.3f * h * (1.0f - 0.24f * jf) * rng.range(0.92f, 1.05f);
        // The zero top radius makes a cone, and the random angle keeps the edges of the tiers from
        // lining up.
        frustum_between(s, vec3{0, base, 0}, vec3{0, base + tall, 0}, r, 0.0f, 7, rng.range(0.0f, 1.0f));
    }
}

}  // namespace

void tree(tri_sink& s, const tree_params& p) {
    qm::random rng(p.seed);
    // The tree kinds switch between trunk, leaf and fruit slots, so the caller's slot is saved
    // here and put back at the end.
    uint32_t keep = s.material();
    switch (p.kind) {
        case tree_kind::palm: palm(s, p, rng); break;
        case tree_kind::round: round_tree(s, p, rng); break;
        case tree_kind::pine: pine(s, p, rng); break;
    }
    s.set_material(keep);
}

}  // namespace qm::mesh_detail
