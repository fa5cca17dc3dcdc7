#pragma once
// Tweens: timed interpolations of a transform channel or a component field on
// game time. The world owns one engine and advances it once per frame, after
// the per-frame handlers, by the frame's game delta (frame time x time scale),
// so a time scale of 0 freezes every tween.
//
//   tw.to_float(follower->id(), &follower->speed, 0.f, 0.3f);          // out_quad
//   tw.move_local_axis(o.id(), axis::y, h, 0.5f, {.ease = ease::out_back});
//   tw.rotate_local(o.id(), vec3{90, 0, 0}, 0.3f, {.on_complete = [] { ... }});
//
// Durations and delays are seconds of game time. Every tween runs from the
// current value of its target ("from current"), read when it is started, or,
// with a delay, when the delay has passed. A tween started by a handler first
// writes in that frame's engine update, advanced by the frame's delta.
//
// Lifetime: a tween addresses its target by handle and checks the handle
// before every write. Once the object or component is destroyed the tween ends
// quietly: no further write and no completion action.
//
// Order: tweens update in start order, so of two tweens on the same value the
// newer one writes last each frame and wins.
//
// Superseding: when a tween without delay starts on a channel (one float or
// colour field of one component, or one transform channel of one object:
// world position, local position, one local axis, local rotation, local
// scale), every older tween on that same channel that has no completion
// action, is past its delay and ends no later than the new one is removed at
// once. Such a tween could only ever write values the new one overwrites in
// the same frame, so nothing observable changes, and a value restarted every
// frame keeps one live tween instead of one per frame. Two cases keep the
// older tweens: a transform channel of an object with a world position tween
// running on a descendant (that tween reads the parent's pose mid-update),
// and custom tweens, which are never superseded; their setters are assumed
// to write only their own value. A removed tween stays gone even if the newer
// one is killed later.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "math.hpp"
#include "world.hpp"

namespace qm {

/// Easing curves: f(0) = 0 and f(1) = 1; the back and elastic curves leave
/// 0..1 on the way. The default of every tween is out_quad.
enum class ease : uint8_t {
    linear,
    in_quad,
    out_quad,
    in_out_quad,
    in_cubic,
    out_cubic,
    in_out_cubic,
    in_sine,
    out_sine,
    in_out_sine,
    in_expo,
    out_expo,
    in_out_expo,
    in_back,
    out_back,
    in_out_back,
    in_bounce,
    out_bounce,
    in_out_bounce,
    out_elastic,
};

/// The eased progress for a linear progress `t` (clamped to 0..1).
float evaluate(ease e, float t);
/// The easing of a scene-file name. Case and underscores are ignored, so
/// "out_back", "OutBack" and "outback" all name out_back; nullopt if unknown.
std::optional<ease> ease_from_name(std::string_view name);
/// The canonical name of an easing ("out_back").
std::string_view ease_name(ease e);

/// What a tween's motion is for, which says what reduced motion (the
/// player's choice, see `tween_engine::set_reduced_motion`) does to it.
enum class motion : uint8_t {
    /// Movement that is the game itself (boats, gates, islands growing): never changed.
    plain,
    /// A short emphasis (a label or card popping in or bumping): with reduced
    /// motion it takes a third of the time, does not overshoot (a back,
    /// bounce or elastic curve plays as a quad) and covers a fifth of the
    /// way: it starts at from + 0.8 x (to - from).
    pop,
    /// Decoration that repeats (a prompt that pulses, a badge that bobs, a
    /// pointer that swings): with reduced motion it holds at its start value
    /// and its clock stands still, so a chain of such tweens never moves on;
    /// switched on mid-way it goes back to its start. It goes on where it
    /// stands once reduced motion is off again.
    idle,
};

/// A local position axis.
enum class axis : uint8_t { x, y, z };

/// Handle of a started tween, with the same semantics as `object_id`; an
/// empty handle is what a start on a dead target returns.
struct tween_id {
    uint32_t index = 0;
    uint32_t gen = 0;  // 0 means no tween
    explicit operator bool() const { return gen != 0; }
    bool operator==(const tween_id&) const = default;
};

struct tween_options {
    /// The curve; out_quad unless chosen.
    qm::ease ease = qm::ease::out_quad;
    /// Seconds of game time before the tween starts. The start value is read
    /// when the delay has passed (on the first engine update at or after that
    /// moment, before any tween writes that frame), not when it is created.
    float delay = 0;
    /// Runs once, after the final value is written, in the engine update of
    /// the frame the tween ends. It may start or kill tweens and destroy
    /// objects. Not run when the tween is killed or its target dies.
    std::function<void()> on_complete;
    /// What the motion is for (see `motion`); plain unless chosen.
    qm::motion motion = qm::motion::plain;
};

class tween_engine {
public:
    /// `w` must outlive the engine (the world owns it).
    explicit tween_engine(world& w);
    ~tween_engine();
    tween_engine(const tween_engine&) = delete;
    tween_engine& operator=(const tween_engine&) = delete;

