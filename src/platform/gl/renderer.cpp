#include "renderer.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "internal/gl_common.hpp"
#include "internal/shaders.hpp"
#include "internal/ui_batch.hpp"
#include "platform/camera.hpp"
#include "platform/log.hpp"
#include "platform/quality.hpp"
#include "platform/render.hpp"
#include "platform/world.hpp"

#include <stb_image_write.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace qm {

namespace {

constexpr int kShadowSize = 2048;  // texels along a side at high quality
constexpr size_t kMaxSlots = 32;  // colours per mesh the shader takes
constexpr float kMaskTexel = 0.25f;   // metres per texel of the waterline footprint
constexpr int kMaskMax = 1024;        // texels along the longer side
constexpr int kWaterGrid = 160;       // cells along each side of the sea plane
constexpr int kWaterGridSimple = 64;  // the same for the cheap sea (waves are metres long)
constexpr vec2 kWaterlineBand{-0.35f, 1.2f};  // heights (m) whose geometry makes shores
// A renderer whose pose or shape has not changed for this many frames counts
// as still: its shadow and shore footprint are drawn once into the caches.
constexpr uint64_t kSettleFrames = 300;

// The look: a warm sun from the south-west, a blue sky above and a warm bounce below.
const vec3 kSunDir = glm::normalize(vec3{-0.48f, 0.78f, -0.40f});
constexpr vec3 kSunColor{0.80f, 0.74f, 0.62f};
constexpr vec3 kSkyLight{0.50f, 0.58f, 0.68f};
constexpr vec3 kGroundLight{0.38f, 0.34f, 0.28f};
constexpr vec3 kSkyTop{0.42f, 0.72f, 0.96f};
constexpr vec3 kSkyBottom{0.80f, 0.93f, 1.0f};
constexpr vec3 kFogColor{0.72f, 0.88f, 0.97f};
constexpr vec3 kSkyReflect{0.78f, 0.92f, 1.0f};

struct gpu_mesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    std::vector<float> slot_of_vertex;
    size_t slots = 0;
    // A coarse copy for when the mesh is a few pixels across (0: none).
    GLuint lod_vao = 0, lod_vbo = 0, lod_ibo = 0;
    GLsizei lod_count = 0;
};

// Below this many pixels across (the world bounds' diagonal, at the scene's
// scale) a mesh is drawn from its coarse copy: a CPU rasteriser spends on
// triangles, and a figure of 300 of them two pixels tall shows nothing more
// than one of 30.
constexpr float kCoarseBelowPixels = 4.0f;
constexpr float kCoarseCellsAcross = 8.0f;  // the coarse copy's grid along the mesh's longest side
constexpr size_t kCoarseFromTriangles = 48;  // smaller meshes have no coarse copy


struct blend_cache {
    std::vector<float> weights;
    GLuint vao = 0, vbo = 0;
    uint32_t version = 0;  // bumped on every upload of new vertices
    uint64_t used_frame = 0;
    const mesh_data* mesh = nullptr;
};

struct draw_item {
    GLuint vao = 0;
    GLsizei count = 0;
    mat4 model{1.0f};
    std::array<vec4, kMaxSlots> colors{};
    size_t slots = 0;  // of the mesh: colours past these are not drawn
    bool transparent = false;
    bool shadow = true;
    bool mirrored = false;
    float depth = 0;
    bool moving = false;  // redrawn into the shadow and the shore each frame
    bool shadow_seen = true;  // a mover whose shadow can fall inside the view
    GLuint lod_vao = 0;       // the mesh's coarse copy, when it has one and is not reshaped
    GLsizei lod_count = 0;
    uint64_t vao_key = 0;   // the mesh renderer's id
    uint32_t geometry = 0;  // version of its blended vertices
    vec3 lo{0.0f}, hi{0.0f};  // world bounds
    vec3 mesh_lo{0.0f}, mesh_hi{0.0f};  // the mesh's own bounds
};

// Items that share a mesh, its colours and its facing are drawn in one
// instanced call: a lane full of boats with the same heads, arms and fittings
// costs a few draws, not one per part.
struct draw_batch {
    const draw_item* item = nullptr;  // the first; the others differ only in their pose
    uint32_t first = 0;               // instance index in the frame's instance buffer
    GLsizei instances = 0;
};

// Per instance: the model matrix, then the normal matrix's three columns.
constexpr size_t kInstanceFloats = 16 + 9;
constexpr GLsizei kInstanceStride = kInstanceFloats * sizeof(float);

bool same_batch(const draw_item& a, const draw_item& b) {
    return a.vao == b.vao && a.mirrored == b.mirrored && a.shadow == b.shadow && a.slots == b.slots &&
           std::equal(a.colors.begin(), a.colors.begin() + static_cast<std::ptrdiff_t>(std::min(a.slots, kMaxSlots)),
                      b.colors.begin());
}

// Any strict order that keeps batchable items next to each other.
bool batch_before(const draw_item& a, const draw_item& b) {
    if (a.vao != b.vao) return a.vao < b.vao;
    if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
    if (a.shadow != b.shadow) return a.shadow < b.shadow;
    if (a.slots != b.slots) return a.slots < b.slots;
    for (size_t i = 0; i < std::min(a.slots, kMaxSlots); ++i)
        for (glm::length_t k = 0; k < 4; ++k)
            if (a.colors[i][k] != b.colors[i][k]) return a.colors[i][k] < b.colors[i][k];
    return false;
}

// What the renderer last saw of one mesh renderer, to tell still from moving.
struct pose_track {
    mat4 model{1.0f};
    GLuint vao = 0;
    uint32_t geometry = 0;
    uint64_t moved_frame = 0;  // 0: never moved since first seen
    uint64_t seen_frame = 0;
};

// What a quality level spends.
struct quality_preset {
    float scale = 1.0f;  // of the framebuffer's size, for the 3D scene (the UI is always sharp)
    int samples = 4;
    int shadow_size = kShadowSize;
    bool simple = false;  // fewer shadow taps and a cheaper sea
};

quality_preset preset_of(int level) {
    switch (level) {
        case kQualityLow: return {0.6f, 0, 1024, true};
        case kQualityMedium: return {1.0f, 0, 2048, true};
        default: return {1.0f, 4, kShadowSize, false};
    }
}

// The same source with `defines` (lines of #define) after its #version line.
std::string variant(const char* src, const char* defines) {
    std::string s = src;
    const size_t eol = s.find('\n');
    s.insert(eol + 1, defines);
    return s;
}
std::string simple_variant(const char* src) { return variant(src, "#define QM_SIMPLE\n"); }

uint64_t mix_hash(uint64_t h, const void* data, size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

struct water_item {
    const water* w = nullptr;
    vec3 origin{0.0f};
    vec2 size{1.0f};  // metres: the component's size times its object's scale
};

// Interleaved position, normal, slot.
void upload_vertices(GLuint vao, GLuint vbo, const std::vector<float>& v, GLuint ibo) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_DYNAMIC_DRAW);
    const GLsizei stride = 7 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBindVertexArray(0);
}

std::vector<float> interleave(const std::vector<vec3>& pos, const std::vector<vec3>& nrm, const std::vector<float>& slot) {
    std::vector<float> v;
    v.reserve(pos.size() * 7);
    for (size_t i = 0; i < pos.size(); ++i) {
        vec3 n = i < nrm.size() ? nrm[i] : vec3{0, 1, 0};
        v.insert(v.end(), {pos[i].x, pos[i].y, pos[i].z, n.x, n.y, n.z, i < slot.size() ? slot[i] : 0.0f});
    }
    return v;
}

// The mesh's vertices merged on a grid of kCoarseCellsAcross along its
// longest side, flat shaded, each triangle keeping its material; triangles
// that collapse are dropped. Interleaved as upload_vertices takes them, with
// their indices; empty when it would not save at least a third.
std::vector<float> coarse_copy(const mesh_data& m, std::vector<uint32_t>& indices) {
    indices.clear();
    std::vector<float> out;
    const vec3 size = m.bounds_max - m.bounds_min;
    const float cell = std::max({size.x, size.y, size.z}) / kCoarseCellsAcross;
    if (!(cell > 0) || m.indices.size() / 3 < kCoarseFromTriangles) return out;
    // Each vertex to its cell, and each cell to the mean of its vertices.
    std::unordered_map<uint64_t, uint32_t> cell_index;
    std::vector<vec3> sum;
    std::vector<float> n;
    std::vector<uint32_t> cell_of(m.positions.size());
    for (size_t i = 0; i < m.positions.size(); ++i) {
        const glm::ivec3 c = glm::ivec3(glm::floor((m.positions[i] - m.bounds_min) / cell));
        const uint64_t key = (static_cast<uint64_t>(c.x & 0xfffff) << 40) | (static_cast<uint64_t>(c.y & 0xfffff) << 20) |
                             static_cast<uint64_t>(c.z & 0xfffff);
        auto [it, added] = cell_index.emplace(key, static_cast<uint32_t>(sum.size()));
        if (added) {
            sum.emplace_back(0.0f);
            n.push_back(0);
        }
        sum[it->second] += m.positions[i];
        n[it->second] += 1;
        cell_of[i] = it->second;
    }
    std::vector<float> material(m.indices.size() / 3, 0.0f);
    for (const mesh_part& p : m.parts)
        for (uint32_t t = p.first_index / 3; t < (p.first_index + p.index_count) / 3 && t < material.size(); ++t)
            material[t] = static_cast<float>(p.material);
    std::unordered_map<uint64_t, bool> seen;  // a triangle of the same cells and material once
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        uint32_t v[3], c[3];
        bool ok = true;
        for (int k = 0; k < 3; ++k) {
            v[k] = m.indices[t + static_cast<size_t>(k)];
            ok &= v[k] < m.positions.size();
            c[k] = ok ? cell_of[v[k]] : 0;
        }
        if (!ok || c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
        const int first = c[0] < c[1] ? (c[0] < c[2] ? 0 : 2) : (c[1] < c[2] ? 1 : 2);  // the same turn, lowest first
        const uint64_t key = mix_hash(mix_hash(mix_hash(mix_hash(1469598103934665603ull, &c[first], 4),
                                                        &c[(first + 1) % 3], 4),
                                               &c[(first + 2) % 3], 4),
                                      &material[t / 3], sizeof(float));
        if (!seen.emplace(key, true).second) continue;
        vec3 p[3];
        vec3 along{0.0f};  // the original normals, to keep the face's side
        for (int k = 0; k < 3; ++k) {
            p[k] = sum[c[k]] / n[c[k]];
            if (v[k] < m.normals.size()) along += m.normals[v[k]];
        }
        vec3 face = glm::cross(p[1] - p[0], p[2] - p[0]);
        const float len = glm::length(face);
        if (len < 1e-12f) continue;
        face /= len;
        if (glm::dot(face, along) < 0) face = -face;
        for (int k = 0; k < 3; ++k) {
            indices.push_back(static_cast<uint32_t>(out.size() / 7));
            out.insert(out.end(), {p[k].x, p[k].y, p[k].z, face.x, face.y, face.z, material[t / 3]});
        }
    }
    if (indices.size() * 3 > m.indices.size() * 2) {
        out.clear();
        indices.clear();
    }
    return out;
}

