#pragma once
// Small GL helpers shared by the renderer's passes (internal to gl/).
#include <GLES3/gl3.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/math.hpp"

namespace qm::gl {

/// A linked program with its uniform locations looked up once by name.
class program {
public:
    /// Compiles and links; false with the compiler's first message in `error`.
    bool build(std::string_view name, const char* vertex_src, const char* fragment_src, std::string& error);
    void release();
    void use() const { glUseProgram(id_); }
    GLuint id() const { return id_; }
    GLint loc(const char* uniform);

    void set(const char* u, float v) { glUniform1f(loc(u), v); }
    void set(const char* u, int v) { glUniform1i(loc(u), v); }
    void set(const char* u, vec2 v) { glUniform2f(loc(u), v.x, v.y); }
    void set(const char* u, vec3 v) { glUniform3f(loc(u), v.x, v.y, v.z); }
    void set(const char* u, vec4 v) { glUniform4f(loc(u), v.x, v.y, v.z, v.w); }
    void set(const char* u, const mat4& m) { glUniformMatrix4fv(loc(u), 1, GL_FALSE, glm::value_ptr(m)); }

private:
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint> locs_;
};

/// A colour texture with a framebuffer around it (render target).
struct target {
    GLuint tex = 0;
    GLuint fbo = 0;
    int w = 0, h = 0;
    /// Makes (or remakes at a new size) a linear-filtered, edge-clamped target.
    bool make(int width, int height, GLenum internal_format, GLenum format, GLenum type);
    void release();
};

/// A texture from RGBA8 pixels (rows top first), linear with mipmaps when asked.
GLuint make_texture(int w, int h, GLenum internal_format, GLenum format, const void* pixels, bool mipmaps);

}  // namespace qm::gl
