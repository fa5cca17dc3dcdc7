#include "input.hpp"

#include <cctype>

#include "collision.hpp"

namespace qm {

namespace {
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
}  // namespace

void input_state::pointer_down(vec2 screen) { queue_.push_back({kind::down, screen, {}, {}}); }
void input_state::pointer_up(vec2 screen) { queue_.push_back({kind::up, screen, {}, {}}); }
void input_state::pointer_move(vec2 screen) { queue_.push_back({kind::move, screen, {}, {}}); }

void input_state::key_released(std::string_view key) {
    event e{kind::key, {}, std::string(key), {}};
    for (char& c : e.key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    queue_.push_back(std::move(e));
}

void input_state::tap_object(const object& o) { queue_.push_back({kind::tap, {}, {}, o.id()}); }

void input_state::begin_frame(world& w) {
    current_.clear();
    current_.swap(queue_);  // handlers below queue into the next frame
    released_.clear();
    went_down_ = went_up_ = false;
    for (size_t i = 0; i < current_.size(); ++i) {
        const event& e = current_[i];
        switch (e.k) {
        case kind::move:
            pointer_ = e.p;
            break;
        case kind::down:
            press(w, e.p);
            break;
        case kind::up:
            release(w, e.p);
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
}

void input_state::press(world& w, vec2 p) {
    pointer_ = p;
    held_ = true;
    went_down_ = true;
    pressed_ = {};
    if (ui_ && ui_(w, p, press_phase::down)) return;
    if (!pick_) return;
    std::optional<ray> r = pick_(w, p);
    if (!r) return;
    std::optional<ray_hit> hit = w.collision().pick(*r, pick_distance_);
    if (!hit) return;
    pressed_ = hit->object;
    send(w, pressed_, true);
}

void input_state::release(world& w, vec2 p) {
    pointer_ = p;
    held_ = false;
    went_up_ = true;
    if (ui_) ui_(w, p, press_phase::up);
    // Like a mouse-up on the pressed collider: wherever the pointer is now.
    object_id was = pressed_;
    pressed_ = {};
    if (was) send(w, was, false);
}

void input_state::send(world& w, object_id to, bool down) {
    // By index with the object fetched again: a handler may add components.
    for (size_t i = 0;; ++i) {
        object* o = w.get(to);
        if (!o || i >= o->components().size()) return;
        component& c = *o->components()[i];
        if (!c.active()) continue;
        if (down)
            c.on_tap_down();
        else
            c.on_tap_up();
    }
}

bool input_state::key_released_this_frame(std::string_view key) const {
    for (const std::string& k : released_)
        if (same_key(k, key)) return true;
    return false;
}

}  // namespace qm
