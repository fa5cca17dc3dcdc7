/*
 * Puts a WebGL 2 context on the page's canvas, feeds the browser's mouse, touch, wheel and key
 * events to the world's input, and keeps the drawing buffer in step with the canvas's CSS size.
 * open() makes the context, registers the web_events callbacks with the window as their user
 * pointer, and polls once. From then on poll() passes size and inset changes to the world, and the
 * callbacks map pointer positions through window_to_canvas, which depends on the size poll() last
 * gave. The destructor takes the callbacks off again, as they hold a raw pointer to this window.
 */
#include "platform/backends/web/web_window.hpp"

#include <emscripten/html5.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/camera.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/world.hpp"

namespace qm {

namespace {

// The key names sdl_window gives: lower case, "space", "escape", "f11",
// arrows as "left" ... "down".
std::string key_name(const char* key) {
    std::string n = key;
    // The browser names the space bar by the character itself. "ArrowLeft" loses its first five
    // letters and ends as "left".
    if (n == " ") return "space";
    if (n.rfind("Arrow", 0) == 0) n = n.substr(5);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return n;
}

}  // namespace

// The html5 callbacks run on the main thread between frames, as SDL's event
// queue is read at the start of one: either way a press lands before the
// next step.
struct web_events {
    static vec2 at(web_window& win, long x, long y) {
        return window_to_canvas(*win.world_, vec2{static_cast<float>(x), static_cast<float>(y)});
    }

    static EM_BOOL mouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto& win = *static_cast<web_window*>(user);
        // The button matters for presses and releases; a move passes whatever its button field
        // holds.
        if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
        input_state& in = win.world_->input();
        // Events on the window (releases outside the canvas) carry page
        // coordinates; targetX/Y are relative to whatever was hit.
        const char* sel = win.canvas_.c_str();
        // Measured at each event, so scrolling or a new page layout cannot leave a stale offset.
        double left = 0, top = 0;
        EM_ASM({
            var r = document.querySelector(UTF8ToString($0)).getBoundingClientRect();
            setValue($1, r.left, 'double');
            setValue($2, r.top, 'double');
        }, sel, &left, &top);
        const long x = e->clientX - static_cast<long>(left), y = e->clientY - static_cast<long>(top);
        switch (type) {
            case EMSCRIPTEN_EVENT_MOUSEDOWN:
                win.mouse_down_ = true;
                in.pointer_down(at(win, x, y));
                return EM_TRUE;
            case EMSCRIPTEN_EVENT_MOUSEUP:
                // Releases are heard on the whole window, so one whose press did not begin on the
                // canvas also arrives here and must not reach the game.
                if (!win.mouse_down_) return EM_FALSE;
                win.mouse_down_ = false;
                in.pointer_up(at(win, x, y));
                return EM_TRUE;
            default:
                in.pointer_move(at(win, x, y));
                // False leaves the browser's default handling of the move in place.
                return EM_FALSE;
        }
    }

    static EM_BOOL touch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto& win = *static_cast<web_window*>(user);
        input_state& in = win.world_->input();
        // Every finger by its own id: two make a pinch.
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            // The list also names fingers that are merely resting; without this test a second
            // finger's press would press the first one again.
            if (!t.isChanged) continue;
            const vec2 p = at(win, t.targetX, t.targetY);
            const int id = static_cast<int>(t.identifier) + 1;  // 0 is the mouse
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
                in.pointer_down(p, id);
            else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
                in.pointer_move(p, id);
            else
                in.pointer_up(p, id);  // end or cancel
        }
        // Handled here: no emulated mouse events follow, no scrolling or zoom.
        return EM_TRUE;
    }

    static EM_BOOL wheel(int, const EmscriptenWheelEvent* e, void* user) {
        auto& win = *static_cast<web_window*>(user);
        // Pixels, lines or pages: about 100, 3 or 1 to a notch.
        const double per_notch = e->deltaMode == DOM_DELTA_PIXEL ? 100 : e->deltaMode == DOM_DELTA_LINE ? 3 : 1;
        const vec2 p = at(win, e->mouse.targetX, e->mouse.targetY);
        // deltaY grows downwards, so the sign is turned: 100 pixels down, or 3 lines, gives -1.
        win.world_->input().wheel(p, static_cast<float>(-e->deltaY / per_notch));
        return EM_TRUE;  // the page does not scroll
    }

    // Registered for keyup alone, so a key counts when it is let go and the repeats of a held key
    // do not come through.
    static EM_BOOL key(int, const EmscriptenKeyboardEvent* e, void* user) {
        auto& win = *static_cast<web_window*>(user);
        win.world_->input().key_released(key_name(e->key));
        return EM_FALSE;  // the browser's own keys (F5, F11, ...) keep working
    }
};

