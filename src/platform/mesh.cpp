// Model recipes: JSON files under assets/models that describe a low-poly mesh
// as a list of shaped parts. The full reference is docs/models.md; in short:
//
//   {"comment": "free text, ignored",
//    "materials": [[r, g, b], [r, g, b, a], "#rrggbb", null, ...],  // slot colours, 0..1;
//                                                    // null: left to the includes
//    "parts": [
//      {"shape": "box", "size": [x, y, z], "bevel": 0.05, "material": 1,
//       "position": [x, y, z], "rotation": [deg x, deg y, deg z], "scale": s | [x, y, z],
//       "mirror": "x",                       // also emit the copy mirrored across x = 0
//       "repeat": {"count": 4, "step": [0, 0, 0.5], "rotate_step": [0, 45, 0],
//                  "alternate_material": 2}},  // every other copy in another slot
//      {"include": "cabin_small", "position": [...], "material_map": [1, 4, 3]}
//    ],
//    "blend_shapes": [{"name": "...", "parts": [{"index": 0, "outline": [...]}]}]}
//
// Shapes: box, cylinder, cone, frustum, sphere, capsule, torus, lathe,
// extrude, roof, hull, railing, island, rock, tree (parameters in
// docs/models.md). Positions are metres, y up, models point +z; rotations are
// Euler degrees as in scene files (glm order).
//
// Materials: a part's "material" is a slot of its own recipe. An include
// maps the included recipe's slots through "material_map" (identity when
// absent; a null entry leaves that slot's shapes out, so one geometry can be
// split between two meshes). The final colour of a slot is the first recipe
// that names it: the including recipe first, then its includes in order, so a lane boat lists
// only its livery colours and inherits wood, glass and metal from the shared
// recipe. Unknown keys are errors: a typo never silently does nothing.
//
// Blend shapes are edits of the base parts: each entry names parts by index
// and replaces some of their fields (an island's outline, a leaf's rotation).
// The recipe is built again with the edits and the deltas are taken vertex by
// vertex, so the edits must keep the vertex count (same segment counts; an
// island needs "points" so both outlines resample to the same count). Noise
// is seeded per part, so unchanged parts give zero deltas.
#include "mesh.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "log.hpp"
#include "internal/mesh_shapes.hpp"
#include "internal/text_file.hpp"
#include "json_text.hpp"

