#pragma once
// Triangle meshes built from model recipes (assets/models/*.json). Geometry is
// flat-shaded low-poly: every triangle has its own three vertices, so normals
// are per face. A mesh has material slots; a renderer supplies a colour per
// slot (its material list), falling back to the recipe's colours.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "math.hpp"

namespace qm {

struct mesh_part {
    uint32_t first_index = 0;
    uint32_t index_count = 0;
    uint32_t material = 0;  // slot in the material list
};

struct blend_shape {
    std::string name;
    std::vector<vec3> position_deltas;  // one per vertex
    std::vector<vec3> normal_deltas;    // one per vertex (may be empty)
};

struct mesh_data {
    std::vector<vec3> positions;
    std::vector<vec3> normals;
    std::vector<uint32_t> indices;
    std::vector<mesh_part> parts;
    std::vector<color> default_colors;  // one per material slot
    std::vector<blend_shape> shapes;
    vec3 bounds_min{0.0f};
    vec3 bounds_max{0.0f};
};

/// Folder of the model recipes; set once at start-up.
void set_model_dir(std::string dir);
/// The mesh of a recipe by name (file name without ".json"), built on first
/// use and cached for the life of the process; null when there is no such
/// recipe or it is malformed (one log notice names the file, the JSON path and
/// the problem).
const mesh_data* find_mesh(std::string_view name);
/// Builds a mesh from a recipe given as JSON text; throws std::runtime_error
/// naming the JSON path and the problem. `source` names the recipe in messages.
mesh_data build_mesh(std::string_view json_text, std::string_view source);

}  // namespace qm
