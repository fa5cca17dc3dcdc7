/*
 * Reads animation states and transitions from JSON with strict checks, writes them back, and plays
 * them on a controller's object and those below it. Each frame update() tests the transitions
 * first and moves the clock only if none fired; pose() then samples the tracks and writes local
 * transforms. Both start() and play() go through enter(), as transitions do, and it resolves track
 * paths into targets_. That list runs parallel to the current state's tracks, so the two must be
 * changed together.
 */
#include "platform/animator.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/log.hpp"

namespace qm {

namespace {

float number(const json& j, const char* what) {
    if (!j.is_number()) throw field_error(std::string(what) + ": expected a number");
    return j.get<float>();
}

vec3 triple(const json& j, const char* what) {
    if (!j.is_array() || j.size() != 3) throw field_error(std::string(what) + ": expected a list of 3 numbers");
    return {number(j[0], what), number(j[1], what), number(j[2], what)};
}

// Unknown keys are errors, so a misspelt optional field is reported instead of silently leaving
// the default in place.
void only_keys(const json& j, std::initializer_list<const char*> allowed, const char* what) {
    if (!j.is_object()) throw field_error(std::string("expected ") + what + " as a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::find_if(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; }) ==
            allowed.end())
            throw field_error(std::string(what) + " has no field \"" + it.key() + "\"");
}

// Path and channel may be left out and keep their defaults, but at least one key is required:
// sample() reads the first or last key without checking for an empty list.
anim_track track_from(const json& j) {
    only_keys(j, {"path", "channel", "keys"}, "a track");
    anim_track t;
    if (j.contains("path")) {
        if (!j["path"].is_string()) throw field_error("\"path\": expected a text");
        t.path = j["path"].get<std::string>();
    }
    if (j.contains("channel")) {
        if (!j["channel"].is_string()) throw field_error("\"channel\": expected a text");
        t.channel = j["channel"].get<std::string>();
    }
    if (t.channel != "position" && t.channel != "rotation" && t.channel != "scale")
        throw field_error("\"channel\" is \"position\", \"rotation\" or \"scale\", not \"" + t.channel + "\"");
    if (!j.contains("keys") || !j["keys"].is_array() || j["keys"].empty())
        throw field_error("\"keys\": expected a list of [seconds, [x, y, z]]");
    for (const json& k : j["keys"]) {
        if (!k.is_array() || k.size() != 2) throw field_error("a key is [seconds, [x, y, z]]");
        anim_key key{number(k[0], "a key's time"), triple(k[1], "a key's value")};
        // Equal times are allowed and make a jump. With keys at 0, 1, 1 and 2, times just under 1
        // blend towards the first key at 1, while time 1 itself takes the second.
        if (!t.keys.empty() && key.time < t.keys.back().time) throw field_error("keys must be in time order");
        t.keys.push_back(key);
    }
    return t;
}

// The child at `path` below `root` ("" is root itself), or null.
object* descend(object& root, const std::string& path) {
    object* o = &root;
    size_t start = 0;
    while (o && start < path.size()) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        size_t index = 0;
        // A segment counts as an index only if all of it parses as a number: "2" is the third
        // child, "2a" is a name. Empty segments are skipped, so "a//b" means "a/b".
        auto [end, ec] = std::from_chars(seg.data(), seg.data() + seg.size(), index);
        if (!seg.empty()) o = ec == std::errc{} && end == seg.data() + seg.size() ? o->child(index) : o->child(seg);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return o;
}

// The track's value at `t` seconds: linear between keys, held beyond them.
vec3 sample(const anim_track& tr, float t, bool rotation, quat& turn) {
    const auto& k = tr.keys;
    // Finds the first key later than t. A time exactly on the last key finds none and takes the
    // held end value below.
    auto after = std::upper_bound(k.begin(), k.end(), t, [](float v, const anim_key& key) { return v < key.time; });
    if (after == k.begin() || after == k.end()) {
        const anim_key& end = after == k.begin() ? k.front() : k.back();
        if (rotation) turn = quat(glm::radians(end.value));
        return end.value;
    }
    const anim_key& a = *(after - 1);
    const anim_key& b = *after;
    const float span = b.time - a.time;
    // With keys at 0 and 0.6, t = 0.15 gives f = 0.25, so values 20 and -20 blend to 10.
    const float f = span > 0 ? (t - a.time) / span : 1.0f;
    // Blending quaternions instead of angles takes the short way: 350 to 10 degrees about one axis
    // turns 20 degrees, not 340. For rotations pose() uses only this result and ignores the
    // returned vector.
    if (rotation) turn = glm::slerp(quat(glm::radians(a.value)), quat(glm::radians(b.value)), f);
    return glm::mix(a.value, b.value, f);
}

}  // namespace

json field_traits<anim_state>::to(const anim_state& v, const ref_codec&) {
    json tracks = json::array();
    for (const anim_track& t : v.tracks) {
        json keys = json::array();
        // The JSON library makes an object of a braced list only if every item is a pair led by a
        // string. A key therefore becomes the array [seconds, [x, y, z]], and a track below
        // becomes an object.
        for (const anim_key& k : t.keys) keys.push_back({k.time, {k.value.x, k.value.y, k.value.z}});
        tracks.push_back({{"path", t.path}, {"channel", t.channel}, {"keys", keys}});
    }
    return {{"name", v.name}, {"length", v.length}, {"loop", v.loop}, {"tracks", tracks}};
}

// Builds the state in a local and moves it into v last, so a field error leaves v as it was.
void field_traits<anim_state>::from(anim_state& v, const json& j, const ref_codec&) {
    only_keys(j, {"name", "length", "loop", "tracks"}, "a state");
    anim_state s;
    if (!j.contains("name") || !j["name"].is_string()) throw field_error("a state needs a \"name\" text");
    s.name = j["name"].get<std::string>();
    if (j.contains("length")) s.length = number(j["length"], "\"length\"");
    // Playback takes fmod by the length and normalized_time() divides by it, so zero must not get
    // through.
    if (s.length <= 0) throw field_error("\"length\" must be above 0 seconds");
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) throw field_error("\"loop\": expected true or false");
        s.loop = j["loop"].get<bool>();
    }
    if (j.contains("tracks")) {
        if (!j["tracks"].is_array()) throw field_error("\"tracks\": expected a list");
        for (size_t i = 0; i < j["tracks"].size(); ++i) {
            try {
                s.tracks.push_back(track_from(j["tracks"][i]));
            } catch (const field_error& e) {
                // Adds the position to the message, as in "tracks[1]: keys must be in time order".
                throw field_error("tracks[" + std::to_string(i) + "]: " + e.what());
            }
        }
    }
    v = std::move(s);
}