namespace qm {
namespace {

using json = nlohmann::json;
using namespace mesh_detail;

std::string g_model_dir = "assets/models";
// Key: folder + '\n' + name. Null entries remember recipes that failed, so a
// broken file is parsed and reported once, not every frame.
std::unordered_map<std::string, std::unique_ptr<mesh_data>> g_cache;

constexpr uint32_t max_slots = 64;
// Where an include's `null` slots go: collected like any slot, never assembled.
constexpr uint32_t dropped_slot = max_slots;
constexpr int max_include_depth = 16;
// Bounds on one model, far above the shipped recipes (nesting 7, a few
// thousand vertices), so that recipes that include each other hundreds of
// times end in an error naming the place instead of minutes of work and an
// exhausted memory.
constexpr int max_nesting = 32;
constexpr size_t max_recipe_bytes = size_t{4} << 20;
constexpr size_t max_includes = 4096;       // included recipes built for one model, repeats counted
constexpr size_t max_blend_shapes = 64;
constexpr size_t max_outline_points = 4096;     // an outline, or the points a spacing asks along one
constexpr size_t max_posts = 4096;              // railing posts a spacing asks for        // each one builds the model again
constexpr size_t max_vertices = size_t{1} << 21;  // ~2M corners (48 MiB of positions and normals)

/// A problem at a JSON path of the recipe being built; build_mesh adds the file name.
struct bad_recipe {
    std::string path, problem;
};

std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string fmt(float v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

/// One JSON object of a recipe, read key by key; finish() rejects keys nobody read.
class fields {
public:
    fields(const json& j, std::string path) : j_(j), path_(std::move(path)) {
        if (!j_.is_object()) throw bad_recipe{path_, "expected an object"};
    }

    [[noreturn]] void fail(std::string_view key, const std::string& problem) const {
        throw bad_recipe{join(path_, key), problem};
    }
    const std::string& path() const { return path_; }
    bool has(const char* key) const { return j_.contains(key); }

    const json* get(const char* key) {
        used_.insert(key);
        auto it = j_.find(key);
        return it == j_.end() || it->is_null() ? nullptr : &*it;
    }

    float number(const char* key, float def, float lo = -1e6f, float hi = 1e6f) {
        const json* v = get(key);
        return v ? as_number(*v, key, lo, hi) : def;
    }

    float as_number(const json& v, std::string_view key, float lo, float hi) const {
        if (!v.is_number()) fail(key, "expected a number");
        const auto d = v.get<double>();  // compared before narrowing: a float cannot hold 1e300
        if (!std::isfinite(d) || d < lo || d > hi)
            fail(key, "expected a number from " + fmt(lo) + " to " + fmt(hi));
        return static_cast<float>(d);
    }

    int integer(const char* key, int def, int lo, int hi) {
        const json* v = get(key);
        if (!v) return def;
        if (!v->is_number_integer() || v->get<long long>() < lo || v->get<long long>() > hi)
            fail(key, "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return v->get<int>();
    }

    bool flag(const char* key, bool def) {
        const json* v = get(key);
        if (!v) return def;
        if (!v->is_boolean()) fail(key, "expected true or false");
        return v->get<bool>();
    }

    std::string text(const char* key, const std::string& def) {
        const json* v = get(key);
        if (!v) return def;
        if (!v->is_string()) fail(key, "expected a string");
        return v->get<std::string>();
    }

    /// Three numbers; a single number means all three when `scalar_ok`.
    vec3 vec(const char* key, vec3 def, bool scalar_ok = false, float lo = -1e6f) {
        const json* v = get(key);
        if (!v) return def;
        if (scalar_ok && v->is_number()) return vec3{as_number(*v, key, lo, 1e6f)};
        if (!v->is_array() || v->size() != 3) fail(key, scalar_ok ? "expected a number or 3 numbers" : "expected 3 numbers");
        vec3 out{0.0f};
        for (int i = 0; i < 3; ++i) out[i] = as_number((*v)[i], key, lo, 1e6f);
        return out;
    }

    /// Two numbers (ellipse radii, rectangle sizes), each at least `lo`.
    vec2 two(const char* key, float lo) {
        const json* v = get(key);
        if (!v || !v->is_array() || v->size() != 2) fail(key, "expected 2 numbers");
        return {as_number((*v)[0], key, lo, 1e6f), as_number((*v)[1], key, lo, 1e6f)};
    }

    std::vector<vec2> pairs(const char* key, size_t min_count) {
        const json* v = get(key);
        std::string want = "expected a list of at least " + std::to_string(min_count) + " [a, b] pairs";
        if (!v || !v->is_array() || v->size() < min_count) fail(key, want);
        std::vector<vec2> out;
        for (size_t i = 0; i < v->size(); ++i) {
            const json& e = (*v)[i];
            std::string at = std::string(key) + "[" + std::to_string(i) + "]";
            if (!e.is_array() || e.size() != 2) fail(at, "expected [a, b]");
            out.push_back({as_number(e[0], at, -1e6f, 1e6f), as_number(e[1], at, -1e6f, 1e6f)});
        }
        return out;
    }

    std::vector<vec3> triples(const char* key, size_t min_count) {
        const json* v = get(key);
        std::string want = "expected a list of at least " + std::to_string(min_count) + " [x, y, z] points";
        if (!v || !v->is_array() || v->size() < min_count) fail(key, want);
        std::vector<vec3> out;
        for (size_t i = 0; i < v->size(); ++i) {
            const json& e = (*v)[i];
            std::string at = std::string(key) + "[" + std::to_string(i) + "]";
            if (!e.is_array() || e.size() != 3) fail(at, "expected [x, y, z]");
            vec3 p{0.0f};
            for (int k = 0; k < 3; ++k) p[k] = as_number(e[k], at, -1e6f, 1e6f);
            out.push_back(p);
        }
        return out;
    }

    void finish() const {
        for (auto it = j_.begin(); it != j_.end(); ++it)
            if (!used_.count(it.key())) fail(it.key(), "unknown key");
    }

private:
    const json& j_;
    std::string path_;
    std::set<std::string, std::less<>> used_;
};

color parse_color(const json& v, const std::string& path) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                   s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!hex) throw bad_recipe{path, "expected \"#rrggbb\" or \"#rrggbbaa\""};
        color c{1.0f};
        for (size_t i = 0; i < (s.size() - 1) / 2; ++i)
            c[static_cast<int>(i)] = static_cast<float>(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
        return c;
    }
    if (!v.is_array() || (v.size() != 3 && v.size() != 4))
        throw bad_recipe{path, "expected [r, g, b], [r, g, b, a] or \"#rrggbb\""};
    color c{1.0f};
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number() || !(v[i].get<double>() >= 0.0 && v[i].get<double>() <= 1.0))
            throw bad_recipe{path, "colour components are numbers from 0 to 1"};
        c[static_cast<int>(i)] = v[i].get<float>();
    }
    return c;
}

// ---- building -----------------------------------------------------------------

/// What one recipe's parts are emitted under: placement and slot mapping.
struct frame {
    mat4 xf{1.0f};
    std::vector<uint32_t> slot_map;  // recipe slot -> final slot; empty: same number
    uint32_t map(uint32_t slot) const { return slot < slot_map.size() ? slot_map[slot] : slot; }
};

