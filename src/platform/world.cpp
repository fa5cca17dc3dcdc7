/*
 * Runs a scene: a tree of objects kept in slots with generation counts, the components on them,
 * and the frame that drives both. Components wait in a queue until activate_pending wakes and
 * enables them; enabling lists them for start, update and late update, and step_once walks those
 * lists with routines, delayed calls, tweens and physics in between. Destroying only queues the
 * victim and the end of the frame frees it, so a handler can destroy things while a list is being
 * walked. Lists hold ids rather than pointers, because handlers can add and remove objects between
 * two uses.
 */
#include "world.hpp"

#include <algorithm>
#include <cmath>
#include <cassert>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "collision.hpp"
#include "input.hpp"
#include "log.hpp"
#include "random.hpp"
#include "store.hpp"
#include "tween.hpp"
#include "view.hpp"

namespace qm {

// ---- tags -------------------------------------------------------------------

namespace {
// Tags by number and by name. An id is an index into `names`, so entries are only ever appended;
// id 0 is the empty tag from the start, and the first tag interned gets 1.
struct tag_table {
    std::vector<std::string> names{""};
    std::unordered_map<std::string, tag_id> ids{{"", 0}};
};
// Built on first use, so interning works even from the static initialisers of other source files.
// One table serves all worlds, so an id means the same tag in each.
tag_table& tags() {
    static tag_table t;
    return t;
}
// The world whose handlers are running. Code that sets it keeps the previous value and puts it
// back, so one world can be stepped or cleared from inside another.
world* g_current = nullptr;
// Due checks add this to the clock: a call set for 1.0 s runs in the frame whose sum came to
// 0.9999999999, not one frame late.
constexpr double kTimeEpsilon = 1e-9;  // fixed steps of 1/60 s add up to 0.99999... per second
}  // namespace

// Adds a tag it has not met, so even a search for a tag that no object carries gives it an id for
// good.
tag_id intern_tag(std::string_view tag) {
    tag_table& t = tags();
    auto it = t.ids.find(std::string(tag));
    if (it != t.ids.end()) return it->second;
    auto id = static_cast<tag_id>(t.names.size());
    t.names.emplace_back(tag);
    t.ids.emplace(std::string(tag), id);
    return id;
}

// An id outside the table reads as the empty tag. Use the reference at once or copy it: interning
// a new tag may move the strings.
const std::string& tag_name(tag_id id) {
    tag_table& t = tags();
    return id < t.names.size() ? t.names[id] : t.names[0];
}

world* current_world() { return g_current; }

// Sets the wake time on the world's scaled clock: a wait of 0.5 begun at 2.0 ends in the first
// frame that reaches 2.5. Clearing wake_next_frame makes run_routines look at that time. The
// promise must know its world by now, which is why start_routine sets it before the first resume.
void wait::await_suspend(routine::handle h) const noexcept {
    world* w = h.promise().owner_world;
    h.promise().wake_at = (w ? w->time() : 0.0) + seconds;
    h.promise().wake_next_frame = false;
}

// ---- clone map ----------------------------------------------------------------

object_id clone_map::map(object_id id) const {
    // An id that was not copied comes back unchanged, so a clone's reference to something outside
    // the cloned tree still names the same thing.
    for (auto& [from, to] : objects)
        if (from == id) return to;
    return id;
}

component_id clone_map::map(component_id id) const {
    for (auto& [from, to] : components)
        if (from == id) return to;
    return id;
}

// ---- component ------------------------------------------------------------------

void component::update() { no_update_ = true; }
// The base body only notes that it was reached. A type that overrides it without calling it stays
// listed; for the others, the frame drops the component from the list after this one wasted call.
void component::late_update() { no_late_update_ = true; }

// Before waking, only the flag is stored, and activate_pending reads it later. The same goes for a
// hidden object, whose components are enabled when it shows. Testing enabled_called_ keeps each
// on_disable paired with an on_enable.
void component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!awoken_ || dying_) return;
    if (on && object_->shown())
        world_->enable_component(*this);
    else if (!on && enabled_called_)
        world_->disable_component(*this);
}

routine_id component::start_routine(routine r) { return world_->start_routine(*this, std::move(r)); }
void component::stop_routine(routine_id id) { world_->stop_routine(id); }
bool component::routine_running(routine_id id) const { return world_->routine_running(id); }
void component::invoke(std::string_view op, double seconds) { world_->invoke(*this, op, seconds); }

// ---- object ---------------------------------------------------------------------

