/*
 * Turns JSON scene text into objects of a world. load_scene finds the file through scenes.json,
 * parse_file parses it or reuses an earlier parse, and build_scene runs a builder over the result.
 * The builder works in two passes: make and components create objects and queue field values as
 * pending_fields, then apply sets them, because a field may name an object that is listed later.
 * Templates go through both passes before the scene's own objects do. A bad value starts as a
 * field_error, gains its file and JSON path on the way up to become a scene_error, and ends the
 * build.
 */
#include "scene_file.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "internal/text_file.hpp"
#include "json_text.hpp"
#include "log.hpp"
#include "refs.hpp"
#include "world.hpp"

namespace qm {
namespace {

std::string g_scene_dir = "assets/scenes";
std::string g_last_error;

// Bounds on what one scene may ask for, far above the shipped scenes (nesting
// 16, ~230 KB, a few thousand objects), so that a damaged or hostile file
// ends in an error instead of a crash, an exhausted stack or memory.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxFileBytes = size_t{16} << 20;
constexpr size_t kMaxObjects = 200000;  // objects a build creates, clones included
constexpr size_t kMaxIncludes = 1000;   // include entries a build follows, nested ones included

// The size is tested before the parser runs, so an oversized text costs no parse; exactly 16 << 20
// = 16777216 bytes still passes. The parser reports only a byte offset, which is turned into a
// position here, where both the text and the file name are at hand.
json parse(std::string_view text, const std::string& source) {
    if (text.size() > kMaxFileBytes)
        throw scene_error(source + ": top level: larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
    try {
        return parse_json_text(text, kMaxNesting);
    } catch (const json_text_error& e) {
        throw scene_error(source + ": " + text_position(text, e.offset) + ": " + e.what());
    }
}

// Objects in the subtree of `o`, itself included.
size_t subtree_size(const object& o) {
    size_t n = 1;
    for (size_t i = 0; i < o.child_count(); ++i)
        if (const object* c = o.child(i)) n += subtree_size(*c);
    return n;
}

// Parsed scene files by path, kept while the file's text stays the same:
// a scene that is loaded again (a restart, a reload) skips the JSON parse.
struct parsed_file {
    std::string text;
    std::shared_ptr<const json> doc;
};
std::map<std::string, parsed_file>& parsed_files() {
    static std::map<std::string, parsed_file> files;
    return files;
}

// The document is shared, so a caller still walking it keeps it alive even if a nested include
// replaces the cache entry.
std::shared_ptr<const json> parse_file(const std::string& path, std::string text, const std::string& source) {
    parsed_file& f = parsed_files()[path];
    if (!f.doc || f.text != text) {
        // The text is moved only after the parse, which reads from it. If parse throws, the entry
        // keeps its former text and document as a matching pair, or stays without a document and
        // is parsed on the next call.
        f.doc = std::make_shared<const json>(parse(text, source));
        f.text = std::move(text);
    }
    return f.doc;
}

// Field values waiting for apply. The component is held by plain pointer, which works because the
// build removes no component between queueing and applying.
struct pending_fields {
    component* comp;
    json values;
    std::string path;    // JSON path of the component entry
    std::string source;  // file
};

class builder {
public:
    builder(world& w, std::string source) : w_(w), source_(std::move(source)) {}

    void build(const json& doc) {
        expect_object(doc, "");
        // Unknown keys are refused before the world is touched, so a misspelt "object" is an error
        // and not a scene with nothing in it.
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            static const char* known[] = {"scene", "include", "templates", "objects"};
            bool ok = false;
            for (const char* k : known) ok = ok || it.key() == k;
            if (!ok) fail(source_, it.key(), "unknown entry (expected scene, include, templates or objects)");
        }
        if (doc.contains("scene")) {
            if (!doc["scene"].is_string()) fail(source_, "scene", "expected the scene's name as a text");
            w_.set_scene_name(doc["scene"].get<std::string>());
        }
        // Being below this object is what marks an object as a template later: make looks up "use"
        // names among its children, and index_names climbs parents until it meets it. It is
        // created even without a "templates" list, since make uses the pointer unchecked.
        templates_root_ = &w_.create("__templates");
        templates_root_->show(false);
        if (doc.contains("templates")) {
            const json& list = doc["templates"];
            if (!list.is_array()) fail(source_, "templates", "expected a list of objects");
            for (size_t i = 0; i < list.size(); ++i)
                make(list[i], templates_root_, source_, "templates[" + std::to_string(i) + "]", templates_);
        }
        // Templates are complete before any "use" entry clones them.
        apply(templates_);
        // Objects and included files share one queue and one apply after both, so fields in either
        // can name objects of the other.
        if (doc.contains("objects")) make_list(doc["objects"], nullptr, source_, "objects", scene_);
        if (doc.contains("include")) {
            const json& inc = doc["include"];
            if (!inc.is_array()) fail(source_, "include", "expected a list of file names");
            for (size_t i = 0; i < inc.size(); ++i) include(inc[i], nullptr, source_, "include[" + std::to_string(i) + "]");
        }
        apply(scene_);
    }

private:
    [[noreturn]] void fail(const std::string& file, const std::string& path, const std::string& problem) const {
        throw scene_error(file + ": " + (path.empty() ? std::string("top level") : path) + ": " + problem);
    }

    // Called before the objects are created, so the limit stops the build ahead of a large clone.
    // The count runs over the whole build: at 199990 objects a clone of 10 still passes, a clone
    // of 11 fails.
    void count_objects(size_t more, const std::string& file, const std::string& path) {
        objects_ += more;
        if (objects_ > kMaxObjects) fail(file, path, "the scene makes more than " + std::to_string(kMaxObjects) + " objects");
    }

    void expect_object(const json& j, const std::string& path) const {
        if (!j.is_object()) fail(source_, path, "expected an object");
    }

    void include(const json& name, object* parent, const std::string& file, const std::string& path) {
        if (!name.is_string()) fail(file, path, "expected a file name");
        std::string fname = name.get<std::string>();
        if (fname.find("..") != std::string::npos || fname.find('/') == 0)
            fail(file, path, "include names a file outside the scene folder");
        // Depth bounds nesting and the total bounds breadth. A file that includes itself stops at
        // the ninth level, while files that each include ten others pass 1000 on the third level
        // (10 + 100 + 1000). A failure ends the whole build, so depth_ needs no restoring on a
        // throw.
        if (++depth_ > 8) fail(file, path, "includes nest too deep");
        if (++includes_ > kMaxIncludes) fail(file, path, "the scene includes more than " + std::to_string(kMaxIncludes) + " files");
        bool ok = false;
        std::string text = read_text_file(g_scene_dir + "/" + fname, ok);
        if (!ok) fail(file, path, "cannot read the included file " + fname);
        const std::shared_ptr<const json> doc = parse_file(g_scene_dir + "/" + fname, std::move(text), fname);
        if (!doc->is_object() || !doc->contains("objects")) fail(fname, "", "expected an object with \"objects\"");
        make_list((*doc)["objects"], parent, fname, "objects", scene_);
        --depth_;
    }

    void make_list(const json& list, object* parent, const std::string& file, const std::string& path,
                   std::vector<pending_fields>& out) {
        if (!list.is_array()) fail(file, path, "expected a list of objects");
        for (size_t i = 0; i < list.size(); ++i) make(list[i], parent, file, path + "[" + std::to_string(i) + "]", out);
    }

    // Throws field_error without a place, as it knows none; the catch in make adds file and path.
    // A list of 2 or 4 numbers is refused, not padded or cut.
    static vec3 read_vec3(const json& j, bool allow_number) {
        if (allow_number && j.is_number()) return vec3(json_float(j));
        if (!j.is_array() || j.size() != 3) throw field_error("expected a list of 3 numbers");
        for (auto& e : j)
            if (!e.is_number()) throw field_error("expected a list of 3 numbers");
        return {json_float(j[0]), json_float(j[1]), json_float(j[2])};
    }

    // Creates one object, as a clone or from nothing, then lays the entry's keys over it, so a
    // clone keeps what the entry does not mention. Children listed in a "use" entry are added to
    // the clone.
    void make(const json& j, object* parent, const std::string& file, const std::string& path,
              std::vector<pending_fields>& out) {
        if (!j.is_object()) fail(file, path, "expected an object");
        if (j.contains("include")) {
            include(j["include"], parent, file, path + ".include");
            return;
        }
        object* o = nullptr;
        if (j.contains("use")) {
            if (!j["use"].is_string()) fail(file, path + ".use", "expected a template name");
            object* t = templates_root_->child(j["use"].get<std::string>());
            if (!t) fail(file, path + ".use", "no template named \"" + j["use"].get<std::string>() + "\"");
            // A template placed inside itself would be cloned into the copy it is making, without end.
            for (const object* up = parent; up; up = up->parent())
                if (up == t) fail(file, path + ".use", "the template \"" + t->name() + "\" uses itself");
            count_objects(subtree_size(*t), file, path);
            o = &w_.clone(*t, parent);
        } else {
            std::string name;
            if (j.contains("name")) {
                if (!j["name"].is_string()) fail(file, path + ".name", "expected a text");
                name = j["name"].get<std::string>();
            }
            count_objects(1, file, path);
            // The name is given at creation so that a template can already be found while its
            // children are built; the self-use check depends on that.
            o = &w_.create(name, parent);
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& k = it.key();
            const json& v = it.value();
            std::string p = path + "." + k;
            // Only field_error is caught here. A scene_error from a nested child or component
            // passes through and keeps its own, deeper path.
            try {
                if (k == "name") {
                    if (!v.is_string()) throw field_error("expected a text");
                    o->set_name(v.get<std::string>());
                } else if (k == "tag") {
                    if (!v.is_string()) throw field_error("expected a text");
                    o->set_tag(v.get<std::string>());
                } else if (k == "shown") {
                    if (!v.is_boolean()) throw field_error("expected true or false");
                    o->show(v.get<bool>());
                } else if (k == "position") {
                    o->set_local_position(read_vec3(v, false));
                } else if (k == "rotation") {
                    o->set_local_euler(read_vec3(v, false));
                } else if (k == "scale") {
                    o->set_local_scale(read_vec3(v, true));
                } else if (k == "components") {
                    components(*o, v, file, p, out);
                } else if (k == "children") {
                    make_list(v, o, file, p, out);
                } else if (k != "use") {
                    fail(file, p, "unknown entry");
                }
            } catch (const field_error& e) {
                fail(file, p, e.what());
            }
        }
    }

    void components(object& o, const json& v, const std::string& file, const std::string& path,
                    std::vector<pending_fields>& out) {
        // A list may hold one type several times (four audio sources): the
        // n-th entry of a type is the object's n-th component of that type.
        std::vector<std::string> seen;
        auto one = [&](const std::string& type_name, const json& values, const std::string& p) {
            if (!values.is_object()) fail(file, p, "expected an object of field values");
            const type_desc* t = find_type(type_name);
            if (!t) fail(file, p, "unknown component type \"" + type_name + "\"");
            // A "use" entry overrides the clone's component of that type.
            auto nth = std::count(seen.begin(), seen.end(), type_name);
            seen.push_back(type_name);
            component* c = nullptr;
            // The type test comes first, so nth drops only on matching components. For the third
            // entry of a type nth is 2: two matches are passed over and the third is taken. A
            // clone with two audio sources and three such entries gets two overridden and one
            // added.
            for (const auto& existing : o.components())
                if (&existing->type() == t && nth-- == 0) {
                    c = existing.get();
                    break;
                }
            if (!c) c = &o.add(*t);
            // "type" and "enabled" are taken out of a copy because apply looks up each key that is
            // left as a field of the component.
            json fields = values;
            if (fields.contains("type")) fields.erase("type");
            if (fields.contains("enabled")) {
                if (!fields["enabled"].is_boolean()) fail(file, p + ".enabled", "expected true or false");
                c->set_enabled(fields["enabled"].get<bool>());
                fields.erase("enabled");
            }
            // apply appends the field name to this path, so a bad value is reported at, for
            // example, objects[0].components.gate_scr.mentese_1.
            out.push_back({c, std::move(fields), p, file});
        };
        if (v.is_object()) {
            for (auto it = v.begin(); it != v.end(); ++it) one(it.key(), it.value(), path + "." + it.key());
        } else if (v.is_array()) {
            for (size_t i = 0; i < v.size(); ++i) {
                std::string p = path + "[" + std::to_string(i) + "]";
                if (!v[i].is_object() || !v[i].contains("type") || !v[i]["type"].is_string())
                    fail(file, p, "expected an object with a \"type\"");
                one(v[i]["type"].get<std::string>(), v[i], p);
            }
        } else {
            fail(file, path, "expected an object or a list of components");
        }
    }

    // The first part goes through find_any, each further part to a child of the object before it.
    // "gate_1/leaf/2" gives gate_1, then its child leaf, then the child at index 2, the third. A
    // first part made of digits is still taken as a name.
    object* resolve(const json& ref) const {
        if (!ref.is_string()) throw field_error("expected an object name or path");
        std::string s = ref.get<std::string>();
        std::vector<std::string> parts;
        size_t start = 0;
        while (true) {
            size_t slash = s.find('/', start);
            // After the last slash `slash` is npos, so the length runs far past the end and substr
            // cuts it to what remains.
            parts.push_back(s.substr(start, slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        object* o = find_any(parts[0]);
        for (size_t i = 1; o && i < parts.size(); ++i) {
            const std::string& seg = parts[i];
            size_t index = 0;
            const auto [end, ec] = std::from_chars(seg.data(), seg.data() + seg.size(), index);
            // Only digits to the very end make an index: "2" is one, but "2b" stops early and "-1"
            // is not an unsigned number, so both are names. A number that is too large still has
            // its digits consumed, hence the test for invalid_argument alone.
            const bool digits = !seg.empty() && end == seg.data() + seg.size() && ec != std::errc::invalid_argument;
            // An index too large for size_t names no child, like any index past the last.
            if (digits) o = ec == std::errc{} ? o->child(index) : nullptr;
            else o = o->child(seg);
        }
        if (!o) throw field_error("no object named \"" + s + "\"");
        return o;
    }

    // The first scene object of that name, else the first template part of it.
    object* find_any(const std::string& name) const {
        auto it = names_.find(name);
        if (it == names_.end()) return nullptr;
        return it->second.scene ? it->second.scene : it->second.in_templates;
    }

    // Names of the objects that exist now, for find_any: one walk per apply
    // instead of one per reference.
    void index_names() {
        // Rebuilt for each apply, because the template pass indexed the world before the scene's
        // objects were made.
        names_.clear();
        w_.for_each_object([&](object& x) {
            if (&x == templates_root_) return;
            bool tmpl = false;
            for (object* p = x.parent(); p && !tmpl; p = p->parent()) tmpl = p == templates_root_;
            // Scene and template objects have separate slots, so a template made earlier does not
            // hide a scene object of the same name. Among duplicates within a slot the first one
            // visited wins.
            named& n = names_[x.name()];
            object*& slot = tmpl ? n.in_templates : n.scene;
            if (!slot) slot = &x;
        });
    }

    void apply(std::vector<pending_fields>& list) {
        index_names();
        ref_codec codec;
        codec.w = &w_;
        // Field setters get object ids through this function. When resolve finds nothing it throws
        // field_error, which the catch below completes with the path and the field's type.
        codec.read = [this](const json& j) { return resolve(j)->id(); };
        for (auto& pf : list) {
            for (auto it = pf.values.begin(); it != pf.values.end(); ++it) {
                const field_desc* f = pf.comp->type().field(it.key());
                std::string p = pf.path + "." + it.key();
                if (!f) fail(pf.source, p, "\"" + pf.comp->type().name + "\" has no field \"" + it.key() + "\"");
                try {
                    f->set(*pf.comp, it.value(), codec);
                } catch (const field_error& e) {
                    fail(pf.source, p, std::string(e.what()) + " (field of type " + f->type_name + ")");
                }
            }
        }
        list.clear();
    }

    world& w_;
    std::string source_;
    object* templates_root_ = nullptr;
    std::vector<pending_fields> templates_;
    std::vector<pending_fields> scene_;
    // Includes open at this moment; objects_ and includes_ are running totals that never go down.
    int depth_ = 0;
    size_t objects_ = 0;
    size_t includes_ = 0;
    struct named {
        object* scene = nullptr;
        object* in_templates = nullptr;
    };
    std::unordered_map<std::string, named> names_;
};

// Pairs begin_build with end_build whatever the builder throws. The exception goes on to the
// caller, and objects made before it stay in the world.
void build_scene(world& w, const json& doc, const std::string& source) {
    w.begin_build();
    try {
        builder(w, source).build(doc);
    } catch (...) {
        w.end_build();
        throw;
    }
    w.end_build();
}

}  // namespace

void set_scene_dir(std::string dir) { g_scene_dir = std::move(dir); }
const std::string& scene_dir() { return g_scene_dir; }

// The text is parsed before the world is touched, so a syntax error leaves `w` as it was. A later
// error leaves a partly built scene, which load_scene clears but this function does not.
void load_scene_text(world& w, std::string_view text, const std::string& source) {
    build_scene(w, parse(text, source), source);
}

bool load_scene(world& w, const std::string& scene_name) {
    w.clear();
    try {
        bool ok = false;
        std::string index_text = read_text_file(g_scene_dir + "/scenes.json", ok);
        if (!ok) throw scene_error("scenes.json: cannot read the list of scenes");
        json index = parse(index_text, "scenes.json");
        if (!index.is_object() || !index.contains(scene_name) || !index[scene_name].is_string())
            throw scene_error("scenes.json: no scene named \"" + scene_name + "\"");
        std::string file = index[scene_name].get<std::string>();
        std::string text = read_text_file(g_scene_dir + "/" + file, ok);
        if (!ok) throw scene_error(file + ": cannot read the file");
        w.set_scene_name(scene_name);
        const std::shared_ptr<const json> doc = parse_file(g_scene_dir + "/" + file, std::move(text), file);
        build_scene(w, *doc, file);
        // Set again because the file's own "scene" entry may have replaced the name during the
        // build; the world ends up with the name it was loaded by.
        w.set_scene_name(scene_name);
        g_last_error.clear();
        return true;
    } catch (const scene_error& e) {
        // The error may come after many objects were made, so the world is emptied a second time.
        w.clear();
        g_last_error = std::string("malformed scene: ") + e.what();
        log::notice(g_last_error);
        return false;
    }
}

const std::string& last_scene_error() { return g_last_error; }

void use_scene_files(world& w) {
    w.scene_loader = [](world& target, const std::string& name) { return load_scene(target, name); };
}

}  // namespace qm
