#pragma once
// Random colours for a boat model, so that boats of one income level look
// different: on the model's first frame the hull's material slots and the
// figure on board are repainted from a palette, except one hull slot, chosen
// by the hull's name, that keeps the model's own colour (the lane livery).
// Sits on the root of each boat model template; nothing runs after the first
// frame, and the colours are drawn again only when a new model is put on.
#include <string_view>

#include "platform/engine.hpp"
#include "platform/render.hpp"

namespace game {

class boats_colors_scr : public qm::component {
public:
    /// The palette the slots draw from; the scene fills it. Ten slots by default.
    qm::color_list set_materyals_2 = qm::color_list(10, qm::color{1.0f});

    static void reflect(qm::type_builder<boats_colors_scr>& t);
    void start() override;

    /// The hull slot that keeps its own colour, by the hull's object name
    /// ("level1" ... "level10"; 0 for any other name).
    static size_t kept_slot(std::string_view hull_name);

private:
    /// Gives every slot of `r` but `kept` a palette colour drawn anew for
    /// each slot (a `kept` past the list repaints them all).
    void repaint(qm::mesh_renderer& r, size_t kept);
};

}  // namespace game