bool object::refresh_shown_tree() {
    // shown_tree_ caches whether this object and all above it are shown, so the parent's value
    // must be right before this runs. The result tells whether this object's own value changed.
    const object* p = parent();
    const bool now = shown_ && (!p || p->shown_tree_);
    if (now == shown_tree_) return false;
    // Children below a hidden child keep false either way; the others follow.
    std::vector<object*> stack{this};
    // Set before the walk, since each child is worked out from its parent's cached value. A child
    // whose value stays the same ends its branch: nothing below it can change either.
    shown_tree_ = now;
    while (!stack.empty()) {
        object* x = stack.back();
        stack.pop_back();
        for (object_id cid : x->children_) {
            object* c = world_->get(cid);
            if (!c) continue;
            const bool v = c->shown_ && x->shown_tree_;
            if (v == c->shown_tree_) continue;
            c->shown_tree_ = v;
            stack.push_back(c);
        }
    }
    return true;
}

// Under a hidden parent only the flag changes and no handler runs; the object's components are
// enabled once the parent shows.
void object::show(bool on) {
    if (shown_ == on) return;
    shown_ = on;
    if (refresh_shown_tree()) world_->on_shown_changed(*this);
}

object* object::parent() const { return parent_ ? world_->get(parent_) : nullptr; }

object* object::child(size_t i) const { return i < children_.size() ? world_->get(children_[i]) : nullptr; }

object* object::child(std::string_view n) const {
    for (object_id c : children_)
        if (object* o = world_->get(c); o && o->name_ == n) return o;
    return nullptr;
}

// A root gives 0 wherever it stands among the roots.
size_t object::sibling_index() const {
    object* p = parent();
    if (!p) return 0;
    auto it = std::find(p->children_.begin(), p->children_.end(), id_);
    return static_cast<size_t>(it - p->children_.begin());
}

// Null makes the object a root. It goes last among its new siblings, and with keep_world_pose
// false its local pose is what stays. Keeping the world pose covers position and rotation only:
// local scale is untouched, so under a parent scaled by 2 the object appears twice as large.
void object::set_parent(object* p, bool keep_world_pose) {
    if (p == parent()) return;
    for (object* a = p; a; a = a->parent())
        if (a == this) return;  // a parent cannot move under its own child
    // Read before relinking, as these depend on the old parent.
    vec3 wp = position();
    quat wr = rotation();
    bool was = shown();
    if (object* old = parent()) {
        auto& sib = old->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), id_), sib.end());
    } else {
        auto& r = world_->roots_;
        r.erase(std::remove(r.begin(), r.end(), id_), r.end());
    }
    parent_ = p ? p->id_ : object_id{};
    if (p)
        p->children_.push_back(id_);
    else
        world_->roots_.push_back(id_);
    refresh_shown_tree();
    mark_dirty();
    if (keep_world_pose) {
        set_position(wp);
        set_rotation(wr);
    }
    // Told last, so enable handlers find the new parent and the final pose.
    if (was != shown()) world_->on_shown_changed(*this);
}

void object::mark_dirty() {
    // A child's matrix is only ever made clean through its parent's, so a
    // dirty object has dirty descendants already.
    if (dirty_) return;
    dirty_ = true;
    for (object_id c : children_)
        if (object* o = world_->get(c)) o->mark_dirty();
}

namespace {
// Writing the value an object already has (a boat held still, re-posed every
// frame) leaves its matrices clean. Compared bit for bit: -0 and 0 differ.
template <class T>
bool same_bits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
}  // namespace

void object::set_local_position(vec3 p) {
    if (same_bits(pos_, p)) return;
    pos_ = p;
    mark_dirty();
}
void object::set_local_rotation(quat q) {
    // Made unit length before the comparison, because the stored value is; the same turn given at
    // twice the length would otherwise look like a change.
    q = glm::normalize(q);
    if (same_bits(rot_, q)) return;
    rot_ = q;
    mark_dirty();
}
void object::set_local_scale(vec3 s) {
    if (same_bits(scale_, s)) return;
    scale_ = s;
    mark_dirty();
}

