#pragma once
// Draws a world with OpenGL ES 3.0 (WebGL 2 on the web): the sky, lit meshes
// with soft sun shadows, the animated sea with shore foam, particles, then
// the screen-space layer. Meshes that share a recipe, colours and facing are
// drawn in one instanced call, so many boats with the same parts stay cheap.
// Needs a current GL context for its whole life.
#include <memory>
#include <string>

namespace qm {

class world;

class gl_renderer {
public:
    gl_renderer();
    /// Frees its GL objects: the context it was made in must still be current.
    ~gl_renderer();
    gl_renderer(const gl_renderer&) = delete;
    gl_renderer& operator=(const gl_renderer&) = delete;

    /// Compiles the shaders and makes the fixed GL objects. False with a
    /// one-line reason in `error` when the context cannot do it.
    bool init(std::string& error);
    /// Draws one frame of `w` into the current default framebuffer of that
    /// size in pixels (multisampled through an offscreen buffer, see
    /// set_multisample).
    void draw(world& w, int framebuffer_w, int framebuffer_h);
    /// Writes what the default framebuffer holds as a PNG; call after draw
    /// and before the buffers are swapped. False when it cannot be written.
    bool save_png(const std::string& path, int w, int h);
    /// Whether the GL renders on the CPU (no GPU): the caller may trade
    /// multisampling for frame rate there.
    bool software() const;
    /// Multisampling (4x, through an offscreen buffer) on or off; on by default.
    void set_multisample(bool on);

private:
    struct impl;
    std::unique_ptr<impl> m_;
};

}  // namespace qm
