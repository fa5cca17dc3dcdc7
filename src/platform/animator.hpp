#pragma once
// Animation controllers: named states of keyframed tracks that move, turn
// and scale the controller's object or objects below it, boolean parameters
// that switch states through transitions, and a playback speed.
//
// A scene file gives the states by field name:
//
//   "animator": {
//     "entry": "walk",
//     "parameters": {"to_walk": true, "to_zip": false},
//     "states": [
//       {"name": "walk", "length": 1.2, "loop": true, "tracks": [
//         {"path": "legs/left", "channel": "rotation", "keys": [[0, [20, 0, 0]], [0.6, [-20, 0, 0]], [1.2, [20, 0, 0]]]}]},
//       {"name": "zip", "length": 2, "loop": true, "tracks": []}],
//     "transitions": [{"to": "zip", "when": "to_zip"}, {"to": "walk", "when": "to_walk"}]
//   }
//
// Tracks: `path` names a descendant by child names or indices separated by
// "/" ("" is the controller's own object); `channel` is "position",
// "rotation" (Euler degrees, turned the short way between keys) or "scale",
// all local; `keys` are [seconds into the state, value], in time order.
// Between keys values are linear; before the first and after the last a
// track holds its end value.
//
// Time: the state's clock advances by the world's game delta times `speed`
// each frame (deterministic under a fixed step; a time scale of 0 or a speed
// of 0 holds the pose). A looping state wraps at `length`; a one-shot state
// stops at its end and keeps the last pose.
//
// Transitions are tested every frame before the clock moves, in list order:
// the first whose parameter has the wanted value (`is`, true unless given)
// and whose `from` is empty (any state) or the current state, and whose
// target is not the current state, starts the target from its beginning.
#include <map>
#include <string>
#include <vector>

#include "reflect.hpp"
#include "world.hpp"

namespace qm {

struct anim_key {
    float time = 0;  // seconds into the state
    vec3 value{0.0f};
};

struct anim_track {
    std::string path;
    std::string channel = "position";  // "position", "rotation", "scale"
    std::vector<anim_key> keys;
};

struct anim_state {
    std::string name;
    float length = 1;  // seconds
    bool loop = true;
    std::vector<anim_track> tracks;
};

struct anim_transition {
    std::string from;  // empty: from any state
    std::string to;
    std::string when;  // a boolean parameter
    bool is = true;
};

class animator : public component {
public:
    std::vector<anim_state> states;
    std::vector<anim_transition> transitions;
    std::map<std::string, bool> parameters;
    std::string entry;  // the state at the first frame; empty: the first state
    float speed = 1;    // playback speed; 0 pauses

    static void reflect(type_builder<animator>& t);
    void start() override;
    void update() override;

    /// Sets a boolean parameter (creating it); transitions see it on the next frame.
    void set_bool(std::string name, bool value);
    bool get_bool(const std::string& name) const;
    /// Plays `state` from `normalized_time` (0..1 of its length) and poses
    /// its tracks at once. An unknown state is refused with one log line.
    void play(std::string state, float normalized_time);
    void set_speed(float s) { speed = s; }

    const std::string& current_state() const { return current_; }
    /// 0..1 of the current state's length (a looping state wraps).
    float normalized_time() const;

private:
    const anim_state* find_state(const std::string& name) const;
    void enter(const anim_state& s, float seconds);
    void pose();

    std::string current_;
    float time_ = 0;                   // seconds into the current state
    std::vector<object_id> targets_;   // per track of the current state
};

template <>
struct field_traits<anim_state> {
    static constexpr bool plain = false;
    static std::string name() { return "anim_state"; }
    static json to(const anim_state& v, const ref_codec&);
    static void from(anim_state& v, const json& j, const ref_codec&);
    static void copy(const anim_state& s, anim_state& d, const clone_map&) { d = s; }
};

template <>
struct field_traits<anim_transition> {
    static constexpr bool plain = false;
    static std::string name() { return "anim_transition"; }
    static json to(const anim_transition& v, const ref_codec&);
    static void from(anim_transition& v, const json& j, const ref_codec&);
    static void copy(const anim_transition& s, anim_transition& d, const clone_map&) { d = s; }
};

template <>
struct field_traits<std::map<std::string, bool>> {
    static constexpr bool plain = false;
    static std::string name() { return "map<bool>"; }
    static json to(const std::map<std::string, bool>& v, const ref_codec&) { return json(v); }
    static void from(std::map<std::string, bool>& v, const json& j, const ref_codec&);
    static void copy(const std::map<std::string, bool>& s, std::map<std::string, bool>& d, const clone_map&) {
        d = s;
    }
};

/// Registers the animation component types with reflection.
void register_animation_types();

}  // namespace qm