const mat4& object::recompute_world_matrix() const {
    // Counts rebuilds, not moves: several moves between two reads raise it once.
    ++matrix_version_;
    object* p = parent();
    // Most children (colliders, holders, effect points) are only offset from
    // their parent: no rotation, no scale, so no matrix product.
    bool plain = rot_.w == 1.0f && rot_.x == 0.0f && rot_.y == 0.0f && rot_.z == 0.0f && scale_ == vec3(1.0f);
    if (p && plain) {
        const mat4& pm = p->world_matrix();
        world_matrix_ = pm;
        // The offset runs along the parent's scaled, turned axes from the parent's position. With
        // a parent at x = 10 scaled by 2, a child offset by 1 lands at 2 * 1 + 10 = 12.
        world_matrix_[3] = pm[0] * pos_.x + pm[1] * pos_.y + pm[2] * pos_.z + pm[3];
    } else {
        // Scaling the columns of the rotation applies scale along the object's own axes first,
        // then the turn, then the move.
        mat4 local = glm::mat4_cast(rot_);
        local[0] *= scale_.x;
        local[1] *= scale_.y;
        local[2] *= scale_.z;
        local[3] = vec4(pos_, 1.0f);
        if (!p) {
            world_matrix_ = local;
        } else if (const mat4& pm = p->world_matrix();
                   pm[0] == vec4(1, 0, 0, 0) && pm[1] == vec4(0, 1, 0, 0) && pm[2] == vec4(0, 0, 1, 0)) {
            // A parent that is only moved: the product comes down to a sum.
            world_matrix_ = local;
            world_matrix_[3] = vec4(pos_ + vec3(pm[3]), 1.0f);
        } else {
            world_matrix_ = pm * local;
        }
    }
    // Cleared only after the parent's world_matrix() was read, which cleaned the parent too. That
    // keeps the rule mark_dirty relies on: no clean object under a dirty one.
    dirty_ = false;
    return world_matrix_;
}

vec3 object::position() const { return vec3(world_matrix()[3]); }

// Multiplies the rotations up the tree instead of taking them from the matrix, so scale cannot
// distort the result.
quat object::rotation() const {
    object* p = parent();
    return p ? p->rotation() * rot_ : rot_;
}

// Takes the length of each matrix axis, so the sign is lost: a mirrored scale of -1 reads as 1.
vec3 object::lossy_scale() const {
    const mat4& m = world_matrix();
    return {glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2]))};
}

void object::set_position(vec3 p) {
    object* par = parent();
    if (!par) return set_local_position(p);
    const mat4& m = par->world_matrix();
    // A parent that is only moved (a group holding boats, say) needs no
    // matrix inverse: the same result, found by a subtraction.
    if (m[0] == vec4(1, 0, 0, 0) && m[1] == vec4(0, 1, 0, 0) && m[2] == vec4(0, 0, 1, 0))
        return set_local_position(p - vec3(m[3]));
    // Takes the point into the parent's space, undoing its move, turn and scale: with a parent at
    // x = 10 scaled by 2, world x = 14 becomes local 2.
    set_local_position(vec3(glm::inverse(m) * vec4(p, 1.0f)));
}

void object::set_rotation(quat q) {
    object* par = parent();
    if (!par) return set_local_rotation(q);
    const quat pr = par->rotation();
    // Solves parent * local = q for the local rotation; under an unturned parent that is q itself,
    // so the inverse is skipped.
    set_local_rotation(pr == quat(1, 0, 0, 0) ? q : glm::inverse(pr) * q);
}

void object::look_at(vec3 target, vec3 up) {
    vec3 d = target - position();
    // Closer than a millionth of a unit there is no usable direction, so the rotation is left as
    // it was.
    if (glm::dot(d, d) < 1e-12f) return;
    d = glm::normalize(d);
    // Within about 0.8 degrees of `up`, forward and up no longer fix a sideways axis, so z takes
    // its place, as when looking straight down with y up.
    if (std::abs(glm::dot(d, glm::normalize(up))) > 0.9999f) up = {0, 0, 1};
    set_rotation(glm::quatLookAtLH(d, up));
}

// Matches the exact type name. A component being destroyed is passed over at once, though it stays
// in the list until the end of the frame.
component* object::get(std::string_view type_name) const {
    for (auto& c : components_)
        if (!c->dying_ && c->type_->name == type_name) return c.get();
    return nullptr;
}

// No handler has run when this returns: the component is only queued, so the caller can fill in
// its fields before it wakes.
component& object::add(const type_desc& type) {
    auto c = type.make();
    component& ref = *c;
    world_->attach(*this, std::move(c), type);
    return ref;
}

// ---- world: objects -----------------------------------------------------------------

namespace {
/// A free slot's index (a released one first), growing the table when none is free.
template <class Slots>
uint32_t take_slot(Slots& slots, std::vector<uint32_t>& free) {
    if (free.empty()) {
        slots.emplace_back();
        return static_cast<uint32_t>(slots.size() - 1);
    }
    // The slot released last goes out first. Its generation was raised on release, so handles to
    // the former occupant do not match the new one.
    uint32_t index = free.back();
    free.pop_back();
    return index;
}
}  // namespace

