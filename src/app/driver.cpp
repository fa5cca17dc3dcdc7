/*
 * Runs a game world from text commands, one JSON object a line, and answers each with one line of
 * JSON. run_script feeds the lines to driver::handle, which checks size and nesting, parses, and
 * has dispatch look up the handler in the commands() table by the "do" field. Handlers find their
 * object, component or field through shared lookup methods and report trouble by throwing; handle
 * turns that into an answer with "ok" false, so one bad command does not end the script. Handlers
 * run frames through step(), and one that only sends input, such as a key or a press, runs none
 * itself. Objects in answers carry an id that later commands can send back.
 */
#include "app/driver.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>

#include "app/ad_commands.hpp"
#include "game/accessibility.hpp"
#include "game/player_settings.hpp"
#include "game/scene_roles.hpp"
#include "platform/json_text.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "progress/welcome_back_scr.hpp"

namespace app {

namespace {

using qm::json;

// The text is shown to the script's author as it stands, so it should name the field or object at
// fault.
struct command_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bounds on what one line may ask for, so that a script cannot hang the
// session or exhaust its stack: nesting (a copy of the value recurses),
// line length, and frames per command (~1 s of stepping here).
constexpr int kMaxNesting = 32;
constexpr size_t kMaxLineBytes = size_t{1} << 20;
// A double because counts arrive as JSON numbers and are range-checked before they are narrowed to
// an integer.
constexpr double kMaxFrames = 1e6;

// Encoding and decoding both use this width, so a script gets back the same object only while the
// two functions below agree on it.
constexpr uint64_t kIndexBits = 24;  // object ids are index | generation << 24

// Index 5 of generation 2 becomes 2 * 16777216 + 5 = 33554437. The generation is widened to 64
// bits before the shift, or its upper bits would be lost.
uint64_t id_number(qm::object_id id) { return (static_cast<uint64_t>(id.gen) << kIndexBits) | id.index; }

// The inverse of id_number: for 33554437 the mask leaves index 5 and the shift leaves generation
// 2. The result may name an object that is gone, so callers must look it up and test for null.
qm::object_id id_from_number(uint64_t n) {
    return {static_cast<uint32_t>(n & ((1u << kIndexBits) - 1)), static_cast<uint32_t>(n >> kIndexBits)};
}

// The check must come first: reading an absent key of a const json is undefined behaviour. The
// result refers into `cmd` and lives no longer than it does.
const json& need(const json& cmd, const char* key) {
    if (!cmd.contains(key)) throw command_error(std::string("missing \"") + key + "\"");
    return cmd[key];
}

std::string need_text(const json& cmd, const char* key) {
    const json& v = need(cmd, key);
    if (!v.is_string()) throw command_error(std::string("\"") + key + "\" must be a text");
    return v.get<std::string>();
}

double need_number(const json& cmd, const char* key) {
    // Whole numbers and fractions both pass here; a handler that needs a whole number compares the
    // value with its floor itself.
    const json& v = need(cmd, key);
    if (!v.is_number()) throw command_error(std::string("\"") + key + "\" must be a number");
    return v.get<double>();
}

qm::vec2 need_point(const json& cmd, const char* key) {
    const json& v = need(cmd, key);
    // The size is tested before the elements are read, so a short list gives the message below and
    // not a read past its end.
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw command_error(std::string("\"") + key + "\" must be a screen point [x, y]");
    return {v[0].get<float>(), v[1].get<float>()};
}

// Frames a gesture takes: "frames" (1 to 600), 10 when left out.
int gesture_frames(const json& cmd) {
    if (!cmd.contains("frames")) return 10;
    // The range is settled here, so the gesture loops may divide by the result without a test for
    // zero.
    double n = need_number(cmd, "frames");
    if (n < 1 || n > 600 || n != std::floor(n)) throw command_error("\"frames\" must be a whole number from 1 to 600");
    return static_cast<int>(n);
}

json vec(qm::vec3 v) { return json::array({v.x, v.y, v.z}); }

// Walks up to the root, since only a root called "__templates" counts; an object of that name
// deeper in the tree does not. The lookups by name and by component type use this to pass over
// templates, which could otherwise be found in place of the live object.
bool in_templates(const qm::object& o) {
    for (const qm::object* p = &o; p; p = p->parent())
        if (!p->parent() && p->name() == "__templates") return true;
    return false;
}

// {"do":"sounds"}: the sounds started since the last ask, oldest first, as the
// silent device noted them.
json take_sounds(qm::world& w) {
    // The cast also gives null when the world has no audio device, so that case ends in the same
    // error.
    auto* device = dynamic_cast<qm::null_audio*>(w.svc().audio);
    if (!device) throw command_error("this session plays its sounds aloud and notes none");
    json list = json::array();
    // Six decimals: the float's own digits, not its double's.
    auto round6 = [](float v) { return std::round(static_cast<double>(v) * 1e6) / 1e6; };
    // A volume of 0.8 held as a float widens to 0.800000011920929; round6 brings it back to 0.8 in
    // the answer.
    for (const auto& r : device->take())
        list.push_back({{"clip", r.clip}, {"volume", round6(r.volume)}, {"pitch", round6(r.pitch)},
                        {"object", r.object}, {"source", r.index}});
    return list;
}

}  // namespace

// A scripted frame is never a stall: it catches up all of itself.
driver::driver(qm::world& w, int fps) : w_(w), step_(1.0 / fps), clock_(step_) {}

// Adds the full frame length to the shared count whatever the time scale is, so the clock set by
// on_clock keeps running while game time is slowed or stopped.
void driver::step() {
    clock_.advance(w_, step_);
    *stepped_ += step_;
}

json driver::state_of(qm::object_id id) const {
    qm::object* o = w_.get(id);
    // A destroyed object gives JSON null instead of an error, because this also writes object
    // references held in fields, and those may outlive their object.
    if (!o) return nullptr;
    json s;
    s["id"] = id_number(id);
    s["name"] = o->name();
    s["shown"] = o->shown();
    s["position"] = vec(o->position());
    s["scale"] = vec(o->local_scale());
    auto* text = o->get<qm::ui_text>();
    auto* image = o->get<qm::ui_image>();
    s["text"] = text ? json(text->text) : json(nullptr);
    // An object with both an image and a text reports the image's tint; the text's colour shows
    // only when there is no image.
    if (image)
        s["color"] = json::array({image->tint.r, image->tint.g, image->tint.b, image->tint.a});
    else if (text)
        s["color"] = json::array({text->text_color.r, text->text_color.g, text->text_color.b, text->text_color.a});
    else
        s["color"] = nullptr;
    s["fill"] = image ? json(image->fill_amount) : json(nullptr);
    return s;
}

// Turns a script's reference into a live object or throws; it does not return null. It takes an
// id, a name, or an object with an "id" field.
qm::object* driver::resolve_object(const json& ref) const {
    if (ref.is_number_unsigned() || ref.is_number_integer()) {
        qm::object* o = w_.get(id_from_number(ref.get<uint64_t>()));
        if (!o) throw command_error("no object with id " + ref.dump() + " (destroyed?)");
        return o;
    }
    // Lets a script pass back a whole state as it came from state_of. The recursion is bounded
    // because handle limits how deeply a line may nest.
    if (ref.is_object() && ref.contains("id")) return resolve_object(ref["id"]);
    if (!ref.is_string()) throw command_error("an object is named by its name or its id");
    std::string name = ref.get<std::string>();
    qm::object* found = nullptr;
    // The walk goes over the objects in the world's order and keeps the first match, so when
    // several share a name the others can be reached only by id or path.
    w_.for_each_object([&](qm::object& o) {
        if (!found && o.name() == name && !in_templates(o)) found = &o;
    });
    if (!found) throw command_error("no object named \"" + name + "\"");
    return found;
}

// Returns null when the command names no object at all. Callers differ on that: pick_component
// then searches the scene, while on_state refuses.
qm::object* driver::pick_object(const json& cmd) const {
    qm::object* o = nullptr;
    if (cmd.contains("id"))
        o = resolve_object(cmd["id"]);
    else if (cmd.contains("object"))
        o = resolve_object(cmd["object"]);
    if (!cmd.contains("path")) return o;
    if (!o) throw command_error("\"path\" needs an \"id\" or \"object\" to start from");
    std::string path = need_text(cmd, "path");
    size_t start = 0;
    // Follows the path one segment at a time: "../2/text" goes to the parent, then its third child
    // (indices start at 0), then that one's child named "text". Empty segments and "." stay in
    // place, so a trailing slash does no harm. The test is <= so that the empty piece after a
    // final slash is still read.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string seg = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (seg == "..") {
            o = o->parent();
        } else if (!seg.empty() && seg != ".") {
            // A segment made only of digits is always an index, so a child whose name is a number
            // cannot be reached by that name.
            bool digits = seg.find_first_not_of("0123456789") == std::string::npos;
            if (digits) {
                // An index too large to read leads nowhere, like one past the children.
                size_t i = 0;
                auto [end, ec] = std::from_chars(seg.data(), seg.data() + seg.size(), i);
                o = ec == std::errc{} && end == seg.data() + seg.size() ? o->child(i) : nullptr;
            } else {
                o = o->child(seg);
            }
        }
        // Must run after each segment, since the next one would start from a null object; a ".."
        // above a root ends here too.
        if (!o) throw command_error("path \"" + path + "\" leads nowhere at \"" + seg + "\"");
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return o;
}

