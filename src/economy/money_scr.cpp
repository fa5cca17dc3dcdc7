/*
 * Credits payments to the stored balance and shows them on screen. For a gate pass, add_money
 * prices it with gate_amount, launches a hidden pop-up from the pool, writes the new balance and
 * lets money_update redraw from the store. A pop-up's flight starts in rise and ends in asama_2,
 * which hides the object and so frees a pooled one for the next payment. static_add_money uses the
 * same flight with a fresh clone, and credits the store without a redraw.
 */
#include "economy/money_scr.hpp"

#include "audio/SoundManager.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/money_text.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace game {

namespace {
constexpr float kRise = 150;        // canvas units a pop-up climbs
// Used for both stages, so a full flight is nominally 0.5 + 0.5 = 1 second, during which a pooled
// pop-up can't be reused.
constexpr float kStageSeconds = 0.5f;

void set_amount_text(qm::object& popup, const std::string& text) {
    if (qm::object* c = popup_amount(popup))
        if (auto* t = c->get<qm::ui_text>()) t->text = text;
}
}  // namespace

void money_scr::reflect(qm::type_builder<money_scr>& t) {
    t.field("money_text", &money_scr::money_text)
        .field("per_min_text", &money_scr::per_min_text)
        .field("money_direction_pos", &money_scr::money_direction_pos)
        .field("come_up_money", &money_scr::come_up_money)
        .field("poolSize", &money_scr::poolSize)
        .field("moneyPool", &money_scr::moneyPool)
        .field("uISCR", &money_scr::uISCR)
        .field("money_amount", &money_scr::money_amount)
        .op("money_update", &money_scr::money_update)
        .op("add_money", &money_scr::add_money)
        .op("static_add_money", &money_scr::static_add_money)
        .op("asama_2", &money_scr::asama_2)
        .op("DisableMoney", &money_scr::DisableMoney);
}

qm::object* money_scr::balance_object() const {
    auto* label = money_text.get(w());
    return label ? &label->obj() : nullptr;
}

void money_scr::start() {
    if (qm::object* cam = w().main_camera()) uISCR = cam->get<ui_scr>();
    // The income estimate (and every special ship's offer) is sized by the
    // latest gate payment; until the first one after a start it takes what a
    // pass pays at the saved income level, never more than the next pass pays.
    money_amount = gate_amount();
    // Comes before the early return below, so the balance and buttons are set even when the label
    // or the template is missing.
    money_update();
    qm::object* label = balance_object();
    qm::object* templ = w().get(come_up_money);
    if (!label || !templ) return;
    moneyPool.clear();
    for (int i = 0; i < poolSize; ++i) {
        qm::object& popup = w().clone(*templ, label->parent());
        // Hidden means free: add_money picks the first pop-up that isn't shown.
        popup.show(false);
        moneyPool.push_back(popup.id());
    }
}

void money_scr::money_update() {
    float balance = w().progress().get_float(splash_scr::money);
    if (auto* label = money_text.get(w())) {
        label->text = balance_text(balance);
        qm::object& o = label->obj();
        // Jumps to 1.2 and settles at 1.0, so payments in quick succession restart the pulse from
        // a fixed size instead of adding to it.
        o.set_local_scale(qm::vec3(1.2f));
        w().tweens().scale(o.id(), qm::vec3(1.0f), 0.1f, {.motion = qm::motion::pop});
    }
    if (auto* sound = SoundManager::Instance(w())) sound->PlayMoneyIncome();
    if (auto* ui = obj().get<ui_scr>()) ui->set_buttons();
}