// The world (x, z) of the sea's rectangle to the footprint's clip space.
mat4 footprint_view(const water_item& wi) {
    const vec2 size = wi.size;
    const vec2 o0 = vec2{wi.origin.x, wi.origin.z} - size * 0.5f;
    mat4 top(0.0f);
    top[0][0] = 2.0f / size.x;
    top[2][1] = 2.0f / size.y;
    top[3][0] = -2.0f * o0.x / size.x - 1.0f;
    top[3][1] = -2.0f * o0.y / size.y - 1.0f;
    top[3][3] = 1.0f;
    return top;
}

// A grid of cells.x by cells.y over (0..1)² minus `shift`, as triangles.
void make_grid(glm::ivec2 cells, GLuint& vao, GLuint& vbo, GLuint& ibo, GLsizei& count, float shift) {
    std::vector<float> grid;
    std::vector<uint32_t> idx;
    for (int z = 0; z <= cells.y; ++z)
        for (int x = 0; x <= cells.x; ++x)
            grid.insert(grid.end(), {static_cast<float>(x) / static_cast<float>(cells.x) - shift,
                                     static_cast<float>(z) / static_cast<float>(cells.y) - shift});
    for (int z = 0; z < cells.y; ++z)
        for (int x = 0; x < cells.x; ++x) {
            uint32_t a = static_cast<uint32_t>(z * (cells.x + 1) + x), b = a + 1,
                     c = a + static_cast<uint32_t>(cells.x + 1), d = c + 1;
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    count = static_cast<GLsizei>(idx.size());
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ibo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(float)), grid.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                 GL_STATIC_DRAW);
    glBindVertexArray(0);
}

// The sea: a grid of (x, z) in -0.5..0.5, scaled to the water's size.
void make_water_grid(int cells, GLuint& vao, GLuint& vbo, GLuint& ibo, GLsizei& count) {
    make_grid({cells, cells}, vao, vbo, ibo, count, 0.5f);
}

// The view's six planes, to skip meshes wholly outside it (the vertices are
// what a CPU rasteriser spends most on).
struct frustum {
    vec4 planes[6];
    explicit frustum(const mat4& m) {
        const mat4 t = glm::transpose(m);  // rows of m
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
    }
    // Whether the box lo..hi is at least partly inside.
    bool touches(vec3 lo, vec3 hi) const {
        if (lo.x > hi.x) return true;  // no bounds: draw
        for (const vec4& p : planes) {
            const vec3 far_corner{p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z};
            if (glm::dot(vec3(p), far_corner) + p.w < 0) return false;
        }
        return true;
    }
};

uint64_t key_of(component_id id) { return (static_cast<uint64_t>(id.index) << 32) | id.gen; }

}  // namespace

// Where this frame's scene is drawn.
enum class scene_target {
    window,       // the window itself
    multisampled, // msaa_fbo, resolved into the window
    texture,      // scene_rt, put on the window by the composite pass (vignette and upscale in one)
};

struct gl_renderer::impl {
    gl::program mesh, depth, mask, blur, sky, vignette, water_prog, particle, mesh_simple, water_simple;
    gl::program mesh_still, mesh_still_simple, still_shadow, still_shadow_simple;
    // The same with the vignette folded in, for a scene drawn into a texture.
    gl::program sky_v, mesh_v, mesh_simple_v, water_v, water_simple_v, particle_v;
    GLuint empty_vao = 0;
    std::unordered_map<const mesh_data*, gpu_mesh> meshes;
    std::unordered_map<uint64_t, blend_cache> blends;
    GLuint shadow_tex = 0, shadow_fbo = 0;
    gl::target mask_rt, blur_rt, near_rt, far_src, far_blur, far_rt;
    GLuint water_vao = 0, water_vbo = 0, water_ibo = 0;
    GLsizei water_count = 0;
    GLuint particle_vao = 0, particle_vbo = 0;
    GLuint shore_vao = 0, shore_vbo = 0;
    GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
    gl::target resolved;  // the multisampled frame, resolved before it goes to the window
    int msaa_w = 0, msaa_h = 0, msaa_samples = -1;
    bool msaa_ok = false;
    bool multisample = true;  // draw through a 4x multisampled buffer
    bool offscreen_scene = false;  // this frame's scene is drawn into msaa_fbo (multisampled or scaled)
    scene_target target_kind = scene_target::window;
    int scene_w = 0, scene_h = 0;
    // The scene in a texture (not multisampled): colour, and a depth buffer
    // of the still-world image's format so that the image's depth copies in.
    gl::target scene_rt;
    GLuint scene_depth = 0;
    int scene_depth_w = 0, scene_depth_h = 0;
    // The still-world image: the sky and the still opaque meshes as this
    // camera sees them, with their depth and the sun's part of their light,
    // drawn again only when its signature (the still set, their colours, the
    // camera, the size, the quality) changes. Each frame copies it in and
    // draws the rest over it; movers' shadows on it are taken off per pixel.
    bool image_allowed = true;
    bool still_image = false;  // this frame uses it
    bool folded = false;          // this frame's scene programs draw the vignette (the scene is in scene_rt)
    vec4 vignette_params{0.0f};   // their u_vignette
    GLuint image_fbo = 0, image_color = 0, image_sun = 0, image_depth = 0;
    int image_w = 0, image_h = 0;
    bool image_ok = false, image_valid = false;
    uint64_t image_signature = 0;
    uint64_t look_signature = 0;  // the still renderers' colours and facing, this frame
    uint64_t image_draws = 0;     // how many times the image was drawn (tests)
    quality_preset q;
    // Still-world caches: the sun's depth of everything still, and the shore
    // footprint it makes, redrawn only when the still set changes.
    bool static_cache = true;
    std::unordered_map<uint64_t, pose_track> tracks;
    GLuint static_shadow_tex = 0, static_shadow_fbo = 0;
    int shadow_made = 0;  // texels along a side of both shadow maps
    uint64_t built_signature = 0;
    bool caches_valid = false;
    bool rebuild = true;  // this frame redraws the caches
    bool any_moving_caster = false, any_moving_footprint = false;
    vec3 still_lo{1e30f}, still_hi{-1e30f};
    gl::target mov_near, zero_rt;
    gl::target mov_mask, mov_blur, mov_far_src, mov_far_blur, mov_far;  // the exact footprint's chain
    bool mov_far_drawn = false;  // this frame's movers have a wide field too
    gl::program blob;
    GLuint blob_vao = 0, blob_vbo = 0;
    GLuint rect_vao = 0, rect_vbo = 0;  // screen rectangles (clip-space xy)
    GLuint noise_tex = 0;
    GLuint water_simple_vao = 0, water_simple_vbo = 0, water_simple_ibo = 0;
    GLsizei water_simple_count = 0;
    GLuint sampled_shadow = 0;  // the map the lit programs read this frame
    std::vector<float> proxy_verts;
    std::vector<glm::ivec4> mover_rects;  // texels of the working map where movers were drawn
    uint32_t last_blend_version = 0;
    // Pass timing (benchmarks): each pass ends with glFinish.
    bool timing = false;
    std::vector<std::pair<std::string, double>> times;
    std::chrono::steady_clock::time_point mark_at;
    bool software = false;    // GL on the CPU
    gl::ui_batch ui_layer;
    std::vector<draw_item> items;
    std::vector<draw_item> coarse_items;  // this frame's items drawn from their coarse copies
    int view_height_px = 1;               // of the scene, for how many pixels a mesh is across
    std::vector<draw_batch> opaque_batches, transparent_batches;  // seen; opaque nearest first, transparent back to front
    std::vector<draw_batch> opaque_moving_batches;  // with the still-world image: the seen opaque movers (opaque_batches: the still ones)
    std::vector<draw_batch> still_batches, moving_batches;        // all geometry, for the shadow and the shore
    std::vector<draw_batch> moving_caster_batches;  // movers whose shadow can fall inside the view
    std::vector<float> instance_data;
    GLuint instance_vbo = 0;
    std::vector<water_item> waters;
    std::vector<const particle_effect*> effects;
    std::vector<float> particle_verts;
    mat4 light_vp{1.0f};
    bool shadow_on = false;
    uint64_t frame = 0;

