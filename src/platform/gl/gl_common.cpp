/*
 * Wraps GL object creation for the renderer: shader programs with cached uniform locations, colour
 * render targets and 8-bit textures. Building a program compiles both stages, links them and keeps
 * only the program; failures come back as text in `error`. Everything here needs a current GL
 * context, and making targets or textures changes its bindings.
 */
#include "internal/gl_common.hpp"

#include <vector>

namespace qm::gl {

namespace {
GLuint compile(GLenum kind, const char* src, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok) return s;
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed char, so an empty log still reads as a terminated string.
    std::vector<char> log(static_cast<size_t>(len > 1 ? len : 1));
    glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
    error = std::string(log.data());
    if (auto nl = error.find('\n'); nl != std::string::npos) error.resize(nl);
    glDeleteShader(s);
    return 0;
}
}  // namespace

bool program::build(std::string_view name, const char* vertex_src, const char* fragment_src, std::string& error) {
    std::string why;
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_src, why);
    // Skipped when the vertex stage failed, so `why` keeps that stage's message.
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment_src, why) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        error = "shader '" + std::string(name) + "' does not compile: " + why;
        return false;
    }
    id_ = glCreateProgram();
    glAttachShader(id_, vs);
    glAttachShader(id_, fs);
    glLinkProgram(id_);
    // Attached shaders are only marked for deletion here; GL frees them when the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        glGetProgramInfoLog(id_, sizeof log, nullptr, log);
        error = "shader '" + std::string(name) + "' does not link: " + log;
        glDeleteProgram(id_);
        id_ = 0;
        return false;
    }
    return true;
}

void program::release() {
    if (id_) glDeleteProgram(id_);
    id_ = 0;
    // Locations belong to one linked program and mean nothing for the next.
    locs_.clear();
}

GLint program::loc(const char* uniform) {
    auto it = locs_.find(uniform);
    if (it != locs_.end()) return it->second;
    // A name the program doesn't use gives -1, which is cached too; glUniform calls ignore that
    // location.
    GLint l = glGetUniformLocation(id_, uniform);
    locs_.emplace(uniform, l);
    return l;
}

bool target::make(int width, int height, GLenum internal_format, GLenum format, GLenum type) {
    // The same size keeps the texture and its contents, so passes can ask again each frame.
    if (tex && w == width && h == height) return true;
    release();
    w = width;
    h = height;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), w, h, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // A newly made target leaves framebuffer 0 bound; callers bind `fbo` before drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

void target::release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (tex) glDeleteTextures(1, &tex);
    fbo = tex = 0;
    w = h = 0;
}

GLuint make_texture(int w, int h, GLenum internal_format, GLenum format, const void* pixels, bool mipmaps) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are tightly packed: a 5-texel GL_RED row is 5 bytes, where the default alignment of 4
    // would step 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Still bound, so the caller can adjust its parameters, as the noise texture does for
    // wrapping.
    return t;
}

}  // namespace qm::gl