world::world()
    : fallback_store_(std::make_unique<memory_store>()),
      tweens_(std::make_unique<tween_engine>(*this)),
      physics_(std::make_unique<physics>(*this)),
      input_(std::make_unique<input_state>()),
      rng_(std::make_unique<random>(1)) {
    slots_.emplace_back();   // index 0 is never used: a zero handle is empty
    cslots_.emplace_back();
    // Presses go to the screen-space layer first, then through the main camera.
    input_->set_ui_hook([](world& w, vec2 p, press_phase ph) { return ui_press(w, p, ph); });
    input_->set_ui_probe([](const world& w, vec2 p) { return ui_hit(w, p) != nullptr; });
    // Without a main camera the answer is empty, so input gets no ray at all rather than one from
    // a made-up view.
    input_->set_pick_ray_hook([](const world& w, vec2 p) -> std::optional<ray> {
        if (!w.main_camera()) return std::nullopt;
        return screen_ray(w, p);
    });
    input_->set_pick_view_hook([](const world& w) -> std::optional<screen_projection> {
        if (!w.main_camera()) return std::nullopt;
        return main_screen_projection(w);
    });
}

// Clearing runs destroy handlers, which may ask for the current world, so this one is made current
// meanwhile. If it was current already, the pointer ends null instead of naming a dead world.
world::~world() {
    world* prev = g_current;
    g_current = this;
    clear();
    g_current = prev == this ? nullptr : prev;
}

// The first live claimant keeps the place and a later one is queued for destruction. Claiming
// again is harmless, and a holder already dying no longer counts, so its successor can claim in
// the same frame.
bool world::claim_instance(std::type_index type, component& c) {
    if (component* holder = instance(type); holder && holder != &c) {
        destroy(c);
        return false;
    }
    instances_[type] = c.id();
    return true;
}

// Entries are not removed when their component goes; the stored id simply stops resolving and
// reads as no instance.
component* world::instance(std::type_index type) const {
    auto it = instances_.find(type);
    if (it == instances_.end()) return nullptr;
    component* c = get(it->second);
    return c && !c->dying() ? c : nullptr;
}

// With no progress service set, the world's own store is used, and what it holds goes when the
// world does.
store& world::progress() { return svc_.progress ? *svc_.progress : *fallback_store_; }

// The object is in the slot table but under no parent and in no root list; create links it.
object& world::new_object(std::string name) {
    uint32_t index = take_slot(slots_, free_slots_);
    slot& s = slots_[index];
    s.obj = std::make_unique<object>();
    object& o = *s.obj;
    o.world_ = this;
    o.id_ = {index, s.gen};
    o.name_ = std::move(name);
    ++live_objects_;
    return o;
}

object& world::create(std::string name, object* parent) {
    object& o = new_object(std::move(name));
    if (parent) {
        o.parent_ = parent->id_;
        // Made under a hidden parent it counts as hidden, so its components wait in vain for
        // activate_pending until the parent shows.
        o.shown_tree_ = parent->shown_tree_;
        parent->children_.push_back(o.id_);
    } else {
        roots_.push_back(o.id_);
    }
    return o;
}

component_id world::register_component(component& c) {
    uint32_t index = take_slot(cslots_, free_cslots_);
    cslots_[index].comp = &c;
    return {index, cslots_[index].gen};
}

// The back pointers and the id come before queueing, as activation reads them. The slot keeps a
// plain pointer, which holds because moving the unique_ptr does not move the component.
void world::attach(object& o, std::unique_ptr<component> c, const type_desc& t) {
    c->object_ = &o;
    c->world_ = this;
    c->type_ = &t;
    c->id_ = register_component(*c);
    to_activate_.push_back(c->id_);
    o.components_.push_back(std::move(c));
}

std::vector<object*> world::roots() const {
    std::vector<object*> out;
    for (object_id id : roots_)
        if (object* o = get(id)) out.push_back(o);
    return out;
}