    bool init(std::string& error);
    void release();
    const gpu_mesh* upload(const mesh_data& m);
    GLuint blended_vao(const mesh_renderer& r, const mesh_data& m, const gpu_mesh& g);
    void collect(world& w, const camera_view& view);
    void make_batches(const camera_view& view);
    int wanted_samples() const;
    bool make_still_image();
    void draw_still_world(const camera_view& view);
    void take_off_mover_shadows(const camera_view& view);
    void composite_to_window(int w, int h);
    void bind_batch(const draw_batch& b) const;
    void draw_batches(const std::vector<draw_batch>& list, bool shadow_casters_only) const;
    void fit_shadow(vec3 lo, vec3 hi);
    void shadow_pass();
    void begin_footprint(const gl::target& rt, const water_item& wi);
    void waterline_pass(const water_item& wi, bool still_only);
    void track(draw_item& it);
    void plan_caches();
    void make_shadow_maps(int size);
    void draw_casters(bool moving);
    void cached_shadow_pass();
    void cached_waterline_pass(const water_item& wi);
    void moving_footprint_pass(const water_item& wi);
    void exact_moving_footprint_pass(const water_item& wi);
    void mark(const char* pass);
    void blur_chain(const gl::target& mask_src, const gl::target& b1, const gl::target& near_dst, const gl::target* f_src,
                    const gl::target& f_blur, const gl::target& far_dst, float near_step);
    void set_lighting(gl::program& p, const camera_view& view);
    void draw_meshes(const camera_view& view, const std::vector<draw_batch>& list, gl::program& prog);
    void draw_water(const camera_view& view, const water_item& wi, float time);
    void draw_particles(const camera_view& view, const std::vector<const particle_effect*>& list, bool canvas_space);
    void bind_main_target(int w, int h);
    void resolve(int w, int h);
};

// ---- set-up -------------------------------------------------------------------------

bool gl_renderer::impl::init(std::string& error) {
    namespace s = gl::shaders;
    const char* const kFold = "#define QM_FOLD_VIGNETTE\n";
    if (!mesh.build("mesh", s::mesh_vs, s::mesh_fs, error) || !depth.build("depth", s::depth_vs, s::depth_fs, error) ||
        !mask.build("waterline", s::mask_vs, s::mask_fs, error) ||
        !blur.build("blur", s::fullscreen_vs, s::blur_fs, error) || !sky.build("sky", s::fullscreen_vs, s::sky_fs, error) ||
        !vignette.build("vignette", s::fullscreen_vs, s::vignette_fs, error) ||
        !water_prog.build("water", s::water_vs, s::water_fs, error) ||
        !particle.build("particles", s::particle_vs, s::particle_fs, error) ||
        !mesh_simple.build("mesh (simple)", s::mesh_vs, simple_variant(s::mesh_fs).c_str(), error) ||
        !water_simple.build("water (simple)", s::water_vs, simple_variant(s::water_fs).c_str(), error) ||
        !blob.build("footprint", s::blob_vs, s::blob_fs, error) ||
        !mesh_still.build("mesh (still image)", s::mesh_vs,
                          variant(s::mesh_fs, "#define QM_STILL\n#define QM_FOLD_VIGNETTE\n").c_str(), error) ||
        !mesh_still_simple.build("mesh (still image, simple)", s::mesh_vs,
                                 variant(s::mesh_fs, "#define QM_STILL\n#define QM_SIMPLE\n#define QM_FOLD_VIGNETTE\n").c_str(),
                                 error) ||
        !sky_v.build("sky (vignette)", s::fullscreen_vs, variant(s::sky_fs, kFold).c_str(), error) ||
        !mesh_v.build("mesh (vignette)", s::mesh_vs, variant(s::mesh_fs, kFold).c_str(), error) ||
        !mesh_simple_v.build("mesh (simple, vignette)", s::mesh_vs,
                             variant(s::mesh_fs, "#define QM_SIMPLE\n#define QM_FOLD_VIGNETTE\n").c_str(), error) ||
        !water_v.build("water (vignette)", s::water_vs, variant(s::water_fs, kFold).c_str(), error) ||
        !water_simple_v.build("water (simple, vignette)", s::water_vs,
                              variant(s::water_fs, "#define QM_SIMPLE\n#define QM_FOLD_VIGNETTE\n").c_str(), error) ||
        !particle_v.build("particles (vignette)", s::particle_vs, variant(s::particle_fs, kFold).c_str(), error) ||
        !still_shadow.build("movers' shadows", s::screen_rect_vs, s::still_shadow_fs, error) ||
        !still_shadow_simple.build("movers' shadows (simple)", s::screen_rect_vs, simple_variant(s::still_shadow_fs).c_str(),
                                   error))
        return false;
    glGenVertexArrays(1, &empty_vao);
    glGenBuffers(1, &instance_vbo);

    make_shadow_maps(kShadowSize);
    zero_rt.make(1, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    glBindFramebuffer(GL_FRAMEBUFFER, zero_rt.fbo);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    make_water_grid(kWaterGrid, water_vao, water_vbo, water_ibo, water_count);
    make_water_grid(kWaterGridSimple, water_simple_vao, water_simple_vbo, water_simple_ibo, water_simple_count);

    // Lattice values for the cheap sea's noise.
    {
        std::vector<unsigned char> v(256 * 256);
        uint32_t x = 2463534242u;
        for (unsigned char& c : v) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<unsigned char>(x >> 24);
        }
        noise_tex = gl::make_texture(256, 256, GL_R8, GL_RED, v.data(), false);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }

    // Movers' footprints: world xz, box-local xz, half size.
    glGenVertexArrays(1, &blob_vao);
    glGenBuffers(1, &blob_vbo);
    glBindVertexArray(blob_vao);
    glBindBuffer(GL_ARRAY_BUFFER, blob_vbo);
    for (GLuint i = 0; i < 3; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(i * 2 * sizeof(float)));
    }

    glGenVertexArrays(1, &rect_vao);
    glGenBuffers(1, &rect_vbo);
    glBindVertexArray(rect_vao);
    glBindBuffer(GL_ARRAY_BUFFER, rect_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);

    // Particles: centre, corner/size/angle, colour, shape/phase.
    glGenVertexArrays(1, &particle_vao);
    glGenBuffers(1, &particle_vbo);
    glBindVertexArray(particle_vao);
    glBindBuffer(GL_ARRAY_BUFFER, particle_vbo);
    const GLsizei stride = 13 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(7 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(11 * sizeof(float)));

    // Extra shore ellipses, drawn into the waterline footprint as filled discs.
    glGenVertexArrays(1, &shore_vao);
    glGenBuffers(1, &shore_vbo);
    glBindVertexArray(shore_vao);
    glBindBuffer(GL_ARRAY_BUFFER, shore_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glBindVertexArray(0);

    if (!ui_layer.init(error)) return false;
    return true;
}

void gl_renderer::impl::release() {
    for (auto* p : {&mesh, &depth, &mask, &blur, &sky, &vignette, &water_prog, &particle, &mesh_simple, &water_simple, &blob,
                    &mesh_still, &mesh_still_simple, &still_shadow, &still_shadow_simple, &sky_v, &mesh_v, &mesh_simple_v,
                    &water_v, &water_simple_v, &particle_v})
        p->release();
    for (auto& [k, g] : meshes) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
        if (g.lod_vao) glDeleteVertexArrays(1, &g.lod_vao);
        for (GLuint b : {g.lod_vbo, g.lod_ibo})
            if (b) glDeleteBuffers(1, &b);
    }
    meshes.clear();
    for (auto& [k, b] : blends) {
        glDeleteVertexArrays(1, &b.vao);
        glDeleteBuffers(1, &b.vbo);
    }
    blends.clear();
    for (auto* t : {&mask_rt, &blur_rt, &near_rt, &far_src, &far_blur, &far_rt, &resolved, &mov_near, &zero_rt, &mov_mask, &mov_blur,
                    &mov_far_src, &mov_far_blur, &mov_far, &scene_rt})
        t->release();
    if (image_fbo) glDeleteFramebuffers(1, &image_fbo);
    for (GLuint t : {image_color, image_sun, image_depth})
        if (t) glDeleteTextures(1, &t);
    if (scene_depth) glDeleteRenderbuffers(1, &scene_depth);
    GLuint vaos[] = {empty_vao, water_vao, particle_vao, shore_vao, blob_vao, water_simple_vao, rect_vao};
    glDeleteVertexArrays(7, vaos);
    GLuint bufs[] = {water_vbo,        water_ibo,        particle_vbo, shore_vbo, blob_vbo, water_simple_vbo,
                     water_simple_ibo, instance_vbo,     rect_vbo};
    glDeleteBuffers(9, bufs);
    if (noise_tex) glDeleteTextures(1, &noise_tex);
    for (GLuint f : {shadow_fbo, static_shadow_fbo})
        if (f) glDeleteFramebuffers(1, &f);
    for (GLuint t : {shadow_tex, static_shadow_tex})
        if (t) glDeleteTextures(1, &t);
    if (msaa_fbo) glDeleteFramebuffers(1, &msaa_fbo);
    GLuint rbs[] = {msaa_color, msaa_depth};
    glDeleteRenderbuffers(2, rbs);
    ui_layer.release();
}

const gpu_mesh* gl_renderer::impl::upload(const mesh_data& m) {
    auto it = meshes.find(&m);
    if (it != meshes.end()) return &it->second;
    gpu_mesh g;
    g.slot_of_vertex.assign(m.positions.size(), 0.0f);
    for (const mesh_part& p : m.parts)
        for (uint32_t i = p.first_index; i < p.first_index + p.index_count && i < m.indices.size(); ++i)
            if (m.indices[i] < g.slot_of_vertex.size()) g.slot_of_vertex[m.indices[i]] = static_cast<float>(p.material);
    for (const mesh_part& p : m.parts) g.slots = std::max<size_t>(g.slots, p.material + 1);
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                 GL_STATIC_DRAW);
    upload_vertices(g.vao, g.vbo, interleave(m.positions, m.normals, g.slot_of_vertex), g.ibo);
    g.count = static_cast<GLsizei>(m.indices.size());
    std::vector<uint32_t> lod_indices;
    const std::vector<float> lod = coarse_copy(m, lod_indices);
    if (!lod.empty()) {
        glGenVertexArrays(1, &g.lod_vao);
        glGenBuffers(1, &g.lod_vbo);
        glGenBuffers(1, &g.lod_ibo);
        glBindVertexArray(g.lod_vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.lod_ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(lod_indices.size() * sizeof(uint32_t)),
                     lod_indices.data(), GL_STATIC_DRAW);
        upload_vertices(g.lod_vao, g.lod_vbo, lod, g.lod_ibo);
        g.lod_count = static_cast<GLsizei>(lod_indices.size());
    }
    return &meshes.emplace(&m, std::move(g)).first->second;
}