struct build_state {
    tri_sink::lists tris;                      // per final slot
    std::vector<std::optional<color>> colors;  // per final slot
    std::vector<std::string> stack;            // recipes being built, for include cycles
    size_t includes = 0;                       // included recipes built so far (max_includes)
    size_t vertices = 0;                       // corners placed so far (max_vertices)
};

void emit_recipe(const json& doc, const frame& fr, build_state& st);

uint32_t read_slot(fields& f, const frame& fr, const char* key, uint32_t def) {
    const json* v = f.get(key);
    if (!v) return def;
    if (!v->is_number_integer() || v->get<long long>() < 0 || v->get<long long>() >= max_slots)
        f.fail(key, "expected a material slot from 0 to " + std::to_string(max_slots - 1));
    return fr.map(v->get<uint32_t>());
}


outline rounded_rect(vec2 size, float corner) {
    vec2 h = size * 0.5f;
    float r = std::clamp(corner, 0.0f, std::min(h.x, h.y));
    if (r <= 0.0f) return {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
    outline o;
    const vec2 centres[4] = {{h.x - r, h.y - r}, {-h.x + r, h.y - r}, {-h.x + r, -h.y + r}, {h.x - r, -h.y + r}};
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k <= 3; ++k) {
            float a = glm::radians(90.0f * static_cast<float>(q) + 30.0f * static_cast<float>(k));
            o.push_back(centres[q] + vec2{std::cos(a), std::sin(a)} * r);
        }
    return o;
}

/// "outline" | "ellipse" | "rect" (+ "corner"), then "smooth" corner-cutting passes.
outline read_outline(fields& f) {
    int given = int(f.has("outline")) + int(f.has("ellipse")) + int(f.has("rect"));
    if (given != 1) f.fail("outline", "give exactly one of \"outline\", \"ellipse\" or \"rect\"");
    int segments = f.integer("segments", 24, 3, 256);
    float corner = f.number("corner", 0.0f, 0.0f);
    int smooth = f.integer("smooth", 0, 0, 6);
    outline o;
    if (f.has("outline")) {
        o = f.pairs("outline", 3);
        if (std::abs(signed_area2(o)) < 1e-6f) f.fail("outline", "the outline encloses no area");
    } else if (f.has("ellipse")) {
        vec2 r = f.two("ellipse", 1e-3f);
        o = ellipse_outline(r.x, r.y, segments);
    } else {
        o = rounded_rect(f.two("rect", 1e-3f), corner);
    }
    o = chaikin(o, smooth);
    // Triangulating an outline costs its point count squared.
    if (o.size() > max_outline_points)
        f.fail("outline", "more than " + std::to_string(max_outline_points) + " points (after smoothing)");
    return o;
}

/// Length of the closed outline `o`.
float perimeter(const outline& o) {
    float total = 0;
    for (size_t i = 0; i < o.size(); ++i) total += glm::length(o[(i + 1) % o.size()] - o[i]);
    return total;
}

std::vector<uint32_t> read_slots(fields& f, const frame& fr, const char* key) {
    const json* v = f.get(key);
    std::vector<uint32_t> out;
    if (!v) return out;
    if (!v->is_array()) f.fail(key, "expected a list of material slots");
    for (const json& e : *v) {
        if (!e.is_number_integer() || e.get<long long>() < 0 || e.get<long long>() >= max_slots)
            f.fail(key, "expected a list of material slots from 0 to " + std::to_string(max_slots - 1));
        out.push_back(fr.map(e.get<uint32_t>()));
    }
    return out;
}

template <typename E>
E pick(fields& f, const char* key, std::initializer_list<std::pair<const char*, E>> names, E def) {
    if (!f.has(key)) return def;
    std::string v = f.text(key, "");
    std::string all;
    for (const auto& [n, e] : names) {
        if (v == n) return e;
        all += all.empty() ? n : std::string(", ") + n;
    }
    f.fail(key, "expected one of " + all);
}

// ---- shapes: each reads its fields and emits in the part's local space ----------

using shape_fn = void (*)(fields&, const frame&, tri_sink&);

void shape_box(fields& f, const frame&, tri_sink& s) {
    vec3 size = f.vec("size", vec3{1.0f}, true, 1e-4f);
    box(s, size, f.number("bevel", 0.0f, 0.0f));
}