qm::component& driver::pick_component(const json& cmd) const {
    std::string type = need_text(cmd, "component");
    // Tested before any object is searched, so that a misspelt type is told apart from a type that
    // exists but is not in the scene.
    if (!qm::find_type(type)) throw command_error("no component type \"" + type + "\"");
    // When an object is named, only that object is asked; there is no fall back to the rest of the
    // scene.
    if (qm::object* o = pick_object(cmd)) {
        if (qm::component* c = o->get(type)) return *c;
        throw command_error("object \"" + o->name() + "\" has no " + type);
    }
    qm::component* found = nullptr;
    // The main camera is asked first, so its component wins over one of the same type elsewhere;
    // after it, the first object outside the templates decides.
    if (qm::object* cam = w_.main_camera()) found = cam->get(type);
    if (!found)
        w_.for_each_object([&](qm::object& o) {
            if (!found && !in_templates(o)) found = o.get(type);
        });
    if (!found) throw command_error("no " + type + " in the scene");
    return *found;
}

// Converts object references between fields or arguments and JSON: writing gives the object's
// state, reading takes whatever resolve_object accepts, so a written reference can be read back
// while its object lives. The callbacks hold `this`, so the codec must not outlive the driver.
qm::ref_codec driver::codec() const {
    qm::ref_codec c;
    c.w = &w_;
    c.write = [this](qm::object_id id) { return state_of(id); };
    c.read = [this](const json& j) { return resolve_object(j)->id(); };
    return c;
}