// Blend shapes are applied on the CPU, once per change of the weights.
GLuint gl_renderer::impl::blended_vao(const mesh_renderer& r, const mesh_data& m, const gpu_mesh& g) {
    bool any = false;
    for (size_t i = 0; i < r.blend_weights.size() && i < m.shapes.size(); ++i) any |= r.blend_weights[i] != 0.0f;
    if (!any) return g.vao;
    blend_cache& b = blends[key_of(r.id())];
    b.used_frame = frame;
    last_blend_version = b.version;
    if (b.vao && b.mesh == &m && b.weights == r.blend_weights) return b.vao;
    if (!b.vao) {
        glGenVertexArrays(1, &b.vao);
        glGenBuffers(1, &b.vbo);
    }
    b.mesh = &m;
    b.weights = r.blend_weights;
    std::vector<vec3> pos = m.positions, nrm = m.normals;
    bool normal_deltas = true;
    for (size_t s = 0; s < m.shapes.size() && s < r.blend_weights.size(); ++s) {
        float k = r.blend_weights[s] / 100.0f;
        if (k == 0.0f) continue;
        const blend_shape& sh = m.shapes[s];
        for (size_t i = 0; i < pos.size() && i < sh.position_deltas.size(); ++i) pos[i] += sh.position_deltas[i] * k;
        if (sh.normal_deltas.size() == nrm.size())
            for (size_t i = 0; i < nrm.size(); ++i) nrm[i] += sh.normal_deltas[i] * k;
        else
            normal_deltas = false;
    }
    if (!normal_deltas) {  // flat shading: each triangle's own normal
        nrm.assign(pos.size(), vec3{0, 1, 0});
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            uint32_t a = m.indices[t], bi = m.indices[t + 1], c = m.indices[t + 2];
            if (a >= pos.size() || bi >= pos.size() || c >= pos.size()) continue;
            vec3 n = glm::cross(pos[bi] - pos[a], pos[c] - pos[a]);
            float len = glm::length(n);
            n = len > 1e-12f ? n / len : vec3{0, 1, 0};
            nrm[a] = nrm[bi] = nrm[c] = n;
        }
    }
    upload_vertices(b.vao, b.vbo, interleave(pos, nrm, g.slot_of_vertex), g.ibo);
    last_blend_version = ++b.version;
    return b.vao;
}

// ---- per frame ----------------------------------------------------------------------

void gl_renderer::impl::collect(world& w, const camera_view& view) {
    items.clear();
    waters.clear();
    effects.clear();
    vec3 lo{1e30f}, hi{-1e30f};
    w.for_each_object([&](object& o) {
        if (!o.shown()) return;
        for (auto& c : o.components()) {
            if (!c->enabled()) continue;
            if (auto* r = dynamic_cast<const mesh_renderer*>(c.get())) {
                const mesh_data* m = r->resolved();
                if (!m || m->indices.empty()) continue;
                const gpu_mesh* g = upload(*m);
                draw_item it;
                last_blend_version = 0;
                it.vao = blended_vao(*r, *m, *g);
                it.count = g->count;
                if (it.vao == g->vao) {
                    it.lod_vao = g->lod_vao;
                    it.lod_count = g->lod_count;
                }
                it.model = o.world_matrix();
                it.shadow = r->cast_shadow;
                it.slots = g->slots;
                it.mirrored = glm::determinant(glm::mat3(it.model)) < 0;
                for (size_t s = 0; s < kMaxSlots; ++s) {
                    it.colors[s] = r->slot_color(s);
                    if (s < g->slots && it.colors[s].a < 0.999f) it.transparent = true;
                }
                vec3 at = vec3(it.model[3]);
                it.depth = glm::dot(at - view.eye, view.forward);
                it.mesh_lo = m->bounds_min;
                it.mesh_hi = m->bounds_max;
                it.lo = vec3{1e30f};
                it.hi = vec3{-1e30f};
                for (int k = 0; k < 8; ++k) {
                    vec3 corner{k & 1 ? m->bounds_max.x : m->bounds_min.x, k & 2 ? m->bounds_max.y : m->bounds_min.y,
                                k & 4 ? m->bounds_max.z : m->bounds_min.z};
                    vec3 p = vec3(it.model * vec4(corner, 1.0f));
                    it.lo = glm::min(it.lo, p);
                    it.hi = glm::max(it.hi, p);
                }
                if (it.shadow) {
                    lo = glm::min(lo, it.lo);
                    hi = glm::max(hi, it.hi);
                }
                it.vao_key = key_of(r->id());
                it.geometry = last_blend_version;
                track(it);
                items.push_back(it);
            } else if (auto* wa = dynamic_cast<const water*>(c.get())) {
                const vec3 s = o.lossy_scale();
                waters.push_back({wa, o.position(), glm::max(wa->size * vec2{s.x, s.z}, vec2{1.0f})});
            } else if (auto* pe = dynamic_cast<const particle_effect*>(c.get())) {
                if (pe->playing() && !pe->in_canvas()) effects.push_back(pe);
            }
        }
    });
    // Blend caches of renderers that were not drawn this frame are dropped.
    for (auto it = blends.begin(); it != blends.end();) {
        if (it->second.used_frame + 2 < frame) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            it = blends.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = tracks.begin(); it != tracks.end();) {
        if (it->second.seen_frame + 2 < frame)
            it = tracks.erase(it);
        else
            ++it;
    }
    if (static_cache) {
        plan_caches();
    } else {
        caches_valid = false;
        shadow_on = shadow_fbo && lo.x <= hi.x;
        if (shadow_on) fit_shadow(lo, hi);
    }
    make_batches(view);
}

// Four lists over one instance buffer: the still and the moving geometry for
// the sun's depth and the shore footprint (everything, seen or not), and what
// the view shows, opaque batches nearest first so that the depth test spares
// hidden pixels their shading, transparent items one by one back to front.
void gl_renderer::impl::make_batches(const camera_view& view) {
    const frustum seen(view.projection * view.view);
    std::vector<const draw_item*> still, moving, moving_casters, opaque, opaque_moving, transparent;
    // A mover's shadow lies along the sun's direction from it, down to the
    // lowest still caster or the sea: one whose swept box misses the view
    // darkens nothing there and is left out of the sun's depth.
    const float floor_y = std::min(still_lo.y, -1.0f);
    for (draw_item& it : items) {
        (it.moving ? moving : still).push_back(&it);
        if (it.moving && it.shadow && !it.transparent) {
            const vec3 drop = kSunDir * (std::max(0.0f, it.hi.y - floor_y) / kSunDir.y);
            it.shadow_seen = !static_cache || seen.touches(glm::min(it.lo, it.lo - drop), glm::max(it.hi, it.hi - drop));
            if (it.shadow_seen) moving_casters.push_back(&it);
        }
        if (!seen.touches(it.lo, it.hi)) continue;
        if (it.transparent)
            transparent.push_back(&it);
        else
            (still_image && it.moving ? opaque_moving : opaque).push_back(&it);
    }
    // Batch by batch, each one's instances nearest first: a batch's first item is its nearest.
    auto grouped = [](const draw_item* a, const draw_item* b) {
        if (batch_before(*a, *b)) return true;
        if (batch_before(*b, *a)) return false;
        return a->depth < b->depth;
    };
    for (auto* list : {&still, &moving, &moving_casters, &opaque, &opaque_moving})
        std::sort(list->begin(), list->end(), grouped);
    std::sort(transparent.begin(), transparent.end(), [](auto* a, auto* b) { return a->depth > b->depth; });
    // What the view shows a few pixels across is drawn from coarse copies.
    const mat4 vp = view.projection * view.view;
    const float px_per_unit = view.projection[1][1] * 0.5f * static_cast<float>(view_height_px);
    coarse_items.clear();
    coarse_items.reserve(opaque.size() + opaque_moving.size());
    for (auto* list : {&opaque, &opaque_moving})
        for (const draw_item*& it : *list) {
            if (!it->lod_vao) continue;
            const vec4 c = vp * vec4((it->lo + it->hi) * 0.5f, 1.0f);
            if (c.w <= view.near_clip) continue;
            if (glm::length(it->hi - it->lo) / c.w * px_per_unit >= kCoarseBelowPixels) continue;
            draw_item coarse = *it;
            coarse.vao = it->lod_vao;
            coarse.count = it->lod_count;
            coarse_items.push_back(coarse);
            it = &coarse_items.back();
        }
    instance_data.clear();
    auto add = [&](std::vector<draw_batch>& out, const draw_item& it, bool may_join) {
        if (may_join && !out.empty() && same_batch(*out.back().item, it)) {
            ++out.back().instances;
        } else {
            out.push_back({&it, static_cast<uint32_t>(instance_data.size() / kInstanceFloats), 1});
        }
        const float* m = glm::value_ptr(it.model);
        instance_data.insert(instance_data.end(), m, m + 16);
        glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(it.model)));
        const float* n = glm::value_ptr(nm);
        instance_data.insert(instance_data.end(), n, n + 9);
    };
    for (auto* list : {&still_batches, &moving_batches, &moving_caster_batches, &opaque_batches, &opaque_moving_batches,
                       &transparent_batches})
        list->clear();
    for (const draw_item* it : still) add(still_batches, *it, true);
    for (const draw_item* it : moving) add(moving_batches, *it, true);
    for (const draw_item* it : moving_casters) add(moving_caster_batches, *it, true);
    for (const draw_item* it : opaque) add(opaque_batches, *it, true);
    for (const draw_item* it : opaque_moving) add(opaque_moving_batches, *it, true);
    for (const draw_item* it : transparent) add(transparent_batches, *it, false);  // keeps back to front
    for (auto* list : {&opaque_batches, &opaque_moving_batches})
        std::stable_sort(list->begin(), list->end(),
                         [](const draw_batch& a, const draw_batch& b) { return a.item->depth < b.item->depth; });
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_data.size() * sizeof(float)), instance_data.data(),
                 GL_STREAM_DRAW);
}