web_window::~web_window() {
    // Without a context open() registered nothing, so there is nothing to undo. The targets below
    // must match those in open(), since a null callback clears the handler of that one target.
    if (!context_) return;
    emscripten_set_mousedown_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
    emscripten_set_touchstart_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
    emscripten_set_touchmove_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
    emscripten_set_touchend_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
    emscripten_set_touchcancel_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
    emscripten_set_wheel_callback(canvas_.c_str(), nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_webgl_destroy_context(context_);
}

bool web_window::open(world& w, const std::string& canvas, std::string& error) {
    world_ = &w;
    canvas_ = canvas;
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.alpha = EM_FALSE;
    a.depth = EM_TRUE;
    a.stencil = EM_FALSE;
    a.antialias = EM_FALSE;  // the renderer multisamples through its own buffer
    a.premultipliedAlpha = EM_FALSE;
    a.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(canvas.c_str(), &a);
    // Valid handles are positive. On failure context_ is left alone, so for a window not opened
    // before, poll() and the destructor do nothing.
    if (ctx <= 0) {
        error = "this browser gives no WebGL 2: the game cannot be drawn";
        return false;
    }
    context_ = static_cast<int>(ctx);
    emscripten_webgl_make_context_current(ctx);
    const char* c = canvas_.c_str();
    emscripten_set_mousedown_callback(c, this, EM_TRUE, &web_events::mouse);
    // On the window rather than the canvas, so a drag let go outside the canvas still ends.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &web_events::mouse);
    emscripten_set_mousemove_callback(c, this, EM_TRUE, &web_events::mouse);
    emscripten_set_touchstart_callback(c, this, EM_TRUE, &web_events::touch);
    emscripten_set_touchmove_callback(c, this, EM_TRUE, &web_events::touch);
    emscripten_set_touchend_callback(c, this, EM_TRUE, &web_events::touch);
    emscripten_set_touchcancel_callback(c, this, EM_TRUE, &web_events::touch);
    emscripten_set_wheel_callback(c, this, EM_TRUE, &web_events::wheel);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &web_events::key);
    // Gives the world its real size before the first frame. ratio_ starts at 0, which no pixel
    // ratio equals, so this first call gets past the unchanged test.
    poll();
    return true;
}

void web_window::poll() {
    if (!context_) return;
    // The page's #safe-area element is padded by the CSS env(safe-area-inset-*)
    // values: the display's cut-outs and rounded corners, CSS px.
    double in[4] = {0, 0, 0, 0};
    // The offsets are bytes, 8 to a double. If the element is absent the zeros stay, and padding
    // that does not parse counts as 0.
    EM_ASM({
        var el = document.getElementById('safe-area');
        if (!el) return;
        var s = getComputedStyle(el);
        setValue($0, parseFloat(s.paddingLeft) || 0, 'double');
        setValue($0 + 8, parseFloat(s.paddingTop) || 0, 'double');
        setValue($0 + 16, parseFloat(s.paddingRight) || 0, 'double');
        setValue($0 + 24, parseFloat(s.paddingBottom) || 0, 'double');
    }, in);
    const glm::vec4 insets{in[0], in[1], in[2], in[3]};
    // Passing insets on lays the UI out again, so it is done on a change and not each frame.
    if (insets != insets_) {
        insets_ = insets;
        set_safe_insets(*world_, {insets.x, insets.y, insets.z, insets.w});
    }
    double cw = 0, ch = 0;
    emscripten_get_element_css_size(canvas_.c_str(), &cw, &ch);
    double ratio = std::min(emscripten_get_device_pixel_ratio(), kMaxPixelRatio);
    // Scales both sides alike to meet the pixel limit: a 2560 x 1440 canvas at ratio 2 would need
    // 14.7 million pixels, so the ratio drops to sqrt(2.25) = 1.5, giving 3840 x 2160.
    if (cw * ch * ratio * ratio > kMaxPixels) ratio = std::sqrt(kMaxPixels / (cw * ch));
    const glm::ivec2 css{std::max(1, static_cast<int>(std::lround(cw))), std::max(1, static_cast<int>(std::lround(ch)))};
    // The ratio is compared as well, because browser zoom or another monitor can change it while
    // the CSS size stays.
    if (css == css_ && ratio == ratio_) return;
    css_ = css;
    ratio_ = ratio;
    // Taken from the unrounded size: 100.4 CSS px at ratio 2 gives 201 pixels, where the rounded
    // 100 would give 200. A collapsed canvas still gets 1 x 1.
    buffer_ = {std::max(1, static_cast<int>(std::lround(cw * ratio))), std::max(1, static_cast<int>(std::lround(ch * ratio)))};
    // Setting a canvas's size clears its contents, one more reason for the early return above.
    emscripten_set_canvas_element_size(canvas_.c_str(), buffer_.x, buffer_.y);
    // The world gets CSS pixels, the unit of the pointer events, and not the buffer size.
    set_window_size(*world_, css_.x, css_.y);
    log::info("canvas " + std::to_string(css_.x) + "x" + std::to_string(css_.y) + " CSS px, drawn at " +
              std::to_string(buffer_.x) + "x" + std::to_string(buffer_.y));
}

}  // namespace qm
