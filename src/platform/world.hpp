#pragma once
// The scene graph, the component lifecycle and the frame loop.
//
// A world holds the objects of the active scene. Objects form a tree and carry
// components; both are reached through handles (`object_id`, `component_id`)
// that read as empty once their target is destroyed. Game time advances by
// real time x time scale; routines, tweens, delayed calls and path followers
// all run on game time.
//
// Timing rule: the world simulates at most `world::fixed_step` (1/60 s) of
// real time in one step, whatever the display does, so the game plays the
// same at any frame rate. A shell feeds its frame times to a `frame_clock`
// (frame_clock.hpp), which takes whole fixed steps and carries the remainder
// to the next frame; `step()` itself splits a longer time into equal
// sub-steps, so no caller can make one step longer. Input queued between
// steps is dispatched once, in the next step. Game time per step can still
// exceed 1/60 s (a time scale above 1); components that test thresholds on
// moving things must hold for that (path followers stop at a loop's end for
// the step that reaches it: see path.hpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "math.hpp"
#include "routine.hpp"

namespace qm {

class world;
class object;
class component;
struct type_desc;
class store;
class tween_engine;
class physics;
class input_state;
class random;
class haptics;
class audio_device;
class settings;
class shell;
class ad_network;
class social_service;

/// Handle of a scene object: index into the world's slot table plus the
/// slot's generation at creation. Reads as empty once the object is gone.
struct object_id {
    uint32_t index = 0;
    uint32_t gen = 0;  // 0 means no object
    explicit operator bool() const { return gen != 0; }
    bool operator==(const object_id&) const = default;
};

/// Handle of a component, with the same semantics as `object_id`.
struct component_id {
    uint32_t index = 0;
    uint32_t gen = 0;
    explicit operator bool() const { return gen != 0; }
    bool operator==(const component_id&) const = default;
};

/// Small integer for a tag string, so that tag tests in hot paths compare ints.
using tag_id = uint32_t;
/// Interns a tag; the empty tag is 0. Stable for the life of the process.
tag_id intern_tag(std::string_view tag);
const std::string& tag_name(tag_id id);

/// Base class of every behaviour. Handlers run on the frame loop's thread.
class component {
public:
    virtual ~component() = default;

    /// Creation: once, when the object is first active. All creation handlers
    /// of a loaded scene run before its first first-frame handler.
    virtual void awake() {}
    virtual void on_enable() {}
    virtual void on_disable() {}
    /// First frame: once, on the first frame the component is enabled and its
    /// object shown.
    virtual void start() {}
    /// Every frame while enabled and shown. A type that does not override it
    /// costs nothing after its first frame.
    virtual void update();
    virtual void late_update();
    virtual void on_trigger_enter(object& /*other*/) {}
    virtual void on_trigger_exit(object& /*other*/) {}
    virtual void on_tap_down() {}
    virtual void on_tap_up() {}
    virtual void on_destroy() {}

    object& obj() const { return *object_; }
    world& w() const { return *world_; }
    component_id id() const { return id_; }
    const type_desc& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    /// Switching a component off does not end its routines.
    void set_enabled(bool on);
    /// Enabled and its object shown with all its parents.
    bool active() const;

    /// Starts a routine owned by this component; it first runs up to its
    /// first suspension right away.
    routine_id start_routine(routine r);
    void stop_routine(routine_id id);
    bool routine_running(routine_id id) const;
    /// Runs the public operation `op` of this component after `seconds` of
    /// game time, unless the component is destroyed first.
    void invoke(std::string_view op, double seconds);

    /// Destroyed, or to be destroyed at the end of this frame.
    bool dying() const { return dying_; }

private:
    friend class world;
    friend class object;
    object* object_ = nullptr;
    world* world_ = nullptr;
    const type_desc* type_ = nullptr;
    component_id id_{};
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabled_called_ = false;
    bool no_update_ = false;
    bool no_late_update_ = false;
    bool listed_update_ = false;
    bool listed_late_ = false;
    bool dying_ = false;
};

/// A scene object: a node of the tree with a transform and components.
class object {
public:
    object_id id() const { return id_; }
    world& w() const { return *world_; }

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_name(tag_); }
    tag_id tag_key() const { return tag_; }
    void set_tag(std::string_view t) { tag_ = intern_tag(t); }

    /// Its own shown flag.
    bool shown_self() const { return shown_; }
    /// Shown with all its parents.
    bool shown() const { return shown_tree_; }
    void show(bool on);