// ---- the commands: each reads its fields from `cmd` and returns the answer's
// fields beyond "ok".

json driver::on_wait(const json& cmd) {
    double seconds = need_number(cmd, "seconds");
    if (!(seconds >= 0 && seconds <= 3600)) throw command_error("\"seconds\" must be from 0 to 3600 (an hour)");
    // With time stopped the target would never come and the loop would run to its frame limit.
    // Waiting 0 seconds is still allowed, as it needs no frame.
    if (w_.time_scale() <= 0 && seconds > 0) throw command_error("game time is stopped (time scale 0)");
    // The time is compared again after each frame, so a time scale that changes during the wait is
    // followed. The 1e-9 in the loop keeps rounding in the summed time from costing an extra
    // frame. The wait may end slightly past the target, which is why the answer gives the time
    // reached.
    double target = w_.time() + seconds;
    // A slowed game (a time scale near 0) needs more frames than any script should wait for.
    for (long long n = 0; w_.time() + 1e-9 < target; ++n) {
        if (n >= static_cast<long long>(kMaxFrames))
            throw command_error("waiting would take more than 1000000 frames at this time scale");
        step();
    }
    return {{"time", w_.time()}};
}

json driver::on_frames(const json& cmd) {
    double n = need_number(cmd, "count");
    if (n < 0 || n > kMaxFrames || n != std::floor(n))
        throw command_error("\"count\" must be a whole number of frames from 0 to 1000000");
    // Runs exactly the count asked for, also with game time stopped, where on_wait would refuse.
    for (long long i = 0; i < static_cast<long long>(n); ++i) step();
    return {{"time", w_.time()}};
}