json field_traits<anim_transition>::to(const anim_transition& v, const ref_codec&) {
    return {{"from", v.from}, {"to", v.to}, {"when", v.when}, {"is", v.is}};
}

void field_traits<anim_transition>::from(anim_transition& v, const json& j, const ref_codec&) {
    only_keys(j, {"from", "to", "when", "is"}, "a transition");
    anim_transition t;
    for (auto [key, field] : {std::pair{"from", &t.from}, std::pair{"to", &t.to}, std::pair{"when", &t.when}}) {
        if (!j.contains(key)) continue;
        if (!j[key].is_string()) throw field_error(std::string("\"") + key + "\": expected a text");
        *field = j[key].get<std::string>();
    }
    // Only "from" may be empty, meaning any state.
    if (t.to.empty() || t.when.empty()) throw field_error("a transition needs \"to\" and \"when\"");
    if (j.contains("is")) {
        if (!j["is"].is_boolean()) throw field_error("\"is\": expected true or false");
        t.is = j["is"].get<bool>();
    }
    v = std::move(t);
}

// Replaces the whole map rather than merging: a parameter absent from the JSON is gone afterwards
// and reads as false.
void field_traits<std::map<std::string, bool>>::from(std::map<std::string, bool>& v, const json& j,
                                                     const ref_codec&) {
    if (!j.is_object()) throw field_error("expected an object of true/false values");
    std::map<std::string, bool> out;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!it->is_boolean()) throw field_error("\"" + it.key() + "\": expected true or false");
        out[it.key()] = it->get<bool>();
    }
    v = std::move(out);
}

