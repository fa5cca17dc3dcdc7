/*
 * Builds meshes from JSON recipes, the shipped ones and small ones written inline, and checks the
 * resulting triangles or the text of the error. Inline recipes go straight to build_mesh with a
 * source name that appears in its messages, while find_mesh looks names up in the model directory
 * and caches them. That directory is shared by the whole process, so a test that uses includes or
 * find_mesh sets it first. The geometry helpers measure volume, closedness and normals from the
 * triangles alone. Several of them index positions by triangle corner, which holds because meshes
 * are flat shaded, as expect_well_formed checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/log.hpp"
#include "platform/mesh.hpp"

namespace {

namespace fs = std::filesystem;
using qm::mesh_data;
using qm::vec3;

/// The repository's assets/models, or empty when QM_SOURCE_DIR is not set.
fs::path models_dir() {
    // The empty path is the signal REQUIRE_MODELS looks for, so tests that read assets must go
    // through that macro first.
    const char* src = std::getenv("QM_SOURCE_DIR");
    return src ? fs::path(src) / "assets" / "models" : fs::path();
}

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would run on. It belongs at the top of a test, before the
// directory is used.
#define REQUIRE_MODELS()                                                                 \
    if (models_dir().empty()) GTEST_SKIP() << "QM_SOURCE_DIR is not set: no assets to check"

/// A folder of recipes for one test, removed afterwards.
struct temp_models {
    // Read by the tests, which hand it to set_model_dir so that includes and find_mesh resolve to
    // the files written here.
    fs::path dir;
    temp_models() {
        // The object's address is part of the name, so two folders alive at once in this process
        // cannot collide.
        dir = fs::temp_directory_path() /
              ("qm_mesh_test_" + std::to_string(std::rand()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(dir);
    }
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the whole test run.
    ~temp_models() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Adds the extension that includes and find_mesh leave out of their names. The temporary
    // stream closes at the end of the statement, so the file is complete when the next line builds
    // from it. An existing file is replaced.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / (name + ".json")) << text;
    }
};

// Returns the message of the expected exception type; another type passes through and fails the
// test. A recipe that builds gives "(no error)", which matches no expected text and so shows up as
// a plain mismatch.
std::string error_of(const std::string& json, const std::string& source = "bad.json") {
    try {
        qm::build_mesh(json, source);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

// The text is pasted between the list's brackets, so it may hold several parts separated by
// commas. By default slot 0 is the one slot with a colour, and a part using slot 3 is an error.
std::string one_part(const std::string& part, const std::string& materials = R"([[1, 1, 1]])") {
    return R"({"materials": )" + materials + R"(, "parts": [)" + part + "]}";
}

// Points to the side from which the corners run counter-clockwise. A triangle without area
// normalises a zero vector to NaN, and comparisons with NaN are false, so the checks built on this
// fail for it.
vec3 face_normal(const mesh_data& m, size_t tri) {
    vec3 a = m.positions[m.indices[tri * 3]], b = m.positions[m.indices[tri * 3 + 1]],
         c = m.positions[m.indices[tri * 3 + 2]];
    return glm::normalize(glm::cross(b - a, c - a));
}

/// Six times the signed volume; positive when the fronts face outward.
double signed_volume6(const mesh_data& m) {
    // Each term is six times the signed volume of the tetrahedron from the origin to one triangle.
    // On a closed surface the parts outside the solid cancel, so its position does not matter: a 1
    // by 2 by 3 box sums to 36.
    double v = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        glm::dvec3 a = m.positions[m.indices[i]], b = m.positions[m.indices[i + 1]], c = m.positions[m.indices[i + 2]];
        v += glm::dot(a, glm::cross(b, c));
    }
    return v;
}

/// Edges (as rounded position pairs) that are not matched by the same edge
/// running the other way: zero for a closed, consistently wound surface.
size_t unmatched_edges(const mesh_data& m) {
    // Triangles do not share vertices here, so neighbours can be matched by position alone.
    // Rounding to 1/10000 absorbs small float differences between corners that should coincide.
    auto key = [](vec3 p) {
        return std::make_tuple(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
    };
    std::map<std::pair<decltype(key(vec3{})), decltype(key(vec3{}))>, int> count;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            auto a = key(m.positions[m.indices[i + k]]), b = key(m.positions[m.indices[i + (k + 1) % 3]]);
            // An edge and its reverse from the neighbour cancel to zero under both keys. If the
            // neighbour is flipped, both run the same way and leave 2 under one key and -2 under
            // the other; a hole leaves 1 and -1.
            ++count[{a, b}];
            --count[{b, a}];
        }
    size_t bad = 0;
    // Each imbalance is stored twice, with opposite signs, so adding up the positive ones counts
    // it once.
    for (const auto& [edge, n] : count) bad += n > 0 ? static_cast<size_t>(n) : 0;
    return bad;
}

/// Structural promises of every mesh: flat shading, unit normals, bounds, parts.
void expect_well_formed(const mesh_data& m) {
    // A failed ASSERT leaves this helper but not the calling test, so a caller still runs its own
    // checks afterwards.
    ASSERT_FALSE(m.positions.empty());
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    // With index i equal to i, corner k of triangle t is simply entry t * 3 + k of positions and
    // normals, which the loop below and other helpers rely on.
    for (size_t i = 0; i < m.indices.size(); ++i) ASSERT_EQ(m.indices[i], i) << "flat shading: one vertex per corner";
    for (size_t t = 0; t < m.indices.size() / 3; ++t) {
        vec3 n = face_normal(m, t);
        for (int k = 0; k < 3; ++k) {
            vec3 vn = m.normals[t * 3 + k];
            ASSERT_NEAR(glm::length(vn), 1.0f, 1e-4f) << "triangle " << t;
            // A cosine of 0.999 allows about 2.6 degrees, enough for rounding but not for normals
            // smoothed across a visible edge.
            ASSERT_GT(glm::dot(vn, n), 0.999f) << "triangle " << t << " normal is not its face normal";
        }
    }
    for (vec3 p : m.positions)
        for (int k = 0; k < 3; ++k) {
            // Shows that the bounds contain the mesh, not that they are tight; the tests with
            // known dimensions check the exact extents.
            ASSERT_GE(p[k], m.bounds_min[k]);
            ASSERT_LE(p[k], m.bounds_max[k]);
        }
    // Where the next part has to start. With the final comparison to the index count, this rules
    // out gaps, overlaps and leftover triangles.
    uint32_t next = 0;
    std::set<uint32_t> slots;
    for (const qm::mesh_part& part : m.parts) {
        EXPECT_EQ(part.first_index, next) << "parts tile the index list in order";
        EXPECT_GT(part.index_count, 0u);
        EXPECT_TRUE(slots.insert(part.material).second) << "one part per material slot";
        EXPECT_LT(part.material, m.default_colors.size());
        next += part.index_count;
    }
    EXPECT_EQ(next, m.indices.size());
}

// ---- every shipped recipe -----------------------------------------------------------

TEST(mesh_assets, every_recipe_builds_well_formed) {
    REQUIRE_MODELS();
    // The recipe text is read here by hand, but its includes are looked up in this directory.
    qm::set_model_dir(models_dir().string());
    size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(models_dir())) {
        if (entry.path().extension() != ".json") continue;
        std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        mesh_data m;
        ASSERT_NO_THROW(m = qm::build_mesh(text, name + ".json"));
        expect_well_formed(m);
        ++seen;
    }
    // Without this, a folder with no recipes would pass by looping over nothing.
    EXPECT_GT(seen, 0u) << "no recipes found in " << models_dir();
}

/// Widest |x| where the surface crosses the plane z = z0 below the waterline.
float underwater_half_width(const mesh_data& m, float z0) {
    // Stays 0 when no edge crosses the plane below y = 0.
    float w = 0.0f;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            vec3 a = m.positions[i + k], b = m.positions[i + (k + 1) % 3];
            // Skips edges with both ends on one side of the plane, and level edges, for which the
            // division below would be by zero. With z0 = 1, an edge from z 0 to z 2 is kept and
            // cut at its middle.
            if ((a.z - z0) * (b.z - z0) > 0.0f || a.z == b.z) continue;
            vec3 p = glm::mix(a, b, (z0 - a.z) / (b.z - a.z));
            if (p.y < 0.0f) w = std::max(w, std::abs(p.x));
        }
    return w;
}

TEST(mesh_assets, lane_boats_are_distinct_sized_and_point_forward) {
    REQUIRE_MODELS();
    qm::set_model_dir(models_dir().string());
    for (int lane = 1; lane <= 4; ++lane) {
        // Holds pointers into the mesh cache, which stay usable across the later lookups because a
        // built mesh is kept and not rebuilt.
        std::vector<const mesh_data*> boats;
        float last_length = 0.0f;
        for (int level = 1; level <= 10; ++level) {
            std::string name = "boat_" + std::to_string(lane) + "_" + std::to_string(level);
            SCOPED_TRACE(name);
            const mesh_data* m = qm::find_mesh(name);
            ASSERT_NE(m, nullptr);
            float length = m->bounds_max.z - m->bounds_min.z;
            float beam = m->bounds_max.x - m->bounds_min.x;
            EXPECT_GE(length, 2.35f);
            EXPECT_LE(length, 3.45f);
            // last_length restarts at 0 for each lane, so sizes are compared within a lane. Equal
            // lengths pass, and the small slack is for rounding.
            EXPECT_GE(length, last_length - 1e-3f) << "boats grow with the level";
            last_length = length;
            EXPECT_GE(beam, 1.0f);
            EXPECT_LE(beam, 1.4f);
            // The sum of the two ends is twice the offset of the middle, so 0.4 lets the centre
            // sit up to 0.2 from the origin.
            EXPECT_LT(std::abs(m->bounds_max.z + m->bounds_min.z), 0.4f) << "origin near the middle";
            EXPECT_LT(m->bounds_min.y, 0.0f) << "hull reaches below the waterline";
            // Bow at +z: under water the hull is narrower 0.4 m from the front than from the back.
            float front = underwater_half_width(*m, m->bounds_max.z - 0.4f);
            float back = underwater_half_width(*m, m->bounds_min.z + 0.4f);
            EXPECT_LT(front, back);
            // Compares with all the lower levels of the lane, not just the previous one. Different
            // vertex counts already settle it; otherwise the positions must differ somewhere.
            for (const mesh_data* other : boats)
                EXPECT_TRUE(other->positions.size() != m->positions.size() || other->positions != m->positions)
                    << "two levels share one mesh";
            boats.push_back(m);
        }
    }
    // Same level, different lanes: different livery.
    const mesh_data* a = qm::find_mesh("boat_1_5");
    const mesh_data* b = qm::find_mesh("boat_2_5");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->default_colors[0], b->default_colors[0]);
}

/// Distance from a point to the ellipse (cx, cz, rx, rz), by sampling.
float ellipse_distance(float x, float z, float cx, float cz, float rx, float rz) {
    // Samples lie half a degree apart, at most about 0.08 for a radius of 9, so the result can
    // exceed the true distance by some 0.04 at most. It measures to the outline: a point at the
    // centre is far from it, not at 0.
    float best = 1e9f;
    for (int i = 0; i < 720; ++i) {
        float t = 6.2831853f * static_cast<float>(i) / 720.0f;
        best = std::min(best, std::hypot(cx + rx * std::cos(t) - x, cz + rz * std::sin(t) - z));
    }
    return best;
}

TEST(mesh_assets, land_stays_out_of_canals_and_lanes) {
    REQUIRE_MODELS();
    qm::set_model_dir(models_dir().string());
    const mesh_data* main_island = qm::find_mesh("island_main");
    const mesh_data* islet = qm::find_mesh("islet");
    ASSERT_TRUE(main_island && islet);
    std::vector<qm::vec2> land;
    // Land is gathered as (x, z) pairs, so the y of a vec2 further down is the world's z.
    for (vec3 p : main_island->positions) land.push_back({p.x, p.z});
    // Puts an islet in each quadrant at (±11, ±14). Negating both x and z is a half turn about the
    // vertical axis, so both placements are covered at once.
    for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f})
            for (vec3 p : islet->positions)
                for (float turn : {1.0f, -1.0f})  // placed as is or turned 180 degrees
                    land.push_back({11.0f * sx + turn * p.x, 14.0f * sz + turn * p.z});
    // Flat shading repeats a corner for each triangle that touches it. Sorting brings equal points
    // together for unique, which spares the 720 samples per duplicate and counts each offending
    // spot once.
    std::sort(land.begin(), land.end(), [](auto a, auto b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
    land.erase(std::unique(land.begin(), land.end()), land.end());
    int in_canal = 0, on_lane = 0;
    for (qm::vec2 p : land) {
        float ax = std::abs(p.x), az = std::abs(p.y);
        // Absolute values fold the four quadrants into one, so a single rectangle stands for four
        // canals. A point at (-10, 5) counts as in the canal; one at (-10, 8) does not.
        if (ax > 8.0f && ax < 14.0f && az > 3.5f && az < 7.2f) ++in_canal;
        float sx = p.x < 0 ? -1.0f : 1.0f, sz = p.y < 0 ? -1.0f : 1.0f;
        // Tests against the lane of the point's own quadrant. The islet sits inside that ellipse,
        // which is fine as long as its points keep 0.6 away from the line itself.
        if (ellipse_distance(p.x, p.y, 11.0f * sx, 14.0f * sz, 7.0f, 9.0f) < 0.6f) ++on_lane;
    }
    EXPECT_EQ(in_canal, 0);
    EXPECT_EQ(on_lane, 0);
}

// ---- shapes ------------------------------------------------------------------------------

struct closed_case {
    // Labels failures, and the loop also compares it with "mirrored part", so renaming that row
    // changes which checks it gets.
    const char* what;
    const char* part;
    double volume;  // expected volume, 0: only its sign is checked
    bool convex;    // every face looks away from the bounds centre
};

TEST(mesh_shapes, closed_shapes_are_watertight_and_face_outward) {
    // Volumes are given where they follow from simple arithmetic. The cylinder with 4 segments has
    // a square section of diagonal 2, so area 2 times height 2 gives 4; the L-shaped outline has
    // area 3, times 0.5 gives 1.5; the mirrored unit box counts twice.
    const closed_case cases[] = {
        {"box", R"({"shape": "box", "size": [1, 2, 3]})", 6.0, true},
        {"bevelled box", R"({"shape": "box", "size": [1, 1, 1], "bevel": 0.1})", 0, true},
        {"cylinder", R"({"shape": "cylinder", "radius": 1, "height": 2, "segments": 4})", 4.0, true},
        {"cone", R"({"shape": "cone", "radius": 0.5, "height": 1, "segments": 10})", 0, true},
        {"frustum", R"({"shape": "frustum", "radius": 0.5, "radius_top": 0.2, "height": 1})", 0, true},
        {"ico sphere", R"({"shape": "sphere", "radius": 1, "detail": 2})", 0, true},
        {"uv sphere", R"({"shape": "sphere", "kind": "uv", "radius": 1})", 0, true},
        {"hemisphere", R"({"shape": "sphere", "hemisphere": true, "radius": 1})", 0, true},
        {"capsule", R"({"shape": "capsule", "radius": 0.3, "height": 1.5})", 0, true},
        {"roof", R"({"shape": "roof", "size": [1, 0.5, 2], "ridge": 0.5})", 0, true},
        {"torus", R"({"shape": "torus", "radius": 1, "tube": 0.2, "stripes": 3, "stripe_material": 0})", 0, false},
        {"lathe, capped ends", R"({"shape": "lathe", "profile": [[0.5, 0], [0.3, 1], [0.4, 1.5]]})", 0, false},
        {"lathe, listed top down", R"({"shape": "lathe", "profile": [[0, 2], [0.4, 1.5], [0.3, 1], [0.5, 0]]})", 0, false},
        {"concave extrude", R"({"shape": "extrude", "outline": [[0, 0], [2, 0], [2, 1], [1, 1], [1, 2], [0, 2]], "height": 0.5})",
         1.5, false},
        {"extrude, bevel and taper", R"({"shape": "extrude", "ellipse": [1, 0.5], "height": 0.4, "bevel": 0.1, "taper": 0.8})", 0,
         false},
        {"upright extrude", R"({"shape": "extrude", "axis": "z", "outline": [[0, 0], [1, 0], [0, 1]], "height": 0.2})", 0.1, false},
        {"hull, transom", R"({"shape": "hull", "length": 3, "beam": 1.2})", 0, false},
        {"hull, open with bulwark", R"({"shape": "hull", "length": 2.4, "beam": 1.1, "freeboard": 0.08, "bulwark": 0.26})", 0,
         false},
        {"hull, round stern", R"({"shape": "hull", "stern": "round", "bow": 0.2})", 0, false},
        {"hull, double ender", R"({"shape": "hull", "stern": "pointed", "bulwark": 0.1})", 0, false},
        {"rock", R"({"shape": "rock", "size": 1, "seed": 9})", 0, false},
        {"railing", R"({"shape": "railing", "points": [[0, 0, 0], [1, 0, 0], [1, 0, 1]]})", 0, false},
        {"mirrored part", R"({"shape": "box", "size": 1, "position": [2, 0, 0], "mirror": "x"})", 2.0, true},
        {"negative scale", R"({"shape": "cone", "radius": 0.5, "height": 1, "scale": [1, -1, 1]})", 0, true},
    };
    for (const closed_case& c : cases) {
        SCOPED_TRACE(c.what);
        mesh_data m = qm::build_mesh(one_part(c.part), "shape.json");
        expect_well_formed(m);
        // Comes before the volume because a signed volume means little for a surface with holes.
        EXPECT_EQ(unmatched_edges(m), 0u) << "holes or flipped faces";
        double volume = signed_volume6(m) / 6.0;
        EXPECT_GT(volume, 0.0) << "faces point inward";
        if (c.volume > 0) {
            // The tolerance is a thousandth of the expected volume, so small and large shapes are
            // held to the same relative error.
            EXPECT_NEAR(volume, c.volume, c.volume * 1e-3);
        }
        if (!c.convex) continue;
        if (std::string(c.what) == "mirrored part") continue;  // two solids: no single centre
        vec3 centre = (m.bounds_min + m.bounds_max) * 0.5f;
        for (size_t t = 0; t < m.indices.size() / 3; ++t) {
            // The triangle's middle seen from the centre must lie on the side its normal points
            // to. In a concave shape a correct face may look back toward the centre, so those rows
            // rely on the edge and volume checks.
            vec3 mid = (m.positions[t * 3] + m.positions[t * 3 + 1] + m.positions[t * 3 + 2]) / 3.0f;
            ASSERT_GT(glm::dot(face_normal(m, t), mid - centre), 0.0f) << "triangle " << t;
        }
    }
}

TEST(mesh_shapes, hull_has_its_dimensions_and_bow_forward) {
    mesh_data m = qm::build_mesh(one_part(R"({"shape": "hull", "length": 3, "beam": 1.2, "draft": 0.25,
                                              "freeboard": 0.3, "sheer": 0.1})"),
                                 "hull.json");
    // A length of 3 is centred on the origin, so the ends are at -1.5 and 1.5.
    EXPECT_NEAR(m.bounds_min.z, -1.5f, 1e-4f);
    EXPECT_NEAR(m.bounds_max.z, 1.5f, 1e-4f);
    EXPECT_NEAR(m.bounds_max.x - m.bounds_min.x, 1.2f, 1e-4f);
    EXPECT_NEAR(m.bounds_min.y, -0.25f, 1e-4f);
    EXPECT_NEAR(m.bounds_max.y, 0.4f, 1e-4f) << "freeboard plus sheer at the bow";
    for (vec3 p : m.positions) {
        // Picks the vertices within 0.001 of the bow; a hull with a blunt front would have some of
        // them off x = 0.
        if (p.z > 1.499f) {
            EXPECT_NEAR(p.x, 0.0f, 1e-4f) << "the bow ends in a stem on the centre line";
        }
    }
}

TEST(mesh_shapes, island_slopes_from_grass_into_the_water) {
    mesh_data m = qm::build_mesh(
        one_part(R"({"shape": "island", "ellipse": [4, 6], "height": 0.6, "toe": 0.3, "depth": 0.5, "noise": 0.1,
                     "material": 0, "sand_material": 1})",
                 R"([[0, 1, 0], [1, 1, 0]])"),
        "island.json");
    expect_well_formed(m);
    EXPECT_NEAR(m.bounds_max.y, 0.6f, 1e-4f);
    EXPECT_NEAR(m.bounds_min.y, -0.5f, 1e-4f);
    EXPECT_LE(m.bounds_max.x, 4.0f + 0.3f + 0.1f + 1e-3f) << "the toe reaches out by toe + noise at most";
    ASSERT_EQ(m.parts.size(), 2u);
    // Walks each part's own index range, so a vertex is judged by the material it is drawn with.
    // Points on the seam at 0.22 occur in both materials, which is why both limits include that
    // height.
    for (const qm::mesh_part& part : m.parts)
        for (uint32_t i = part.first_index; i < part.first_index + part.index_count; ++i) {
            vec3 p = m.positions[i];
            if (part.material == 1) {
                EXPECT_LE(p.y, 0.22f + 1e-4f) << "sand stays below the grass bank";
            } else {
                EXPECT_GE(p.y, 0.22f - 1e-4f) << "grass stays on top";
            }
        }
    // An island is an open surface without an underside, so a bottom face would fail here.
    for (size_t t = 0; t < m.indices.size() / 3; ++t) EXPECT_GT(face_normal(m, t).y, 0.0f) << "land faces up";
}

TEST(mesh_shapes, seeded_shapes_repeat_and_seeds_differ) {
    // These strings begin with the shape's quoted name and continue with further keys, to be
    // spliced in right after "shape": by the lambda.
    for (const char* shape : {R"("rock", "size": 1)", R"("tree", "kind": "palm")", R"("tree", "kind": "round")",
                              R"("tree", "kind": "pine")"}) {
        SCOPED_TRACE(shape);
        auto build = [&](int seed) {
            return qm::build_mesh(one_part(R"({"shape": )" + std::string(shape) + R"(, "seed": )" + std::to_string(seed) + "}"),
                                  "seed.json");
        };
        mesh_data a = build(4), b = build(4), c = build(5);
        // Compared exactly, without a tolerance: the same seed must reproduce the same floats.
        EXPECT_EQ(a.positions, b.positions);
        EXPECT_NE(a.positions, c.positions);
    }
}

// ---- recipes ------------------------------------------------------------------------------

TEST(mesh_recipes, parts_group_by_slot_and_colours_come_from_materials) {
    mesh_data m = qm::build_mesh(R"({"materials": [[1, 0, 0], "#00ff80", [0, 0, 1, 0.5]],
        "parts": [{"shape": "box", "material": 2}, {"shape": "box", "position": [3, 0, 0]},
                  {"shape": "box", "material": 2, "position": [6, 0, 0]}]})",
                                 "groups.json");
    // Slot 1 has a colour but no shape uses it, so it makes no part. The box without a material
    // falls into slot 0.
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].material, 0u);
    EXPECT_EQ(m.parts[0].index_count, 36u);
    EXPECT_EQ(m.parts[1].material, 2u);
    EXPECT_EQ(m.parts[1].index_count, 72u) << "both slot-2 boxes merged";
    ASSERT_EQ(m.default_colors.size(), 3u);
    // Hex 80 is 128, so the blue component is 128 / 255, not exactly one half; alpha is 1 when
    // none is given.
    EXPECT_EQ(m.default_colors[1], (qm::color{0, 1, 128.0f / 255.0f, 1}));
    EXPECT_EQ(m.default_colors[2], (qm::color{0, 0, 1, 0.5f}));
}

TEST(mesh_recipes, repeat_mirror_and_alternate_material) {
    mesh_data m = qm::build_mesh(R"({"materials": [[1, 1, 1], [0, 0, 0]], "parts": [
        {"shape": "box", "size": 0.5, "position": [1, 0, 0], "mirror": "x",
         "repeat": {"count": 3, "step": [0, 0, 2], "alternate_material": 1}}]})",
                                 "repeat.json");
    ASSERT_EQ(m.parts.size(), 2u);
    // Copy i takes the alternate slot when i is odd. Two copies, two sides and 36 corners per box
    // make 144 here and 72 for copy 1.
    EXPECT_EQ(m.parts[0].index_count, 2u * 2u * 36u) << "copies 0 and 2, each mirrored";
    EXPECT_EQ(m.parts[1].index_count, 2u * 36u) << "copy 1, mirrored";
    // The box reaches 0.25 to each side of its middle, so x ends at 1.25 and its mirror image at
    // -1.25. The last copy sits at z 4 and ends at 4.25.
    EXPECT_NEAR(m.bounds_min.x, -1.25f, 1e-5f);
    EXPECT_NEAR(m.bounds_max.z, 4.25f, 1e-5f);
}

TEST(mesh_recipes, includes_place_and_remap_and_inherit_colours) {
    temp_models dir;
    dir.write("cabin", R"({"materials": [[0.1, 0.1, 0.1], [0.2, 0.2, 0.2]],
        "parts": [{"shape": "box", "size": 1}, {"shape": "box", "size": 0.5, "material": 1, "position": [0, 1, 0]}]})");
    qm::set_model_dir(dir.dir.string());
    // Entry i of material_map is the slot that the include's slot i becomes: 0 goes to 3 and 1
    // goes to 2. Parts come out ordered by their final slot, so the small box is listed first.
    mesh_data m = qm::build_mesh(R"({"materials": [[1, 0, 0], null, null, [0, 1, 0]],
        "parts": [{"include": "cabin", "position": [0, 0, 5], "material_map": [3, 2]}]})",
                                 "boat.json");
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].material, 2u);
    EXPECT_EQ(m.parts[1].material, 3u);
    EXPECT_EQ(m.default_colors[3], (qm::color{0, 1, 0, 1})) << "the includer's colour wins";
    EXPECT_EQ(m.default_colors[2], (qm::color{0.2f, 0.2f, 0.2f, 1})) << "a slot it leaves null comes from the include";
    // The included box is 1 long and placed at z 5, so it starts at 4.5.
    EXPECT_NEAR(m.bounds_min.z, 4.5f, 1e-5f);
}

TEST(mesh_recipes, a_null_in_the_material_map_leaves_that_slots_shapes_out) {
    temp_models dir;
    // Three boxes on three slots, each at its own height, so the highest remaining y tells which
    // are left: 0.5, 1.25 or 2.125. The top one comes through a nested include whose slot 0
    // becomes slot 2 here.
    dir.write("cabin", R"({"materials": [[0.1, 0.1, 0.1], [0.2, 0.2, 0.2], [0.3, 0.3, 0.3]],
        "parts": [{"shape": "box", "size": 1}, {"shape": "box", "size": 0.5, "material": 1, "position": [0, 1, 0]},
                  {"include": "cabin_roof", "position": [0, 2, 0], "material_map": [2]}]})");
    dir.write("cabin_roof", R"({"materials": [[0.9, 0.9, 0.9]], "parts": [{"shape": "box", "size": 0.25}]})");
    qm::set_model_dir(dir.dir.string());
    // The outer recipe names no colours, so those found must come through the map from the
    // included files.
    struct split_case {
        const char* map;
        std::vector<uint32_t> slots;  // of the parts that remain
        float top;                    // highest y that remains
    };
    const split_case cases[] = {
        {"[0, null, 2]", {0, 2}, 2.125f},  // the middle box goes; the nested include maps through
        {"[null, 1, null]", {1}, 1.25f},   // only the middle box stays
        {"[null, 0, 1]", {0, 1}, 2.125f},  // kept slots renumbered to make a compact list
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.map);
        // The map applies to what the include has already mapped. A null for slot 2 therefore also
        // drops the roof box, although the roof's own file calls that slot 0.
        mesh_data m = qm::build_mesh(std::string(R"({"parts": [{"include": "cabin", "material_map": )") + c.map + "}]}",
                                     "split.json");
        std::vector<uint32_t> slots;
        for (const qm::mesh_part& p : m.parts) slots.push_back(p.material);
        EXPECT_EQ(slots, c.slots);
        EXPECT_NEAR(m.bounds_max.y, c.top, 1e-5f);
        // The list ends at the highest slot in use: slots 0 and 2 give 3 colours, and slot 1 alone
        // gives 2.
        EXPECT_EQ(m.default_colors.size(), c.slots.back() + 1) << "no colour for a slot that was left out";
    }
    EXPECT_THROW(qm::build_mesh(R"({"parts": [{"include": "cabin", "material_map": [null, null, null]}]})", "none.json"),
                 std::runtime_error)
        << "a recipe with nothing left is an error";
}

TEST(mesh_recipes, blend_shapes_give_per_vertex_deltas) {
    // An edit names a part by index and overrides some of its keys; the deltas are the difference
    // between the two builds. That works vertex by vertex, so an edit must keep the vertex count.
    mesh_data m = qm::build_mesh(R"({"materials": [[1, 1, 1]], "parts": [
        {"shape": "island", "ellipse": [4, 6], "points": 40, "seed": 2},
        {"shape": "box", "position": [0, 3, 0]}],
        "blend_shapes": [{"name": "wide", "parts": [{"index": 0, "ellipse": [5, 6]}]}]})",
                                 "blend.json");
    ASSERT_EQ(m.shapes.size(), 1u);
    const qm::blend_shape& s = m.shapes[0];
    EXPECT_EQ(s.name, "wide");
    ASSERT_EQ(s.position_deltas.size(), m.positions.size());
    ASSERT_EQ(s.normal_deltas.size(), m.positions.size());
    float island_move = 0.0f, box_move = 0.0f;
    for (size_t i = 0; i < m.positions.size(); ++i) {
        float d = glm::length(s.position_deltas[i]);
        // Height tells the parts apart, as the box sits around y 3 and the island stays below 2.
        if (m.positions[i].y > 2.0f) box_move = std::max(box_move, d);
        else island_move = std::max(island_move, d);
    }
    // The ellipse widens from 4 to 5, so points near its x ends move by about 1, while those near
    // the z ends barely move. The largest movement is therefore what is compared.
    EXPECT_GT(island_move, 0.5f);
    EXPECT_EQ(box_move, 0.0f) << "an untouched part does not move";
}

// ---- malformed recipes --------------------------------------------------------------------

TEST(mesh_recipes, malformed_recipes_name_the_json_path) {
    struct row {
        std::string json, want;
    };
    // Messages read as source, JSON path and problem. The root has an empty path, hence the two
    // colons for a list at the top level. The first recipe is 11 characters long, so its error is
    // at column 12, just past the end. A bevel turns the box's 12 triangles into 44, which gives
    // the 132 vertices in the count error.
    const row rows[] = {
        {R"({"parts": [)", "bad.json: line 1, column 12: syntax error"},
        {R"([1, 2])", "bad.json: : expected an object"},
        {R"({"materials": [[1, 1, 1]]})", "bad.json: parts: expected a list of parts"},
        {one_part(R"({"shape": "blob"})"), "bad.json: parts[0].shape: unknown shape \"blob\""},
        {one_part(R"({"radius": 1})"), "bad.json: parts[0].shape: a part needs exactly one of \"shape\" or \"include\""},
        {one_part(R"({"shape": "box"}, {"shape": "cylinder"}, {"shape": "cylinder", "radius": "big"})"),
         "bad.json: parts[2].radius: expected a number"},
        {one_part(R"({"shape": "cylinder", "segments": 2})"), "bad.json: parts[0].segments: expected a whole number from 3 to 64"},
        {one_part(R"({"shape": "sphere", "radus": 1})"), "bad.json: parts[0].radus: unknown key"},
        {one_part(R"({"shape": "box", "position": [1, 2]})"), "bad.json: parts[0].position: expected 3 numbers"},
        {one_part(R"({"shape": "box", "size": -1})"), "bad.json: parts[0].size: expected a number from"},
        {one_part(R"({"shape": "box", "material": 3})"), "bad.json: materials: material slot 3 is used but has no colour"},
        {one_part(R"({"shape": "box", "material": -1})"), "bad.json: parts[0].material: expected a material slot"},
        {one_part(R"({"shape": "box"})", "[[1, 2, 0]]"), "bad.json: materials[0]: colour components are numbers from 0 to 1"},
        {one_part(R"({"shape": "box"})", R"(["#ff00"])"), "bad.json: materials[0]: expected \"#rrggbb\""},
        {one_part(R"({"shape": "extrude", "outline": [[0, 0], [1, 0]]})"),
         "bad.json: parts[0].outline: expected a list of at least 3 [a, b] pairs"},
        {one_part(R"({"shape": "extrude", "outline": [[0, 0], [1, 0], [1, "x"]]})"),
         "bad.json: parts[0].outline[2]: expected a number"},
        {one_part(R"({"shape": "island", "ellipse": [3, 4], "rect": [1, 1]})"),
         "bad.json: parts[0].outline: give exactly one of"},
        {one_part(R"({"shape": "hull", "stern": "square"})"),
         "bad.json: parts[0].stern: expected one of transom, round, pointed"},
        {one_part(R"({"shape": "lathe", "profile": [[1, 0], [1, 1], [0, 2]], "band_materials": [0]})"),
         "bad.json: parts[0].band_materials: expected one slot per profile segment (2)"},
        {one_part(R"({"shape": "box", "repeat": {"count": 0}})"),
         "bad.json: parts[0].repeat.count: expected a whole number from 1 to 256"},
        {one_part(R"({"shape": "box", "repeat": {"step": [0, 0, 1], "spin": 3}})"), "bad.json: parts[0].repeat.spin: unknown key"},
        {one_part(R"({"shape": "box", "mirror": "w"})"), "bad.json: parts[0].mirror: expected \"x\", \"y\" or \"z\""},
        {R"({"materials": [[1, 1, 1]], "parts": []})", "bad.json: parts: the recipe makes no triangles"},
        {R"({"materials": [[1, 1, 1]], "parts": [{"shape": "box"}], "blend_shapes": [{"name": "b", "parts": [{"index": 0, "bevel": 0.1}]}]})",
         "bad.json: blend_shapes[0]: the edits change the vertex count (36 in the base, 132 here)"},
        {R"({"materials": [[1, 1, 1]], "parts": [{"shape": "box"}], "blend_shapes": [{"name": "b", "parts": [{"index": 4}]}]})",
         "bad.json: blend_shapes[0].parts[0].index: expected the index of a part (0 to 0)"},
        {R"({"materials": [[1, 1, 1]], "parts": [{"shape": "box"}], "blend_shapes": [{"parts": []}]})",
         "bad.json: blend_shapes[0].name: a blend shape needs a name"},
    };
    for (const row& r : rows) {
        std::string got = error_of(r.json);
        // rfind with start 0 can match at the very beginning and nowhere else, so this is a prefix
        // test. It lets a row leave out the tail of a long message.
        EXPECT_EQ(got.rfind(r.want, 0), 0u) << "recipe: " << r.json << "\n got: " << got << "\nwant: " << r.want << "...";
        EXPECT_EQ(got.find('\n'), std::string::npos) << "one line";
    }
}

TEST(mesh_recipes, include_errors_name_the_included_file) {
    temp_models dir;
    // a and b include each other, which is harmless until one of them is built.
    dir.write("a", R"({"materials": [[1, 1, 1]], "parts": [{"include": "b"}]})");
    dir.write("b", R"({"parts": [{"include": "a"}]})");
    dir.write("broken", R"({"parts": [{"shape": "box"}, {"shape": "cone", "height": "tall"}]})");
    qm::set_model_dir(dir.dir.string());
    // Each level puts its own file and path in front, so the message reads from the outer recipe
    // down to the faulty value.
    EXPECT_EQ(error_of(one_part(R"({"include": "broken", "position": [0, 1, 0]})"), "boat.json"),
              "boat.json: parts[0].include: broken.json: parts[1].height: expected a number");
    EXPECT_EQ(error_of(one_part(R"({"include": "nowhere"})"), "boat.json"),
              "boat.json: parts[0].include: nowhere.json: no such model recipe");
    // The outer recipe arrives as text, so its source name is what identifies it as a.json. The
    // cycle is found when b asks for it again, without a.json being read.
    EXPECT_EQ(error_of(R"({"materials": [[1, 1, 1]], "parts": [{"include": "b"}]})", "a.json"),
              "a.json: parts[0].include: b.json: parts[0].include: include cycle through a.json");
    // An include takes material_map instead of material. The included file is broken too, yet the
    // key is what gets reported, so a part's keys are checked before its include is built.
    EXPECT_EQ(error_of(one_part(R"({"include": "broken", "material": 1})"), "boat.json"),
              "boat.json: parts[0].material: unknown key");
}

// Recipes that include each other hundreds of times, or nest without end,
// stop at a bound with the place named, quickly, instead of running for
// seconds and ending in std::bad_alloc or a crash.
TEST(mesh_recipes, bounds_end_runaway_recipes_with_the_place_named) {
    temp_models dir;
    // The tail of a part object, pasted in after its last key to make 256 copies of it.
    const std::string many = R"(, "repeat": {"count": 256, "step": [0, 0, 1]})";
    // Repeats multiply across levels: 256 copies at the top, here and in level_2 would make 256 *
    // 256 * 256, over 16 million boxes, from a few short files.
    dir.write("level_1", R"({"materials": [[1, 1, 1]], "parts": [{"include": "level_2")" + many + "}]}");
    dir.write("level_2", R"({"parts": [{"include": "level_3")" + many + "}]}");
    dir.write("level_3", R"({"parts": [{"shape": "box"}]})");
    dir.write("many_boxes", R"({"parts": [{"shape": "sphere", "kind": "uv", "segments": 64, "rings": 32)" + many + "}]}");
    qm::set_model_dir(dir.dir.string());
    struct row {
        std::string json, want;
    };
    // The second row includes at most 100 recipes, so it meets the vertex bound and not the
    // include bound. 1e400 does not fit a double and fails in the parser; 1e300 does fit and is
    // stopped by the range check. In the last row the object is level 1 and brackets start at
    // column 11, so the bracket at column 42 opens level 33.
    const row rows[] = {
        {one_part(R"({"include": "level_1")" + many + "}"),
         "top.json: parts[0].include: level_1.json: parts[0].include: level_2.json: parts[0].include: the model "
         "includes more than 4096 recipes"},
        {one_part(R"({"include": "many_boxes", "repeat": {"count": 100}})"),
         "top.json: parts[0].include: many_boxes.json: parts[0].shape: the model has more than 2097152 vertices"},
        {one_part(R"({"shape": "box", "size": 1e400})"), "top.json: line 1, column 63: number overflow parsing '1e400'"},
        {one_part(R"({"shape": "box", "size": 1e300})"), "top.json: parts[0].size: expected a number from"},
        // Found by the fuzzer: one far point makes a long coast, and a coast of
        // 70,000 points took seconds to triangulate.
        {one_part(R"({"shape": "island", "outline": [[0, 0], [20000, 0], [0, 10]], "spacing": 0.6})"),
         "top.json: parts[0].spacing: the outline would need more than 4096 points at this spacing"},
        {one_part(R"({"shape": "railing", "points": [[0, 0, 0], [1000, 0, 0]], "spacing": 0.02})"),
         "top.json: parts[0].spacing: the railing would need more than 4096 posts at this spacing"},
        {R"({"parts": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
         "top.json: line 1, column 42: nests deeper than 32 levels"},
    };
    for (const row& r : rows) {
        std::string got = error_of(r.json, "top.json");
        EXPECT_EQ(got.rfind(r.want, 0), 0u) << "got: " << got << "\nwant: " << r.want << "...";
    }
}

// ---- the cache -------------------------------------------------------------------------

TEST(mesh_cache, find_mesh_builds_once_and_reports_a_broken_recipe_once) {
    temp_models dir;
    dir.write("good", one_part(R"({"shape": "box"})"));
    dir.write("broken", one_part(R"({"shape": "box", "size": "huge"})"));
    qm::set_model_dir(dir.dir.string());
    qm::log::set_quiet_notices(true);
    // Empties the log, so the counts below cover the lookups of this test alone.
    qm::log::take_all();

    const mesh_data* good = qm::find_mesh("good");
    ASSERT_NE(good, nullptr);
    // Replaces the recipe on disk with another shape; getting the same pointer back shows that the
    // file is not consulted again.
    dir.write("good", one_part(R"({"shape": "cylinder"})"));
    EXPECT_EQ(qm::find_mesh("good"), good) << "built once, then cached";

    EXPECT_EQ(qm::find_mesh("broken"), nullptr);
    EXPECT_EQ(qm::find_mesh("missing"), nullptr);
    // Taking the lines also removes them, so the check for an empty log further down sees just
    // what the repeated lookups write.
    std::vector<std::string> lines = qm::log::take_all();
    // Counts matching lines instead of merely finding one, so a failure reported twice fails the
    // test as well.
    auto mentions = [&](const std::string& s) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(s) != std::string::npos; });
    };
    EXPECT_EQ(mentions("broken.json: parts[0].size: expected a number or 3 numbers"), 1);
    EXPECT_EQ(mentions("missing.json: no such model recipe"), 1);

    EXPECT_EQ(qm::find_mesh("broken"), nullptr);
    EXPECT_EQ(qm::find_mesh("missing"), nullptr);
    EXPECT_TRUE(qm::log::take_all().empty()) << "a failure is remembered, not re-parsed every frame";

    // The setting belongs to the process, so it is put back for the tests that run after this one.
    qm::log::set_quiet_notices(false);
}

}  // namespace
