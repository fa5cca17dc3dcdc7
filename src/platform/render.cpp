/*
 * Resolves mesh names and slot colours, and simulates particles on the world's frame time. A mesh
 * renderer caches its mesh by name and tops up its colour list from the recipe. A particle effect
 * starts in play, which picks the preset, seeds the generator and fixes the unit scale before the
 * first burst; update then emits, ages and moves particles in a fixed pool. Drawing code gets size
 * and colour from each particle's age through size_at and color_at. Water holds settings only,
 * exposed as reflected fields.
 */
#include "render.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "log.hpp"
#include "ui.hpp"

namespace qm {

// ---- meshes ---------------------------------------------------------------------

namespace {
// Room set aside for colours, so that a list growing up to this size keeps its elements in place
// and pointers to them stay valid.
constexpr size_t kMaterialReserve = 16;

std::map<std::string, std::unique_ptr<mesh_data>, std::less<>>& code_meshes() {
    static std::map<std::string, std::unique_ptr<mesh_data>, std::less<>> m;
    return m;
}

// Meshes added from code are searched first, so they hide a recipe of the same name.
const mesh_data* lookup_mesh(std::string_view name) {
    auto& m = code_meshes();
    if (auto it = m.find(name); it != m.end()) return it->second.get();
    return name.empty() ? nullptr : find_mesh(name);
}
}  // namespace

namespace {
// Accepts a hex string or a list of three or four numbers; alpha stays 1 when left out. For
// "#ff8000" the loop reads the pairs at 1, 3 and 5, giving 1.0, about 0.502 and 0.
color read_color(const json& j) {
    if (j.is_string()) {
        const std::string t = j.get<std::string>();
        // All digits are checked up front because std::stoi would throw its own exception type,
        // which the field_error handler in color_list's from does not catch.
        bool hex = (t.size() == 7 || t.size() == 9) && t[0] == '#' &&
                   t.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!hex) throw field_error("expected \"#rrggbb\" or \"#rrggbbaa\"");
        color c{1.0f};
        for (size_t i = 0; i < (t.size() - 1) / 2; ++i)
            c[static_cast<glm::length_t>(i)] = static_cast<float>(std::stoi(t.substr(1 + i * 2, 2), nullptr, 16)) / 255.0f;
        return c;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) throw field_error("expected [r, g, b], [r, g, b, a] or \"#rrggbb\"");
    color c{1.0f};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) throw field_error("expected numbers from 0 to 1");
        c[static_cast<glm::length_t>(i)] = j[i].get<float>();
    }
    return c;
}
}  // namespace

json field_traits<color_list>::to(const color_list& v, const ref_codec&) {
    json a = json::array();
    for (const color& c : v) a.push_back({c.r, c.g, c.b, c.a});
    return a;
}

void field_traits<color_list>::from(color_list& v, const json& j, const ref_codec&) {
    if (!j.is_array()) throw field_error("expected a list of colours");
    color_list out;
    // The move below hands this buffer to v, so the reserve made here carries over and later
    // top-ups to 16 slots need no reallocation. Pointers into the previous list do not survive the
    // assignment.
    out.reserve(std::max<size_t>(j.size(), 16));
    for (size_t i = 0; i < j.size(); ++i) {
        try {
            out.push_back(read_color(j[i]));
        } catch (const field_error& e) {
            throw field_error("[" + std::to_string(i) + "]: " + e.what());
        }
    }
    v = std::move(out);
}

void add_code_mesh(std::string name, mesh_data m) {
    // A replaced mesh stays alive: renderers and GPU caches know it by address.
    static std::vector<std::unique_ptr<mesh_data>> replaced;
    // operator[] creates an empty slot for a new name, so a non-null slot means a mesh is being
    // replaced.
    auto& slot = code_meshes()[std::move(name)];
    if (slot) replaced.push_back(std::move(slot));
    slot = std::make_unique<mesh_data>(std::move(m));
}

// Setting the mesh field by name writes only the string. resolved() notices the change by itself,
// whereas the set_mesh operation also tops up the colours.
void mesh_renderer::reflect(type_builder<mesh_renderer>& t) {
    t.field("mesh", &mesh_renderer::mesh);
    t.field("materials", &mesh_renderer::materials);
    t.field("blend_weights", &mesh_renderer::blend_weights);
    t.field("cast_shadow", &mesh_renderer::cast_shadow);
    t.op("set_mesh", &mesh_renderer::set_mesh);
}

void mesh_renderer::awake() { fill_materials(); }

