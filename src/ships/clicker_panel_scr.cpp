/*
 * Animates two tap hints with tweens. In the first, anim_1 and anim_2 start each other from their
 * completion callbacks, so one call from start keeps the hand going; in the second, each press
 * clones a ring whose fade destroys it at the end.
 */
#include "ships/clicker_panel_scr.hpp"

#include "platform/camera.hpp"
#include "platform/ui.hpp"

namespace game {

void clicker_panel_scr::reflect(qm::type_builder<clicker_panel_scr>& t) {
    t.field("hand", &clicker_panel_scr::hand)
        .field("hand_tik", &clicker_panel_scr::hand_tik)
        .op("anim_1", &clicker_panel_scr::anim_1)
        .op("anim_2", &clicker_panel_scr::anim_2);
}

void clicker_panel_scr::start() { anim_1(); }

void clicker_panel_scr::anim_1() {
    // A hand that cannot be found ends the loop here, because no tween is left to call the other
    // half.
    if (!w().get(hand)) return;
    w().tweens().scale(hand, qm::vec3(1.1f), 0.2f,
                       {.delay = 0.1f,
                        .on_complete = qm::while_alive(*this, [](clicker_panel_scr& c) { c.anim_2(); }),
                        .motion = qm::motion::idle});
}

void clicker_panel_scr::anim_2() {
    if (!w().get(hand)) return;
    // The mark shows 0.2 s from now, just as the shrink ends, and hides 0.1 s later, when the
    // delay in anim_1 runs out and the hand grows again. One cycle is 0.1 + 0.2 + 0.2 = 0.5 s.
    start_routine(tik_wait());
    w().tweens().scale(hand, qm::vec3(1.0f), 0.2f,
                       {.on_complete = qm::while_alive(*this, [](clicker_panel_scr& c) { c.anim_1(); }),
                        .motion = qm::motion::idle});
}

qm::routine clicker_panel_scr::tik_wait() {
    co_await qm::wait{0.2};
    if (qm::object* t = w().get(hand_tik)) t->show(true);
    co_await qm::wait{0.1};
    if (qm::object* t = w().get(hand_tik)) t->show(false);
}

void clicker_panel_2::reflect(qm::type_builder<clicker_panel_2>& t) {
    t.field("cember", &clicker_panel_2::cember)
        .field("clicker_panel", &clicker_panel_2::clicker_panel)
        .op("click_Down", &clicker_panel_2::click_Down);
}

void clicker_panel_2::click_Down() {
    qm::object* templ = w().get(cember);
    if (!templ) return;
    qm::object& ring = w().clone(*templ, w().get(clicker_panel));
    ring.set_position(qm::vec3(qm::window_to_canvas(w(), w().input().pointer()), 0.0f));
    w().tweens().scale(ring.id(), qm::vec3(2.0f), 1.0f, {.motion = qm::motion::pop});
    if (auto* img = ring.get<qm::ui_image>()) {
        // The callback keeps the id and looks the ring up again, since the object may be gone
        // before the fade ends.
        const qm::object_id id = ring.id();
        w().tweens().to_color(img->id(), &img->tint, qm::color{1, 1, 1, 0}, 1.0f,
                              {.on_complete = [&world = w(), id] {
                                  if (qm::object* o = world.get(id)) world.destroy(*o);
                              }});
    }
}

}  // namespace game