    /// Advances every tween by `game_dt` seconds (<= 0 or NaN: none, nothing
    /// is written), writes the values, then runs the completion actions of
    /// the tweens that ended, in start order. Tweens started by those actions
    /// first advance next update. Called by the world once per step; a call
    /// from inside a completion action does nothing.
    void update(double game_dt);
    /// Tweens started and not yet ended, killed or superseded.
    size_t live_count() const;

    // ---- starting. Each returns an empty handle when the target is dead or
    // the field pointer is null. `seconds` <= 0 ends at the next update that
    // moves time on.

    /// World position of the object to `target`.
    tween_id move(object_id obj, vec3 target, float seconds, tween_options opt = {});
    /// Local position of the object to `target`.
    tween_id move_local(object_id obj, vec3 target, float seconds, tween_options opt = {});
    /// One local position coordinate; the other two are left as they are.
    tween_id move_local_axis(object_id obj, axis a, float target, float seconds, tween_options opt = {});
    /// Local rotation to the Euler angles `degrees`, turning the shortest way.
    tween_id rotate_local(object_id obj, vec3 degrees, float seconds, tween_options opt = {});
    /// Local scale to `target`.
    tween_id scale(object_id obj, vec3 target, float seconds, tween_options opt = {});
    /// A float field of a component: `field` (normally a member of the
    /// component `owner` names) is only touched while that component lives.
    tween_id to_float(component_id owner, float* field, float target, float seconds, tween_options opt);
    /// As above with the default options (out_quad, no delay, no action);
    /// the cheap start for values restarted every frame.
    tween_id to_float(component_id owner, float* field, float target, float seconds);
    /// A colour (vec4) field of a component, as `to_float`.
    tween_id to_color(component_id owner, color* field, color target, float seconds, tween_options opt = {});
    /// Any float through a getter (called when the tween starts) and a setter
    /// (every update), for values that are not plain fields. Runs while
    /// `owner` lives; an empty `owner` ties it to nothing.
    tween_id to_custom(component_id owner, std::function<float()> get, std::function<void(float)> set,
                       float target, float seconds, tween_options opt = {});

    // ---- control

    /// Ends the tween where it is, without its completion action. False when
    /// it is no longer running.
    bool kill(tween_id id);
    /// Kills every tween on this object's transform; returns how many.
    /// Scans all tweens: for occasional use.
    size_t kill_all(object_id obj);
    /// Kills every tween on this component's fields or tied to it; returns
    /// how many. Scans all tweens.
    size_t kill_all(component_id owner);
    /// Kills every tween (scene change). From a completion action it also
    /// drops the actions still due in this update.
    void clear();
    /// Started and not yet ended, killed or superseded. A tween whose
    /// completion action is about to run has ended.
    bool running(tween_id id) const;

    /// The player's reduced-motion choice for this world (off by default):
    /// pops start shortened and small from here on, idle tweens hold from the
    /// next update. Plain tweens are never touched.
    void set_reduced_motion(bool on);
    bool reduced_motion() const;

    /// Superseding is on by default; off only to check that it changes
    /// nothing (tests, diagnostics).
    void set_superseding(bool on);

private:
    struct impl;
    std::unique_ptr<impl> m_;
};

/// Easings are scene-file fields written by name.
template <>
struct field_traits<ease> {
    static constexpr bool plain = true;
    static std::string name() { return "ease"; }
    static json to(const ease& v, const ref_codec&) { return std::string(ease_name(v)); }
    static void from(ease& v, const json& j, const ref_codec&) {
        if (!j.is_string()) throw field_error("expected an easing name");
        auto e = ease_from_name(j.get<std::string>());
        if (!e) throw field_error("unknown easing '" + j.get<std::string>() + "'");
        v = *e;
    }
    static void copy(const ease& s, ease& d, const clone_map&) { d = s; }
};

}  // namespace qm