// Visits parents before children and siblings in order; pushing in reverse puts the first child on
// top of the stack. Children are read after `f` has run, so those it adds to the object are
// visited too.
void world::for_each_object(const std::function<void(object&)>& f) const {
    std::vector<object_id> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        object* o = get(stack.back());
        stack.pop_back();
        if (!o || o->dying_) continue;
        f(*o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
}

// Gives the first match in tree order; hidden objects are not found.
object* world::find(std::string_view name) const {
    object* found = nullptr;
    for_each_object([&](object& o) {
        if (!found && o.name_ == name && o.shown()) found = &o;
    });
    return found;
}

std::vector<object*> world::find_all_by_tag(std::string_view tag) const {
    std::vector<object*> out;
    tag_id t = intern_tag(tag);
    for_each_object([&](object& o) {
        if (o.tag_ == t && o.shown()) out.push_back(&o);
    });
    return out;
}

object* world::main_camera() const { return get(main_camera_); }

// ---- cloning ------------------------------------------------------------------------

object& world::clone_tree(const object& src, object* parent, clone_map& map,
                          std::vector<std::pair<const component*, component*>>& pairs) {
    // Copies the tree and its component types but not their fields, noting each original with its
    // copy in `map` and `pairs` for clone_placed.
    object& o = create(src.name_, parent);
    o.tag_ = src.tag_;
    o.shown_ = src.shown_;
    // Worked out before the children are copied, because they read it. Flags are written directly
    // here, so no show or enable handler runs on a half-made copy.
    o.shown_tree_ = o.shown_ && (!parent || parent->shown_tree_);
    o.pos_ = src.pos_;
    o.rot_ = src.rot_;
    o.scale_ = src.scale_;
    map.objects.emplace_back(src.id_, o.id_);
    for (auto& c : src.components_) {
        if (c->dying_) continue;
        component& copy = o.add(*c->type_);
        copy.enabled_ = c->enabled_;
        map.components.emplace_back(c->id_, copy.id_);
        pairs.emplace_back(c.get(), &copy);
    }
    for (object_id cid : src.children_)
        if (object* child = get(cid); child && !child->dying_) clone_tree(*child, &o, map, pairs);
    return o;
}

// The copy keeps the original's local pose under its new parent.
object& world::clone(const object& original, object* parent) { return clone_placed(original, parent, nullptr); }

object& world::clone_at(const object& original, vec3 position, object* parent) {
    return clone_placed(original, parent, &position);
}

object& world::clone_placed(const object& original, object* parent, const vec3* position) {
    clone_map map;
    std::vector<std::pair<const component*, component*>> pairs;
    object& copy = clone_tree(original, parent, map, pairs);
    if (position) copy.set_position(*position);  // before any handler of the copy runs
    // Fields wait until the whole tree exists. If a parent's field names its child, that child is
    // copied after the parent, and only the complete map can turn the id into the copy's.
    for (auto& [src, dst] : pairs)
        for (const field_desc& f : src->type_->fields) f.copy(*src, *dst, map);
    activate_pending();
    return copy;
}

// ---- lifecycle --------------------------------------------------------------------------

void world::end_build() {
    // Builds can nest and only the outermost end activates: from 2 to 1 nothing happens, from 1 to
    // 0 everything queued wakes together. A call with no build open does nothing for the count or
    // the queue.
    if (building_ > 0 && --building_ == 0) activate_pending();
}

void world::activate_pending() {
    if (to_activate_.empty() || building_ > 0) return;
    world* prev = g_current;
    g_current = this;
    // Creation handlers first, then enable handlers, in the order components were added.
    std::vector<component_id> batch;
    // Taken out first, because a creation handler may queue more components while this batch is
    // walked.
    batch.swap(to_activate_);
    std::vector<component*> woken;
    for (component_id id : batch) {
        component* c = get(id);
        // A hidden component leaves the queue here; awake_tree puts it back when its object shows.
        // One queued twice is stopped by awoken_.
        if (!c || c->awoken_ || c->dying_ || !c->object_->shown()) continue;
        // Set before the call, since awake can clone objects and so enter this function again.
        c->awoken_ = true;
        woken.push_back(c);
        c->awake();
    }
    // Everything is tested again, as a creation handler may have disabled, hidden or destroyed a
    // component woken before it.
    for (component* c : woken)
        if (get(c->id_) == c && c->enabled_ && !c->dying_ && c->object_->shown()) enable_component(*c);
    g_current = prev;
    if (!to_activate_.empty()) activate_pending();  // creation handlers that made objects
}

// Callers check that the component is awake, enabled and shown. Repeated calls do nothing, which
// lets on_shown_changed pass over components that activate_pending has just enabled.
void world::enable_component(component& c) {
    if (c.enabled_called_) return;
    c.enabled_called_ = true;
    c.on_enable();
    if (!c.started_) to_start_.push_back(c.id_);
    // The listed flags prevent double entries: a component disabled and enabled again before the
    // next pass still has its old entry, and a second would update it twice a frame.
    if (!c.no_update_ && !c.listed_update_) {
        c.listed_update_ = true;
        updating_.push_back(c.id_);
    }
    if (!c.no_late_update_ && !c.listed_late_) {
        c.listed_late_ = true;
        late_updating_.push_back(c.id_);
    }
}

void world::disable_component(component& c) {
    if (!c.enabled_called_) return;
    c.enabled_called_ = false;
    c.on_disable();
    // The update lists drop it lazily.
}

// Only queues, and stops at children hidden by their own flag, which are queued when they show
// themselves.
void world::awake_tree(object& o) {
    for (auto& c : o.components_)
        if (!c->awoken_) to_activate_.push_back(c->id_);
    for (object_id cid : o.children_)
        if (object* ch = get(cid); ch && ch->shown_) awake_tree(*ch);
}

void world::on_shown_changed(object& o) {
    if (o.shown()) {
        // Components that never woke are woken and enabled here; the walk below then enables those
        // that woke earlier and were switched off by hiding.
        awake_tree(o);
        activate_pending();
        // The object whose flag changed, then the children that show with it.
        std::vector<object_id> stack{o.id_};
        while (!stack.empty()) {
            object* x = get(stack.back());
            stack.pop_back();
            if (!x || (x != &o && !x->shown_)) continue;
            for (auto& c : x->components_)
                if (c->awoken_ && c->enabled_ && !c->dying_) enable_component(*c);
            for (object_id cid : x->children_) stack.push_back(cid);
        }
    } else {
        std::vector<object_id> stack{o.id_};
        while (!stack.empty()) {
            object* x = get(stack.back());
            stack.pop_back();
            // The object itself passes although its flag is now off. A child hidden by its own
            // flag already had everything below it disabled.
            if (!x || (x != &o && !x->shown_)) continue;
            // enabled_ is left alone, so showing the object again brings back just those
            // components that were on.
            for (auto& c : x->components_)
                if (c->enabled_called_) disable_component(*c);
            for (object_id cid : x->children_) stack.push_back(cid);
        }
    }
}

// ---- destruction ----------------------------------------------------------------------

void world::destroy(object& o, double seconds) {
    // An immediate destroy only queues the object: it can still be found and updated until the end
    // of the frame. A delay counts on the scaled clock, so it stands still while time_scale_ is 0.
    // Asking twice is harmless, as the second id no longer resolves.
    if (o.dying_) return;
    if (seconds > 0) {
        delayed_destroys_.push_back({time_ + seconds, o.id_});
        return;
    }
    to_destroy_.push_back(o.id_);
}

// Marked at once, unlike an object, so lookups by type and instance() stop returning it before it
// is freed.
void world::destroy(component& c) {
    if (c.dying_) return;
    c.dying_ = true;
    comps_to_destroy_.push_back(c.id_);
}

// Runs the handlers while the component's id still resolves, on_disable before on_destroy. A
// component that never woke gets neither.
void world::release_component(component& c) {
    if (c.enabled_called_) {
        c.enabled_called_ = false;
        c.on_disable();
    }
    if (c.awoken_) c.on_destroy();
    for (auto& r : routines_)
        if (r.owner == c.id_ && r.h) {
            r.h.destroy();
            r.h = {};
        }
    cslot& s = cslots_[c.id_.index];
    s.comp = nullptr;
    // Makes old handles stale: after {5, 1} is released, the next component in slot 5 is {5, 2}.
    ++s.gen;
    free_cslots_.push_back(c.id_.index);
}

void world::destroy_now(object& o) {
    // Children first, so that a child's handler still sees its parent.
    while (!o.children_.empty()) {
        object* ch = get(o.children_.back());
        if (!ch) {
            o.children_.pop_back();
            continue;
        }
        // The child takes itself off children_, which is what ends this loop.
        destroy_now(*ch);
    }
    o.dying_ = true;
    for (auto& c : o.components_) {
        c->dying_ = true;
        release_component(*c);
    }
    if (object* p = o.parent()) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), o.id_), sib.end());
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), o.id_), roots_.end());
    }
    if (main_camera_ == o.id_) main_camera_ = {};
    slot& s = slots_[o.id_.index];
    ++s.gen;
    auto dead = std::move(s.obj);  // destroyed at the end of this scope
    free_slots_.push_back(o.id_.index);
    --live_objects_;
}