void mesh_renderer::fill_materials() {
    const mesh_data* m = resolved();
    size_t want = std::max(kMaterialReserve, m ? m->default_colors.size() : 0);
    if (materials.capacity() < want) materials.reserve(want);
    if (!m) return;
    // Starts at the current size, so colours already given are kept: with two listed and four in
    // the recipe, only slots 2 and 3 are appended.
    for (size_t i = materials.size(); i < m->default_colors.size(); ++i) materials.push_back(m->default_colors[i]);
}

void mesh_renderer::set_mesh(std::string name) {
    mesh = std::move(name);
    fill_materials();
}

const mesh_data* mesh_renderer::resolved() const {
    // The flag is needed because an empty mesh name equals the initial resolved_name_ and would
    // pass for a finished lookup. A null result is cached too, so a missing mesh is not searched
    // for again until the name changes.
    if (!looked_up_ || resolved_name_ != mesh) {
        looked_up_ = true;
        resolved_name_ = mesh;
        resolved_ = lookup_mesh(mesh);
    }
    return resolved_;
}

color mesh_renderer::slot_color(size_t i) const {
    if (i < materials.size()) return materials[i];
    const mesh_data* m = resolved();
    if (m && i < m->default_colors.size()) return m->default_colors[i];
    return color{1.0f};
}

// ---- particle presets ---------------------------------------------------------------

struct particle_preset {
    const char* name;
    particle_effect::shape shape;
    int burst;            // particles at the start of a play
    float rate;           // particles per second while emitting
    float life_min, life_max;  // seconds
    float spawn_radius;   // units around the origin (flattened to the ground for splashes)
    float up_min, up_max;      // units per second, upwards
    float out_min, out_max;    // units per second, outwards in the ground plane
    float gravity;        // units per second squared, downwards
    float drag;           // 1 / seconds
    float size_min, size_max;  // units
    float grow;           // end size / start size
    float spin_max;       // radians per second
    std::array<color, 4> colors;
};

namespace {

constexpr color rgb(float r, float g, float b, float a = 1.0f) { return color{r, g, b, a}; }

// Rows are positional and follow the member order of particle_preset. The array size must match
// the number of rows, since an extra entry would have a null name that find_preset compares
// against. Row 0 must stay "sparkle", the fallback for unknown names.
const std::array<particle_preset, 9>& presets() {
    using s = particle_effect::shape;
    static const std::array<particle_preset, 9> table{{
        {"sparkle", s::star, 4, 14, 0.5f, 1.0f, 0.7f, 0.3f, 0.8f, 0.0f, 0.2f, 0, 0.5f, 0.25f, 0.45f, 0.6f, 2.0f,
         {rgb(1, 1, 1), rgb(1, 0.97f, 0.7f), rgb(1, 0.85f, 0.35f), rgb(0.85f, 0.95f, 1)}},
        {"splash", s::droplet, 26, 0, 0.5f, 0.9f, 0.3f, 2.5f, 4.5f, 1.0f, 2.5f, 9, 0.5f, 0.12f, 0.25f, 0.5f, 0,
         {rgb(1, 1, 1), rgb(0.85f, 0.97f, 1), rgb(0.7f, 0.92f, 1), rgb(1, 1, 1)}},
        {"smoke", s::soft, 2, 8, 1.2f, 2.0f, 0.2f, 0.6f, 1.2f, 0.05f, 0.25f, 0, 0.4f, 0.35f, 0.5f, 2.6f, 0.6f,
         {rgb(0.92f, 0.92f, 0.95f, 0.7f), rgb(0.85f, 0.86f, 0.9f, 0.7f), rgb(1, 1, 1, 0.6f), rgb(0.8f, 0.8f, 0.84f, 0.7f)}},
        {"confetti", s::confetti, 40, 0, 1.5f, 2.5f, 0.3f, 4.0f, 7.0f, 1.5f, 3.0f, 6, 1.8f, 0.18f, 0.28f, 1.0f, 9.0f,
         {rgb(1, 0.36f, 0.55f), rgb(1, 0.84f, 0.2f), rgb(0.25f, 0.8f, 0.95f), rgb(0.45f, 0.9f, 0.4f)}},
        {"coins", s::coin, 12, 0, 0.8f, 1.2f, 0.2f, 3.5f, 5.5f, 0.8f, 1.8f, 12, 0.3f, 0.3f, 0.4f, 1.0f, 8.0f,
         {rgb(1, 0.82f, 0.2f), rgb(1, 0.76f, 0.15f), rgb(1, 0.88f, 0.35f), rgb(0.98f, 0.8f, 0.25f)}},
        {"bubbles", s::ring, 3, 6, 1.0f, 2.0f, 0.5f, 0.4f, 0.8f, 0.0f, 0.15f, 0, 0.3f, 0.1f, 0.22f, 1.2f, 0,
         {rgb(1, 1, 1, 0.85f), rgb(0.85f, 0.96f, 1, 0.85f), rgb(1, 1, 1, 0.7f), rgb(0.9f, 1, 1, 0.8f)}},
        {"creation", s::star, 28, 0, 0.6f, 1.1f, 0.4f, 0.5f, 2.0f, 2.0f, 3.5f, 2, 2.0f, 0.3f, 0.5f, 0.3f, 3.0f,
         {rgb(1, 1, 1), rgb(1, 0.88f, 0.4f), rgb(0.7f, 0.95f, 1), rgb(1, 0.95f, 0.75f)}},
        // Broken stone: chunky, tumbling, falling back fast.
        {"debris", s::confetti, 12, 0, 0.6f, 1.0f, 0.4f, 2.5f, 4.0f, 1.5f, 3.0f, 9, 0.6f, 0.12f, 0.25f, 1.0f, 8.0f,
         {rgb(0.66f, 0.61f, 0.55f), rgb(0.79f, 0.74f, 0.68f), rgb(0.49f, 0.45f, 0.4f), rgb(0.95f, 0.84f, 0.6f)}},
        {"wake", s::soft, 1, 10, 1.0f, 1.6f, 0.35f, 0.0f, 0.05f, 0.1f, 0.4f, 0, 1.2f, 0.3f, 0.45f, 2.4f, 0,
         {rgb(1, 1, 1, 0.55f), rgb(0.95f, 1, 1, 0.5f), rgb(1, 1, 1, 0.45f), rgb(0.9f, 0.98f, 1, 0.5f)}},
    }};
    return table;
}

const particle_preset& find_preset(const std::string& name) {
    for (auto& p : presets())
        if (name == p.name) return p;
    static std::set<std::string> warned;
    // insert reports true only for a name not seen before, which limits the notice to one per name
    // across all effects.
    if (warned.insert(name).second) log::notice("unknown particle preset '" + name + "': playing 'sparkle'");
    return presets()[0];
}

// The object itself counts, not just its ancestors.
bool under_canvas(const object& o) {
    for (const object* p = &o; p; p = p->parent())
        if (p->get<canvas>()) return true;
    return false;
}

}  // namespace