void shape_frustum_like(fields& f, tri_sink& s, float top_default_fraction) {
    float r = f.number("radius", 0.5f, 0.0f);
    float rt = f.number("radius_top", r * top_default_fraction, 0.0f);
    float h = f.number("height", 1.0f, 1e-4f);
    int seg = f.integer("segments", 12, 3, 64);
    bool caps = f.flag("caps", true);
    float angle = f.number("angle", 0.0f);
    if (r <= 0.0f && rt <= 0.0f) f.fail("radius", "radius and radius_top are both 0");
    frustum(s, r, rt, h, seg, caps, angle);
}
void shape_cylinder(fields& f, const frame&, tri_sink& s) { shape_frustum_like(f, s, 1.0f); }
void shape_cone(fields& f, const frame&, tri_sink& s) { shape_frustum_like(f, s, 0.0f); }
void shape_frustum(fields& f, const frame&, tri_sink& s) {
    if (!f.has("radius_top")) f.fail("radius_top", "a frustum needs radius_top");
    shape_frustum_like(f, s, 1.0f);
}

void shape_sphere(fields& f, const frame&, tri_sink& s) {
    float r = f.number("radius", 0.5f, 1e-4f);
    bool hemi = f.flag("hemisphere", false);
    std::string kind = f.text("kind", hemi ? "uv" : "ico");
    if (kind == "ico" && !hemi) {
        ico_sphere(s, r, f.integer("detail", 1, 0, 3));
    } else if (kind == "uv" || hemi) {
        uv_sphere(s, r, f.integer("segments", 12, 3, 64), f.integer("rings", 6, 2, 32), hemi);
    } else {
        f.fail("kind", "expected \"ico\" or \"uv\"");
    }
}

void shape_capsule(fields& f, const frame&, tri_sink& s) {
    float r = f.number("radius", 0.25f, 1e-4f);
    float h = f.number("height", 1.0f, 2.0f * r);
    capsule(s, r, h, f.integer("segments", 10, 3, 64), f.integer("rings", 3, 1, 16));
}

void shape_torus(fields& f, const frame& fr, tri_sink& s) {
    float r = f.number("radius", 0.5f, 1e-4f);
    float tube = f.number("tube", 0.12f, 1e-4f, r);
    int seg = f.integer("segments", 16, 3, 96), sides = f.integer("sides", 6, 3, 32);
    int stripes = f.integer("stripes", 0, 0, 24);
    uint32_t alt = read_slot(f, fr, "stripe_material", s.material());
    torus(s, r, tube, seg, sides, stripes, alt);
}

void shape_lathe(fields& f, const frame& fr, tri_sink& s) {
    std::vector<vec2> prof = f.pairs("profile", 2);
    for (size_t i = 0; i < prof.size(); ++i)
        if (prof[i].x < 0.0f) f.fail("profile[" + std::to_string(i) + "]", "a radius cannot be negative");
    int seg = f.integer("segments", 12, 3, 96);
    std::vector<uint32_t> bands = read_slots(f, fr, "band_materials");
    if (!bands.empty() && bands.size() != prof.size() - 1)
        f.fail("band_materials", "expected one slot per profile segment (" + std::to_string(prof.size() - 1) + ")");
    lathe(s, prof, seg, bands);
}

void shape_extrude(fields& f, const frame& fr, tri_sink& s) {
    extrude_params p;
    p.shape = read_outline(f);
    p.height = f.number("height", 0.2f, 1e-4f);
    p.bevel = f.number("bevel", 0.0f, 0.0f);
    p.taper = f.number("taper", 1.0f, 0.0f, 10.0f);
    p.bottom = f.flag("bottom", true);
    p.top_slot = read_slot(f, fr, "top_material", s.material());
    // The outline lies in x/z and rises along y; "z" stands it up (outline
    // in x/y, thickness along +z), "x" turns it to face +x.
    std::string axis = f.text("axis", "y");
    mat4 pre{1.0f};
    if (axis == "z") pre = mat4{vec4{1, 0, 0, 0}, vec4{0, 0, 1, 0}, vec4{0, 1, 0, 0}, vec4{0, 0, 0, 1}};
    else if (axis == "x") pre = mat4{vec4{0, 1, 0, 0}, vec4{1, 0, 0, 0}, vec4{0, 0, 1, 0}, vec4{0, 0, 0, 1}};
    else if (axis != "y") f.fail("axis", "expected \"x\", \"y\" or \"z\"");
    s.set_transform(s.transform() * pre);
    extrude(s, p);
}

void shape_roof(fields& f, const frame&, tri_sink& s) {
    vec3 size = f.vec("size", vec3{1.0f, 0.5f, 1.0f}, false, 1e-4f);
    roof(s, size, f.number("ridge", 1.0f, 0.0f, 1.0f));
}