// Points the instance attributes of the batch's mesh at its run of instances.
void gl_renderer::impl::bind_batch(const draw_batch& b) const {
    glBindVertexArray(b.item->vao);
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    const size_t base = static_cast<size_t>(b.first) * kInstanceStride;
    for (GLuint c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(3 + c);
        glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(base + c * 4 * sizeof(float)));
        glVertexAttribDivisor(3 + c, 1);
    }
    for (GLuint c = 0; c < 3; ++c) {
        glEnableVertexAttribArray(7 + c);
        glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, kInstanceStride,
                              reinterpret_cast<void*>(base + (16 + c * 3) * sizeof(float)));
        glVertexAttribDivisor(7 + c, 1);
    }
}

// Geometry only (shadow and waterline passes): no colours, no facing.
void gl_renderer::impl::draw_batches(const std::vector<draw_batch>& list, bool shadow_casters_only) const {
    for (const draw_batch& b : list) {
        if (shadow_casters_only && (!b.item->shadow || b.item->transparent)) continue;
        bind_batch(b);
        glDrawElementsInstanced(GL_TRIANGLES, b.item->count, GL_UNSIGNED_INT, nullptr, b.instances);
    }
}

// An orthographic sun view around the casters' bounds, on a coarse grid so
// that small moves of a boat do not make the whole map swim.
void gl_renderer::impl::fit_shadow(vec3 lo, vec3 hi) {
    lo = glm::floor(lo / 4.0f) * 4.0f - 2.0f;
    hi = glm::ceil(hi / 4.0f) * 4.0f + 2.0f;
    lo.y = std::min(lo.y, -1.0f);
    vec3 centre = (lo + hi) * 0.5f;
    float radius = glm::length(hi - lo) * 0.5f;
    mat4 light_view = glm::lookAt(centre + kSunDir * radius * 2.0f, centre, vec3{0, 1, 0});
    vec3 llo{1e30f}, lhi{-1e30f};
    for (int k = 0; k < 8; ++k) {
        vec3 corner{k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z};
        vec3 p = vec3(light_view * vec4(corner, 1.0f));
        llo = glm::min(llo, p);
        lhi = glm::max(lhi, p);
    }
    mat4 light_proj = glm::ortho(llo.x, lhi.x, llo.y, lhi.y, -lhi.z - 1.0f, -llo.z + 1.0f);
    light_vp = light_proj * light_view;
}

void gl_renderer::impl::shadow_pass() {
    sampled_shadow = shadow_tex;
    if (!shadow_on) return;
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, shadow_made, shadow_made);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    depth.use();
    depth.set("u_light_vp", light_vp);
    draw_batches(still_batches, true);
    draw_batches(moving_batches, true);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