// ---- particle effect -----------------------------------------------------------------

void particle_effect::reflect(type_builder<particle_effect>& t) {
    t.field("preset", &particle_effect::preset);
    t.field("looping", &particle_effect::looping);
    t.field("play_on_start", &particle_effect::play_on_start);
    t.field("duration", &particle_effect::duration);
    t.op("play", &particle_effect::play);
    t.op("stop", &particle_effect::stop);
}

// Called from play and from update, so changing the preset during a play takes effect at the next
// simulated update, also for the gravity, drag and shape of particles in flight. The cached
// pointer stays valid because the table is static.
void particle_effect::resolve_preset() {
    if (preset_ && preset_name_ == preset) return;
    preset_name_ = preset;
    preset_ = &find_preset(preset);
}

particle_effect::shape particle_effect::particle_shape() const {
    return preset_ ? preset_->shape : shape::star;
}

void particle_effect::start() {
    if (play_on_start) play();
}

// Restarts emission without clearing the pool, so particles from an earlier play keep their slots
// and finish. The preset, seed, canvas flag and unit must all be set before emit, which uses every
// one of them.
void particle_effect::play() {
    resolve_preset();
    const auto& d = *preset_;
    // Counted before seeding, so a second play is seeded differently from the first.
    ++plays_;
    // Seeded by the component's slot and the play count: the same effect in
    // the same scene replays the same way, and the world's sequence is untouched.
    rng_.seed(0x51ED2701u ^ (static_cast<uint64_t>(id().index) << 20) ^ plays_);
    in_canvas_ = under_canvas(obj());
    vec3 s = obj().lossy_scale();
    // The mean of the three axes gives one uniform factor: a scale of (1, 2, 3) gives 2, or 120
    // under a canvas. It is sampled here only, so later scaling or reparenting shows at the next
    // play.
    unit_ = (s.x + s.y + s.z) / 3.0f * (in_canvas_ ? 60.0f : 1.0f);
    emitting_ = true;
    emit_time_ = 0;
    emit_carry_ = 0;
    emit(d.burst);
}

void particle_effect::stop() { emitting_ = false; }

