/*
 * Places UI elements on their canvases, walks them in drawing order and turns screen presses into
 * operations on components. Layout moves each canvas child by its anchor point, once at the start
 * and afterwards by the change in that point. for_each_ui is the common traversal: ui_hit runs on
 * it, so the last element visited under a point is the topmost. ui_press refreshes the layout,
 * hit-tests, and keeps the pressed button in the world's view state, which held() and the
 * traversal read back to shrink that button. Buttons and tap actions both end in call_bound_op,
 * which finds the operation by name at the moment of the call.
 */
#include "ui.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "camera.hpp"
#include "log.hpp"
#include "internal/view_state.hpp"

namespace qm {

namespace {
// The string is created on the first call, so it can be used while other statics are still being
// set up. set_sprite_dir and sprite_dir share this one instance across all worlds.
std::string& sprite_folder() {
    static std::string dir = "assets/ui";
    return dir;
}
// Goes into the matrix for_each_ui hands out, so hit testing sees the smaller button too: one 200
// wide takes direct hits over 190 while held.
constexpr float kHeldScale = 0.95f;
constexpr float kSmallestFit = 0.5f;  // of font_size: a text too long for its box shrinks no further

// Starts at the parent, so a canvas never counts itself. A hidden canvas above counts as well.
bool has_canvas_above(const object& o) {
    for (const object* p = o.parent(); p; p = p->parent())
        if (p->get<canvas>()) return true;
    return false;
}

// The point an element's anchor names on a canvas of size `sz`: on the edge
// it is anchored to, moved in past that edge's safe inset.
vec2 anchored_point(const world& w, const ui_rect& r, vec2 sz) {
    // Insets are in window units and are scaled to canvas units by the width ratio. With a window
    // 1000 wide and a canvas 500 wide, a bottom inset of 30 becomes 15. Y grows upwards, so the
    // bottom inset is added and the top one subtracted. Only anchors of exactly 0 or 1 are inset;
    // 0.5 or 0.9 stays a plain fraction of the size.
    vec2 point = r.anchor * sz;
    const vec4 in = detail::view_of(w).insets * (sz.x / window_size(w).x);  // left, top, right, bottom
    if (r.anchor.x == 0.0f) point.x += in.x;
    if (r.anchor.x == 1.0f) point.x -= in.z;
    if (r.anchor.y == 0.0f) point.y += in.w;
    if (r.anchor.y == 1.0f) point.y -= in.y;
    return point;
}

// The full text is the key and is remembered for the whole run, so a binding that fails on each
// press is logged once, while another control or operation name gets its own notice.
void notice_once(const std::string& text) {
    static std::set<std::string> said;
    if (said.insert(text).second) log::notice(text);
}
}  // namespace

// ---- canvas --------------------------------------------------------------------

void canvas::reflect(type_builder<canvas>& t) {
    t.field("reference_size", &canvas::reference_size);
    t.field("sort_order", &canvas::sort_order);
}

// Reads each direct child's local position as an offset from its anchor point and adds that point.
// placed_ keeps the point from being added twice; a later change is left to apply_layout.
void canvas::awake() {
    const vec2 sz = size();
    object& o = obj();
    for (size_t i = 0; i < o.child_count(); ++i) {
        object* c = o.child(i);
        auto* r = c ? c->get<ui_rect>() : nullptr;
        if (!r || r->placed_) continue;
        r->anchor_point_ = anchored_point(w(), *r, sz);
        r->placed_ = true;
        c->set_local_position(c->local_position() + vec3(r->anchor_point_, 0.0f));
    }
}

void canvas::late_update() { apply_layout(); }

vec2 canvas::size() const {
    // Keeps both sides at 1 or more, so a zero or negative reference size never reaches the
    // scaling.
    vec2 ref{std::max(reference_size.x, 1.0f), std::max(reference_size.y, 1.0f)};
    return canvas_size_for(w(), ref);
}

void canvas::apply_layout() {
    const vec2 sz = size();
    object& o = obj();
    for (size_t i = 0; i < o.child_count(); ++i) {
        object* c = o.child(i);
        auto* r = c ? c->get<ui_rect>() : nullptr;
        if (!r) continue;
        vec2 point = anchored_point(w(), *r, sz);
        // A child first met here, after awake, is taken to be in its final place already: its
        // anchor point is only recorded as the base for later changes, and its position is left
        // alone.
        if (!r->placed_) {
            r->placed_ = true;
            r->anchor_point_ = point;
            continue;
        }
        // Moving by the difference keeps whatever else has shifted the child. If the anchor point
        // goes from 800 to 900, a child at 780 ends at 880, still 20 short of it.
        if (point == r->anchor_point_) continue;
        c->set_local_position(c->local_position() + vec3(point - r->anchor_point_, 0.0f));
        r->anchor_point_ = point;
    }
}

void apply_ui_layout(world& w) {
    w.for_each_object([](object& o) {
        if (auto* c = o.get<canvas>()) c->apply_layout();
    });
}

// ---- elements --------------------------------------------------------------------

void ui_rect::reflect(type_builder<ui_rect>& t) {
    t.field("size", &ui_rect::size);
    t.field("anchor", &ui_rect::anchor);
    t.field("pivot", &ui_rect::pivot);
    t.field("raycast", &ui_rect::raycast);
}

void ui_text::reflect(type_builder<ui_text>& t) {
    t.field("text", &ui_text::text);
    t.field("font_size", &ui_text::font_size);
    t.field("color", &ui_text::text_color);
    t.field("align", &ui_text::align);
    t.field("outline", &ui_text::outline);
    t.field("outline_color", &ui_text::outline_color);
    t.field("shadow", &ui_text::shadow);
    t.field("wrap", &ui_text::wrap);
}

font::align ui_text::alignment() const {
    if (align == "left") return font::align::left;
    if (align == "right") return font::align::right;
    return font::align::center;
}

// Fits the text into the object's ui_rect, or returns the plain scaled size when there is none.
// The result is cached in fit_ with its inputs, so anything new that affects the fit must join
// both the comparison and the stored values.
float ui_text::drawn_size() const {
    const float scale = text_scale(w());
    const auto* r = obj().get<ui_rect>();
    if (!r) return font_size * scale;
    if (fit_.font_size != font_size || fit_.scale != scale || fit_.box != r->size || fit_.wrap != wrap ||
        fit_.text != text) {
        // The lower limit leaves out the text scale: font_size 40 at scale 1.5 may land between 20
        // and 60. At 0.5, the smallest scale set_text_scale lets through, both limits are 20, so
        // they do not cross.
        const float size = font::fit_size(text, font_size * kSmallestFit, font_size * scale, r->size, wrap);
        fit_ = {text, font_size, scale, size, r->size, wrap};
    }
    return fit_.size;
}

// Lays the text out at the fitted size, so the result follows the text scale and the box. The wrap
// width stays 0 when wrapping is off or there is no ui_rect.
vec2 ui_text::measure() const {
    float wrap_width = 0;
    if (wrap)
        if (auto* r = obj().get<ui_rect>()) wrap_width = r->size.x;
    return font::layout(text, drawn_size(), alignment(), wrap_width, nullptr);
}

void ui_image::reflect(type_builder<ui_image>& t) {
    t.field("color", &ui_image::tint);
    t.field("fill_amount", &ui_image::fill_amount);
    t.field("fill_method", &ui_image::fill_method);
    t.field("sprite", &ui_image::sprite);
    t.field("corner_radius", &ui_image::corner_radius);
    t.field("shadow", &ui_image::shadow);
    t.field("bevel", &ui_image::bevel);
    t.field("tint_with_parent", &ui_image::tint_with_parent);
}

color ui_image::drawn_tint() const {
    if (!tint_with_parent) return tint;
    for (const object* p = obj().parent(); p; p = p->parent())
        if (const auto* img = p->get<ui_image>()) return tint * img->drawn_tint();
    return tint;
}

int ui_image::fill_code() const {
    if (fill_method == "horizontal") return 1;
    if (fill_method == "vertical") return 2;
    if (fill_method == "radial") return 3;
    // An empty or unknown method lands here too, without a notice.
    return 0;
}

// ---- button ------------------------------------------------------------------------

void ui_button::reflect(type_builder<ui_button>& t) {
    t.field("target", &ui_button::target);
    t.field("component", &ui_button::component_name);
    t.field("op", &ui_button::op);
    t.field("down_op", &ui_button::down_op);
    t.field("interactable", &ui_button::interactable);
    t.op("click", &ui_button::click);
}

bool ui_button::held() const { return detail::view_of(w()).pressed == obj().id(); }

namespace {
// Calls `op` (no arguments) of the component of class `component_name` on
// `target` (the caller's own object when empty; without a class, the first
// component that has the operation). A missing target or operation is noted
// once, naming the control `self`.
void call_bound_op(component& self, object_id target, const std::string& component_name, const std::string& name) {
    // A control with no operation set is a normal case and stays silent.
    if (name.empty()) return;
    world& w = self.w();
    object* t = target ? w.get(target) : &self.obj();
    if (!t) {
        notice_once("'" + self.obj().name() + "': the target of its " + name + " is gone");
        return;
    }
    component* c = nullptr;
    if (!component_name.empty()) {
        c = t->get(component_name);
    } else {
        // The search stops at the first component that knows the name, whatever its arity. If that
        // operation takes arguments the call is refused below, and later components are not tried.
        for (auto& comp : t->components())
            if (comp->type().op(name)) {
                c = comp.get();
                break;
            }
    }
    const op_desc* d = c ? c->type().op(name) : nullptr;
    if (!d || d->arity != 0) {
        notice_once("'" + self.obj().name() + "': no operation " + component_name + "." + name +
                    " without arguments on '" + t->name() + "'");
        return;
    }
    ref_codec codec;
    codec.w = &w;
    d->call(*c, json::array(), codec);
}
}  // namespace

// Does not look at interactable; ui_press checks that before calling. Since click is also a
// registered operation, another control bound to it can run it on a button that is not
// interactable.
void ui_button::click() { call_bound_op(*this, target, component_name, op); }

void ui_button::press_down() { call_bound_op(*this, target, component_name, down_op); }

// ---- world controls --------------------------------------------------------------------

void tap_action::reflect(type_builder<tap_action>& t) {
    t.field("target", &tap_action::target);
    t.field("component", &tap_action::component_name);
    t.field("op", &tap_action::op);
}

void tap_action::on_tap_up() { call_bound_op(*this, target, component_name, op); }

void ui_follow::reflect(type_builder<ui_follow>& t) {
    t.field("target", &ui_follow::target);
    t.field("offset", &ui_follow::offset);
}

void ui_follow::late_update() {
    // When the target is gone the element stays where it was last put.
    if (object* o = w().get(target)) obj().set_position(vec3(world_to_screen(w(), o->position()) + offset, 0.0f));
}

void ui_stand_in::reflect(type_builder<ui_stand_in>& t) {
    t.field("stands_for", &ui_stand_in::stands_for);
    t.field("stand_in", &ui_stand_in::stand_in);
}

void ui_stand_in::late_update() {
    object* watched = w().get(stands_for);
    object* in_place = w().get(stand_in);
    if (watched && in_place && in_place->shown_self() == watched->shown_self()) in_place->show(!watched->shown_self());
}

// ---- traversal and presses -----------------------------------------------------------

void for_each_ui(const world& w, const std::function<void(object&, const mat4&, const canvas&)>& f) {
    std::vector<canvas*> layers;
    w.for_each_object([&](object& o) {
        // Only outermost canvases become layers. A nested canvas is visited as an ordinary child
        // of the outer one, so its sort_order has no effect here.
        if (auto* c = o.get<canvas>(); c && o.shown() && !has_canvas_above(o)) layers.push_back(c);
    });
    // Lower sort_order comes first and is drawn underneath; the stable sort keeps canvases with
    // equal values in the order they were found.
    std::stable_sort(layers.begin(), layers.end(), [](canvas* a, canvas* b) { return a->sort_order < b->sort_order; });
    const object_id held = detail::view_of(w).pressed;
    // Depth first; `press` is the held button's shrink about its position, for its subtree.
    auto visit = [&](auto& self, object& o, const mat4& press, const canvas& layer) -> void {
        // Hiding an object cuts off its whole subtree, for drawing and for hit testing alike.
        if (!o.shown_self()) return;
        mat4 shrink = press;
        if (o.id() == held) {
            vec3 at = o.position();
            // Scales about the button's world position, ahead of the world matrix: a point 100 to
            // the right of it ends up 95 to the right, and the position itself does not move.
            shrink = press * glm::translate(mat4(1.0f), at) * glm::scale(mat4(1.0f), vec3(kHeldScale, kHeldScale, 1)) *
                     glm::translate(mat4(1.0f), -at);
        }
        f(o, shrink * o.world_matrix(), layer);
        for (size_t i = 0; i < o.child_count(); ++i)
            if (object* c = o.child(i)) self(self, *c, shrink, layer);
    };
    for (canvas* c : layers)
        for (size_t i = 0; i < c->obj().child_count(); ++i)
            if (object* ch = c->obj().child(i)) visit(visit, *ch, mat4(1.0f), *c);
}

object* ui_hit(const world& w, vec2 screen) {
    // The topmost element drawn under the point; failing that, the topmost
    // whose hit area (at least min_touch_size across) reaches it.
    object* top = nullptr;
    object* near = nullptr;
    for_each_ui(w, [&](object& o, const mat4& m, const canvas&) {
        auto* r = o.get<ui_rect>();
        if (!r) return;
        auto* b = o.get<ui_button>();
        // A button takes the press even when it is not interactable or its rect has raycast off,
        // so a greyed-out button still blocks what lies under it.
        bool takes = (r->raycast && r->enabled()) || (b && b->enabled());
        if (!takes) return;
        // Bringing the point into the element's own space lets the box test below work for rotated
        // and scaled elements.
        vec4 local = glm::inverse(m) * vec4(screen, 0.0f, 1.0f);
        vec2 lo = r->min_corner(), hi = r->max_corner();
        // Each later match replaces the earlier one, which leaves the topmost in both top and
        // near.
        if (local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y) top = &o;
        // Only a side shorter than min_touch_size grows, by half the shortfall at each end. If
        // that were 40, a 30 x 60 element would gain 5 left and right and nothing above or below.
        const vec2 grow = glm::max(vec2(0.0f), 0.5f * (vec2(min_touch_size) - (hi - lo)));
        lo -= grow;
        hi += grow;
        if (local.x >= lo.x && local.x <= hi.x && local.y >= lo.y && local.y <= hi.y) near = &o;
    });
    return top ? top : near;
}

std::optional<screen_rect> ui_screen_rect(const object& o) {
    auto* r = o.get<ui_rect>();
    if (!r) return std::nullopt;
    const mat4& m = o.world_matrix();
    const vec2 a{m * vec4(r->min_corner(), 0.0f, 1.0f)}, b{m * vec4(r->max_corner(), 0.0f, 1.0f)};
    // A negative scale swaps the corners, so they are put back in order here.
    return screen_rect{glm::min(a, b), glm::max(a, b)};
}

std::optional<screen_rect> ui_hit_area(const object& o) {
    std::optional<screen_rect> r = ui_screen_rect(o);
    if (!r) return r;
    const vec2 grow = glm::max(vec2(0.0f), 0.5f * (vec2(min_touch_size) - r->size()));
    return screen_rect{r->lo - grow, r->hi + grow};
}

bool ui_press(world& w, vec2 screen, press_phase phase) {
    // Brings positions up to date first, so a press right after a resize or inset change is tested
    // against the current layout and not the last frame's.
    apply_ui_layout(w);
    auto& s = detail::view_of(w);
    object* hit = ui_hit(w, screen);
    if (phase == press_phase::down) {
        // Hitting any element claims the press, button or not. The claim is kept until release, so
        // a press that began on the UI stays taken even if the finger slides off it.
        s.press_taken = hit != nullptr;
        s.pressed = {};
        if (hit)
            if (auto* b = hit->get<ui_button>(); b && b->enabled() && b->interactable) {
                s.pressed = hit->id();
                b->press_down();
            }
        return s.press_taken;
    }
    // Every phase other than down is handled as a release. Letting go over the UI counts as taken
    // even when the press began elsewhere.
    bool taken = s.press_taken || hit;
    // Cleared before click runs, so the operation already sees held() as false. The hit above was
    // found with the button still shrunk.
    object_id was = std::exchange(s.pressed, object_id{});
    s.press_taken = false;
    // A click needs the release on the object that was pressed, and the button is checked again
    // because it may have been disabled in between.
    if (was && hit && hit->id() == was)
        if (auto* b = hit->get<ui_button>(); b && b->enabled() && b->interactable) b->click();
    return taken;
}

// ---- settings ------------------------------------------------------------------------

void set_text_scale(world& w, float scale) {
    // Infinity and NaN become 1 before the clamp, which would let NaN through. A scale of 3 is
    // stored as 2, and 0.1 as 0.5.
    detail::view_of(w).text_scale = std::clamp(std::isfinite(scale) ? scale : 1.0f, 0.5f, 2.0f);
}
float text_scale(const world& w) { return detail::view_of(w).text_scale; }

void set_font_path(std::string path) { font::set_path(std::move(path)); }
void set_sprite_dir(std::string dir) { sprite_folder() = std::move(dir); }
const std::string& sprite_dir() { return sprite_folder(); }
// Measures at exactly the given size, without the world's text scale or any fitting to a box,
// unlike ui_text::measure.
vec2 measure_text(std::string_view text, float font_size) {
    return font::layout(text, font_size, font::align::center, 0, nullptr);
}

void register_ui_types() {
    register_type<canvas>("canvas");
    register_type<ui_rect>("ui_rect");
    register_type<ui_text>("ui_text");
    register_type<ui_image>("ui_image");
    register_type<ui_button>("ui_button");
    register_type<tap_action>("tap_action");
    register_type<ui_follow>("ui_follow");
    register_type<ui_stand_in>("ui_stand_in");
}

}  // namespace qm
