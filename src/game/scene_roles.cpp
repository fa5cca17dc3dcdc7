/*
 * Translates structural roles into steps through the object tree: down by a child index from the
 * role namespace, up by parent. Nothing is cached, so a result reflects the tree at the time of
 * the call. Lookups of more than one step pass a null along instead of following it, and the
 * numbered ones check `k` before using it as an index.
 */
#include "game/scene_roles.hpp"

namespace game {

namespace {
// Lets a lookup continue from a step that may have found nothing, as in boat_model_holder, where
// the body can be missing.
qm::object* child_of(const qm::object* o, size_t i) { return o ? o->child(i) : nullptr; }
}  // namespace

qm::object* boat_body(const qm::object& boat) { return boat.child(role::boat_body); }
// The inverse of boat_body, valid only while the body is a direct child of the boat; an object put
// between them would be returned instead.
qm::object* boat_of_body(const qm::object& body) { return body.parent(); }
qm::object* boat_model_holder(const qm::object& boat) {
    return child_of(boat_body(boat), role::body_model_holder);
}
qm::object* body_model_holder(const qm::object& body) { return body.child(role::body_model_holder); }
qm::object* boat_tap_target(const qm::object& boat) { return boat.child(role::boat_tap); }
qm::object* boat_look_ahead(const qm::object& boat) { return boat.child(role::boat_look_ahead); }

qm::object* model_hull(const qm::object& model) { return model.child(role::model_hull); }
qm::object* hull_figures(const qm::object& hull) { return hull.child(role::hull_figures); }
qm::object* hull_figure(const qm::object& hull) {
    size_t index = hull.name() == role::revised_hull_name ? role::revised_figure : role::figure;
    return child_of(hull_figures(hull), index);
}

qm::object* island_mesh(const qm::object& island) { return island.child(role::island_mesh); }
qm::object* island_cover(const qm::object& island) { return island.child(role::island_cover); }
// k of 0, 1, 2 gives children 6, 7, 8. A k of 3 gives null even if the island has a child 9, which
// would not be a work.
qm::object* oil_island_work(const qm::object& island, size_t k) {
    return k < role::oil_island_works ? island.child(role::oil_island_first_work + k) : nullptr;
}
qm::object* big_island_cover(const qm::object& island, size_t k) {
    return k < role::big_island_covers ? island.child(k) : nullptr;
}
qm::object* crescent_old_part(const qm::object& crescent) { return crescent.child(role::crescent_old_part); }
qm::object* crescent_new_part(const qm::object& crescent) { return crescent.child(role::crescent_new_part); }

qm::object* price_icon(const qm::object& label) { return child_of(label.parent(), role::holder_price_icon); }
// Two levels up, from label to holder to group, while price_icon and price_progress look among the
// label's siblings in the holder.
qm::object* price_group(const qm::object& label) {
    qm::object* holder = label.parent();
    return holder ? holder->parent() : nullptr;
}
qm::object* price_progress(const qm::object& label) { return child_of(label.parent(), role::holder_progress); }
qm::object* progress_fill(const qm::object& bar) { return bar.child(role::progress_fill); }
qm::object* state_badge(const qm::object& icon) { return icon.child(role::icon_state_badge); }
qm::object* badge_waiting_mark(const qm::object& badge) { return badge.child(role::badge_waiting_mark); }
qm::object* popup_amount(const qm::object& popup) { return popup.child(role::popup_amount); }

qm::object* walker_figure(const qm::object& walker) { return walker.child(role::walker_figure); }
// The bound keeps other children of the group from being taken for walkers.
qm::object* ashore_walker(const qm::object& group, size_t k) {
    return k < role::walkers_ashore ? group.child(k) : nullptr;
}

}  // namespace game