// Fills free slots with up to n new particles; when the pool is full the rest are dropped. The
// order and number of random draws are part of the result, so adding or moving one changes every
// later particle of the play.
void particle_effect::emit(int n) {
    const auto& d = *preset_;
    const vec3 origin = obj().position();
    for (auto& p : parts_) {
        if (n <= 0) break;
        if (p.life > 0) continue;
        --n;
        float a = rng_.range(0.0f, 6.2831853f);
        // The square root spreads particles evenly over the disc, because area grows with the
        // square of the radius: a draw of 0.25 lands at half the radius, which encloses a quarter
        // of the area.
        float r = std::sqrt(rng_.range(0.0f, 1.0f)) * d.spawn_radius;
        vec3 dir{std::cos(a), 0.0f, std::sin(a)};
        float out = rng_.range(d.out_min, d.out_max);
        float up = rng_.range(d.up_min, d.up_max);
        if (in_canvas_) {  // the screen plane: outwards is sideways, up is up
            p.pos = origin + vec3{dir.x * r, dir.z * r * 0.5f, 0.0f} * unit_;
            p.vel = vec3{dir.x * out, up + dir.z * out * 0.3f, 0.0f} * unit_;
        } else {
            p.pos = origin + vec3{dir.x * r, rng_.range(0.0f, d.spawn_radius * 0.5f), dir.z * r} * unit_;
            p.vel = (dir * out + vec3{0, up, 0}) * unit_;
        }
        p.life = rng_.range(d.life_min, d.life_max);
        p.age = 0;
        p.size = rng_.range(d.size_min, d.size_max) * unit_;
        p.angle = rng_.range(0.0f, 6.2831853f);
        p.spin = rng_.range(-d.spin_max, d.spin_max);
        p.phase = rng_.range(0.0f, 1.0f);
        // The int argument selects the integer overload of range, which yields 0 to 3 and so stays
        // inside the four colours.
        p.tint = d.colors[static_cast<size_t>(rng_.range(4))];
        // alive_ must equal the number of slots with life above 0; update lowers it as it frees
        // them, and playing() and the early return rely on it.
        ++alive_;
    }
}

void particle_effect::update() {
    if (!emitting_ && alive_ == 0) return;
    resolve_preset();
    const auto& d = *preset_;
    const float dt = w().delta();
    if (emitting_) {
        emit_time_ += dt;
        if (d.rate > 0) {
            // The fraction is carried between frames so that low rates still emit. At 14 per
            // second and 60 frames per second each frame adds about 0.233; the fifth reaches
            // 1.167, emits one and keeps 0.167.
            emit_carry_ += d.rate * dt;
            int n = static_cast<int>(emit_carry_);
            emit_carry_ -= static_cast<float>(n);
            emit(n);
        }
        if (emit_time_ >= duration) {
            // A looping effect repeats its burst each duration. Otherwise emission ends, and later
            // updates only move the remaining particles until none are left.
            if (looping) {
                emit_time_ = 0;
                emit(d.burst);
            } else {
                emitting_ = false;
            }
        }
    }
    const float g = d.gravity * unit_ * dt;
    // Exponential damping makes the drag factor independent of frame rate: two half steps multiply
    // to the same factor as one full step.
    const float damp = std::exp(-d.drag * dt);
    for (auto& p : parts_) {
        if (p.life <= 0) continue;
        p.age += dt;
        if (p.age >= p.life) {
            // Zero life marks the slot as free for emit.
            p.life = 0;
            --alive_;
            continue;
        }
        p.vel.y -= g;
        p.vel *= damp;
        p.pos += p.vel * dt;
        p.angle += p.spin * dt;
    }
}

float particle_effect::size_at(const particle& p) const {
    const auto* d = preset_;
    float t = p.life > 0 ? p.age / p.life : 1.0f;
    float grow = d ? d->grow : 1.0f;
    float s = p.size * glm::mix(1.0f, grow, t);
    float pop = std::min(1.0f, t * 8.0f);  // quick scale-in
    if (particle_shape() == shape::star) s *= 0.75f + 0.25f * std::sin((p.age * 9.0f + p.phase * 6.28f));
    return s * pop;
}

color particle_effect::color_at(const particle& p) const {
    float t = p.life > 0 ? p.age / p.life : 1.0f;
    color c = p.tint;
    // Full alpha for the first 70% of the life, then a straight fade to zero: at 85% half of the
    // tint's alpha is left.
    float fade = t < 0.7f ? 1.0f : 1.0f - (t - 0.7f) / 0.3f;
    c.a *= std::clamp(fade, 0.0f, 1.0f);
    return c;
}

// ---- water -----------------------------------------------------------------------

void water::reflect(type_builder<water>& t) {
    t.field("size", &water::size);
    t.field("deep_color", &water::deep_color);
    t.field("shallow_color", &water::shallow_color);
    t.field("foam_color", &water::foam_color);
    t.field("shores", &water::shores);
    t.field("wave_height", &water::wave_height);
    t.field("speed", &water::speed);
}

// type_of throws std::logic_error for a component class that is not registered yet, so this has to
// run before these three are used through reflection.
void register_render_types() {
    register_type<mesh_renderer>("mesh_renderer");
    register_type<particle_effect>("particle_effect");
    register_type<water>("water");
}

}  // namespace qm
