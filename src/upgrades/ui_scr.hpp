#pragma once
// The upgrade panel's controller. For now it carries the income table that
// gate payments read; prices and button states build on it.
#include <vector>

#include "platform/engine.hpp"

namespace game {

class ui_scr : public qm::component {
public:
    /// Amount paid per gate pass, by income level (entry 0 unused; levels 1..15).
    std::vector<float> income_value_list = std::vector<float>(20, 0.0f);

    static void reflect(qm::type_builder<ui_scr>& t);

    /// Re-evaluates the upgrade buttons against the store.
    void set_buttons();

    /// `income_value_list`[level]; a level beyond the list pays its last entry
    /// rather than reading past the end.
    float income_amount(int level) const;
};

}  // namespace game
