#pragma once
// The browser's window: a WebGL 2 context on the page's canvas through
// Emscripten's html5 API, turning mouse, touch and key events into the
// world's input and the canvas's CSS size into the window size, as
// sdl_window does on the desktop. Window units are CSS pixels; the drawing
// buffer is CSS size x devicePixelRatio, capped.
#include <string>

#include "platform/math.hpp"

namespace qm {

class world;

class web_window {
public:
    /// Largest devicePixelRatio drawn at: beyond it phones' GPUs fill pixels
    /// nobody can tell apart, at the cost of the frame rate.
    static constexpr double kMaxPixelRatio = 2.0;
    /// Largest drawing buffer, in pixels (a 4K monitor at ratio 1 stays under it).
    static constexpr double kMaxPixels = 3840.0 * 2160.0;

    web_window() = default;
    ~web_window();
    web_window(const web_window&) = delete;
    web_window& operator=(const web_window&) = delete;

    /// Makes a WebGL 2 context on `canvas` (a CSS selector) and starts
    /// feeding `w`'s input. False with a one-line reason in `error`.
    bool open(world& w, const std::string& canvas, std::string& error);
    bool is_open() const { return context_ != 0; }

    /// Follows the canvas's CSS size (resizes and rotations): sizes the
    /// drawing buffer and tells the world when it changed. Call once a frame.
    void poll();
    /// Canvas size in CSS pixels (pointer events use these).
    glm::ivec2 size() const { return css_; }
    /// Drawing buffer size in pixels.
    glm::ivec2 framebuffer_size() const { return buffer_; }

private:
    friend struct web_events;
    world* world_ = nullptr;
    std::string canvas_;
    int context_ = 0;  // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
    glm::ivec2 css_{0, 0};
    glm::ivec2 buffer_{0, 0};
    double ratio_ = 0;
    glm::vec4 insets_{0.0f};  // safe insets last passed on, CSS px: left, top, right, bottom
    bool mouse_down_ = false;
};

}  // namespace qm