void animator::reflect(type_builder<animator>& t) {
    t.field("states", &animator::states)
        .field("transitions", &animator::transitions)
        .field("parameters", &animator::parameters)
        .field("entry", &animator::entry)
        .field("speed", &animator::speed)
        .op("play", &animator::play)
        .op("set_bool", &animator::set_bool)
        .op("set_speed", &animator::set_speed);
}

void register_animation_types() { register_type<animator>("animator"); }

// The first state wins when names repeat. The pointer leads into the states vector, so look it up
// again after that vector changes instead of keeping it.
const anim_state* animator::find_state(const std::string& name) const {
    for (const anim_state& s : states)
        if (s.name == name) return &s;
    return nullptr;
}

// An entry that names no state leaves the animator idle until play() is called or a transition
// without a "from" fires.
void animator::start() {
    if (!current_.empty()) return;  // played before its first frame
    const anim_state* s = entry.empty() ? (states.empty() ? nullptr : &states.front()) : find_state(entry);
    if (s) enter(*s, 0);
}

// The value stays until it is set again; a transition that fires does not reset it.
void animator::set_bool(std::string name, bool value) { parameters[std::move(name)] = value; }

// A name never set reads as false and is not created, so a transition with "is" false can fire on
// it.
bool animator::get_bool(const std::string& name) const {
    auto it = parameters.find(name);
    return it != parameters.end() && it->second;
}

// Playing the current state restarts it, unlike a transition, which skips a target that is already
// current.
void animator::play(std::string state, float normalized_time) {
    const anim_state* s = find_state(state);
    if (!s) {
        log::info("animator on " + obj().name() + ": no state \"" + state + "\"");
        return;
    }
    enter(*s, std::clamp(normalized_time, 0.0f, 1.0f) * s->length);
}

float animator::normalized_time() const {
    const anim_state* s = find_state(current_);
    return s ? time_ / s->length : 0.0f;
}

void animator::enter(const anim_state& s, float seconds) {
    current_ = s.name;
    time_ = s.loop ? std::fmod(seconds, s.length) : std::min(seconds, s.length);
    targets_.clear();
    for (const anim_track& t : s.tracks) {
        object* o = descend(obj(), t.path);
        // A path that finds nothing still takes a slot, which keeps later tracks lined up with
        // their targets. Paths are resolved only on entry, so a child added later is not picked up
        // until the state is entered again.
        targets_.push_back(o ? o->id() : object_id{});
    }
    pose();
}

void animator::update() {
    for (const anim_transition& t : transitions) {
        // Without the check on the current state, a parameter left true would restart its target
        // every frame.
        if (t.to == current_ || (!t.from.empty() && t.from != current_)) continue;
        if (get_bool(t.when) != t.is) continue;
        // A target that names no state is passed over, and later transitions still get their turn.
        if (const anim_state* s = find_state(t.to)) {
            enter(*s, 0);
            return;  // the new state starts from its first pose this frame
        }
    }
    const anim_state* s = find_state(current_);
    if (!s) return;
    const float dt = w().delta() * speed;
    // Returns without posing, so changes made to the objects by other code stand while time or
    // speed is zero.
    if (dt == 0) return;
    time_ += dt;
    if (s->loop) {
        time_ = std::fmod(time_, s->length);
        // fmod keeps the sign, which matters when speed is negative: with length 1.2, time 0.1 and
        // a step of -0.3, -0.2 becomes 1.0.
        if (time_ < 0) time_ += s->length;
    } else {
        time_ = std::clamp(time_, 0.0f, s->length);
    }
    pose();
}

void animator::pose() {
    const anim_state* s = find_state(current_);
    if (!s) return;
    // Checks both sizes because states can be edited after targets_ was filled.
    for (size_t i = 0; i < s->tracks.size() && i < targets_.size(); ++i) {
        // Targets are kept as ids and looked up on each pose; one that no longer yields an object
        // is skipped.
        object* o = w().get(targets_[i]);
        if (!o) continue;
        const anim_track& tr = s->tracks[i];
        const bool rotation = tr.channel == "rotation";
        quat turn{1, 0, 0, 0};
        const vec3 v = sample(tr, time_, rotation, turn);
        if (rotation)
            o->set_local_rotation(turn);
        else if (tr.channel == "scale")
            o->set_local_scale(v);
        else
            o->set_local_position(v);
    }
}

}  // namespace qm