void shape_hull(fields& f, const frame& fr, tri_sink& s) {
    hull_params p;
    p.length = f.number("length", p.length, 0.1f);
    p.beam = f.number("beam", p.beam, 0.05f);
    p.draft = f.number("draft", p.draft, 0.0f);
    p.freeboard = f.number("freeboard", p.freeboard, 0.01f);
    p.bow = f.number("bow", p.bow, 0.0f, 1.0f);
    p.sheer = f.number("sheer", p.sheer, -1.0f, 2.0f);
    p.sheer_stern = f.number("sheer_stern", p.sheer_stern, -1.0f, 2.0f);
    p.rake = f.number("rake", p.rake, 0.0f, p.length * 0.4f);
    p.flare = f.number("flare", p.flare, 0.0f, 0.5f);
    p.deadrise = f.number("deadrise", p.deadrise, 0.0f, 1.0f);
    p.stern_width = f.number("stern_width", p.stern_width, 0.05f, 1.0f);
    p.bulwark = f.number("bulwark", p.bulwark, 0.0f);
    p.bulwark_thickness = f.number("bulwark_thickness", p.bulwark_thickness, 0.005f, p.beam * 0.4f);
    p.trim = f.number("trim", p.trim, 0.0f);
    p.stern = pick(f, "stern", {{"transom", stern_kind::transom}, {"round", stern_kind::round},
                                {"pointed", stern_kind::pointed}}, stern_kind::transom);
    p.stations = f.integer("stations", p.stations, 4, 48);
    p.side = s.material();
    p.bottom = read_slot(f, fr, "bottom_material", p.side);
    p.trim_slot = read_slot(f, fr, "trim_material", p.side);
    p.deck = read_slot(f, fr, "deck_material", p.side);
    p.rim = read_slot(f, fr, "rim_material", p.trim_slot);
    hull(s, p);
}

void shape_railing(fields& f, const frame&, tri_sink& s) {
    railing_params p;
    p.points = f.triples("points", 2);
    p.closed = f.flag("closed", false);
    p.height = f.number("height", p.height, 1e-3f);
    p.spacing = f.number("spacing", p.spacing, 0.02f);
    p.post = f.number("post", p.post, 1e-3f);
    p.rail = f.number("rail", p.rail, 1e-3f);
    p.rails = f.integer("rails", p.rails, 0, 4);
    double posts = static_cast<double>(p.points.size());
    for (size_t i = 0; i + 1 < p.points.size(); ++i) posts += glm::length(p.points[i + 1] - p.points[i]) / p.spacing;
    if (p.closed && p.points.size() > 1) posts += glm::length(p.points.front() - p.points.back()) / p.spacing;
    if (posts > static_cast<double>(max_posts))
        f.fail("spacing", "the railing would need more than " + std::to_string(max_posts) + " posts at this spacing");
    railing(s, p);
}

void shape_island(fields& f, const frame& fr, tri_sink& s) {
    island_params p;
    p.shape = read_outline(f);
    p.height = f.number("height", p.height, 0.01f);
    p.beach = f.number("beach", p.beach, 0.0f);
    p.beach_rise = f.number("beach_rise", p.beach_rise, 0.0f, p.height);
    p.bank = f.number("bank", p.bank, 0.0f);
    p.toe = f.number("toe", p.toe, 0.0f);
    p.depth = f.number("depth", p.depth, 0.0f);
    p.noise = f.number("noise", p.noise, 0.0f, 2.0f);
    p.spacing = f.number("spacing", p.spacing, 0.05f);
    p.points = f.integer("points", 0, 0, 4096);
    if (p.points == 0 && perimeter(p.shape) / p.spacing > static_cast<float>(max_outline_points))
        f.fail("spacing", "the outline would need more than " + std::to_string(max_outline_points) + " points at this spacing");
    p.seed = static_cast<uint32_t>(f.integer("seed", 1, 0, 1 << 30));
    p.grass = s.material();
    p.sand = read_slot(f, fr, "sand_material", p.grass);
    island(s, p);
}

void shape_rock(fields& f, const frame&, tri_sink& s) {
    rock_params p;
    p.size = f.vec("size", p.size, true, 1e-3f);
    p.detail = f.integer("detail", p.detail, 0, 2);
    p.noise = f.number("noise", p.noise, 0.0f, 0.6f);
    p.seed = static_cast<uint32_t>(f.integer("seed", 1, 0, 1 << 30));
    p.sink = f.number("sink", p.sink, 0.0f, 1.0f);
    rock(s, p);
}

void shape_tree(fields& f, const frame& fr, tri_sink& s) {
    tree_params p;
    p.kind = pick(f, "kind", {{"palm", tree_kind::palm}, {"round", tree_kind::round}, {"pine", tree_kind::pine}},
                  tree_kind::round);
    p.height = f.number("height", p.height, 0.05f);
    p.lean = f.number("lean", p.lean, -1.0f, 1.0f);
    p.seed = static_cast<uint32_t>(f.integer("seed", 1, 0, 1 << 30));
    p.leaves = s.material();
    p.trunk = read_slot(f, fr, "trunk_material", p.leaves);
    p.fruit = read_slot(f, fr, "fruit_material", p.trunk);
    tree(s, p);
}