json driver::on_call(const json& cmd) {
    qm::component& c = pick_component(cmd);
    std::string name = need_text(cmd, "op");
    json args = cmd.contains("args") ? cmd["args"] : json::array();
    if (!args.is_array()) throw command_error("\"args\" must be a list");
    // Operations are looked up by name and argument count together. The second lookup below, by
    // name alone, only chooses between the two error messages.
    const qm::op_desc* o = c.type().op(name, args.size());
    if (!o) {
        if (c.type().op(name))
            throw command_error(c.type().name + "." + name + " does not take " + std::to_string(args.size()) +
                                " argument(s)");
        throw command_error(c.type().name + " has no operation \"" + name + "\"");
    }
    o->call(c, args, codec());
    return json::object();
}

json driver::on_get(const json& cmd) {
    qm::component& c = pick_component(cmd);
    // Fields that hold object references can be read, and come out as states, though on_set below
    // refuses to write them.
    return {{"value", pick_field(c, cmd).get(c, codec())}};
}

json driver::on_set(const json& cmd) {
    qm::component& c = pick_component(cmd);
    const qm::field_desc& f = pick_field(c, cmd);
    // Only plain values may be written; a reference to an object or component is turned away
    // before anything changes.
    if (!f.plain)
        throw command_error(c.type().name + "." + f.name + " is a " + f.type_name + ", not a number, bool, text or list");
    f.set(c, need(cmd, "value"), codec());
    return json::object();
}

json driver::on_store(const json&) {
    json s = json::object();
    qm::store& st = w_.progress();
    for (auto& k : game::splash_scr::keys()) {
        // An absent key is given as null, so a script can tell it from a stored zero.
        if (!st.has(*k.key))
            s[k.field] = nullptr;
        else if (k.is_float)
            s[k.field] = st.get_float(*k.key);
        else
            s[k.field] = st.get_int(*k.key);
    }
    return {{"store", s}};
}

json driver::on_store_set(const json& cmd) {
    std::string key = need_text(cmd, "key");
    // Scripts use the field names that on_store prints, not the store's own keys; `k` maps one to
    // the other and tells which type to store.
    auto* k = game::splash_scr::key_by_field(key);
    if (!k) throw command_error("no progress key \"" + key + "\"");
    double v = need_number(cmd, "value");
    if (k->is_float) {
        // A float cannot hold it: stored, it would read back as infinity.
        if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())))
            throw command_error("\"" + key + "\" must be a number from -3.4e38 to 3.4e38");
        w_.progress().set_float(*k->key, static_cast<float>(v));
    } else {
        // Refuses 2.5, and anything the cast to 32 bits could not hold. The limit is the same on
        // both sides, so -2147483648 is refused as well.
        if (v != std::floor(v) || std::fabs(v) > 2147483647.0) throw command_error("\"" + key + "\" holds a whole number");
        w_.progress().set_int(*k->key, static_cast<int32_t>(v));
    }
    // Kept in memory and tried again with the next set, but not saved now.
    if (std::string problem = w_.progress().save_problem(); !problem.empty()) throw command_error(problem);
    return json::object();
}

// The calendar clock reads `unix` now and runs on with the frames stepped
// from here (a reload does not set it back), so the time of the last save
// moves on as it does in play.
json driver::on_clock(const json& cmd) {
    if (cmd.contains("unix")) {
        // Not "unix": some compilers (Emscripten's) define it as a macro.
        const double reading = need_number(cmd, "unix");
        // Within a few thousand years either way: what the saved minutes hold.
        if (!(std::fabs(reading) <= 1e11) || reading != std::floor(reading))
            throw command_error("\"unix\" must be a whole number of seconds within 1e11 of 1970");
        // Shared: the world keeps the clock and may outlive this driver.
        w_.svc().wall_clock = [stepped = stepped_, reading, from = *stepped_] {
            // The reading plus the whole seconds stepped since the command: set to 1000, it gives
            // 1002 after 2.5 seconds of frames. `from` is the count at the time of the command, so
            // frames run earlier do not move it.
            return static_cast<int64_t>(reading) + static_cast<int64_t>(std::floor(*stepped - from));
        };
    }
    json answer = {{"unix", nullptr}, {"last_save", nullptr}};
    // Read after any change above, so the answer shows the new reading; without "unix" the command
    // only asks. It stays null when the world has no calendar clock.
    if (w_.svc().wall_clock) answer["unix"] = w_.svc().wall_clock();
    const qm::store& st = w_.progress();
    const std::string& key = game::welcome_back_scr::last_save;
    if (st.has(key))
        answer["last_save"] = game::welcome_back_scr::kEpochUnix + int64_t{st.get_int(key)} * 60;
    return answer;
}

