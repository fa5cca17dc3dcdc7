/*
 * Turns trigger events from lane-tagged objects into gate payments and swings of the leaf. Entry
 * pays through the main camera's money_scr, records the object's id and tweens the leaf to zero
 * rotation. Exit takes the id out again and, once none is left, tweens the leaf to 90 degrees
 * about x.
 */
#include "economy/gate_scr.hpp"

#include <algorithm>

#include "economy/money_scr.hpp"

namespace game {

namespace {
constexpr float kSwingSeconds = 0.3f;
}

void gate_scr::reflect(qm::type_builder<gate_scr>& t) {
    t.field("mentese_1", &gate_scr::mentese_1).field("trig_objs", &gate_scr::trig_objs).field("act_scene", &gate_scr::act_scene);
}

bool gate_scr::is_lane_tag(const qm::object& o) {
    static const qm::tag_id lanes[] = {qm::intern_tag("player_1"), qm::intern_tag("player_2"),
                                       qm::intern_tag("player_3"), qm::intern_tag("player_4")};
    return std::find(std::begin(lanes), std::end(lanes), o.tag_key()) != std::end(lanes);
}

void gate_scr::on_trigger_enter(qm::object& other) {
    if (!is_lane_tag(other)) return;
    if (act_scene)
        if (qm::object* cam = w().main_camera())
            if (auto* m = cam->get<money_scr>()) m->add_money(other.id());
    trig_objs.push_back(other.id());
    w().tweens().rotate_local(mentese_1, {0, 0, 0}, kSwingSeconds, {.ease = qm::ease::out_bounce});
}

void gate_scr::on_trigger_exit(qm::object& other) {
    if (!is_lane_tag(other)) return;
    // One exit erases one entry, so an id that entered twice holds the leaf open until its second
    // exit.
    auto it = std::find(trig_objs.begin(), trig_objs.end(), other.id());
    if (it != trig_objs.end()) trig_objs.erase(it);
    if (trig_objs.empty())
        w().tweens().rotate_local(mentese_1, {90, 0, 0}, kSwingSeconds, {.ease = qm::ease::out_bounce});
}

}  // namespace game