const std::unordered_map<std::string_view, shape_fn>& shapes() {
    static const std::unordered_map<std::string_view, shape_fn> table = {
        {"box", shape_box},         {"cylinder", shape_cylinder}, {"cone", shape_cone},
        {"frustum", shape_frustum}, {"sphere", shape_sphere},     {"capsule", shape_capsule},
        {"torus", shape_torus},     {"lathe", shape_lathe},       {"extrude", shape_extrude},
        {"roof", shape_roof},       {"hull", shape_hull},         {"railing", shape_railing},
        {"island", shape_island},   {"rock", shape_rock},         {"tree", shape_tree}};
    return table;
}

// ---- parts ------------------------------------------------------------------------

mat4 euler_trs(vec3 pos, vec3 deg, vec3 scale) {
    mat4 m = glm::translate(mat4{1.0f}, pos) * glm::mat4_cast(quat(glm::radians(deg)));
    return glm::scale(m, scale);
}

struct copies {
    int count = 1;
    mat4 step{1.0f};
    std::optional<uint32_t> alternate;
};

copies read_repeat(fields& part, const frame& fr) {
    copies c;
    const json* v = part.get("repeat");
    if (!v) return c;
    fields r(*v, join(part.path(), "repeat"));
    c.count = r.integer("count", 2, 1, 256);
    c.step = euler_trs(r.vec("step", vec3{0.0f}), r.vec("rotate_step", vec3{0.0f}), vec3{1.0f});
    if (r.has("alternate_material")) c.alternate = read_slot(r, fr, "alternate_material", 0);
    r.finish();
    return c;
}

std::vector<mat4> read_mirrors(fields& part) {
    std::string m = part.text("mirror", "");
    std::vector<mat4> out{mat4{1.0f}};
    if (m.empty()) return out;
    vec3 flip{1.0f};
    if (m == "x") flip.x = -1.0f;
    else if (m == "y") flip.y = -1.0f;
    else if (m == "z") flip.z = -1.0f;
    else part.fail("mirror", "expected \"x\", \"y\" or \"z\"");
    out.push_back(glm::scale(mat4{1.0f}, flip));
    return out;
}


json parse_recipe(std::string_view text) {
    if (text.size() > max_recipe_bytes)
        throw bad_recipe{"", "larger than " + std::to_string(max_recipe_bytes >> 20) + " MiB"};
    try {
        return parse_json_text(text, max_nesting);
    } catch (const json_text_error& e) {
        throw bad_recipe{text_position(text, e.offset), e.what()};
    }
}

/// Copies local triangles into the model under `m`; triangles of slot `from` go to `to`.
void place(const tri_sink::lists& local, const mat4& m, uint32_t from, uint32_t to, tri_sink::lists& out) {
    bool mirrored = glm::determinant(glm::mat3(m)) < 0.0f;
    for (uint32_t slot = 0; slot < local.size(); ++slot) {
        uint32_t target = slot == from ? to : slot;
        if (local[slot].empty()) continue;
        if (out.size() <= target) out.resize(target + 1);
        auto& list = out[target];
        for (size_t i = 0; i + 2 < local[slot].size(); i += 3) {
            vec3 a{m * vec4(local[slot][i], 1.0f)}, b{m * vec4(local[slot][i + 1], 1.0f)},
                c{m * vec4(local[slot][i + 2], 1.0f)};
            if (mirrored) std::swap(b, c);
            list.insert(list.end(), {a, b, c});
        }
    }
}

void emit_include(fields& part, const frame& fr, const std::vector<mat4>& placements, build_state& st) {
    std::string name = part.text("include", "");
    frame child;
    const json* map = part.get("material_map");
    if (map) {
        if (!map->is_array()) part.fail("material_map", "expected a list of material slots");
        for (size_t i = 0; i < map->size(); ++i) {
            const json& e = (*map)[i];
            if (e.is_null()) {  // this slot's shapes are left out
                child.slot_map.push_back(dropped_slot);
                continue;
            }
            if (!e.is_number_integer() || e.get<long long>() < 0 || e.get<long long>() >= max_slots)
                part.fail("material_map[" + std::to_string(i) + "]", "expected a material slot from 0 to 63");
            child.slot_map.push_back(fr.map(e.get<uint32_t>()));
        }
    }
    // Slots past the map keep their number, seen through the parent's map.
    for (auto i = static_cast<uint32_t>(child.slot_map.size()); i < max_slots; ++i) child.slot_map.push_back(fr.map(i));
    part.finish();
    std::string file = name + ".json";
    for (const std::string& open : st.stack)
        if (open == name) part.fail("include", "include cycle through " + file);
    if (st.stack.size() >= max_include_depth) part.fail("include", "includes nest too deeply");
    bool ok = false;
    std::string text = read_text_file(g_model_dir + "/" + file, ok);
    if (!ok) part.fail("include", file + ": no such model recipe");
    st.includes += placements.size();
    if (st.includes > max_includes)
        part.fail("include", "the model includes more than " + std::to_string(max_includes) + " recipes");
    st.stack.push_back(name);
    try {
        json doc = parse_recipe(text);
        for (const mat4& m : placements) {
            child.xf = m;
            emit_recipe(doc, child, st);
        }
    } catch (const bad_recipe& inner) {
        part.fail("include", file + ": " + inner.path + ": " + inner.problem);
    }
    st.stack.pop_back();
}

