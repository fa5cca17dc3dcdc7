#pragma once
// Draws the screen-space layer: batches of quads for images and text in the
// order the layer defines, with particle effects of the layer drawn in place
// (internal to gl/).
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gl_common.hpp"

namespace qm {
class world;
class object;
class canvas;
class particle_effect;
}  // namespace qm

namespace qm::gl {

class ui_batch {
public:
    /// Draws particle effects that live in a canvas, with that canvas's projection.
    using particle_drawer = std::function<void(const mat4& proj, const std::vector<const particle_effect*>&)>;

    bool init(std::string& error);
    void release();
    /// Draws every canvas of `w` over the current framebuffer (blending on, depth off).
    void draw(world& w, int fb_w, int fb_h, const particle_drawer& particles);

private:
    struct quad_style {
        vec4 color{1.0f};
        vec4 color2{1.0f};
        float radius = 0;
        float softness = 0;
        float mode = 0;
        float fill_method = 0;
        float fill_amount = 1;
        float extra = 0;
    };
    struct command {
        bool particles = false;
        GLuint tex = 0;
        int variant = 0;  // which of progs_ draws it
        size_t first = 0, count = 0;  // vertices
        mat4 proj{1.0f};
        std::vector<const particle_effect*> effects;
    };

    void add_object(object& o, const mat4& m, const canvas& layer);
    void add_image(object& o, const mat4& m);
    void add_text(object& o, const mat4& m);
    /// A quad covering [lo, hi] (element space, expanded by `margin`), with
    /// the distance-field rectangle [lo, hi] and texture rectangle [uv0, uv1].
    void quad(const mat4& m, vec2 lo, vec2 hi, float margin, vec2 uv0, vec2 uv1, const quad_style& s, GLuint tex);
    GLuint sprite(const std::string& name);
    GLuint atlas();

    // One program per kind of quad (shape, sprite, text), each without and
    // with the fill mask.
    static constexpr int kVariants = 6;
    program progs_[kVariants];
    GLuint vao_ = 0, vbo_ = 0;
    GLuint white_ = 0;
    GLuint atlas_ = 0;
    uint64_t atlas_version_ = 0;
    std::unordered_map<std::string, GLuint> sprites_;  // 0: could not be loaded
    std::vector<float> verts_;
    std::vector<command> cmds_;
    mat4 proj_{1.0f};
};

}  // namespace qm::gl
