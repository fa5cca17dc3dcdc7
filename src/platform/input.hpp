#pragma once
// Pointer and keyboard state of the step, and taps on scene objects.
//
// The desktop shell and the headless driver queue events at any time; the
// world calls begin_frame() at the start of every step, which turns the queue
// into this step's state and dispatches presses in the order they came, once:
// a display frame that takes no step keeps them queued, and one that takes
// several hands them to the first. A press goes to the screen-space layer
// first, and when nothing there takes it, to the collider under the pointer
// as seen by the main camera.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view.hpp"
#include "world.hpp"

namespace qm {

class input_state {
public:
    /// Offers a press to the UI; returns true when the UI took it.
    using ui_hook = std::function<bool(world&, vec2 screen, press_phase)>;
    /// The pick ray through a screen point, or nothing without a camera.
    using pick_ray_hook = std::function<std::optional<ray>(const world&, vec2 screen)>;

    // ---- feeding (any time; takes effect at the next begin_frame)
    /// Screen points are in canvas units, origin bottom-left.
    void pointer_down(vec2 screen);
    void pointer_up(vec2 screen);
    void pointer_move(vec2 screen);
    /// A key let go; names are lower case ("a", "f11", "escape").
    void key_released(std::string_view key);
    /// Queues a press and release on `o` itself, skipping UI and picking.
    void tap_object(const object& o);

    /// Makes the queued events this frame's state and dispatches them.
    void begin_frame(world& w);

    // ---- this frame's state
    /// True only during the step whose begin_frame saw the release.
    bool key_released_this_frame(std::string_view key) const;
    /// Last known pointer position.
    vec2 pointer() const { return pointer_; }
    bool pointer_held() const { return held_; }
    bool pointer_went_down() const { return went_down_; }
    bool pointer_went_up() const { return went_up_; }
    /// The object that took the current press, or empty.
    object_id pressed_object() const { return pressed_; }

    // ---- wiring (the app connects these to ui_press and screen_ray)
    /// Null: no UI takes presses.
    void set_ui_hook(ui_hook h) { ui_ = std::move(h); }
    /// Null: no camera, so presses reach no object.
    void set_pick_ray_hook(pick_ray_hook h) { pick_ = std::move(h); }
    /// How far a pick ray reaches, world units.
    void set_pick_distance(float d) { pick_distance_ = d; }

private:
    enum class kind : uint8_t { down, up, move, key, tap };
    struct event {
        kind k;
        vec2 p{0.0f};
        std::string key;
        object_id target{};
    };
    void press(world& w, vec2 p);
    void release(world& w, vec2 p);
    static void send(world& w, object_id to, bool down);

    std::vector<event> queue_, current_;
    std::vector<std::string> released_;
    vec2 pointer_{0.0f};
    bool held_ = false, went_down_ = false, went_up_ = false;
    object_id pressed_{};
    ui_hook ui_;
    pick_ray_hook pick_;
    float pick_distance_ = 10000.0f;
};

}  // namespace qm