void emit_part(const json& j, const std::string& path, const frame& fr, build_state& st) {
    fields part(j, path);
    part.get("comment");
    bool is_include = part.has("include");
    if (is_include == part.has("shape")) part.fail("shape", "a part needs exactly one of \"shape\" or \"include\"");
    mat4 local = euler_trs(part.vec("position", vec3{0.0f}), part.vec("rotation", vec3{0.0f}),
                           part.vec("scale", vec3{1.0f}, true));
    copies rep = read_repeat(part, fr);
    std::vector<mat4> mirrors = read_mirrors(part);
    std::vector<mat4> placements;
    mat4 step{1.0f};
    for (int k = 0; k < rep.count; ++k, step = rep.step * step)
        for (const mat4& m : mirrors) placements.push_back(fr.xf * m * step * local);
    if (is_include) {
        emit_include(part, fr, placements, st);
        return;
    }
    std::string shape = part.text("shape", "");
    auto it = shapes().find(shape);
    if (it == shapes().end()) part.fail("shape", "unknown shape \"" + shape + "\"");
    uint32_t slot = read_slot(part, fr, "material", fr.map(0));
    tri_sink::lists made;
    tri_sink sink(made);
    sink.set_material(slot);
    it->second(part, fr, sink);
    part.finish();
    size_t corners = 0;
    for (const auto& list : made) corners += list.size();
    st.vertices += corners * placements.size();
    if (st.vertices > max_vertices)
        part.fail("shape", "the model has more than " + std::to_string(max_vertices) + " vertices");
    for (size_t k = 0; k < placements.size(); ++k) {
        bool odd = (k / mirrors.size()) % 2 == 1;
        place(made, placements[k], slot, odd && rep.alternate ? *rep.alternate : slot, st.tris);
    }
}

void emit_recipe(const json& doc, const frame& fr, build_state& st) {
    fields top(doc, "");
    top.get("comment");
    top.get("blend_shapes");  // read by build_mesh, ignored in includes
    if (const json* mats = top.get("materials")) {
        if (!mats->is_array()) top.fail("materials", "expected a list of colours");
        for (size_t i = 0; i < mats->size(); ++i) {
            if ((*mats)[i].is_null()) continue;  // left to the includes
            color c = parse_color((*mats)[i], "materials[" + std::to_string(i) + "]");
            uint32_t slot = fr.map(static_cast<uint32_t>(i));
            if (slot >= max_slots) continue;
            if (st.colors.size() <= slot) st.colors.resize(slot + 1);
            if (!st.colors[slot]) st.colors[slot] = c;
        }
    }
    const json* parts = top.get("parts");
    if (!parts || !parts->is_array()) top.fail("parts", "expected a list of parts");
    for (size_t i = 0; i < parts->size(); ++i) emit_part((*parts)[i], "parts[" + std::to_string(i) + "]", fr, st);
    top.finish();
}

// ---- assembling ---------------------------------------------------------------------

mesh_data assemble(const build_state& st) {
    mesh_data m;
    for (uint32_t slot = 0; slot < st.tris.size(); ++slot) {
        const auto& list = st.tris[slot];
        if (list.empty() || slot == dropped_slot) continue;
        if (slot >= st.colors.size() || !st.colors[slot])
            throw bad_recipe{"materials", "material slot " + std::to_string(slot) + " is used but has no colour"};
        mesh_part part;
        part.first_index = static_cast<uint32_t>(m.indices.size());
        part.index_count = static_cast<uint32_t>(list.size());
        part.material = slot;
        m.parts.push_back(part);
        for (size_t i = 0; i + 2 < list.size(); i += 3) {
            vec3 n = glm::normalize(glm::cross(list[i + 1] - list[i], list[i + 2] - list[i]));
            for (size_t k = 0; k < 3; ++k) {
                m.indices.push_back(static_cast<uint32_t>(m.positions.size()));
                m.positions.push_back(list[i + k]);
                m.normals.push_back(n);
            }
        }
    }
    if (m.positions.empty()) throw bad_recipe{"parts", "the recipe makes no triangles"};
    for (const auto& c : st.colors) m.default_colors.push_back(c.value_or(color{0.8f, 0.8f, 0.8f, 1.0f}));
    m.bounds_min = m.bounds_max = m.positions.front();
    for (vec3 p : m.positions) {
        m.bounds_min = glm::min(m.bounds_min, p);
        m.bounds_max = glm::max(m.bounds_max, p);
    }
    return m;
}