// The footprint of whatever crosses the waterline, blurred twice: a near field
// for the foam at the shore and a wide one for the shallows.
// Clears `rt` and sets up the mask program seen from above the water, for
// the waterline footprint of whatever is drawn next.
void gl_renderer::impl::begin_footprint(const gl::target& rt, const water_item& wi) {
    glBindFramebuffer(GL_FRAMEBUFFER, rt.fbo);
    glViewport(0, 0, rt.w, rt.h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    mask.use();
    mask.set("u_top_vp", footprint_view(wi));
    mask.set("u_band", vec2{kWaterlineBand.x + wi.origin.y, kWaterlineBand.y + wi.origin.y});
}

void gl_renderer::impl::waterline_pass(const water_item& wi, bool still_only) {
    const vec2 size = wi.size;
    float per = std::max(size.x, size.y) / kMaskTexel > kMaskMax ? std::max(size.x, size.y) / kMaskMax : kMaskTexel;
    int mw = std::max(16, static_cast<int>(size.x / per)), mh = std::max(16, static_cast<int>(size.y / per));
    mask_rt.make(mw, mh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    blur_rt.make(mw, mh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    near_rt.make(mw, mh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    int fw = std::max(8, mw / 4), fh = std::max(8, mh / 4);
    far_src.make(fw, fh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    far_blur.make(fw, fh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    far_rt.make(fw, fh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);

    begin_footprint(mask_rt, wi);
    draw_batches(still_batches, false);
    if (!still_only) draw_batches(moving_batches, false);
    if (!wi.w->shores.empty()) {  // listed shores count as land inside the ellipse
        constexpr int kSeg = 72;
        std::vector<float> tris;
        for (const vec4& e : wi.w->shores)
            for (int i = 0; i < kSeg; ++i) {
                float a0 = 6.2831853f * static_cast<float>(i) / kSeg, a1 = 6.2831853f * static_cast<float>(i + 1) / kSeg;
                tris.insert(tris.end(), {e.x, wi.origin.y, e.y, e.x + std::cos(a0) * e.z, wi.origin.y,
                                         e.y + std::sin(a0) * e.w, e.x + std::cos(a1) * e.z, wi.origin.y,
                                         e.y + std::sin(a1) * e.w});
            }
        glBindVertexArray(shore_vao);
        for (GLuint c = 0; c < 4; ++c) {  // no instance array: one identity model matrix
            glDisableVertexAttribArray(3 + c);
            glVertexAttrib4f(3 + c, c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f, c == 3 ? 1.0f : 0.0f);
        }
        glBindBuffer(GL_ARRAY_BUFFER, shore_vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(tris.size() * sizeof(float)), tris.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(tris.size() / 3));
    }

    blur_chain(mask_rt, blur_rt, near_rt, &far_src, far_blur, far_rt, 2.0f);
}

// The footprint blurred twice: a near field for the foam at the shore and a
// wide one at a quarter of the size for the shallows. `near_step`: texels of
// `mask_src` between the near blur's taps; without `f_src` the near field is
// at the far one's size already and is not downsampled.
void gl_renderer::impl::blur_chain(const gl::target& mask_src, const gl::target& b1, const gl::target& near_dst,
                                   const gl::target* f_src, const gl::target& f_blur, const gl::target& far_dst,
                                   float near_step) {
    blur.use();
    blur.set("u_src", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(empty_vao);
    auto pass = [&](const gl::target& src, const gl::target& dst, vec2 step, float gain) {
        glBindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
        glViewport(0, 0, dst.w, dst.h);
        glBindTexture(GL_TEXTURE_2D, src.tex);
        blur.set("u_step", step);
        blur.set("u_gain", gain);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    };
    const vec2 texel{1.0f / static_cast<float>(mask_src.w), 1.0f / static_cast<float>(mask_src.h)};
    pass(mask_src, b1, {texel.x * near_step, 0}, 1.0f);
    pass(b1, near_dst, {0, texel.y * near_step}, 1.0f);
    if (f_src) pass(near_dst, *f_src, {0, 0}, 1.0f);  // downsample
    const gl::target& fs = f_src ? *f_src : near_dst;
    const vec2 ftexel{1.0f / static_cast<float>(fs.w), 1.0f / static_cast<float>(fs.h)};
    pass(fs, f_blur, {ftexel.x * 2.0f, 0}, 1.0f);
    pass(f_blur, far_dst, {0, ftexel.y * 2.0f}, 1.6f);
}

// ---- still-world caches -----------------------------------------------------------------

void gl_renderer::impl::make_shadow_maps(int size) {
    if (shadow_made == size) return;
    for (GLuint f : {shadow_fbo, static_shadow_fbo})
        if (f) glDeleteFramebuffers(1, &f);
    for (GLuint t : {shadow_tex, static_shadow_tex})
        if (t) glDeleteTextures(1, &t);
    shadow_fbo = static_shadow_fbo = shadow_tex = static_shadow_tex = 0;
    shadow_made = size;
    caches_valid = false;
    // Depth compared in hardware, 2x2 filtered.
    auto make = [&](GLuint& tex, GLuint& fbo) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &fbo);
            fbo = 0;
        }
    };
    make(shadow_tex, shadow_fbo);
    make(static_shadow_tex, static_shadow_fbo);
    if (!shadow_fbo || !static_shadow_fbo) {
        if (shadow_fbo) glDeleteFramebuffers(1, &shadow_fbo);
        shadow_fbo = 0;  // no shadows, everything else still draws
        log::info("shadow map framebuffer incomplete: drawing without shadows");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Still or moving: a renderer is moving from the first frame its pose, mesh or
// blended shape differs from the last, until it has kept still kSettleFrames.
void gl_renderer::impl::track(draw_item& it) {
    pose_track& t = tracks[it.vao_key];
    if (t.seen_frame == 0) {
        t.model = it.model;
        t.vao = it.vao;
        t.geometry = it.geometry;
    } else if (t.model != it.model || t.vao != it.vao || t.geometry != it.geometry) {
        t.model = it.model;
        t.vao = it.vao;
        t.geometry = it.geometry;
        t.moved_frame = frame;
    }
    t.seen_frame = frame;
    it.moving = t.moved_frame != 0 && frame - t.moved_frame < kSettleFrames;
}

// Whether the still set (which renderers, where, their meshes), the sea or the
// shadow size changed since the caches were drawn: one hash of them a frame.
void gl_renderer::impl::plan_caches() {
    uint64_t h = 1469598103934665603ull;
    uint64_t look = h;
    still_lo = vec3{1e30f};
    still_hi = vec3{-1e30f};
    any_moving_caster = any_moving_footprint = false;
    vec3 all_lo{1e30f}, all_hi{-1e30f};
    for (const draw_item& it : items) {
        if (it.shadow) {
            all_lo = glm::min(all_lo, it.lo);
            all_hi = glm::max(all_hi, it.hi);
        }
        if (it.moving) {
            any_moving_footprint = true;
            any_moving_caster |= it.shadow && !it.transparent;
            continue;
        }
        const bool casts = it.shadow && !it.transparent;
        if (!it.transparent) {  // what the still-world image shows of it besides its place
            look = mix_hash(look, it.colors.data(), std::min(it.slots, kMaxSlots) * sizeof(vec4));
            look = mix_hash(look, &it.mirrored, sizeof it.mirrored);
        }
        look = mix_hash(look, &it.transparent, sizeof it.transparent);
        h = mix_hash(h, &it.vao_key, sizeof it.vao_key);
        h = mix_hash(h, &it.vao, sizeof it.vao);
        h = mix_hash(h, &it.count, sizeof it.count);
        h = mix_hash(h, &casts, sizeof casts);
        h = mix_hash(h, glm::value_ptr(it.model), sizeof(mat4));
        if (it.shadow) {
            still_lo = glm::min(still_lo, it.lo);
            still_hi = glm::max(still_hi, it.hi);
        }
    }
    for (const water_item& wi : waters) {
        h = mix_hash(h, &wi.origin, sizeof wi.origin);
        h = mix_hash(h, &wi.size, sizeof wi.size);
        if (!wi.w->shores.empty()) h = mix_hash(h, wi.w->shores.data(), wi.w->shores.size() * sizeof(vec4));
        break;  // only the first sea has shores
    }
    h = mix_hash(h, &shadow_made, sizeof shadow_made);
    look_signature = look;
    rebuild = !caches_valid || h != built_signature;
    built_signature = h;
    caches_valid = true;
    // The sun's view is fitted, as a full redraw fits it, around every caster
    // as they stand when the caches are drawn; a mover that later leaves it
    // casts no shadow there until the next redraw.
    shadow_on = shadow_fbo && still_lo.x <= still_hi.x;
    if (shadow_on && rebuild) fit_shadow(all_lo, all_hi);
}

void gl_renderer::impl::draw_casters(bool moving) {
    depth.use();
    depth.set("u_light_vp", light_vp);
    draw_batches(moving ? moving_caster_batches : still_batches, true);
}

// The still casters' depth is kept; each frame copies it and adds the movers.
void gl_renderer::impl::cached_shadow_pass() {
    sampled_shadow = static_shadow_tex;
    if (!shadow_on) return;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glViewport(0, 0, shadow_made, shadow_made);
    auto copy = [&](glm::ivec4 r) {  // x0, y0, x1, y1 in texels
        glBlitFramebuffer(r.x, r.y, r.z, r.w, r.x, r.y, r.z, r.w, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    };
    if (rebuild) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_shadow_fbo);
        glClear(GL_DEPTH_BUFFER_BIT);
        draw_casters(false);
        mover_rects.clear();
        mover_rects.push_back({0, 0, shadow_made, shadow_made});
    }
    if (any_moving_caster) {
        // Only where movers were drawn last time does the copy differ from
        // the still map: those rectangles are put back, then the movers drawn.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_shadow_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadow_fbo);
        for (const glm::ivec4& r : mover_rects) copy(r);
        mover_rects.clear();
        const float n = static_cast<float>(shadow_made);
        for (const draw_item& it : items) {
            if (!it.moving || !it.shadow || it.transparent || !it.shadow_seen) continue;
            vec2 lo{1e30f}, hi{-1e30f};
            for (int k = 0; k < 8; ++k) {
                vec3 c{k & 1 ? it.hi.x : it.lo.x, k & 2 ? it.hi.y : it.lo.y, k & 4 ? it.hi.z : it.lo.z};
                vec4 p = light_vp * vec4(c, 1.0f);
                vec2 t = (vec2(p) / p.w * 0.5f + 0.5f) * n;
                lo = glm::min(lo, t);
                hi = glm::max(hi, t);
            }
            glm::ivec4 r{std::floor(lo.x) - 2, std::floor(lo.y) - 2, std::ceil(hi.x) + 2, std::ceil(hi.y) + 2};
            r = glm::clamp(r, glm::ivec4(0), glm::ivec4(shadow_made));
            if (r.z > r.x && r.w > r.y) mover_rects.push_back(r);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
        draw_casters(true);
        sampled_shadow = shadow_tex;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
}

void gl_renderer::impl::cached_waterline_pass(const water_item& wi) {
    if (rebuild) waterline_pass(wi, true);
    mov_far_drawn = false;
    if (!any_moving_footprint) return;
    if (q.simple)
        moving_footprint_pass(wi);
    else
        exact_moving_footprint_pass(wi);
}

// The cheap levels' mover footprints: each mover that reaches into the band
// adds its bounds' box at the waterline, blurred as the still footprint's
// near field is, worked out per texel in one pass (the union taken as the
// largest value) at half the still footprint's resolution; their wide field
// (a few hundredths for a boat) is left out. Two triangles a mover instead of
// its mesh and five blurs; the foam's ribbons near a boat run a little
// differently than from its hull's outline.
void gl_renderer::impl::moving_footprint_pass(const water_item& wi) {
    const int mw = std::max(8, mask_rt.w / 2), mh = std::max(8, mask_rt.h / 2);
    mov_near.make(mw, mh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    const vec2 band{kWaterlineBand.x + wi.origin.y, kWaterlineBand.y + wi.origin.y};
    std::vector<float>& v = proxy_verts;
    v.clear();
    // The near field's blur: two 9-tap passes two texels apart, sigma 1.69 taps.
    const float sigma = 1.69f * 2.0f * wi.size.x / static_cast<float>(mask_rt.w);
    for (const draw_item& it : items) {
        if (!it.moving || it.hi.y < band.x || it.lo.y > band.y) continue;
        const vec3 c = (it.mesh_lo + it.mesh_hi) * 0.5f;
        const vec3 centre = vec3(it.model * vec4(c, 1.0f));
        vec3 ax = vec3(it.model[0]), az = vec3(it.model[2]);
        const float sx = glm::length(vec2{ax.x, ax.z}), sz = glm::length(vec2{az.x, az.z});
        if (sx < 1e-6f || sz < 1e-6f) continue;
        const vec2 ux = vec2{ax.x, ax.z} / sx, uz = vec2{az.x, az.z} / sz;
        const vec2 half = vec2{(it.mesh_hi.x - it.mesh_lo.x) * 0.5f * sx, (it.mesh_hi.z - it.mesh_lo.z) * 0.5f * sz};
        const vec2 reach = half + 3.0f * sigma;
        const vec2 k[6] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        for (vec2 q : k) {
            const vec2 local = q * reach;
            const vec2 p = vec2{centre.x, centre.z} + ux * local.x + uz * local.y;
            v.insert(v.end(), {p.x, p.y, local.x, local.y, half.x, half.y});
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mov_near.fbo);
    glViewport(0, 0, mw, mh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_MAX);
    blob.use();
    blob.set("u_top_vp", footprint_view(wi));
    blob.set("u_sigma", sigma);
    glBindVertexArray(blob_vao);
    glBindBuffer(GL_ARRAY_BUFFER, blob_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 6));
    glBlendEquation(GL_FUNC_ADD);
    glDisable(GL_BLEND);
}

// The movers' own meshes into a footprint of the still one's size, through
// the same blurs: the sea adds the two, which for footprints apart is what
// blurring them together gives. It costs the movers' vertices and five blurs,
// little on a GPU; the cheap levels use moving_footprint_pass instead.
void gl_renderer::impl::exact_moving_footprint_pass(const water_item& wi) {
    const int mw = mask_rt.w, mh = mask_rt.h, fw = far_rt.w, fh = far_rt.h;
    for (gl::target* t : {&mov_mask, &mov_blur, &mov_near}) t->make(mw, mh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    for (gl::target* t : {&mov_far_src, &mov_far_blur, &mov_far}) t->make(fw, fh, GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    begin_footprint(mov_mask, wi);
    draw_batches(moving_batches, false);
    blur_chain(mov_mask, mov_blur, mov_near, &mov_far_src, mov_far_blur, mov_far, 2.0f);
    mov_far_drawn = true;
}

void gl_renderer::impl::mark(const char* pass) {
    if (!timing) return;
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    times.emplace_back(pass, std::chrono::duration<double, std::milli>(now - mark_at).count());
    mark_at = now;
}

void gl_renderer::impl::set_lighting(gl::program& p, const camera_view& view) {
    p.set("u_vignette", vignette_params);
    p.set("u_sun_dir", kSunDir);
    p.set("u_sun_color", kSunColor);
    p.set("u_sky_color", kSkyLight);
    p.set("u_ground_color", kGroundLight);
    p.set("u_eye", view.eye);
    p.set("u_fog_color", kFogColor);
    p.set("u_fog", vec2{view.far_clip * 0.35f, view.far_clip * 0.9f});
    p.set("u_shadow_on", shadow_on ? 1.0f : 0.0f);
    p.set("u_shadow_texel", vec2{1.0f / static_cast<float>(shadow_made)});
    p.set("u_light_vp", light_vp);
    p.set("u_shadow_map", 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sampled_shadow);
    glActiveTexture(GL_TEXTURE0);
}

void gl_renderer::impl::draw_meshes(const camera_view& view, const std::vector<draw_batch>& list, gl::program& prog) {
    prog.use();
    prog.set("u_view_proj", view.projection * view.view);
    set_lighting(prog, view);
    vec3 tint = waters.empty() ? vec3{0.3f, 0.75f, 0.8f} : vec3(waters.front().w->shallow_color);
    prog.set("u_water_tint", tint);
    const GLint colors = prog.loc("u_colors");
    for (const draw_batch& b : list) {
        // Recipes wind fronts counter-clockwise in a right-handed frame; the
        // left-handed view shows them clockwise, and a mirroring scale flips that again.
        glFrontFace(b.item->mirrored ? GL_CCW : GL_CW);
        glUniform4fv(colors, static_cast<GLsizei>(kMaxSlots), glm::value_ptr(b.item->colors[0]));
        bind_batch(b);
        glDrawElementsInstanced(GL_TRIANGLES, b.item->count, GL_UNSIGNED_INT, nullptr, b.instances);
    }
}

void gl_renderer::impl::draw_water(const camera_view& view, const water_item& wi, float time) {
    const water& wa = *wi.w;
    gl::program& water_prog = q.simple ? (folded ? water_simple_v : water_simple) : (folded ? water_v : this->water_prog);
    water_prog.use();
    water_prog.set("u_view_proj", view.projection * view.view);
    set_lighting(water_prog, view);
    water_prog.set("u_sky_color", kSkyReflect);
    water_prog.set("u_origin", wi.origin);
    water_prog.set("u_size", wi.size);
    water_prog.set("u_time", time * wa.speed);
    water_prog.set("u_wave", wa.wave_height);
    water_prog.set("u_deep", vec3(wa.deep_color));
    water_prog.set("u_shallow", vec3(wa.shallow_color));
    water_prog.set("u_foam", vec3(wa.foam_color));
    water_prog.set("u_near", 2);
    water_prog.set("u_far", 3);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, near_rt.tex);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, far_rt.tex);
    water_prog.set("u_moving_near", 4);
    water_prog.set("u_moving_far", 6);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, static_cache && any_moving_footprint ? mov_near.tex : zero_rt.tex);
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_2D, static_cache && mov_far_drawn ? mov_far.tex : zero_rt.tex);
    if (q.simple) {
        water_prog.set("u_noise", 5);
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, noise_tex);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(q.simple ? water_simple_vao : water_vao);
    glDrawElements(GL_TRIANGLES, q.simple ? water_simple_count : water_count, GL_UNSIGNED_INT, nullptr);
}

void gl_renderer::impl::draw_particles(const camera_view& view, const std::vector<const particle_effect*>& list,
                                       bool canvas_space) {
    particle_verts.clear();
    for (const particle_effect* e : list) {
        const float kind = static_cast<float>(e->particle_shape());
        for (const auto& p : e->particles()) {
            if (p.life <= 0) continue;
            float size = e->size_at(p);
            color c = e->color_at(p);
            if (size <= 0 || c.a <= 0.003f) continue;
            for (vec2 k : {vec2{-1, -1}, vec2{1, -1}, vec2{1, 1}, vec2{-1, -1}, vec2{1, 1}, vec2{-1, 1}})
                particle_verts.insert(particle_verts.end(),
                                      {p.pos.x, p.pos.y, p.pos.z, k.x, k.y, size, p.angle, c.r, c.g, c.b, c.a, kind, p.phase});
        }
    }
    if (particle_verts.empty()) return;
    gl::program& particle = folded && !canvas_space ? particle_v : this->particle;
    particle.use();
    mat4 vp = view.projection * view.view;
    vec3 right{1, 0, 0}, up{0, 1, 0};
    if (!canvas_space) {
        mat4 inv = glm::inverse(view.view);
        right = vec3(inv[0]);
        up = vec3(inv[1]);
    }
    particle.set("u_view_proj", vp);
    particle.set("u_vignette", vignette_params);
    particle.set("u_right", right);
    particle.set("u_up", up);
    glBindVertexArray(particle_vao);
    glBindBuffer(GL_ARRAY_BUFFER, particle_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particle_verts.size() * sizeof(float)), particle_verts.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(particle_verts.size() / 13));
}

// Samples the scene's own buffer is drawn with: none when not wanted, when the
// window is multisampled itself, or when nothing can be.
int gl_renderer::impl::wanted_samples() const {
    if (!multisample || q.samples == 0) return 0;
    GLint samples = 0, max_samples = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
    if (samples > 0 || max_samples < 2) return 0;
    return std::min(q.samples, static_cast<int>(max_samples));
}

// The scene goes to the window directly, through a multisampled buffer, or
// into a texture when it is drawn at less than the window's size or over the
// still-world image (whose depth must copy into a buffer of its own format).
void gl_renderer::impl::bind_main_target(int w, int h) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const int want = wanted_samples();
    const int sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * q.scale)));
    const int sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * q.scale)));
    scene_w = w;
    scene_h = h;
    offscreen_scene = false;
    target_kind = scene_target::window;
    if (want == 0 && (still_image || sw != w || sh != h)) {
        bool ok = scene_rt.make(sw, sh, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        if (ok && (scene_depth_w != sw || scene_depth_h != sh)) {
            if (!scene_depth) glGenRenderbuffers(1, &scene_depth);
            glBindRenderbuffer(GL_RENDERBUFFER, scene_depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, sw, sh);
            glBindFramebuffer(GL_FRAMEBUFFER, scene_rt.fbo);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_depth);
            scene_depth_w = sw;
            scene_depth_h = sh;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, scene_rt.fbo);
        if (ok && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            scene_w = sw;
            scene_h = sh;
            target_kind = scene_target::texture;
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        still_image = false;
        return;  // drawn into the window at its size
    }
    still_image = false;
    if (want == 0 && sw == w && sh == h) return;
    if (!msaa_fbo || msaa_w != sw || msaa_h != sh || msaa_samples != want) {
        if (!msaa_fbo) {
            glGenFramebuffers(1, &msaa_fbo);
            glGenRenderbuffers(1, &msaa_color);
            glGenRenderbuffers(1, &msaa_depth);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, want, GL_RGBA8, sw, sh);
        glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, want, GL_DEPTH_COMPONENT24, sw, sh);
        glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
        msaa_w = sw;
        msaa_h = sh;
        msaa_samples = want;
        msaa_ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!msaa_ok) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    scene_w = sw;
    scene_h = sh;
    offscreen_scene = true;
    target_kind = scene_target::multisampled;
    glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
}