void world::flush_destroyed() {
    // Repeats until both queues are empty, because destroy handlers can destroy more.
    while (!to_destroy_.empty() || !comps_to_destroy_.empty()) {
        std::vector<component_id> comps;
        comps.swap(comps_to_destroy_);
        for (component_id id : comps) {
            component* c = get(id);
            if (!c) continue;
            object& o = *c->object_;
            // Gives up the slot while the component is still alive; erasing its owner from the
            // object's list is what frees it.
            release_component(*c);
            auto& list = o.components_;
            list.erase(std::remove_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; }), list.end());
        }
        std::vector<object_id> objs;
        objs.swap(to_destroy_);
        for (object_id id : objs)
            if (object* o = get(id)) destroy_now(*o);
    }
}

// Empties the scene and sets the clock to 0. Routine ids keep counting up, so an id kept from the
// old scene cannot stop a routine of the new one.
void world::clear() {
    world* prev = g_current;
    g_current = this;
    physics_->clear();  // a torn-down scene delivers no trigger exits
    // Taken off the root list first: erasing each from it would be quadratic.
    std::vector<object_id> all;
    all.swap(roots_);
    for (object_id id : all)
        if (object* o = get(id)) destroy_now(*o);
    flush_destroyed();
    // Dropping a handle does not free its coroutine frame, so any still left must be destroyed
    // before the list is cleared.
    for (auto& r : routines_)
        if (r.h) r.h.destroy();
    routines_.clear();
    delayed_.clear();
    delayed_destroys_.clear();
    to_activate_.clear();
    to_start_.clear();
    updating_.clear();
    late_updating_.clear();
    main_camera_ = {};
    time_ = 0;
    delta_ = 0;
    tweens_->clear();
    g_current = prev;
}

