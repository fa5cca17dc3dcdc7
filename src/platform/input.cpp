/*
 * Turns raw pointer, wheel and key events into presses, drags, pinches and taps. The public calls
 * only queue; begin_frame() takes the queue in order and sets the state that holds until the next
 * frame. The first finger down starts in `waiting`. It becomes a press when held long enough on a
 * target or lifted without moving far, and a drag when it moves past the slop or a second finger
 * lands. A press is offered to the UI callback first and then to the object found under the finger
 * at the start.
 */
#include "input.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "collision.hpp"

namespace qm {

namespace {
// The casts matter: std::tolower is undefined for negative char values.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

void input_state::pointer_down(vec2 screen, int pointer) { queue_.push_back({kind::down, screen, pointer, 0, {}, {}}); }
void input_state::pointer_up(vec2 screen, int pointer) { queue_.push_back({kind::up, screen, pointer, 0, {}, {}}); }
void input_state::pointer_move(vec2 screen, int pointer) { queue_.push_back({kind::move, screen, pointer, 0, {}, {}}); }
void input_state::wheel(vec2 screen, float notches) {
    // A NaN or infinite amount would spoil the frame's zoom product, and zero would change
    // nothing.
    if (std::isfinite(notches) && notches != 0) queue_.push_back({kind::wheel, screen, 0, notches, {}, {}});
}

void input_state::key_released(std::string_view key) {
    event e{kind::key, {}, 0, 0, std::string(key), {}};
    for (char& c : e.key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    queue_.push_back(std::move(e));
}

// Goes past picking and the UI. Only the id is queued, so an object gone by the next frame
// receives nothing.
void input_state::tap_object(const object& o) { queue_.push_back({kind::tap, {}, 0, 0, {}, o.id()}); }

void input_state::begin_frame(world& w, double real_seconds) {
    current_.clear();
    current_.swap(queue_);  // handlers below queue into the next frame
    released_.clear();
    went_down_ = went_up_ = false;
    // Holds and double taps are timed on this clock, which does not run backwards; events of one
    // frame share its value.
    if (std::isfinite(real_seconds) && real_seconds > 0) clock_ += real_seconds;
    gesture_.drag_ended = gesture_.double_tap = false;
    gesture_.zoom = 1;
    // Starting from the last position makes `to - from` this frame's movement alone.
    gesture_.from = gesture_.to;
    for (size_t i = 0; i < current_.size(); ++i) {
        const event& e = current_[i];
        switch (e.k) {
        case kind::move:
            move(e);
            break;
        case kind::down:
            down(w, e);
            break;
        case kind::up:
            up(w, e);
            break;
        case kind::wheel:
            // Notches multiply: two give wheel_step squared, and minus one divides by it.
            gesture_.zoom *= std::pow(wheel_step, e.amount);
            gesture_.zoom_at = e.p;
            break;
        case kind::key:
            released_.push_back(e.key);
            break;
        case kind::tap:
            send(w, e.target, true);
            send(w, e.target, false);
            break;
        }
    }
    // A touch held still long enough is a press.
    if (touch_ == touch::waiting && clock_ - touch_since_ >= hold_seconds && (touch_on_ui_ || candidate_)) commit(w);
}

// The midpoint of the first two fingers, or the single finger, or the last point once all are
// lifted.
vec2 input_state::drag_point() const {
    if (fingers_.size() >= 2) return 0.5f * (fingers_[0].at + fingers_[1].at);
    return fingers_.empty() ? gesture_.to : fingers_[0].at;
}

void input_state::down(world& w, const event& e) {
    // A repeated down for a finger already held must not add it twice.
    if (std::any_of(fingers_.begin(), fingers_.end(), [&](const finger& f) { return f.id == e.id; })) return;
    fingers_.push_back({e.id, e.p});
    if (fingers_.size() == 1) {
        pointer_ = e.p;
        held_ = true;
        went_down_ = true;
        pressed_ = {};
        ui_took_ = false;
        touch_ = touch::waiting;
        touch_id_ = e.id;
        touch_at_ = e.p;
        touch_since_ = clock_;
        // The probe only asks whether UI lies here; the UI hears of the press in commit(). A touch
        // on UI is not picked against the world.
        touch_on_ui_ = probe_ && probe_(w, e.p);
        // The object is only remembered for now, since the touch may still turn into a drag.
        candidate_ = {};
        gesture_.on_ui = touch_on_ui_;
        gesture_.from = gesture_.to = e.p;
        if (!touch_on_ui_ && pick_)
            if (std::optional<ray> r = pick_(w, e.p)) {
                // Within a fingertip of where targets are drawn when the view is
                // known (a target under the point is 0 away), else along the ray.
                const std::optional<screen_projection> v = pick_view_ ? pick_view_(w) : std::nullopt;
                const std::optional<ray_hit> hit = v ? w.collision().pick_near(*r, pick_distance_, *v, e.p, finger_radius)
                                                     : w.collision().pick(*r, pick_distance_);
                if (hit) candidate_ = hit->object;
            }
        return;
    }
    // A second finger: the touch so far becomes a pinch, unless it is a press already.
    if (touch_ == touch::waiting) begin_drag();
    if (fingers_.size() == 2) {
        pinch_span_ = glm::distance(fingers_[0].at, fingers_[1].at);
        gesture_.to = drag_point();
        // Resetting both ends stops a jump: fingers at x = 0 and 100 move the drag point to 50 at
        // once. A touch already pressed stays pressed while the pinch runs.
        gesture_.from = gesture_.to;
        gesture_.dragging = true;
    }
}

// Dropping the candidate means this touch can no longer press an object.
void input_state::begin_drag() {
    touch_ = touch::dragging;
    candidate_ = {};
    gesture_.dragging = true;
}

void input_state::move(const event& e) {
    auto f = std::find_if(fingers_.begin(), fingers_.end(), [&](const finger& x) { return x.id == e.id; });
    if (f == fingers_.end()) {
        if (fingers_.empty() && e.id == 0) pointer_ = e.p;  // the mouse hovering
        return;
    }
    f->at = e.p;
    if (e.id == touch_id_) pointer_ = e.p;
    // Only a waiting touch turns into a drag here; one that is already a press keeps its object
    // however far it moves.
    if (touch_ == touch::waiting && e.id == touch_id_ && glm::distance(e.p, touch_at_) > drag_slop) {
        begin_drag();  // from where the finger went down: the view keeps up with the finger
    }
    if (fingers_.size() >= 2) {
        const float span = glm::distance(fingers_[0].at, fingers_[1].at);
        // Ratios multiply up over the frame: spans 100, 150, 300 give 1.5 * 2 = 3. Spans of 1 or
        // less are left out, as dividing by them would make the zoom leap.
        if (pinch_span_ > 1 && span > 1) gesture_.zoom *= span / pinch_span_;
        pinch_span_ = span;
        gesture_.zoom_at = drag_point();
    }
    if (gesture_.dragging && fingers_.size() <= 2) gesture_.to = drag_point();
}

// Reached by a long hold from begin_frame() or by a lift from up(). If the UI takes the press the
// object gets nothing.
void input_state::commit(world& w) {
    touch_ = touch::pressed;
    if (ui_ && ui_(w, touch_at_, press_phase::down)) {
        ui_took_ = true;
        return;
    }
    // The object may have been removed since the finger went down.
    if (!candidate_ || !w.get(candidate_)) return;
    pressed_ = candidate_;
    send(w, pressed_, true);
}

void input_state::up(world& w, const event& e) {
    auto f = std::find_if(fingers_.begin(), fingers_.end(), [&](const finger& x) { return x.id == e.id; });
    if (f == fingers_.end()) return;
    // The lift position is stored before the finger is erased, so the last bit of movement still
    // counts in the drag.
    f->at = e.p;
    if (gesture_.dragging) gesture_.to = drag_point();
    fingers_.erase(f);
    if (e.id == touch_id_) {
        pointer_ = e.p;
        held_ = false;
        went_up_ = true;
        // A quick tap sends down and up within this one call. finish_tap() has to run between
        // them, while pressed_ still tells whether an object was hit.
        if (touch_ == touch::waiting) {
            commit(w);
            finish_tap(e.p);
        }
        if (touch_ == touch::pressed) {
            // The UI hears of the lift whether or not it took the press.
            if (ui_) ui_(w, e.p, press_phase::up);
            // Like a mouse-up on the pressed collider: wherever the pointer is now.
            object_id was = std::exchange(pressed_, object_id{});
            if (was) send(w, was, false);
        }
        touch_ = touch::none;
        // Fingers still down do not take over the touch; a new one starts only after all have been
        // lifted.
        touch_id_ = -1;
    }
    if (!fingers_.empty()) {
        // One finger of a pinch left: it drags on from where it is.
        gesture_.to = gesture_.from = drag_point();
        if (fingers_.size() >= 2) pinch_span_ = glm::distance(fingers_[0].at, fingers_[1].at);
        return;
    }
    if (gesture_.dragging) {
        gesture_.dragging = false;
        gesture_.drag_ended = true;
    }
}

// A negative last_tap_time_ means no first tap is pending. It is reset after a double tap, so a
// third quick tap starts a new pair.
void input_state::finish_tap(vec2 at) {
    if (ui_took_ || pressed_) {
        last_tap_time_ = -1;  // a tap on a button or a boat starts no double tap
        return;
    }
    if (last_tap_time_ >= 0 && clock_ - last_tap_time_ <= double_tap_seconds &&
        glm::distance(at, last_tap_at_) <= double_tap_reach) {
        gesture_.double_tap = true;
        gesture_.double_tap_at = at;
        last_tap_time_ = -1;
        return;
    }
    last_tap_time_ = clock_;
    last_tap_at_ = at;
}

void input_state::send(world& w, object_id to, bool down) {
    // By index with the object fetched again: a handler may add components.
    for (size_t i = 0;; ++i) {
        object* o = w.get(to);
        if (!o || i >= o->components().size()) return;
        component& c = *o->components()[i];
        // Inactive components are skipped, and the loop ends once the list runs out or the object
        // is gone.
        if (!c.active()) continue;
        if (down)
            c.on_tap_down();
        else
            c.on_tap_up();
    }
}

// Letter case in `key` does not matter.
bool input_state::key_released_this_frame(std::string_view key) const {
    for (const std::string& k : released_)
        if (same_key(k, key)) return true;
    return false;
}

}  // namespace qm