// The scene texture to the window, scaled up when it was drawn smaller: a
// plain copy, the scene's programs having drawn the vignette already.
void gl_renderer::impl::composite_to_window(int w, int h) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene_rt.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool scaled = scene_w != w || scene_h != h;
    glBlitFramebuffer(0, 0, scene_w, scene_h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
}

// Copies the still-world image into the scene target, drawing it first when
// its signature changed. The scene target must be bound (scene_target::texture).
// The image's targets at the scene's size; false when they cannot be made.
bool gl_renderer::impl::make_still_image() {
    if (image_w != scene_w || image_h != scene_h || !image_fbo) {
        if (!image_fbo) glGenFramebuffers(1, &image_fbo);
        for (GLuint t : {image_color, image_sun, image_depth})
            if (t) glDeleteTextures(1, &t);
        auto tex = [&](GLenum internal, GLenum format, GLenum type, GLint filter) {
            GLuint t = 0;
            glGenTextures(1, &t);
            glBindTexture(GL_TEXTURE_2D, t);
            glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), scene_w, scene_h, 0, format, type, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            return t;
        };
        image_color = tex(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
        image_sun = tex(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST);
        image_depth = tex(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, image_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image_color, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, image_sun, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, image_depth, 0);
        image_ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        image_w = scene_w;
        image_h = scene_h;
        image_valid = false;
    }
    return image_ok;
}

void gl_renderer::impl::draw_still_world(const camera_view& view) {
    // Everything the image's pixels depend on.
    uint64_t h = mix_hash(built_signature, &look_signature, sizeof look_signature);
    for (const mat4* m : {&view.view, &view.projection, static_cast<const mat4*>(&light_vp)})
        h = mix_hash(h, glm::value_ptr(*m), sizeof(mat4));
    h = mix_hash(h, &view.eye, sizeof view.eye);
    h = mix_hash(h, &view.far_clip, sizeof view.far_clip);
    const vec3 tint = waters.empty() ? vec3{0.3f, 0.75f, 0.8f} : vec3(waters.front().w->shallow_color);
    h = mix_hash(h, &tint, sizeof tint);
    h = mix_hash(h, &q.simple, sizeof q.simple);
    h = mix_hash(h, &shadow_on, sizeof shadow_on);
    if (!image_valid || h != image_signature) {
        glBindFramebuffer(GL_FRAMEBUFFER, image_fbo);
        glViewport(0, 0, scene_w, scene_h);
        const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, both);
        glClearColor(kSkyBottom.r, kSkyBottom.g, kSkyBottom.b, 1.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const GLfloat none[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 1, none);  // the sky takes no shadow
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        sky_v.use();
        sky_v.set("u_vignette", vignette_params);
        sky_v.set("u_top", kSkyTop);
        sky_v.set("u_bottom", kSkyBottom);
        glBindVertexArray(empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // Lit by the still casters' shadows alone: the movers' are taken off each frame.
        const GLuint frame_shadow = sampled_shadow;
        sampled_shadow = static_shadow_tex;
        draw_meshes(view, opaque_batches, q.simple ? mesh_still_simple : mesh_still);
        sampled_shadow = frame_shadow;
        glDisable(GL_CULL_FACE);
        glDrawBuffers(1, both);
        image_signature = h;
        image_valid = true;
        ++image_draws;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, image_fbo);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scene_rt.fbo);
    glBlitFramebuffer(0, 0, scene_w, scene_h, 0, 0, scene_w, scene_h, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, scene_rt.fbo);
    glViewport(0, 0, scene_w, scene_h);
    if (shadow_on && any_moving_caster) take_off_mover_shadows(view);
}

// Where the movers darken the still world: the map with them against the
// still map at each pixel's point, the difference taken off the image's light.
// Only the screen rectangles their shadows can reach are shaded, one quad a
// mover; each pixel is written from the image, so overlaps do no harm.
void gl_renderer::impl::take_off_mover_shadows(const camera_view& view) {
    const mat4 vp = view.projection * view.view;
    // A mover's shadow lies along the sun's direction from it, down to the lowest still caster.
    const float floor_y = std::min(still_lo.y, 0.0f);
    std::vector<float>& v = proxy_verts;
    v.clear();
    for (const draw_item& it : items) {
        if (!it.moving || !it.shadow || it.transparent || !it.shadow_seen) continue;
        const float reach = std::max(0.0f, (it.hi.y - floor_y) / kSunDir.y);
        vec2 lo{1e30f}, hi{-1e30f};
        for (int k = 0; k < 16; ++k) {
            vec3 c{k & 1 ? it.hi.x : it.lo.x, k & 2 ? it.hi.y : it.lo.y, k & 4 ? it.hi.z : it.lo.z};
            if (k & 8) c -= kSunDir * reach;
            const vec4 p = vp * vec4(c, 1.0f);
            if (p.w <= 1e-4f) {  // a corner behind the eye: the whole view
                lo = vec2{-1.0f};
                hi = vec2{1.0f};
                break;
            }
            lo = glm::min(lo, vec2(p) / p.w);
            hi = glm::max(hi, vec2(p) / p.w);
        }
        // A pixel's margin, then clamped to the view.
        const vec2 px{2.0f / static_cast<float>(scene_w), 2.0f / static_cast<float>(scene_h)};
        lo = glm::max(lo - px, vec2{-1.0f});
        hi = glm::min(hi + px, vec2{1.0f});
        if (lo.x >= hi.x || lo.y >= hi.y) continue;
        v.insert(v.end(), {lo.x, lo.y, hi.x, lo.y, hi.x, hi.y, lo.x, lo.y, hi.x, hi.y, lo.x, hi.y});
    }
    if (v.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    gl::program& prog = q.simple ? still_shadow_simple : still_shadow;
    prog.use();
    set_lighting(prog, view);
    prog.set("u_screen_to_light", light_vp * glm::inverse(vp));
    prog.set("u_color", 5);
    prog.set("u_depth", 2);
    prog.set("u_sun_part", 3);
    prog.set("u_still_map", 4);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, image_depth);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, image_sun);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, static_shadow_tex);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, image_color);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(rect_vao);
    glBindBuffer(GL_ARRAY_BUFFER, rect_vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / 2));
    glDepthMask(GL_TRUE);
}