    object* parent() const;
    size_t child_count() const { return children_.size(); }
    /// Child by index, or null when out of range.
    object* child(size_t i) const;
    /// Child by name, or null.
    object* child(std::string_view name) const;
    /// Index among its parent's children (0 for a root).
    size_t sibling_index() const;
    /// Moves under `p` (null: to the root); keeps the world pose when asked.
    void set_parent(object* p, bool keep_world_pose = false);

    // Transform. Rotations are quaternions; Euler angles are in degrees.
    vec3 local_position() const { return pos_; }
    quat local_rotation() const { return rot_; }
    vec3 local_scale() const { return scale_; }
    void set_local_position(vec3 p);
    void set_local_rotation(quat q);
    void set_local_euler(vec3 degrees) { set_local_rotation(quat(glm::radians(degrees))); }
    void set_local_scale(vec3 s);
    vec3 position() const;  // world position
    quat rotation() const;  // world rotation
    vec3 lossy_scale() const;
    void set_position(vec3 p);
    void set_rotation(quat q);
    /// Turns the object so that its forward axis (+z) points at `target`.
    void look_at(vec3 target, vec3 up = {0, 1, 0});
    /// Unit +z of the object in the world.
    vec3 forward() const { return glm::normalize(vec3(world_matrix()[2])); }
    const mat4& world_matrix() const { return dirty_ ? recompute_world_matrix() : world_matrix_; }
    /// Changes whenever world_matrix() is worked out anew: the same value
    /// twice means the matrix has not changed in between (it counts per object).
    uint32_t matrix_version() const { return matrix_version_; }

    /// First component of type T (exact type or derived), or null.
    template <class T>
    T* get() const;
    /// First component whose class name is `type_name`, or null.
    component* get(std::string_view type_name) const;
    template <class T>
    T& add();
    component& add(const type_desc& type);
    const std::vector<std::unique_ptr<component>>& components() const { return components_; }

private:
    friend class world;
    friend class component;
    void mark_dirty();
    const mat4& recompute_world_matrix() const;
    void set_shown_internal(bool on);
    // Recomputes shown_tree_ here and below after a change of the own flag
    // or of the parent; true when this object's value changed.
    bool refresh_shown_tree();

    world* world_ = nullptr;
    object_id id_{};
    std::string name_;
    tag_id tag_ = 0;
    bool shown_ = true;
    bool shown_tree_ = true;  // shown_ of this object and of every parent: what shown() answers
    bool dying_ = false;
    object_id parent_{};
    std::vector<object_id> children_;
    std::vector<std::unique_ptr<component>> components_;

    vec3 pos_{0.0f};
    quat rot_{1, 0, 0, 0};
    vec3 scale_{1.0f};
    mutable mat4 world_matrix_{1.0f};
    mutable uint32_t matrix_version_ = 0;
    mutable bool dirty_ = true;
};

/// Maps handles of a cloned subtree to their copies.
struct clone_map {
    std::vector<std::pair<object_id, object_id>> objects;
    std::vector<std::pair<component_id, component_id>> components;
    object_id map(object_id id) const;
    component_id map(component_id id) const;
};

/// The engine services a world hands to its components. Each may be null in a
/// bare test world; `world` supplies in-memory stand-ins where needed.
struct services {
    store* progress = nullptr;
    haptics* vibration = nullptr;
    audio_device* audio = nullptr;
    /// The player's choices that are not progress (sound on or off).
    settings* choices = nullptr;
    /// Ad mediation SDK and social SDK (see ads.hpp); null: none in this run.
    ad_network* ads = nullptr;
    social_service* social = nullptr;
    /// The once-per-frame pump of ads and social is installed (attach_services).
    bool sdk_pump = false;
    /// Developer session (--dev): debug keys and tools are live.
    bool developer = false;
    /// The program's features and actions (see shell.hpp); null: none.
    shell* host = nullptr;
    /// The calendar clock, Unix seconds (system_unix_seconds in the desktop
    /// game; a fixed or stepped time in tests and scripts). Empty: the run
    /// has no calendar -- scripts that set none, autoplay, benchmarks -- and
    /// nothing that depends on time away from the game happens.
    std::function<int64_t()> wall_clock;
};

class world {
public:
    world();
    ~world();
    world(const world&) = delete;
    world& operator=(const world&) = delete;