mesh_data build_doc(const json& doc, const std::string& name) {
    build_state st;
    st.stack.push_back(name);
    emit_recipe(doc, frame{}, st);
    return assemble(st);
}

/// The recipe with one blend shape's edits merged into its parts.
json apply_edits(const json& doc, const json& shape, const std::string& path, std::string& name) {
    fields f(shape, path);
    name = f.text("name", "");
    if (name.empty()) f.fail("name", "a blend shape needs a name");
    const json* edits = f.get("parts");
    if (!edits || !edits->is_array()) f.fail("parts", "expected a list of part edits");
    f.finish();
    json out = doc;
    json& parts = out["parts"];
    for (size_t i = 0; i < edits->size(); ++i) {
        std::string at = join(path, "parts[" + std::to_string(i) + "]");
        const json& e = (*edits)[i];
        if (!e.is_object()) throw bad_recipe{at, "expected an object"};
        auto idx = e.find("index");
        if (idx == e.end() || !idx->is_number_integer() || idx->get<long long>() < 0 ||
            idx->get<size_t>() >= parts.size())
            throw bad_recipe{at + ".index", "expected the index of a part (0 to " + std::to_string(parts.size() - 1) + ")"};
        json& target = parts[idx->get<size_t>()];
        for (auto it = e.begin(); it != e.end(); ++it)
            if (it.key() != "index") target[it.key()] = it.value();
    }
    return out;
}

void add_blend_shapes(const json& doc, const std::string& name, mesh_data& base) {
    auto it = doc.find("blend_shapes");
    if (it == doc.end() || it->is_null()) return;
    if (!it->is_array()) throw bad_recipe{"blend_shapes", "expected a list of blend shapes"};
    if (it->size() > max_blend_shapes)
        throw bad_recipe{"blend_shapes", "more than " + std::to_string(max_blend_shapes) + " blend shapes"};
    for (size_t i = 0; i < it->size(); ++i) {
        std::string path = "blend_shapes[" + std::to_string(i) + "]";
        blend_shape bs;
        json edited = apply_edits(doc, (*it)[i], path, bs.name);
        mesh_data target;
        try {
            target = build_doc(edited, name);
        } catch (const bad_recipe& e) {
            throw bad_recipe{path, "the edited recipe fails: " + e.path + ": " + e.problem};
        }
        if (target.positions.size() != base.positions.size() || target.parts.size() != base.parts.size())
            throw bad_recipe{path, "the edits change the vertex count (" + std::to_string(base.positions.size()) +
                                       " in the base, " + std::to_string(target.positions.size()) + " here)"};
        for (size_t v = 0; v < base.positions.size(); ++v) {
            bs.position_deltas.push_back(target.positions[v] - base.positions[v]);
            bs.normal_deltas.push_back(target.normals[v] - base.normals[v]);
        }
        base.shapes.push_back(std::move(bs));
    }
}

std::string stem(std::string_view source) {
    std::string s(source);
    auto slash = s.find_last_of("/\\");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    if (s.size() > 5 && s.compare(s.size() - 5, 5, ".json") == 0) s.resize(s.size() - 5);
    return s;
}

}  // namespace

// ---- public ---------------------------------------------------------------------------

void set_model_dir(std::string dir) { g_model_dir = std::move(dir); }

mesh_data build_mesh(std::string_view json_text, std::string_view source) {
    try {
        json doc = parse_recipe(json_text);
        std::string name = stem(source);
        mesh_data m = build_doc(doc, name);
        add_blend_shapes(doc, name, m);
        return m;
    } catch (const bad_recipe& e) {
        throw std::runtime_error(std::string(source) + ": " + e.path + ": " + e.problem);
    }
}

const mesh_data* find_mesh(std::string_view name) {
    std::string key = g_model_dir + "\n" + std::string(name);
    auto it = g_cache.find(key);
    if (it != g_cache.end()) return it->second.get();
    std::unique_ptr<mesh_data>& slot = g_cache[key];
    std::string file = std::string(name) + ".json";
    bool ok = false;
    std::string text = read_text_file(g_model_dir + "/" + file, ok);
    if (!ok) {
        log::notice(file + ": no such model recipe");
        return nullptr;
    }
    try {
        slot = std::make_unique<mesh_data>(build_mesh(text, file));
    } catch (const std::exception& e) {
        log::notice(e.what());
    }
    return slot.get();
}

}  // namespace qm