// A multisampled resolve must match formats exactly, and the window's may
// differ (RGB8, RGB565): resolve into RGBA8 first, then copy to the window,
// scaled up when the scene was drawn smaller.
void gl_renderer::impl::resolve(int w, int h) {
    if (!offscreen_scene) return;
    GLuint src = msaa_fbo;
    if (msaa_samples > 0) {
        resolved.make(scene_w, scene_h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.fbo);
        glBlitFramebuffer(0, 0, scene_w, scene_h, 0, 0, scene_w, scene_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        src = resolved.fbo;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool scaled = scene_w != w || scene_h != h;
    glBlitFramebuffer(0, 0, scene_w, scene_h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    offscreen_scene = false;
}

// ---- public ---------------------------------------------------------------------------

gl_renderer::gl_renderer() : m_(std::make_unique<impl>()) {}

gl_renderer::~gl_renderer() {
    if (m_) m_->release();
}

bool is_software_renderer(std::string_view name) {
    // Mesa's CPU rasterisers, Chrome's SwiftShader and Windows' WARP, as
    // GL_RENDERER or a browser's unmasked renderer names them.
    for (std::string_view cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader",
                                 "Basic Render Driver", "Microsoft Basic Render"})
        if (name.find(cpu) != std::string_view::npos) return true;
    return false;
}

namespace {
#ifdef __EMSCRIPTEN__
// A browser says "WebKit WebGL" for every GPU; WEBGL_debug_renderer_info,
// where the browser offers it, names the real one.
EM_JS(char*, qm_unmasked_renderer, (), {
    var name = "";
    try {
        var gl = Module.ctx || (typeof GLctx !== "undefined" ? GLctx : null);
        var ext = gl && gl.getExtension("WEBGL_debug_renderer_info");
        if (ext) name = String(gl.getParameter(ext.UNMASKED_RENDERER_WEBGL));
    } catch (e) {
    }
    var n = lengthBytesUTF8(name) + 1;
    var out = _malloc(n);
    if (out) stringToUTF8(name, out, n);
    return out;
});
#endif

std::string renderer_name() {
    const char* n = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::string name = n ? n : "";
#ifdef __EMSCRIPTEN__
    if (char* unmasked = qm_unmasked_renderer()) {
        if (*unmasked) name += std::string(" (") + unmasked + ")";
        std::free(unmasked);
    }
#endif
    return name;
}
}  // namespace

bool gl_renderer::init(std::string& error) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        error = "no OpenGL ES context is current";
        return false;
    }
    if (!m_->init(error)) return false;
    const std::string name = renderer_name();
    m_->software = is_software_renderer(name);
    log::info(std::string("renderer: ") + version + " on " + name);
    return true;
}

bool gl_renderer::software() const { return m_->software; }

void gl_renderer::set_multisample(bool on) { m_->multisample = on; }

void gl_renderer::draw(world& w, int fb_w, int fb_h) {
    if (fb_w <= 0 || fb_h <= 0) return;
    impl& m = *m_;
    ++m.frame;
    m.times.clear();
    if (m.timing) {
        glFinish();
        m.mark_at = std::chrono::steady_clock::now();
    }
    m.make_shadow_maps(m.static_cache ? m.q.shadow_size : kShadowSize);
    const float aspect = static_cast<float>(fb_w) / static_cast<float>(fb_h);
    const camera_view view = main_camera_view(w, aspect);
    // The still-world image needs a scene of its own, not multisampled.
    m.still_image = m.static_cache && m.image_allowed && m.wanted_samples() == 0;
    m.view_height_px = std::max(1, static_cast<int>(std::lround(static_cast<float>(fb_h) * m.q.scale)));
    m.collect(w, view);
    m.mark("collect");
    if (m.static_cache) {
        m.cached_shadow_pass();
        m.mark("shadows");
        if (!m.waters.empty()) m.cached_waterline_pass(m.waters.front());
    } else {
        m.shadow_pass();
        m.mark("shadows");
        if (!m.waters.empty()) m.waterline_pass(m.waters.front(), false);
    }
    m.mark("waterline");

    const bool planned_image = m.still_image;
    m.bind_main_target(fb_w, fb_h);
    if (planned_image && !m.still_image) {
        // No texture to draw into: the still opaque meshes are drawn with the movers.
        m.opaque_batches.insert(m.opaque_batches.end(), m.opaque_moving_batches.begin(), m.opaque_moving_batches.end());
        m.opaque_moving_batches.clear();
    }
    // Drawn into a texture, the scene's programs take the vignette on themselves.
    m.folded = m.target_kind == scene_target::texture;
    m.vignette_params = {0.0f, aspect, 1.0f / static_cast<float>(m.scene_w), 1.0f / static_cast<float>(m.scene_h)};
    gl::program& lit = m.q.simple ? (m.folded ? m.mesh_simple_v : m.mesh_simple) : (m.folded ? m.mesh_v : m.mesh);
    if (m.still_image && m.make_still_image()) {
        m.draw_still_world(view);
        m.mark("still world");
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        m.draw_meshes(view, m.opaque_moving_batches, lit);
        m.mark("opaque");
    } else {
        glViewport(0, 0, m.scene_w, m.scene_h);
        glClearColor(kSkyBottom.r, kSkyBottom.g, kSkyBottom.b, 1.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        gl::program& sky = m.folded ? m.sky_v : m.sky;
        sky.use();
        sky.set("u_vignette", m.vignette_params);
        sky.set("u_top", kSkyTop);
        sky.set("u_bottom", kSkyBottom);
        glBindVertexArray(m.empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        m.mark("sky");

        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);  // thin recipe parts have two sides
        glCullFace(GL_BACK);
        m.draw_meshes(view, m.opaque_batches, lit);
        m.draw_meshes(view, m.opaque_moving_batches, lit);  // empty unless the image could not be made
        m.mark("opaque");
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const float time = static_cast<float>(std::fmod(w.time(), 3600.0));
    glDisable(GL_CULL_FACE);
    for (const water_item& wi : m.waters) m.draw_water(view, wi, time);
    m.mark("sea");
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    m.draw_meshes(view, m.transparent_batches, lit);
    glFrontFace(GL_CCW);
    glDisable(GL_CULL_FACE);
    m.draw_particles(view, m.effects, false);
    m.mark("transparent");

    glDisable(GL_DEPTH_TEST);
    const bool scaled = m.offscreen_scene && (m.scene_w != fb_w || m.scene_h != fb_h);
    if (m.target_kind == scene_target::texture) {
        m.composite_to_window(fb_w, fb_h);
        m.mark("composite");
    } else {
        // A multisampled scene drawn smaller takes the vignette at its own
        // size and goes up to the window's before the UI, which stays sharp.
        m.vignette.use();
        m.vignette.set("u_aspect", aspect);
        glBindVertexArray(m.empty_vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        m.mark("vignette");
        if (scaled) {
            m.resolve(fb_w, fb_h);
            glViewport(0, 0, fb_w, fb_h);
            m.mark("upscale");
        }
    }
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    m.ui_layer.draw(w, fb_w, fb_h, [&](const mat4& proj, const std::vector<const particle_effect*>& list) {
        camera_view flat;
        flat.projection = proj;
        m.draw_particles(flat, list, true);
    });
    m.mark("ui");
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    const bool resolving = m.offscreen_scene;
    m.resolve(fb_w, fb_h);
    glBindVertexArray(0);
    if (resolving && !scaled) m.mark("resolve");
}

void gl_renderer::set_quality(int level) {
    const quality_preset p = preset_of(level);
    if (p.scale != m_->q.scale || p.samples != m_->q.samples || p.shadow_size != m_->q.shadow_size ||
        p.simple != m_->q.simple)
        log::info(std::string("drawing at ") + quality_name(level) + " quality");
    m_->q = p;
}

void gl_renderer::set_static_cache(bool on) {
    m_->static_cache = on;
    m_->caches_valid = false;
    m_->image_valid = false;
}

void gl_renderer::finish() { glFinish(); }

void gl_renderer::set_pass_timing(bool on) { m_->timing = on; }

uint64_t gl_renderer::still_image_draws() const { return m_->image_draws; }

void gl_renderer::set_still_image(bool on) { m_->image_allowed = on; }

const std::vector<std::pair<std::string, double>>& gl_renderer::pass_times() const { return m_->times; }

bool gl_renderer::save_png(const std::string& path, int w, int h) {
    if (w <= 0 || h <= 0) return false;
    std::vector<unsigned char> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    while (glGetError() != GL_NO_ERROR) {
    }  // only this read's own errors count
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    if (glGetError() != GL_NO_ERROR) return false;
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> flipped(px.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(px.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(h - 1 - y) * row), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    return stbi_write_png(path.c_str(), w, h, 4, flipped.data(), static_cast<int>(row)) != 0;
}

}  // namespace qm