json driver::on_reload(const json&) { return load_scene(w_.scene_name()); }

json driver::on_load(const json& cmd) { return load_scene(need_text(cmd, "scene")); }

json driver::on_key(const json& cmd) {
    std::string key = need_text(cmd, "key");
    if (key.empty()) throw command_error("\"key\" names a key, such as \"s\"");
    // Only a release is sent, with no press before it.
    w_.input().key_released(key);
    return json::object();
}

json driver::on_tap(const json& cmd) {
    std::string tag = need_text(cmd, "tag");
    double index = cmd.contains("index") ? need_number(cmd, "index") : 0;
    auto tagged = w_.find_all_by_tag(tag);
    // With nothing tagged, even the default index 0 fails here, so the access below stays in
    // range.
    if (index < 0 || index != std::floor(index) || index >= static_cast<double>(tagged.size()))
        throw command_error("there are " + std::to_string(tagged.size()) + " shown objects tagged \"" + tag + "\"");
    qm::object* tagged_obj = tagged[static_cast<size_t>(index)];
    // The tagged body of a boat; its tap target is a sibling (scene_roles).
    qm::object* boat = tagged_obj->parent();
    qm::object* target = boat ? game::boat_tap_target(*boat) : nullptr;
    // Falls back to the tagged object itself when it has no parent or its parent has no tap
    // target, so tags on things other than boats work too.
    qm::object& to = target ? *target : *tagged_obj;
    w_.input().tap_object(to);
    // The tap reaches the target's active components; a hidden target (the
    // tutorial's first boat keeps its tap control hidden) takes nothing.
    json takers = json::array();
    for (const auto& c : to.components())
        if (c->active()) takers.push_back(c->type().name);
    // A tap that no active component could take is still "ok"; scripts have to look at "hit" to
    // notice it.
    return {{"hit", !takers.empty()}, {"target", state_of(to.id())}, {"components", takers}};
}

json driver::on_press(const json& cmd) {
    qm::vec2 p{static_cast<float>(need_number(cmd, "x")), static_cast<float>(need_number(cmd, "y"))};
    // Down and up are sent with no frame between them, so the press takes no game time.
    w_.input().pointer_down(p);
    w_.input().pointer_up(p);
    return json::object();
}

json driver::on_drag(const json& cmd) {
    const qm::vec2 from = need_point(cmd, "from"), to = need_point(cmd, "to");
    const int n = gesture_frames(cmd);
    qm::input_state& in = w_.input();
    in.pointer_down(from);
    // One move a frame in equal parts: with 10 frames the first lands a tenth of the way and the
    // last exactly on `to`. The release goes out before the last step, so the gesture takes n
    // frames and no finger is left down when the command returns.
    for (int i = 1; i <= n; ++i) {
        in.pointer_move(glm::mix(from, to, static_cast<float>(i) / static_cast<float>(n)));
        if (i == n) in.pointer_up(to);
        step();
    }
    return {{"time", w_.time()}};
}

json driver::on_pinch(const json& cmd) {
    const qm::vec2 at = need_point(cmd, "at");
    const double a = need_number(cmd, "from"), b = need_number(cmd, "to");
    // The lower bound keeps the two fingers apart, so their distance is never zero.
    if (!(a >= 2 && a <= 4000 && b >= 2 && b <= 4000))
        throw command_error("\"from\" and \"to\" must be finger spans from 2 to 4000 canvas units");
    const int n = gesture_frames(cmd);
    qm::input_state& in = w_.input();
    // Places both fingers level with each other, half the span to either side of `at`, so the
    // midpoint stays put. The numbers 0 and 1 must stay with the same finger from down to up.
    auto fingers = [&](float span, auto&& f) {
        f(at - qm::vec2{span / 2, 0}, 0);
        f(at + qm::vec2{span / 2, 0}, 1);
    };
    fingers(static_cast<float>(a), [&](qm::vec2 p, int id) { in.pointer_down(p, id); });
    for (int i = 1; i <= n; ++i) {
        // From 100 to 200 in 10 frames the span is 110 after the first move and 200 at the last.
        const auto span = static_cast<float>(a + (b - a) * i / n);
        fingers(span, [&](qm::vec2 p, int id) { in.pointer_move(p, id); });
        if (i == n) fingers(span, [&](qm::vec2 p, int id) { in.pointer_up(p, id); });
        step();
    }
    return {{"time", w_.time()}};
}