// ---- routines and delayed calls ------------------------------------------------------------

routine_id world::start_routine(component& owner, routine r) {
    // From here the world owns the coroutine: each path below must either destroy it or list it.
    routine::handle h = r.release();
    if (!h) return {};
    h.promise().owner_world = this;
    uint64_t id = next_routine_++;
    world* prev = g_current;
    g_current = this;
    // The body runs at once up to its first wait. It may start another routine on the way, so the
    // outer id and its stop request are kept aside and a stop inside reaches only the inner one.
    uint64_t outer = std::exchange(running_routine_, id);
    bool outer_stop = std::exchange(stop_running_routine_, false);
    h.resume();
    bool stopped = stop_running_routine_;
    running_routine_ = outer;
    stop_running_routine_ = outer_stop;
    g_current = prev;
    if (h.done() || stopped) {
        h.destroy();
        return {id};
    }
    // The current frame is stored so that run_routines does not resume it again in the frame that
    // started it.
    routines_.push_back({id, owner.id_, h, frame_});
    return {id};
}

void world::stop_routine(routine_id id) {
    if (id.value != 0 && id.value == running_routine_) {
        // The routine runs on to its next wait or its end, and whoever resumed it then destroys
        // it.
        stop_running_routine_ = true;  // cannot free a frame that is executing
        return;
    }
    for (auto& r : routines_)
        if (r.id == id.value && r.h) {
            // The entry is emptied but not erased, so a pass of run_routines keeps its indexes;
            // that pass removes empty entries when it ends.
            r.h.destroy();
            r.h = {};
        }
}

bool world::routine_running(routine_id id) const {
    for (auto& r : routines_)
        if (r.id == id.value && r.h) return true;
    return false;
}

void world::run_routines() {
    size_t n = routines_.size();  // routines started during this pass wait for the next frame
    for (size_t i = 0; i < n; ++i) {
        routine_entry& r = routines_[i];
        if (!r.h) continue;
        // Only the owner's existence matters: routines of a disabled or hidden component keep
        // running.
        if (!get(r.owner)) {
            r.h.destroy();
            r.h = {};
            continue;
        }
        auto& p = r.h.promise();
        if (r.suspended_frame == frame_) continue;
        if (!p.wake_next_frame && time_ + kTimeEpsilon < p.wake_at) continue;
        // Cleared before resuming, so the next wait alone decides when to wake.
        p.wake_next_frame = false;
        // Copied because the resumed body may start routines and move the entries, leaving `r`
        // dangling.
        routine::handle h = r.h;
        running_routine_ = r.id;
        stop_running_routine_ = false;
        h.resume();
        running_routine_ = 0;
        // the vector may have grown: refetch the entry
        routine_entry& again = routines_[i];
        if (h.done() || stop_running_routine_) {
            if (again.h) again.h.destroy();
            again.h = {};
        } else {
            again.suspended_frame = frame_;
        }
    }
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](auto& r) { return !r.h; }),
                    routines_.end());
}

// The target is kept by id and the operation by name, both looked up when due, so a call to a
// component that has since gone is dropped silently. With 0 seconds it runs at the next
// run_delayed.
void world::invoke(component& c, std::string_view op, double seconds) {
    delayed_.push_back({time_ + seconds, next_call_++, c.id_, std::string(op)});
}

void world::run_delayed() {
    if (delayed_.empty()) return;
    std::vector<delayed_call> due;
    for (auto& d : delayed_)
        if (d.at <= time_ + kTimeEpsilon) due.push_back(d);
    if (due.empty()) return;
    // Due calls leave the list before any runs, so an operation that invokes itself with no delay
    // runs once a frame instead of looping here.
    delayed_.erase(std::remove_if(delayed_.begin(), delayed_.end(),
                                  [this](auto& d) { return d.at <= time_ + kTimeEpsilon; }),
                   delayed_.end());
    // By time, then in the order asked: calls for 1.02 and 1.01 that fall due in one frame run
    // 1.01 first.
    std::sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
    for (auto& d : due) {
        component* c = get(d.target);
        if (!c || c->dying_) continue;
        const op_desc* op = c->type_->op(d.op);
        if (!op || op->arity != 0) {
            log::info(c->type_->name + " has no operation " + d.op + " to run later");
            continue;
        }
        op->call(*c, json::array(), ref_codec{});
    }
}

