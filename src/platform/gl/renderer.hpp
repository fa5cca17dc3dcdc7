#pragma once
// Draws a world with OpenGL ES 3.0 (WebGL 2 on the web): the sky, lit meshes
// with soft sun shadows, the animated sea with shore foam, particles, then
// the screen-space layer. Meshes that share a recipe, colours and facing are
// drawn in one instanced call, so many boats with the same parts stay cheap.
// Needs a current GL context for its whole life.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

class world;

/// Whether a GL renderer's name is one of the CPU rasterisers (llvmpipe,
/// SwiftShader, WARP, ...), as GL_RENDERER or a browser's unmasked renderer
/// string gives it.
bool is_software_renderer(std::string_view name);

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
    /// Waits until the GL has drawn everything asked of it.
    void finish();
    /// Writes what the default framebuffer holds as a PNG; call after draw
    /// and before the buffers are swapped. False when it cannot be written.
    bool save_png(const std::string& path, int w, int h);
    /// Whether the GL renders on the CPU (no GPU): the caller may trade
    /// multisampling for frame rate there.
    bool software() const;
    /// Multisampling (4x, through an offscreen buffer) on or off; on by default.
    /// Off wins over a quality level that multisamples.
    void set_multisample(bool on);
    /// What a frame may spend (kQualityLow..kQualityHigh, platform/quality.hpp):
    /// the scale the 3D scene is drawn at, multisampling, the shadow map's
    /// size and the sea's detail. High by default.
    void set_quality(int level);
    /// The sun's depth of everything still and the shore footprint it makes
    /// are drawn once and again only when the still set changes (on by
    /// default); off redraws both every frame, as a benchmark's reference.
    void set_static_cache(bool on);
    /// The still-world image on (the default) or off: off draws the still
    /// meshes every frame over the same caches, as a reference.
    void set_still_image(bool on);
    /// How many times the still-world image (the sky and the still opaque
    /// meshes as the camera sees them, kept while neither changes; used where
    /// the scene is not multisampled) has been drawn.
    uint64_t still_image_draws() const;
    /// With timing on, each pass of a frame ends with glFinish and
    /// pass_times() lists the last frame's passes with their milliseconds.
    void set_pass_timing(bool on);
    const std::vector<std::pair<std::string, double>>& pass_times() const;

private:
    struct impl;
    std::unique_ptr<impl> m_;
};

}  // namespace qm