json driver::on_wheel(const json& cmd) {
    qm::vec2 p{static_cast<float>(need_number(cmd, "x")), static_cast<float>(need_number(cmd, "y"))};
    const double notches = need_number(cmd, "notches");
    if (!(std::abs(notches) <= 100)) throw command_error("\"notches\" must be from -100 to 100");
    // The pointer is moved to the point first, so that its position agrees with where the wheel
    // turns.
    w_.input().pointer_move(p);
    w_.input().wheel(p, static_cast<float>(notches));
    return json::object();
}

json driver::on_double_tap(const json& cmd) {
    qm::vec2 p{static_cast<float>(need_number(cmd, "x")), static_cast<float>(need_number(cmd, "y"))};
    // No frame runs between the two taps, so no game time passes between them.
    for (int i = 0; i < 2; ++i) {
        w_.input().pointer_down(p);
        w_.input().pointer_up(p);
    }
    return json::object();
}

json driver::on_find(const json& cmd) {
    std::string tag = need_text(cmd, "tag");
    json list = json::array();
    for (qm::object* o : w_.find_all_by_tag(tag)) list.push_back(state_of(o->id()));
    return {{"objects", list}};
}

json driver::on_log(const json&) { return {{"lines", qm::log::take_lines()}}; }

json driver::on_sounds(const json&) { return {{"sounds", take_sounds(w_)}}; }

json driver::on_ads(const json& cmd) { return ad_command(w_, cmd); }

json driver::on_social(const json& cmd) { return social_command(w_, cmd); }

json driver::on_screenshot(const json& cmd) {
    std::string path = need_text(cmd, "path");
    std::string error;
    // `screenshot` is a callback that may be unset. When set, it returns false on failure and its
    // error text becomes the answer.
    if (!screenshot) throw command_error("no renderer in this session");
    if (!screenshot(path, error)) throw command_error(error);
    return json::object();
}

// {"do":"setting","key":K[,"value":V]}: reads or sets one of the player's
// settings; a set applies at once, before the next frame.
json driver::on_setting(const json& cmd) {
    namespace ps = game::player_settings;
    qm::settings* s = w_.svc().choices;
    if (!s) throw command_error("this session keeps no settings");
    const std::string key = need_text(cmd, "key");
    if (std::find(ps::keys().begin(), ps::keys().end(), key) == ps::keys().end())
        throw command_error("no setting \"" + key + "\"");
    if (!cmd.contains("value")) return {{"value", ps::value(*s, key)}};
    // A value the setting does not allow is reported as an error, and the accessibility choices
    // below are then not applied again.
    if (!ps::choose(*s, key, cmd["value"]))
        throw command_error("the setting \"" + key + "\" does not allow " + cmd["value"].dump());
    game::accessibility::read(s).apply(w_);
    return json::object();
}

json driver::on_state(const json& cmd) {
    qm::object* o = pick_object(cmd);
    if (!o) throw command_error("\"state\" needs an \"object\" or \"id\"");
    return {{"state", state_of(o->id())}};
}

// Shared by on_get and on_set. The description belongs to the component's type, so it is used
// together with the component it was looked up for.
const qm::field_desc& driver::pick_field(const qm::component& c, const json& cmd) const {
    std::string name = need_text(cmd, "field");
    const qm::field_desc* f = c.type().field(name);
    if (!f) throw command_error(c.type().name + " has no field \"" + name + "\"");
    return *f;
}

json driver::load_scene(const std::string& scene) {
    // A world without a loader and a loader that fails give the same error.
    if (!w_.scene_loader || !w_.scene_loader(w_, scene)) throw command_error("cannot load the scene \"" + scene + "\"");
    return json::object();
}

