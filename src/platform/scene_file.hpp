#pragma once
// Scene files (JSON). A scene lists objects with their transforms, tags and
// components with field values; templates are objects that are not placed but
// cloned by the game (or by a "use" entry); references name other objects.
//
//   {"scene": "Material Scene",
//    "include": ["first_island_scenery.json"],
//    "templates": [ {"name": "come_up_money", ...} ],
//    "objects": [
//      {"name": "gate_1", "tag": "", "shown": true,
//       "position": [x, y, z], "rotation": [x, y, z] (degrees), "scale": s | [x, y, z],
//       "components": {"gate_scr": {"mentese_1": "gate_1/leaf"}},
//       "children": [ ... ]},
//      {"use": "boat_template", "name": "boat_a", "position": [...],
//       "components": {...overrides...}},
//      {"include": "fragment.json"}   -- the fragment's "objects" become children here
//    ]}
//
// Components may also be a list: [{"type": "gate_scr", "enabled": false, ...}].
// A reference is an object name (scene objects first, then templates), a path
// of names from a root ("gate_1/leaf"), or null. A path segment may be a child
// index. Templates are complete before the scene's objects exist, so a
// template may refer to templates only.
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

class world;

/// A malformed scene: the message names the file, the JSON path and the problem.
struct scene_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Folder holding the scene files and scenes.json (scene name -> file name).
void set_scene_dir(std::string dir);
const std::string& scene_dir();

/// Builds a scene from JSON text into `w` (which should be empty); throws
/// scene_error. `source` is the file name used in messages and for includes.
void load_scene_text(world& w, std::string_view text, const std::string& source);

/// Empties `w` and loads the scene file of that scene name. On failure the
/// world is left empty, one notice line names the problem, and it returns false.
bool load_scene(world& w, const std::string& scene_name);

/// The one-line problem of the last load_scene that failed; empty after one
/// that worked (a window shows it in place of the scene).
const std::string& last_scene_error();

/// Installs `load_scene` as the world's scene loader (used by scene reloads).
void use_scene_files(world& w);

}  // namespace qm