    // ---- objects
    /// A new empty object, shown, under `parent` (null: at the root).
    object& create(std::string name, object* parent = nullptr);
    object* get(object_id id) const;
    /// Shows or hides the object `id`, if it still exists.
    void show(object_id id, bool on = true) {
        if (object* o = get(id)) o->show(on);
    }
    component* get(component_id id) const;
    template <class T>
    T* get(component_id id) const;
    /// Copies `original`'s subtree with components and field values under
    /// `parent`; references into the subtree point at the copies.
    object& clone(const object& original, object* parent = nullptr);
    object& clone_at(const object& original, vec3 position, object* parent = nullptr);
    /// Destroys now (end of this frame's handler) or after `seconds` of game time.
    void destroy(object& o, double seconds = 0);
    void destroy(component& c);
    /// First object with this name in the scene (depth first), or null.
    object* find(std::string_view name) const;
    std::vector<object*> find_all_by_tag(std::string_view tag) const;
    /// Root objects in creation order.
    std::vector<object*> roots() const;
    size_t object_count() const { return live_objects_; }
    /// Calls `f` for every live object, depth first from the roots.
    void for_each_object(const std::function<void(object&)>& f) const;

    /// The main camera's object (carrying the controllers), or null.
    object* main_camera() const;
    void set_main_camera(object* o) { main_camera_ = o ? o->id() : object_id{}; }

    /// First component of type T in the scene (main camera's first).
    template <class T>
    T* find_component() const;

    // ---- single instances
    /// Makes `c` this world's single instance of T, meant for its creation
    /// handler: the first component of a type to claim keeps the place as long
    /// as it lives; a later one, while the first is alive, removes itself (the
    /// component, not its object) and gets false. Each world keeps its own.
    template <class T>
    bool claim_instance(T& c) {
        return claim_instance(std::type_index(typeid(T)), c);
    }
    /// The instance of T that claimed its place in this world, or null once it
    /// is destroyed (or when none claimed).
    template <class T>
    T* instance() const {
        return static_cast<T*>(instance(std::type_index(typeid(T))));
    }

    // ---- lifecycle and frame loop
    /// Runs creation and enable handlers of objects made since the last call.
    /// Scene loading calls it once all objects of the scene exist.
    void activate_pending();
    /// While building (scene loading), creation handlers wait, also for clones.
    void begin_build() { ++building_; }
    void end_build();
    /// Longest real time simulated in one step, seconds.
    static constexpr double fixed_step = 1.0 / 60.0;
    /// Simulates `real_seconds` of wall time: one step, or equal sub-steps of
    /// at most `fixed_step` each when it is longer.
    void step(double real_seconds);
    /// Steps taken since the world was made (what "frame" means to components).
    uint64_t frame() const { return frame_; }

    // ---- time
    /// Seconds of game time since the scene started.
    double time() const { return time_; }
    /// Seconds of game time of the current step.
    float delta() const { return delta_; }
    float time_scale() const { return time_scale_; }
    void set_time_scale(float s) { time_scale_ = s < 0 ? 0 : s; }

    // ---- scenes
    const std::string& scene_name() const { return scene_name_; }
    /// Loads a scene by name at the end of the current frame.
    void request_scene(std::string name) { pending_scene_ = std::move(name); }
    /// Empties the world (destroy handlers run) and resets game time.
    void clear();
    /// Hook that builds a named scene; set by the scene file loader.
    std::function<bool(world&, const std::string&)> scene_loader;
    void set_scene_name(std::string n) { scene_name_ = std::move(n); }

    // ---- services
    services& svc() { return svc_; }
    store& progress();
    tween_engine& tweens() { return *tweens_; }
    physics& collision() { return *physics_; }
    input_state& input() { return *input_; }
    random& rng() { return *rng_; }

    // ---- routines (used through component)
    routine_id start_routine(component& owner, routine r);
    void stop_routine(routine_id id);
    bool routine_running(routine_id id) const;
    void invoke(component& c, std::string_view op, double seconds);

    /// Called at the end of every frame, after physics; the renderer and the
    /// headless driver hook in here.
    std::vector<std::function<void(world&)>> end_of_frame;

    /// State the camera and screen-space layer keep per world (window size,
    /// virtual cameras, the held button); it outlives scene changes.
    std::shared_ptr<void> view_data;

private:
    friend class object;
    friend class component;
    struct slot {
        std::unique_ptr<object> obj;
        uint32_t gen = 1;
    };
    struct cslot {
        component* comp = nullptr;
        uint32_t gen = 1;
    };
    struct routine_entry {
        uint64_t id;
        component_id owner;
        routine::handle h;
        uint64_t suspended_frame;
    };
    struct delayed_call {
        double at;
        uint64_t order;
        component_id target;
        std::string op;
    };
    struct delayed_destroy {
        double at;
        object_id target;
    };

