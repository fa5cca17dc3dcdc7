#pragma once
// The desktop window: SDL2 with an OpenGL ES 3.0 context, turning mouse,
// touch, key and window events into the world's input and window size.
#include <optional>
#include <string>
#include <string_view>

#include "platform/math.hpp"

struct SDL_Window;

namespace qm {

class world;

struct window_options {
    int width = 540;   // window units
    int height = 960;  // window units
    bool fullscreen = false;
    /// Where the windowed game sits on the desktop (screen pixels); unset or
    /// off every display: centred.
    std::optional<glm::ivec2> position;
    std::string title = "Quillmoor";
};

/// Reads "WxH" (e.g. "720x1280") into width and height; false, leaving them
/// alone, unless both are whole numbers from 64 to 16384.
bool parse_window_size(std::string_view text, int& width, int& height);

class sdl_window {
public:
    sdl_window() = default;
    /// Closes the window. A renderer made in its context must be gone first.
    ~sdl_window();
    sdl_window(const sdl_window&) = delete;
    sdl_window& operator=(const sdl_window&) = delete;

    /// Opens the window with a current GL ES 3.0 context and a plain
    /// (single-sampled) framebuffer: the renderer multisamples through its
    /// own buffer. False with a one-line reason in `error`
    /// (no display, no GL ES 3.0); nothing is left open then.
    bool open(const window_options& opt, std::string& error);
    void close();
    bool is_open() const { return window_ != nullptr; }

    /// Handles every pending event: pointer and touch presses go to the
    /// world's input in canvas units, key releases by lower-case name
    /// ("f11", "escape", "space"), size changes to set_window_size; F11
    /// toggles fullscreen. Returns false once the window was asked to close.
    bool poll(world& w);
    /// Shows the frame drawn since the last call.
    void swap();
    void set_fullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }

    /// Where the window sits on the desktop, screen pixels.
    glm::ivec2 position() const;
    /// Window size in window units (pointer events use these).
    glm::ivec2 size() const;
    /// Framebuffer size in pixels (larger than size() on high-density screens).
    glm::ivec2 framebuffer_size() const;
    /// False while the window is minimised or hidden: nothing drawn would be seen.
    bool drawable() const;
    /// The display's refresh rate in Hz, 0 when it does not say.
    int refresh_rate() const;
    /// Samples per pixel of the window's framebuffer (0: not multisampled).
    int samples() const { return samples_; }

private:
    bool make(const window_options& opt, bool multisample, std::string& error);
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    bool quit_ = false;
    bool sdl_started_ = false;
    int samples_ = 0;
};

}  // namespace qm

namespace qm {

/// A modal message box with one OK button, for a problem that ends the game
/// before its window opens (the save folder in use). False when there is no
/// display to show it on; the caller has printed the line anyway.
bool show_message_box(const std::string& title, const std::string& text);

}  // namespace qm
