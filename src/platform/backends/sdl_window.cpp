/*
 * Opens a desktop window with an OpenGL ES context through SDL and feeds its events to the world.
 * open() starts SDL's video part, refuses a driver that shows nothing unless it was asked for, and
 * has make() create the window and context; close() undoes this in reverse and also cleans up
 * after a failed open. Once per frame the caller is expected to poll() for input and swap() to
 * show what was drawn. The size and state queries return zeros or false without a window. Apart
 * from the class, there is a parser for window sizes and a message box that needs no window.
 */
#include "sdl_window.hpp"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/world.hpp"

namespace qm {

namespace {
constexpr int kMinSide = 64;
constexpr int kMaxSide = 16384;

// The number must fill the whole text: "720px" stops at the p and is refused, as are an empty
// text, a leading space and a value too large for int. The output is written only on success.
bool parse_side(std::string_view s, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < kMinSide || v > kMaxSide) return false;
    out = v;
    return true;
}

std::string lower_key_name(SDL_Keycode key) {
    std::string n = SDL_GetKeyName(key);
    // The cast to unsigned char matters because key names are UTF-8, and tolower is undefined for
    // the negative values a plain char can hold.
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

// A variable that is set but empty counts as not set.
bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

bool no_display_at_all() {
#if defined(__linux__)
    // Without these SDL would probe every driver (and Wayland's client library
    // complain on stderr) only to land on its offscreen one.
    return !env_set("SDL_VIDEODRIVER") && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY");
#else
    return false;
#endif
}

// SDL falls back to its offscreen or dummy driver when there is no display;
// a game window that nobody can see is an error unless asked for.
bool headless_driver_by_default() {
    const char* current = SDL_GetCurrentVideoDriver();
    // No driver at all is treated like a headless one, so open() reports that there is no display.
    if (!current) return true;
    if (std::strcmp(current, "offscreen") != 0 && std::strcmp(current, "dummy") != 0) return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // An offscreen or dummy driver passes only when SDL_VIDEODRIVER names exactly that one;
    // otherwise SDL fell back to it.
    return !asked || std::strcmp(asked, current) != 0;
}
// A remembered place on a display that is gone would open the window where
// nobody sees it: its title bar must be on one of today's displays.
bool on_some_display(glm::ivec2 at, int width, int height) {
    for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
        SDL_Rect d;
        if (SDL_GetDisplayBounds(i, &d) != 0) continue;
        // Only the top strip, at most 48 units high, has to touch a display. With one display
        // starting at 0,0, a window at y = -100 has its strip at -100 to -53 and is rejected,
        // though its lower part would be visible. Any overlap is enough, so a window partly off
        // the side keeps its place.
        const SDL_Rect top{at.x, at.y, width, std::min(height, 48)};
        if (SDL_HasIntersection(&d, &top)) return true;
    }
    return false;
}
}  // namespace

bool parse_window_size(std::string_view text, int& width, int& height) {
    // Splits at the first x: "720x1280" gives "720" and "1280", while "720x1280x2" fails because
    // "1280x2" is not a whole number.
    auto x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    // Both sides are parsed into locals first, so a good width with a bad height leaves the
    // caller's values alone.
    int w = 0, h = 0;
    if (!parse_side(text.substr(0, x), w) || !parse_side(text.substr(x + 1), h)) return false;
    width = w;
    height = h;
    return true;
}

sdl_window::~sdl_window() { close(); }

bool sdl_window::make(const window_options& opt, bool multisample, std::string& error) {
    // Attributes are global to SDL and take effect when the window and context are created, so
    // they are reset and set before either exists.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisample ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample ? 4 : 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (opt.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    // A remembered place off every display falls back to centred.
    if (opt.position && on_some_display(*opt.position, opt.width, opt.height)) {
        x = opt.position->x;
        y = opt.position->y;
    }
    window_ = SDL_CreateWindow(opt.title.c_str(), x, y, opt.width, opt.height, flags);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("no OpenGL ES 3.0 context: ") + SDL_GetError();
        // The window goes too, so a failure leaves both pointers null and is_open() false.
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    return true;
}

bool sdl_window::open(const window_options& opt, std::string& error) {
    // Makes open() usable on a window that is already open: the old one and its context are
    // destroyed first.
    close();
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive once, as touches
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (no_display_at_all()) {
        error = "no display: cannot open a window (set DISPLAY, or use --headless)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: cannot open a window (set DISPLAY, or use --headless): ") + SDL_GetError();
        return false;
    }
    // Set as soon as the video part has started, so that close() on the failure paths below shuts
    // it down again.
    sdl_started_ = true;
    if (headless_driver_by_default()) {
        error = "no display: cannot open a window (set DISPLAY, or use --headless)";
        close();
        return false;
    }
    // A plain default framebuffer: the renderer multisamples through a buffer
    // of its own, which it can leave out where that costs too much.
    if (!make(opt, false, error)) {
        close();
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // -1 asks for adaptive sync, where a late frame is shown at once instead of waiting for the
    // next refresh. Drivers without it refuse, and plain vsync is tried. Both calls act on the
    // current context, so it must be made current first.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    int samples = 0;
    // Asks what the driver really gave, which may differ from what make() requested.
    SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
    samples_ = samples;
    fullscreen_ = opt.fullscreen;
    // close() leaves this flag alone, so without the reset a window reopened after a quit would
    // report closing on its first poll.
    quit_ = false;
    log::info("window: " + std::string(SDL_GetCurrentVideoDriver()) + " driver, " + std::to_string(samples_) +
              " samples");
    return true;
}