    object& new_object(std::string name);
    component_id register_component(component& c);
    void attach(object& o, std::unique_ptr<component> c, const type_desc& t);
    void awake_tree(object& o);
    void enable_component(component& c);
    void disable_component(component& c);
    void on_shown_changed(object& o);
    void run_routines();
    void run_delayed();
    void flush_destroyed();
    void destroy_now(object& o);
    void release_component(component& c);
    object& clone_placed(const object& original, object* parent, const vec3* position);
    object& clone_tree(const object& src, object* parent, clone_map& map,
                       std::vector<std::pair<const component*, component*>>& pairs);
    void switch_scene();
    bool claim_instance(std::type_index type, component& c);
    component* instance(std::type_index type) const;
    void step_once(double real_seconds);

    std::vector<slot> slots_;
    std::vector<uint32_t> free_slots_;
    std::vector<cslot> cslots_;
    std::vector<uint32_t> free_cslots_;
    std::vector<object_id> roots_;
    size_t live_objects_ = 0;
    object_id main_camera_{};

    std::vector<component_id> to_activate_;
    std::vector<component_id> to_start_;
    std::vector<component_id> updating_;
    std::vector<component_id> late_updating_;
    std::vector<object_id> to_destroy_;
    std::vector<component_id> comps_to_destroy_;
    std::vector<delayed_destroy> delayed_destroys_;
    std::vector<routine_entry> routines_;
    std::vector<delayed_call> delayed_;
    // Handles, so that a destroyed instance reads as empty with no clean-up.
    std::unordered_map<std::type_index, component_id> instances_;
    uint64_t next_routine_ = 1;
    uint64_t running_routine_ = 0;     // the routine being resumed, if any
    bool stop_running_routine_ = false;  // it asked to stop itself
    uint64_t next_call_ = 1;

    double time_ = 0;
    float delta_ = 0;
    float time_scale_ = 1;
    uint64_t frame_ = 0;
    int building_ = 0;
    std::string scene_name_;
    std::string pending_scene_;

    services svc_;
    std::unique_ptr<store> fallback_store_;
    std::unique_ptr<tween_engine> tweens_;
    std::unique_ptr<physics> physics_;
    std::unique_ptr<input_state> input_;
    std::unique_ptr<random> rng_;
};

/// The world whose frame is running; routines' awaiters read its clock.
world* current_world();

}  // namespace qm

#include "reflect.hpp"

namespace qm {

inline bool component::active() const { return enabled_ && !dying_ && object_->shown(); }

template <class T>
T* object::get() const {
    // The exact registered type first (a pointer compare); a base class or an
    // unregistered type needs the cast.
    if (const type_desc* want = detail::type_slot<T>) {
        for (auto& c : components_)
            if (c->type_ == want && !c->dying_) return static_cast<T*>(c.get());
        if constexpr (std::is_final_v<T>) return nullptr;
    }
    for (auto& c : components_)
        if (!c->dying_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

inline object* world::get(object_id id) const {
    if (!id || id.index >= slots_.size()) return nullptr;
    const slot& s = slots_[id.index];
    return s.gen == id.gen ? s.obj.get() : nullptr;
}

inline component* world::get(component_id id) const {
    if (!id || id.index >= cslots_.size()) return nullptr;
    const cslot& s = cslots_[id.index];
    return s.gen == id.gen ? s.comp : nullptr;
}

template <class T>
T* world::get(component_id id) const {
    component* c = get(id);
    if (!c) return nullptr;
    if (c->type_ == detail::type_slot<T>) return static_cast<T*>(c);
    return dynamic_cast<T*>(c);
}

template <class T>
T& object::add() {
    return static_cast<T&>(add(type_of<T>()));
}

template <class T>
T* world::find_component() const {
    if (object* cam = main_camera())
        if (T* t = cam->get<T>()) return t;
    T* found = nullptr;
    for_each_object([&](object& o) {
        if (!found) found = o.get<T>();
    });
    return found;
}

/// A callback for later (a tween's completion, a delayed step) that calls
/// f(self) only while `self` still exists: it finds the component again by
/// its handle, so it may outlive it safely.
template <class T, class F>
std::function<void()> while_alive(T& self, F f) {
    return [&w = self.w(), id = self.id(), f = std::move(f)] {
        if (T* t = w.template get<T>(id)) f(*t);
    };
}

}  // namespace qm
