/*
 * Declares the shader texts that the renderer compiles, some of them several times with different
 * #define lines inserted after the first line, so the #version directive has to stand there.
 */
#pragma once
// GLSL ES 3.00 sources of the renderer's programs (internal to gl/).

namespace qm::gl::shaders {

extern const char* const mesh_vs;
extern const char* const mesh_fs;
extern const char* const depth_vs;
extern const char* const depth_fs;
extern const char* const mask_vs;
extern const char* const mask_fs;
extern const char* const blob_vs;
extern const char* const blob_fs;
// Drawn as three vertices with no attribute arrays, for the blur, sky and vignette.
extern const char* const fullscreen_vs;
extern const char* const blur_fs;
extern const char* const sky_fs;
extern const char* const vignette_fs;
extern const char* const screen_rect_vs;
extern const char* const still_shadow_fs;
extern const char* const water_vs;
extern const char* const water_fs;
extern const char* const particle_vs;
extern const char* const particle_fs;
extern const char* const ui_vs;
extern const char* const ui_fs;

}  // namespace qm::gl::shaders
