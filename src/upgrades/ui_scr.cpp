#include "upgrades/ui_scr.hpp"

namespace game {

void ui_scr::reflect(qm::type_builder<ui_scr>& t) {
    t.field("income_value_list", &ui_scr::income_value_list).op("set_buttons", &ui_scr::set_buttons);
}

void ui_scr::set_buttons() {}

float ui_scr::income_amount(int level) const {
    if (income_value_list.empty() || level < 0) return 0;
    size_t i = std::min(static_cast<size_t>(level), income_value_list.size() - 1);
    return income_value_list[i];
}

}  // namespace game