// If the source object is gone, the pop-up keeps its present position and still flies, so the
// second stage is reached and hides it.
void money_scr::rise(qm::object& popup, qm::object_id from) {
    if (qm::object* src = w().get(from)) {
        // A UI element (a button that pays) is at its screen point already.
        qm::vec2 p = src->get<qm::ui_rect>() ? qm::vec2(src->position()) : qm::world_to_screen(w(), src->position());
        popup.set_position({p.x, p.y, 0});
    }
    // The callback carries the id, not the reference, because the pop-up may be destroyed while it
    // is in flight.
    const qm::object_id id = popup.id();
    // The flight may outlive this component.
    w().tweens().move_local_axis(id, qm::axis::y, popup.local_position().y + kRise, kStageSeconds,
                                 {.on_complete = qm::while_alive(*this, [id](money_scr& m) { m.asama_2(id); })});
}

// Without a ui_scr the table part is 0. The bonus needs exactly its income level, not that level
// or above, while the island condition holds from its level onward.
float money_scr::gate_amount() const {
    const qm::store& s = w().progress();
    const int level = s.get_int(splash_scr::income);
    float amount = 0;
    if (auto* ui = uISCR.get(w())) amount = ui->income_amount(level);
    if (s.get_int(splash_scr::add_island) >= rules::income_bonus.from_island && level == rules::income_bonus.income_level)
        amount += rules::income_bonus.amount;
    return amount;
}

void money_scr::add_money(qm::object_id pos) {
    qm::log::line("addmoney");
    qm::store& s = w().progress();
    const float amount = gate_amount();
    money_amount = amount;
    if (auto* label = per_min_text.get(w())) {
        const PerminCalculator* permin = PerminCalculator::Instance(w());
        label->text = game::per_min_text(permin ? permin->totalIncomePerMinute : 0);
    }

    // A negative poolSize is raised to 0 before the cast, since -1 as size_t would be huge and let
    // the whole pool through. With 40 pop-ups and a poolSize of 100, n is 40.
    size_t n = std::min(moneyPool.size(), static_cast<size_t>(std::max(poolSize, 0)));
    for (size_t i = 0; i < n; ++i) {
        qm::object* popup = w().get(moneyPool[i]);
        // When all n pop-ups are missing or in flight, the payment goes ahead without one.
        if (!popup || popup->shown()) continue;
        popup->show(true);
        // The last flight shrank this pop-up to 0.5, so its size has to be set anew.
        popup->set_local_scale(qm::vec3(0.9f));
        rise(*popup, pos);
        set_amount_text(*popup, gate_popup_text(amount));
        break;
    }
    // Must precede money_update, which takes the balance from the store and not from this call.
    s.set_float(splash_scr::money, s.get_float(splash_scr::money) + amount);
    money_update();
}

void money_scr::static_add_money(qm::object_id pos, float money_amountx) {
    qm::object* label = balance_object();
    qm::object* templ = w().get(come_up_money);
    if (label && templ) {
        qm::object* grand = label->parent() ? label->parent()->parent() : nullptr;
        qm::object& popup = w().clone(*templ, grand);
        rise(popup, pos);
        set_amount_text(popup, bonus_popup_text(money_amountx));
    }
    // Outside the block above, so the bonus is credited even when no pop-up can be made.
    qm::store& s = w().progress();
    s.set_float(splash_scr::money, s.get_float(splash_scr::money) + money_amountx);
}

void money_scr::asama_2(qm::object_id clon) {
    qm::object* target = w().get(money_direction_pos);
    if (!w().get(clon)) return;
    w().tweens().scale(clon, qm::vec3(0.5f), kStageSeconds);
    qm::vec3 to = target ? target->position() : qm::vec3(0.0f);
    // Captures the world and the id but not this component, so the pop-up is still hidden if the
    // component goes first. The id is looked up again because the object may be gone too.
    w().tweens().move(clon, to, kStageSeconds, {.on_complete = [&world = w(), clon] {
                          if (qm::object* o = world.get(clon)) o->show(false);
                      }});
}

void money_scr::DisableMoney(qm::object_id g) {
    if (qm::object* o = w().get(g)) o->show(false);
}

}  // namespace game
