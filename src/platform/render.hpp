#pragma once
// What the world looks like: mesh renderers, particle effects and the water.
// These are portable components with no GPU state; a renderer (gl/renderer.hpp)
// reads them each frame, and headless runs simulate them without drawing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh.hpp"
#include "random.hpp"
#include "reflect.hpp"
#include "world.hpp"

namespace qm {

/// Colours per material slot. Scene files write each as [r, g, b],
/// [r, g, b, a] (0..1) or "#rrggbb" / "#rrggbbaa", like model recipes.
struct color_list : std::vector<color> {
    using std::vector<color>::vector;
};

template <>
struct field_traits<color_list> {
    static constexpr bool plain = false;
    static std::string name() { return "list<color>"; }
    static json to(const color_list& v, const ref_codec&);
    static void from(color_list& v, const json& j, const ref_codec&);
    static void copy(const color_list& s, color_list& d, const clone_map&) { d = s; }
};

/// Draws a mesh recipe at its object's pose. Switched off, it draws nothing.
class mesh_renderer : public component {
public:
    /// Recipe name (assets/models/<name>.json) or a mesh added with add_code_mesh.
    std::string mesh;
    /// Colour per material slot. On creation the list is extended with the
    /// recipe's colours for slots it does not name, so that a colour tween can
    /// hold `&materials[i]` for any slot; it is not reallocated afterwards
    /// unless a scene or `set_mesh` gives it more than 16 entries.
    color_list materials;
    /// Weight per blend shape of the recipe, 0..100.
    std::vector<float> blend_weights;
    bool cast_shadow = true;

    static void reflect(type_builder<mesh_renderer>& t);
    void awake() override;

    /// Changes the recipe; slots the list lacks get the new recipe's colours.
    void set_mesh(std::string name);
    /// The mesh named by `mesh`, or null when it names nothing. Looked up
    /// again only when `mesh` changes.
    const mesh_data* resolved() const;
    /// The colour drawn for slot i: the material list's, else the recipe's, else white.
    color slot_color(size_t i) const;

private:
    void fill_materials();
    mutable std::string resolved_name_;
    mutable const mesh_data* resolved_ = nullptr;
    mutable bool looked_up_ = false;
};

/// Makes a mesh available under `name` to every mesh renderer, ahead of
/// recipes of the same name (generated geometry, tests). Lives for the
/// process; adding a name again serves the new mesh to renderers that look
/// it up from then on.
void add_code_mesh(std::string name, mesh_data m);

struct particle_preset;

/// A small burst or stream of particles, simulated on game time in world
/// space (in canvas units when the object is under a canvas, where one unit of
/// effect size is 60 canvas units). At most a few dozen particles; nothing is
/// allocated while it plays. Deterministic: the same effect played in the same
/// scene gives the same particles.
class particle_effect : public component {
public:
    /// "sparkle", "splash", "smoke", "confetti", "coins", "bubbles",
    /// "creation", "wake"; an unknown name plays as "sparkle" with one notice.
    std::string preset = "sparkle";
    bool looping = false;
    bool play_on_start = true;
    /// Seconds of emission per play; bursting presets emit at the start.
    float duration = 1.0f;

    static constexpr size_t kMaxParticles = 48;

    struct particle {
        vec3 pos{0.0f};
        vec3 vel{0.0f};
        color tint{1.0f};
        float age = 0;      // seconds
        float life = 0;     // seconds; 0: free slot
        float size = 0;     // world units (canvas units in a canvas)
        float angle = 0;    // radians, in the view plane
        float spin = 0;     // radians per second
        float phase = 0;    // per-particle random 0..1 for flicker and wobble
    };
    enum class shape : uint8_t { soft, star, confetti, coin, ring, droplet };

    static void reflect(type_builder<particle_effect>& t);
    void start() override;
    void update() override;

    /// Starts emitting from the start (again).
    void play();
    /// Stops emitting; particles in flight finish their lives.
    void stop();
    /// Emitting, or particles still in flight.
    bool playing() const { return emitting_ || alive_ > 0; }

    const std::array<particle, kMaxParticles>& particles() const { return parts_; }
    shape particle_shape() const;
    /// Size of a particle at this point of its life (grows, shrinks, twinkles).
    float size_at(const particle& p) const;
    /// Colour of a particle at this point of its life (fades in and out).
    color color_at(const particle& p) const;
    /// Under a canvas: particles are in canvas units and drawn with the UI.
    bool in_canvas() const { return in_canvas_; }

private:
    void emit(int n);
    void resolve_preset();
    std::array<particle, kMaxParticles> parts_{};
    random rng_;
    const particle_preset* preset_ = nullptr;
    std::string preset_name_;
    float unit_ = 1;
    float emit_time_ = 0;
    float emit_carry_ = 0;
    uint32_t plays_ = 0;
    size_t alive_ = 0;
    bool emitting_ = false;
    bool in_canvas_ = false;
};

/// The sea: an animated plane at its object's height, centred on the object.
/// Shores are found from the geometry that crosses the waterline, plus any
/// ellipses listed in `shores`.
class water : public component {
public:
    vec2 size{140.0f, 160.0f};  // metres along x and z, times the object's scale
    color deep_color{0.05f, 0.42f, 0.66f, 1.0f};
    color shallow_color{0.22f, 0.82f, 0.86f, 1.0f};
    color foam_color{1.0f, 1.0f, 1.0f, 1.0f};
    /// Extra shore lines: centre x, centre z, radius x, radius z (metres).
    std::vector<vec4> shores;
    float wave_height = 0.08f;  // metres
    float speed = 1.0f;         // animation rate multiplier

    static void reflect(type_builder<water>& t);
};

/// Registers mesh_renderer, particle_effect and water with reflection.
void register_render_types();

}  // namespace qm