// The context goes before its window, and both before the video part they depend on. The null
// checks and sdl_started_ make a second call do nothing, which the destructor relies on after an
// explicit close.
void sdl_window::close() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
    if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdl_started_ = false;
}

glm::ivec2 sdl_window::position() const {
    int x = 0, y = 0;
    if (window_) SDL_GetWindowPosition(window_, &x, &y);
    return {x, y};
}

glm::ivec2 sdl_window::size() const {
    int w = 0, h = 0;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 sdl_window::framebuffer_size() const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

void sdl_window::set_fullscreen(bool on) {
    if (!window_ || on == fullscreen_) return;
    // The flag follows only a switch that SDL accepted, so fullscreen() stays right after a
    // failure and the next toggle tries again.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

// Empties the whole event queue in one call. A quit request doesn't cut this short: the events
// after it are still handled, and only the return value tells the caller.
bool sdl_window::poll(world& w) {
    if (!window_) return false;
    input_state& in = w.input();
    auto to_canvas = [&](float x, float y) { return window_to_canvas(w, vec2{x, y}); };
    auto finger_point = [&](const SDL_TouchFingerEvent& f) {
        // SDL gives finger positions as fractions of the window, so they are scaled to window
        // units before the same conversion as the mouse: 0.5 across a window 540 wide is 270.
        glm::ivec2 s = size();
        return to_canvas(f.x * static_cast<float>(s.x), f.y * static_cast<float>(s.y));
    };
    // Keeping 30 bits and adding 1 gives an id from 1 to 1073741824, which fits an int and is
    // never 0, the mouse's id.
    auto finger_id = [](const SDL_TouchFingerEvent& f) { return static_cast<int>(f.fingerId & 0x3fffffff) + 1; };
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT:
                // SDL can send both events for one resize, in which case the same size is set
                // twice.
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
                    set_window_size(w, e.window.data1, e.window.data2);
                break;
            case SDL_MOUSEBUTTONDOWN:
                // Mouse events that SDL made up from touches are skipped, since the finger cases
                // already deliver them.
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                    in.pointer_down(to_canvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                    in.pointer_up(to_canvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    in.pointer_move(to_canvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_MOUSEWHEEL:
                // Purely horizontal scrolling has y = 0 and is ignored.
                if (e.wheel.which != SDL_TOUCH_MOUSEID && e.wheel.y != 0) {
                    int mx = 0, my = 0;
                    SDL_GetMouseState(&mx, &my);
                    // With a flipped (natural) scroll direction SDL reports the opposite sign, so
                    // it is turned back: -1 flipped counts as +1.
                    const float notches = static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y
                                                                                                         : e.wheel.y);
                    in.wheel(to_canvas(static_cast<float>(mx), static_cast<float>(my)), notches);
                }
                break;
            // Every finger by its own id (0 is the mouse): two make a pinch.
            case SDL_FINGERDOWN:
                in.pointer_down(finger_point(e.tfinger), finger_id(e.tfinger));
                break;
            case SDL_FINGERMOTION:
                in.pointer_move(finger_point(e.tfinger), finger_id(e.tfinger));
                break;
            case SDL_FINGERUP:
                in.pointer_up(finger_point(e.tfinger), finger_id(e.tfinger));
                break;
            case SDL_KEYUP:
                // Toggling on release means that holding the key, which repeats only key-down
                // events, switches once. The release still reaches the input as "f11".
                if (e.key.keysym.sym == SDLK_F11) set_fullscreen(!fullscreen_);
                in.key_released(lower_key_name(e.key.keysym.sym));
                break;
            default:
                break;
        }
    }
    return !quit_;
}

bool sdl_window::drawable() const {
    if (!window_) return false;
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

int sdl_window::refresh_rate() const {
    SDL_DisplayMode mode;
    // SDL itself reports 0 for an unknown rate, so callers need to handle just that one value.
    if (!window_ || SDL_GetWindowDisplayMode(window_, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void sdl_window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

}  // namespace qm

namespace qm {

bool show_message_box(const std::string& title, const std::string& text) {
    // Has no parent window and can be called before SDL is initialised, so it works when open()
    // was never reached. It blocks until the box is dismissed.
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace qm
