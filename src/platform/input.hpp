#pragma once
// Pointer and keyboard state of the step, taps on scene objects, and the
// gestures that move a view: drags, pinches, wheel turns and double taps.
//
// The desktop shell and the headless driver queue events at any time; the
// world calls begin_frame() at the start of every step, which turns the queue
// into this step's state and dispatches presses in the order they came, once:
// a display frame that takes no step keeps them queued, and one that takes
// several hands them to the first.
//
// A press is first only a touch: it becomes a press when it is released
// within `drag_slop` of where it went down, or when it has been held that
// still for `hold_seconds`; it becomes a drag instead when it moves further
// first, or when a second pointer comes down (a pinch). Only a press is
// dispatched: to the screen-space layer first, and when nothing there takes
// it, to the collider picked where it went down, as seen by the main camera.
// A drag never reaches a button or a collider.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view.hpp"
#include "world.hpp"

namespace qm {

/// What the pointers did this step beyond presses, for a view to follow.
struct gestures {
    bool dragging = false;    // a drag or pinch is under way
    bool drag_ended = false;  // the last pointer of a drag or pinch went up this step
    bool on_ui = false;       // the drag or pinch began on an element of the screen-space layer
    vec2 from{0.0f};          // the drag's point (a pinch's midpoint) at the start of the step
    vec2 to{0.0f};            // ... and at its end; equal when it did not move
    float zoom = 1;           // this step's zoom factor: above 1 spreading fingers or wheel turned away
    vec2 zoom_at{0.0f};       // the screen point a zoom keeps in place
    bool double_tap = false;  // a second tap on nothing, soon after and close to a first
    vec2 double_tap_at{0.0f};
};

class input_state {
public:
    /// Offers a press to the UI; returns true when the UI took it.
    using ui_hook = std::function<bool(world&, vec2 screen, press_phase)>;
    /// True when the UI would take a press at the point (asks, presses nothing).
    using ui_probe = std::function<bool(const world&, vec2 screen)>;
    /// The pick ray through a screen point, or nothing without a camera.
    using pick_ray_hook = std::function<std::optional<ray>(const world&, vec2 screen)>;
    /// The main camera's projection, for picking tap targets near a point.
    using pick_view_hook = std::function<std::optional<screen_projection>(const world&)>;

    /// How far a touch may move and still be a press, canvas units.
    static constexpr float drag_slop = 10;
    /// How long a touch held within drag_slop waits before it is a press, seconds of real time.
    static constexpr float hold_seconds = 0.25f;
    /// A second tap within this many seconds of the first ...
    static constexpr float double_tap_seconds = 0.35f;
    /// ... and this many canvas units of it makes a double tap.
    static constexpr float double_tap_reach = 40;
    /// How far from where a tap target is drawn a press still reaches it: a
    /// fingertip's half width, canvas units (see physics::pick_near).
    static constexpr float finger_radius = 28;
    /// The wheel's zoom factor per notch.
    static constexpr float wheel_step = 1.15f;

    // ---- feeding (any time; takes effect at the next begin_frame)
    /// Screen points are in canvas units, origin bottom-left. `pointer` tells
    /// apart fingers that are down at once (the mouse is 0).
    void pointer_down(vec2 screen, int pointer = 0);
    void pointer_up(vec2 screen, int pointer = 0);
    void pointer_move(vec2 screen, int pointer = 0);
    /// A wheel turned by `notches` (positive: away from the user, zooming in)
    /// with the pointer at `screen`.
    void wheel(vec2 screen, float notches);
    /// A key let go; names are lower case ("a", "f11", "escape").
    void key_released(std::string_view key);
    /// Queues a press and release on `o` itself, skipping UI and picking.
    void tap_object(const object& o);

    /// Makes the queued events this frame's state and dispatches them;
    /// `real_seconds` is the step's wall time (holds and double taps count it).
    void begin_frame(world& w, double real_seconds = 0);

    // ---- this frame's state
    /// True only during the step whose begin_frame saw the release.
    bool key_released_this_frame(std::string_view key) const;
    /// Last known position of the first pointer down (or the mouse).
    vec2 pointer() const { return pointer_; }
    bool pointer_held() const { return held_; }
    bool pointer_went_down() const { return went_down_; }
    bool pointer_went_up() const { return went_up_; }
    /// The object that took the current press, or empty.
    object_id pressed_object() const { return pressed_; }
    const gestures& gesture() const { return gesture_; }

    // ---- wiring (the app connects these to ui_press, ui_hit and screen_ray)
    /// Null: no UI takes presses.
    void set_ui_hook(ui_hook h) { ui_ = std::move(h); }
    void set_ui_probe(ui_probe h) { probe_ = std::move(h); }
    /// Null: no camera, so presses reach no object.
    void set_pick_ray_hook(pick_ray_hook h) { pick_ = std::move(h); }
    /// Null: only a collider under the point is picked.
    void set_pick_view_hook(pick_view_hook h) { pick_view_ = std::move(h); }
    /// How far a pick ray reaches, world units.
    void set_pick_distance(float d) { pick_distance_ = d; }

private:
    enum class kind : uint8_t { down, up, move, wheel, key, tap };
    struct event {
        kind k;
        vec2 p{0.0f};
        int id = 0;
        float amount = 0;
        std::string key;
        object_id target{};
    };
    struct finger {
        int id;
        vec2 at;
    };
    enum class touch : uint8_t { none, waiting, pressed, dragging };

    void down(world& w, const event& e);
    void up(world& w, const event& e);
    void move(const event& e);
    void commit(world& w);
    void begin_drag();
    void finish_tap(vec2 at);
    vec2 drag_point() const;
    static void send(world& w, object_id to, bool down);

    std::vector<event> queue_, current_;
    std::vector<std::string> released_;
    std::vector<finger> fingers_;  // down now, in the order they came
    vec2 pointer_{0.0f};
    bool held_ = false, went_down_ = false, went_up_ = false;
    object_id pressed_{};
    // The first pointer's touch.
    touch touch_ = touch::none;
    int touch_id_ = 0;
    vec2 touch_at_{0.0f};        // where it went down
    double touch_since_ = 0;     // clock_ then
    bool touch_on_ui_ = false;   // the UI would take it
    object_id candidate_{};      // picked where it went down
    bool ui_took_ = false;       // the committed press went to the UI
    // Gestures.
    gestures gesture_;
    float pinch_span_ = 0;       // the two fingers' distance at the last event
    double clock_ = 0;           // real seconds of all steps so far
    double last_tap_time_ = -1;  // a tap on nothing, for double taps
    vec2 last_tap_at_{0.0f};
    ui_hook ui_;
    ui_probe probe_;
    pick_ray_hook pick_;
    pick_view_hook pick_view_;
    float pick_distance_ = 10000.0f;
};

}  // namespace qm
