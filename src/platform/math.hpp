#pragma once
// Vector types of the engine: glm, with degrees at the edges and radians inside.
#define GLM_FORCE_SILENT_WARNINGS
// Matrix and vector operators inline: out of line they cost a frame dearly.
#define GLM_FORCE_INLINE
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace qm {
using vec2 = glm::vec2;
using vec3 = glm::vec3;
using vec4 = glm::vec4;
using quat = glm::quat;
using mat4 = glm::mat4;
/// RGBA, each 0..1.
using color = glm::vec4;
}  // namespace qm
