#pragma once
// The balance and what the player sees of money: the balance label, the
// income-per-minute label, and the pop-ups that rise from a paying object and
// fly to the balance.
#include <vector>

#include "platform/engine.hpp"
#include "platform/ui.hpp"

namespace game {

class ui_scr;

class money_scr : public qm::component {
public:
    qm::comp_ref<qm::ui_text> money_text;    // the balance label
    qm::comp_ref<qm::ui_text> per_min_text;  // the income-per-minute label
    qm::object_id money_direction_pos;        // where every pop-up flies to
    qm::object_id come_up_money;              // pop-up template: a UI object whose first child has a text
    int poolSize = 100;                       // pooled pop-ups for gate payments
    std::vector<qm::object_id> moneyPool;     // filled on the first frame
    qm::comp_ref<ui_scr> uISCR;               // the main camera's ui_scr
    float money_amount = 0;                   // amount of the latest gate payment (from the start: of the next)

    static void reflect(qm::type_builder<money_scr>& t);
    void start() override;

    /// Shows the stored balance, with the income sound and a pulse, and
    /// re-evaluates the upgrade buttons.
    void money_update();
    /// A gate payment from the object `pos`: the amount of the current income level.
    void add_money(qm::object_id pos);
    /// A bonus payment of `money_amountx` at `pos`; the label catches up at its next refresh.
    void static_add_money(qm::object_id pos, float money_amountx);
    /// Second stage of a pop-up's flight: shrink, fly to the balance, hide.
    void asama_2(qm::object_id clon);
    void DisableMoney(qm::object_id g);

private:
    /// What a gate pass pays at the stored income and island levels.
    float gate_amount() const;
    qm::object* balance_object() const;
    void rise(qm::object& popup, qm::object_id from);
};

}  // namespace game
