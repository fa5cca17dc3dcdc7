/*
 * Repaints a boat model once, in start(): first the hull, sparing the slot its name selects, then
 * the figure if the hull has one. Both go through repaint(), which draws from the world's random
 * generator once per repainted slot, so a change in the number of slots shifts the later draws.
 */
#include "boats/boats_colors_scr.hpp"

#include <array>
#include <limits>
#include <utility>

#include "game/scene_roles.hpp"

namespace game {

namespace {
// Hull name -> slot that keeps the model's own colour; other names keep slot 0.
constexpr std::array<std::pair<std::string_view, size_t>, 10> kKeptSlots{{
    {"level1", 0}, {"level2", 1}, {"level3", 2}, {"level4", 0}, {"level5", 0},
    {"level6", 0}, {"level7", 5}, {"level8", 2}, {"level9", 7}, {"level10", 0},
}};
// No slot index reaches this value, so the figure is repainted whole.
constexpr size_t kNoKeptSlot = std::numeric_limits<size_t>::max();
}  // namespace

void boats_colors_scr::reflect(qm::type_builder<boats_colors_scr>& t) {
    t.field("set_materyals_2", &boats_colors_scr::set_materyals_2);
}

size_t boats_colors_scr::kept_slot(std::string_view hull_name) {
    // "level7" gives 5, while an unlisted "level11" falls through to 0.
    for (const auto& [name, slot] : kKeptSlots)
        if (name == hull_name) return slot;
    return 0;
}

void boats_colors_scr::start() {
    qm::object* hull = model_hull(obj());
    if (!hull) return;
    if (auto* r = hull->get<qm::mesh_renderer>()) repaint(*r, kept_slot(hull->name()));
    if (qm::object* figure = hull_figure(*hull))
        if (auto* r = figure->get<qm::mesh_renderer>()) repaint(*r, kNoKeptSlot);
}

void boats_colors_scr::repaint(qm::mesh_renderer& r, size_t kept) {
    // An empty palette has no index to draw, so the model keeps its colours.
    if (set_materyals_2.empty()) return;
    const int n = static_cast<int>(set_materyals_2.size());
    // In place: colour tweens may hold the address of a slot.
    for (size_t i = 0; i < r.materials.size(); ++i)
        if (i != kept) r.materials[i] = set_materyals_2[static_cast<size_t>(w().rng().range(n))];
}

}  // namespace game