// ---- the frame ------------------------------------------------------------------------------

void world::step(double real_seconds) {
    // 1e-9: a frame of exactly 1/10 s is six steps, not seven.
    const double steps = std::ceil(real_seconds / fixed_step - 1e-9);
    if (!(steps > 1) || !std::isfinite(steps)) {  // also a zero, negative or unreadable time: one step as given
        step_once(real_seconds);
        return;
    }
    const auto n = static_cast<long long>(steps);
    // Equal shares keep each step within fixed_step and the total unchanged: 0.04 s is 2.4 steps
    // of 1/60 s, so it runs as three of about 0.0133 s.
    const double each = real_seconds / steps;
    for (long long i = 0; i < n; ++i) step_once(each);
}

void world::step_once(double real_seconds) {
    world* prev = g_current;
    g_current = this;
    ++frame_;
    // Input gets the real time and tweens the scaled one. At a scale of 0 the clock stands still,
    // but updates still run, with a delta of 0.
    double scaled = real_seconds * static_cast<double>(time_scale_);
    delta_ = static_cast<float>(scaled);
    time_ += scaled;  // summed in double: a fixed 1/60 step stays on whole seconds

    activate_pending();
    input_->begin_frame(*this, real_seconds);

    // First-frame handlers of components that became active.
    if (!to_start_.empty()) {
        std::vector<component_id> batch;
        batch.swap(to_start_);
        for (component_id id : batch) {
            component* c = get(id);
            // Dropping it is enough, because enable_component queues a component again as long as
            // it has not started.
            if (!c || c->started_ || !c->active()) continue;  // re-queued when it becomes active
            c->started_ = true;
            c->start();
        }
    }

    auto run = [this](std::vector<component_id>& list, bool late) {
        // Components listed during the pass get their first call next frame. Entries are reached
        // by index, since enabling one can move the list.
        size_t n = list.size();
        size_t keep = 0;
        for (size_t i = 0; i < n; ++i) {
            component_id id = list[i];
            component* c = get(id);
            if (!c) continue;
            bool& listed = late ? c->listed_late_ : c->listed_update_;
            if (!c->enabled_called_) {  // dropped; enabling lists it again
                listed = false;
                continue;
            }
            // One not yet started stays listed uncalled, so start comes before the first update.
            // The component can still be read after its call, because destroy only queues it.
            if (c->started_ && c->active()) {
                if (late)
                    c->late_update();
                else
                    c->update();
            }
            if (late ? c->no_late_update_ : c->no_update_) {
                listed = false;
                continue;
            }
            // Closes the gaps in place: of A, B, C with B dropped, A and C end up in the first two
            // places.
            list[keep++] = id;
        }
        // keep entries appended while running
        for (size_t i = n; i < list.size(); ++i) list[keep++] = list[i];
        list.resize(keep);
    };
    run(updating_, false);
    run_routines();
    run_delayed();
    if (!delayed_destroys_.empty()) {
        // Due objects join the ordinary queue and go with this frame's flush.
        for (auto& d : delayed_destroys_)
            if (d.at <= time_ + kTimeEpsilon)
                if (object* o = get(d.target)) destroy(*o);
        delayed_destroys_.erase(std::remove_if(delayed_destroys_.begin(), delayed_destroys_.end(),
                                               [this](auto& d) { return d.at <= time_ + kTimeEpsilon; }),
                                delayed_destroys_.end());
    }
    tweens_->update(scaled);  // the step unrounded: tweens keep time in double
    // Comes after updates, routines, delayed calls and tweens, so a late update such as
    // ui_follow's sees where they left things.
    run(late_updating_, true);
    physics_->step();
    // Hooks run before the flush, so objects destroyed this frame are still there for them.
    for (auto& hook : end_of_frame) hook(*this);
    flush_destroyed();
    g_current = prev;
    // Switched last, when no handler of the old scene is on the call stack, as the switch frees
    // all its objects.
    if (!pending_scene_.empty()) switch_scene();
}

void world::switch_scene() {
    // Taken out before loading, so a scene asked for while the new one loads is kept for the end
    // of a later step. The old scene goes first: if loading fails, it is not brought back.
    std::string name = std::move(pending_scene_);
    pending_scene_.clear();
    clear();
    if (!scene_loader || !scene_loader(*this, name)) log::notice("cannot load the scene \"" + name + "\"");
}

}  // namespace qm