// The one list of commands: dispatch runs from it and command_names reports it, so a new handler
// is reachable only once it has a row here. The table is built on first use and shared by all
// drivers.
const std::vector<driver::command>& driver::commands() {
    static const std::vector<command> table = {
        {"wait", &driver::on_wait},
        {"frames", &driver::on_frames},
        {"call", &driver::on_call},
        {"get", &driver::on_get},
        {"set", &driver::on_set},
        {"store", &driver::on_store},
        {"store_set", &driver::on_store_set},
        {"clock", &driver::on_clock},
        {"reload", &driver::on_reload},
        {"load", &driver::on_load},
        {"key", &driver::on_key},
        {"tap", &driver::on_tap},
        {"press", &driver::on_press},
        {"drag", &driver::on_drag},
        {"pinch", &driver::on_pinch},
        {"wheel", &driver::on_wheel},
        {"double_tap", &driver::on_double_tap},
        {"find", &driver::on_find},
        {"state", &driver::on_state},
        {"log", &driver::on_log},
        {"screenshot", &driver::on_screenshot},
        {"sounds", &driver::on_sounds},
        {"setting", &driver::on_setting},
        {"ads", &driver::on_ads},
        {"social", &driver::on_social},
    };
    return table;
}

std::vector<std::string> driver::command_names() {
    std::vector<std::string> names;
    for (const command& c : commands()) names.push_back(c.name);
    return names;
}

json driver::dispatch(const json& cmd) {
    if (!cmd.is_object()) throw command_error("a command is a JSON object such as {\"do\":\"frames\",\"count\":1}");
    std::string op = need_text(cmd, "do");
    for (const command& c : commands())
        if (op == c.name) return (this->*c.run)(cmd);
    throw command_error("unknown command \"" + op + "\"");
}

std::string driver::handle(const std::string& line) {
    // "ok" first, then the rest of the answer.
    qm::ordered_json answer;
    try {
        if (line.size() > kMaxLineBytes) throw command_error("the line is longer than 1 MiB");
        // Checked on the raw text before parsing, so a line nested too deeply is refused with its
        // own message and no value is built from it.
        if (qm::json_nesting_breach(line, kMaxNesting) != std::string::npos)
            throw command_error("the line nests deeper than " + std::to_string(kMaxNesting) + " levels");
        json cmd;
        try {
            cmd = qm::parse_json_text(line, kMaxNesting);
        } catch (const qm::json_text_error&) {
            throw command_error("not a JSON line");
        }
        json result = dispatch(cmd);
        answer["ok"] = true;
        // A handler's own "ok" field is skipped, so success is decided here alone.
        for (auto it = result.begin(); it != result.end(); ++it)
            if (it.key() != "ok") answer[it.key()] = it.value();
    } catch (const std::exception& e) {
        // Catches any standard exception, also those thrown by the JSON library or by an operation
        // that was called. The assignment replaces the whole answer, so nothing half filled
        // remains.
        answer = {{"ok", false}, {"error", e.what()}};
    }
    // An indent of -1 keeps the answer on one line, as readers of the output need. Bytes that are
    // not valid UTF-8 are replaced, because the default would throw here, outside the try.
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads commands from a file, or from standard input when the path is "-". Returns 2 when the file
// cannot be opened and 0 otherwise, even if commands failed; failures show only in the answers.
int run_script(driver& d, const std::string& in_path) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (in_path != "-") {
        file.open(in_path);
        if (!file) {
            std::fprintf(stderr, "quillmoor: cannot read the script %s\n", in_path.c_str());
            return 2;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        // Blank lines and comments get no answer, so answers match commands, not line numbers in
        // the script. A lone carriage return counts as blank, which lets files with Windows line
        // ends through. This test also guarantees that the search on the next line finds a
        // character.
        if (line.empty() || line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (line[line.find_first_not_of(" \t")] == '#') continue;  // comments in script files
        std::string answer = d.handle(line);
        std::fwrite(answer.data(), 1, answer.size(), stdout);
        std::fputc('\n', stdout);
        // Flushed after each answer, so a program that talks to the game through pipes can wait
        // for it before sending the next command.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace app
