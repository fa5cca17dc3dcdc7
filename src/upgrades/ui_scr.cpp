/*
 * Sells the four upgrades from the panel and paints their cards. A release reaches click_up, which
 * pays, raises the level in the progress store, runs the scene effect on the sibling ui_scr_2 and
 * calls set_buttons. That call gives a card its price and flag, lets the stage rules replace the
 * price with a message and drop the flag, and last has set_colors paint the result. The label's
 * text and coin are therefore state as well as display, since state() reads them back. The sound
 * switch is separate: it keeps the setting, the SYSTEMS object and two images in step.
 */
#include "upgrades/ui_scr.hpp"

#include <algorithm>

#include "audio/SoundManager.hpp"
#include "audio/caption_scr.hpp"
#include "economy/money_scr.hpp"
#include "economy/money_text.hpp"
#include "game/player_settings.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace game {

namespace {

// Label sizes for a price (29) and for a message in its place (22); clear_message and show_message
// switch between them.
constexpr float kNormalFont = 29;
constexpr float kMessageFont = 22;
const qm::color kEnabledTint{1, 1, 1, 1};
// Grey (200/255, about 0.78) and about half transparent (125/255, about 0.49).
const qm::color kDisabledTint{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 125 / 255.0f};
const qm::color kPressedTint{1, 213 / 255.0f, 45 / 255.0f, 1};
// The sound switch outlives a run as a setting, apart from the progress keys.
constexpr const char* kSoundSetting = player_settings::sound;

// Per-upgrade members, indexed by `upgrade`.
struct upgrade_members {
    // `first` and `factor` serve multiplier pricing, `list` serves list pricing; the one
    // `multiplier` switch decides for the four upgrades together.
    float ui_scr::*first;
    float ui_scr::*factor;
    std::vector<float> ui_scr::*list;
    qm::object_id ui_scr::*frame;
    qm::object_id ui_scr::*money_icon;
    qm::object_id ui_scr::*icon;
    qm::object_id ui_scr::*label;
    // What active() reports and click_up obeys.
    bool ui_scr::*flag;
};

// The rows stand in the order of `upgrade`, since the enum's value is the index and nothing checks
// it. A fifth upgrade needs a row here, an entry in kAll, a case in level_key and one in
// click_up's switch.
const upgrade_members& members(upgrade u) {
    static const upgrade_members table[] = {
        {&ui_scr::add_road_first_value, &ui_scr::add_road_multiplier_value, &ui_scr::add_road_money_list,
         &ui_scr::add_road_cerceve, &ui_scr::add_road_money_icon, &ui_scr::add_road_icon, &ui_scr::add_road_money_text,
         &ui_scr::add_road_button_activity},
        {&ui_scr::add_boat_first_value, &ui_scr::add_boat_multiplier_value, &ui_scr::add_boat_money_list,
         &ui_scr::add_boat_cerceve, &ui_scr::add_boat_money_icon, &ui_scr::add_boat_icon, &ui_scr::add_boat_money_text,
         &ui_scr::add_boat_button_activity},
        {&ui_scr::income_first_value, &ui_scr::income_multiplier_value, &ui_scr::income_money_list,
         &ui_scr::income_cerceve, &ui_scr::income_money_icon, &ui_scr::income_icon, &ui_scr::income_money_text,
         &ui_scr::income_button_activity},
        {&ui_scr::add_island_first_value, &ui_scr::add_island_multiplier_value, &ui_scr::add_island_money_list,
         &ui_scr::add_island_cerceve, &ui_scr::add_island_money_icon, &ui_scr::add_island_icon,
         &ui_scr::add_island_money_text, &ui_scr::add_island_button_activity},
    };
    return table[static_cast<int>(u)];
}

constexpr upgrade kAll[] = {upgrade::road, upgrade::boat, upgrade::income, upgrade::island};

// Does nothing when the object or its component is missing, as do the helpers after it, so a
// partly bound panel still gets the rest of its cards worked out.
void set_text(qm::world& w, qm::object_id label, const std::string& text) {
    if (qm::object* o = w.get(label))
        if (auto* t = o->get<qm::ui_text>()) t->text = text;
}

void set_font(qm::world& w, qm::object_id label, float size) {
    if (qm::object* o = w.get(label))
        if (auto* t = o->get<qm::ui_text>()) t->font_size = size;
}

void tint(qm::world& w, qm::object_id image, qm::color c) {
    if (qm::object* o = w.get(image))
        if (auto* i = o->get<qm::ui_image>()) i->tint = c;
}

// More than decoration: on an inactive card whose text is not "MAX", state() takes a hidden coin
// to mean that the card is locked.
void show_price_icon(qm::world& w, qm::object_id label, bool on) {
    qm::object* o = w.get(label);
    if (qm::object* icon = o ? price_icon(*o) : nullptr) icon->show(on);
}

const char* badge_sprite(card_state s) {
    // There is no default label, so a compiler that warns about unhandled enum values points here
    // when a state is added. The return after the switch covers a value outside the enum.
    switch (s) {
        case card_state::ready: return "state_ready";
        case card_state::waiting: return "state_wait";
        case card_state::need: return "state_need";
        case card_state::max: return "state_max";
    }
    return "state_wait";
}

void show_price_group(qm::world& w, qm::object_id label, bool on) {
    qm::object* o = w.get(label);
    if (qm::object* group = o ? price_group(*o) : nullptr) group->show(on);
}

}  // namespace

std::vector<float> ui_scr::default_list() {
    // Eleven entries: 0, 10.5, 20.7 and then 25.8 eight times, as resize keeps the first three.
    // Levels 0 to 10 are inside the list, and level 11 shows "MAX".
    std::vector<float> v{0, 10.5f, 20.7f};
    v.resize(11, 25.8f);
    return v;
}

void ui_scr::reflect(qm::type_builder<ui_scr>& t) {
    // The strings are the names these members are registered under. They do not follow a C++
    // rename by themselves, and the scene's button bindings depend on them.
    t.field("multiplier", &ui_scr::multiplier)
        .field("add_road_first_value", &ui_scr::add_road_first_value)
        .field("add_boat_first_value", &ui_scr::add_boat_first_value)
        .field("income_first_value", &ui_scr::income_first_value)
        .field("add_island_first_value", &ui_scr::add_island_first_value)
        .field("add_road_multiplier_value", &ui_scr::add_road_multiplier_value)
        .field("add_boat_multiplier_value", &ui_scr::add_boat_multiplier_value)
        .field("income_multiplier_value", &ui_scr::income_multiplier_value)
        .field("add_island_multiplier_value", &ui_scr::add_island_multiplier_value)
        .field("add_road_money_list", &ui_scr::add_road_money_list)
        .field("add_boat_money_list", &ui_scr::add_boat_money_list)
        .field("income_money_list", &ui_scr::income_money_list)
        .field("add_island_money_list", &ui_scr::add_island_money_list)
        .field("income_value_list", &ui_scr::income_value_list)
        .field("add_road_cerceve", &ui_scr::add_road_cerceve)
        .field("add_boat_cerceve", &ui_scr::add_boat_cerceve)
        .field("income_cerceve", &ui_scr::income_cerceve)
        .field("add_island_cerceve", &ui_scr::add_island_cerceve)
        .field("add_road_money_icon", &ui_scr::add_road_money_icon)
        .field("add_boat_money_icon", &ui_scr::add_boat_money_icon)
        .field("income_money_icon", &ui_scr::income_money_icon)
        .field("add_island_money_icon", &ui_scr::add_island_money_icon)
        .field("add_road_icon", &ui_scr::add_road_icon)
        .field("add_boat_icon", &ui_scr::add_boat_icon)
        .field("income_icon", &ui_scr::income_icon)
        .field("add_island_icon", &ui_scr::add_island_icon)
        .field("add_road_money_text", &ui_scr::add_road_money_text)
        .field("add_boat_money_text", &ui_scr::add_boat_money_text)
        .field("income_money_text", &ui_scr::income_money_text)
        .field("add_island_money_text", &ui_scr::add_island_money_text)
        .field("add_canal_text", &ui_scr::add_canal_text)
        .field("yol_1", &ui_scr::yol_1)
        .field("SYSTEMS", &ui_scr::SYSTEMS)
        .field("sound_on_img", &ui_scr::sound_on_img)
        .field("sound_off_img", &ui_scr::sound_off_img)
        .field("add_road_button_activity", &ui_scr::add_road_button_activity)
        .field("add_boat_button_activity", &ui_scr::add_boat_button_activity)
        .field("income_button_activity", &ui_scr::income_button_activity)
        .field("add_island_button_activity", &ui_scr::add_island_button_activity)
        .op("set_buttons", &ui_scr::set_buttons)
        .op("add_road_button_click_down", &ui_scr::add_road_button_click_down)
        .op("add_road_button_click_Up", &ui_scr::add_road_button_click_Up)
        .op("add_boat_button_click_down", &ui_scr::add_boat_button_click_down)
        .op("add_boat_button_click_Up", &ui_scr::add_boat_button_click_Up)
        .op("income_button_click_down", &ui_scr::income_button_click_down)
        .op("income_button_click_Up", &ui_scr::income_button_click_Up)
        .op("add_island_button_click_down", &ui_scr::add_island_button_click_down)
        .op("add_island_button_click_Up", &ui_scr::add_island_button_click_Up)
        .op("sound_off_click", &ui_scr::sound_off_click)
        .op("sound_on_click", &ui_scr::sound_on_click);
}

// The pointer is borrowed from splash_scr's string, so it holds only as long as that string is
// left unchanged.
const char* ui_scr::level_key(upgrade u) {
    switch (u) {
        case upgrade::road: return splash_scr::add_road.c_str();
        case upgrade::boat: return splash_scr::add_boat.c_str();
        case upgrade::income: return splash_scr::income.c_str();
        case upgrade::island: return splash_scr::add_island.c_str();
    }
    return "";
}

// A stage's own stops double as the price of leaving it, so the entry read is that of `island` and
// not of the one after. On the last island there is nothing to ask for and the result is null.
const island_requirement* ui_scr::next_island(int island) {
    return island < rules::last_island() ? rules::stage(island) : nullptr;
}

float ui_scr::income_amount(int level) const {
    // The negative test has to come before the cast: -1 as a size_t is huge, and std::min would
    // turn it into the last entry. With 20 entries, level 25 pays entry 19.
    if (income_value_list.empty() || level < 0) return 0;
    size_t i = std::min(static_cast<size_t>(level), income_value_list.size() - 1);
    return income_value_list[i];
}

float ui_scr::price(upgrade u, int level) const {
    const upgrade_members& m = members(u);
    if (multiplier) {
        // The loop starts at 1, so levels 0 and 1 both cost the first value. With 200 and 1.02,
        // level 2 costs 204 and level 3 about 208.08.
        float v = this->*m.first;
        for (int i = 1; i < level; ++i) v *= this->*m.factor;  // one float product per level, as a player sees it
        return v;
    }
    const std::vector<float>& list = this->*m.list;
    // A level equal to the list's size is already outside. The 0 returned then does not mean a
    // free upgrade: set_buttons turns the flag off for such a level without looking at the price.
    if (level < 0 || static_cast<size_t>(level) >= list.size()) return 0;
    return list[static_cast<size_t>(level)];
}

float ui_scr::price(upgrade u) const { return price(u, w().progress().get_int(level_key(u))); }

// The 0.1 of slack lets a balance just short of the price pass, and also one equal to it in spite
// of the strict comparison. For a price of 10.5, anything above about 10.4 will do.
bool ui_scr::affordable(float p) const { return w().progress().get_float(splash_scr::money) > p + (-0.1f); }

// Returns a reference, so that set_buttons and show_message write straight into the button's own
// reflected member.
bool& ui_scr::flag(upgrade u) { return this->*members(u).flag; }
bool ui_scr::flag(upgrade u) const { return this->*members(u).flag; }

qm::object_id ui_scr::frame(upgrade u) const { return this->*members(u).frame; }
qm::object_id ui_scr::label(upgrade u) const { return this->*members(u).label; }

void ui_scr::show_message(upgrade u, const std::string& text) {
    // Text, coin and flag change together. Without hiding the coin, a message the balance could
    // not pay for would be taken by state() for a price still being saved up for.
    set_text(w(), label(u), text);
    set_font(w(), label(u), kMessageFont);
    show_price_icon(w(), label(u), false);
    flag(u) = false;
}

void ui_scr::clear_message(upgrade u) {
    // Leaves the text and the flag alone. The price step has already written both, and raising the
    // flag here would put an upgrade on sale that the balance does not cover.
    set_font(w(), label(u), kNormalFont);
    show_price_icon(w(), label(u), true);
}

// The order of the steps matters. Step 1 sets each flag from the price, and the later steps can
// only turn a flag off, so a button buys when the money and the stage rules both allow it. Run
// after the others, step 1 would wipe out their messages and flags.
void ui_scr::set_buttons() {
    qm::store& s = w().progress();
    const int road = s.get_int(splash_scr::add_road);
    const int island = s.get_int(splash_scr::add_island);
    const int income = s.get_int(splash_scr::income);
    const int open = s.get_int(splash_scr::open_road_no);
    const int p1 = s.get_int(splash_scr::player_1_count), p2 = s.get_int(splash_scr::player_2_count),
              p3 = s.get_int(splash_scr::player_3_count), p4 = s.get_int(splash_scr::player_4_count);

    // 1. Price and flag.
    for (upgrade u : kAll) {
        const int level = s.get_int(level_key(u));
        const bool boat = u == upgrade::boat;
        // A reference into the component, so the assignments below set the button's real flag.
        bool& on = flag(u);
        if (multiplier) {
            // Multiplier pricing has no last level, so "MAX" does not come from this branch.
            const float p = price(u, level);
            set_text(w(), label(u), float_text(p));
            on = affordable(p);
            if (boat && !on) qm::log::line("saklanmis");
        } else if (level >= 0 && static_cast<size_t>(level) < (this->*members(u).list).size()) {
            const float p = price(u, level);
            set_text(w(), label(u), price_text(p));
            on = affordable(p);
            if (boat && !on) qm::log::line("no boat");
        } else {
            // The level lies outside the list, so there is nothing to buy whatever the balance is.
            on = false;
            set_text(w(), label(u), "MAX");
            if (boat) qm::log::line("no boat beacuse we are here");
        }
    }

    // 2. Until canal 1 opens only the road can be bought.
    if (qm::object* y = w().get(yol_1); y && y->shown())
        add_boat_button_activity = income_button_activity = add_island_button_activity = false;

    // Where this island stage stops the upgrades (null past the last island).
    const rules::stage_limits* stage = rules::stage(island);
    // The last stage has no further island to wait for, so its stops read "MAX" where the others
    // say "Need Island".
    const bool last_stage = island == rules::last_island();

    // 3-4. Boats. On the first island a full lane waits for the next canal;
    // later islands stop at a total.
    const int total = p1 + p2 + p3 + p4;
    // The test goes by the lane of the newest canal. With `open` at 2 it is p2 that has to reach
    // the limit; buying canal 3 moves the test to p3, and the message goes away.
    const int full = rules::boats_per_lane_until_next_canal;
    const char* boat_message = nullptr;
    if ((p1 == full && open == 1) || (p2 == full && open == 2) || (p3 == full && open == 3) ||
        (p4 == full && open == 4 && island == 1))
        boat_message = "Need Canal";
    else if (stage && island > 1 && total >= stage->boats)
        boat_message = last_stage ? "MAX" : "Need Island";
    if (boat_message)
        show_message(upgrade::boat, boat_message);
    else
        clear_message(upgrade::boat);

    // 5. Income. On the first island only while the road has not gone past its stop.
    if (stage && income >= stage->income && (island != 1 || road <= stage->road))
        show_message(upgrade::income, last_stage ? "MAX" : "Need Island");
    else
        clear_message(upgrade::income);

    // 6. What the next island asks for.
    if (const island_requirement* n = next_island(island)) {
        // With the three counts reached, the flag from step 1 stands and money alone decides. On
        // the last island neither branch runs, and the card keeps what step 1 gave it.
        if (road >= n->road && total >= n->boats && income >= n->income) {
            clear_message(upgrade::island);
            show_price_group(w(), add_island_money_text, true);
        } else {
            // The same message stands whichever of the three is short.
            show_message(upgrade::island, "Need Canal");
            show_price_group(w(), add_island_money_text, false);
        }
    }

    // 7. Road: it stops where the next island asks for it.
    if (stage && !last_stage && road == stage->road)
        show_message(upgrade::road, "Need Island");
    else
        clear_message(upgrade::road);

    // 8. The road button's caption follows the island stage.
    if (island == 2 || island == 4)
        set_text(w(), add_canal_text, "Add Dock");
    else if (island == 3)
        set_text(w(), add_canal_text, "Add Pipe");

    // Comes last because state() reads the flags, texts and coins written above.
    set_colors();
}

card_state ui_scr::state(upgrade u) const {
    if (active(u)) return card_state::ready;
    const qm::object* l = w().get(label(u));
    const auto* t = l ? l->get<qm::ui_text>() : nullptr;
    // Tested before the coin: a "MAX" message hides the coin too, and would otherwise be taken for
    // a lock.
    if (t && t->text == "MAX") return card_state::max;
    // A message in place of the price hides the coin; the island's hides the whole price group.
    const qm::object* coin = l ? price_icon(*l) : nullptr;
    const qm::object* group = u == upgrade::island && l ? price_group(*l) : nullptr;
    if ((coin && !coin->shown_self()) || (group && !group->shown_self())) return card_state::need;
    // Priced, yet not for sale until canal 1 opens.
    if (const qm::object* y = w().get(yol_1); u != upgrade::road && y && y->shown()) return card_state::need;
    // Enough money and still inactive means that something other than the price holds the card
    // back, for example a message on a label that has no coin to hide. That is a lock and not a
    // wait, so the progress bar stays hidden.
    if (affordable(price(u))) return card_state::need;
    return card_state::waiting;
}

void ui_scr::show_state(upgrade u) {
    const upgrade_members& m = members(u);
    const card_state s = state(u);
    if (qm::object* icon = w().get(this->*m.icon))
        if (qm::object* badge = state_badge(*icon))
            if (auto* img = badge->get<qm::ui_image>()) img->sprite = badge_sprite(s);
    qm::object* l = w().get(label(u));
    // When a price list runs out, step 1 writes "MAX" but clear_message then shows the coin again,
    // so it has to be hidden here.
    if (s == card_state::max) show_price_icon(w(), label(u), false);
    if (qm::object* bar = l ? price_progress(*l) : nullptr) {
        bar->show(s == card_state::waiting);
        const float p = price(u);
        // A level without a price gives 0, which must not reach the division. A balance of 5.175
        // against a price of 20.7 fills a quarter of the bar, and the clamp below holds a larger
        // balance at full.
        const float share = p > 0 ? w().progress().get_float(splash_scr::money) / p : 0.0f;
        if (qm::object* fill = progress_fill(*bar))
            if (auto* img = fill->get<qm::ui_image>()) img->fill_amount = std::clamp(share, 0.0f, 1.0f);
    }
}

void ui_scr::set_colors() {
    for (upgrade u : kAll) {
        const upgrade_members& m = members(u);
        const bool on = active(u);
        show_state(u);
        // The size eases over half a second while the colours below change at once.
        if (w().get(this->*m.frame))
            w().tweens().scale(this->*m.frame, qm::vec3(on ? 1.1f : 1.0f), 0.5f, {.motion = qm::motion::pop});
        const qm::color c = on ? kEnabledTint : kDisabledTint;
        tint(w(), this->*m.frame, c);
        tint(w(), this->*m.money_icon, c);
        tint(w(), this->*m.icon, c);
    }
}

void ui_scr::click_down(upgrade u) {
    // Only colours the frame. Nothing is paid before the release.
    if (active(u)) tint(w(), frame(u), kPressedTint);
}

void ui_scr::click_up(upgrade u) {
    // Asked again on release, since set_buttons may have dropped the flag after the press.
    if (!active(u)) return;
    tint(w(), frame(u), kEnabledTint);
    if (qm::object* l = w().get(label(u))) {
        // Jumps to one and a half times the size and pops back to 1, so the label's resting scale
        // has to be 1.
        l->set_local_scale(qm::vec3(1.5f));
        w().tweens().scale(l->id(), qm::vec3(1.0f), 0.5f, {.motion = qm::motion::pop});
    }
    qm::store& s = w().progress();
    const char* key = level_key(u);
    // Priced at the level before the raise. On the default list, going from level 1 to 2 costs
    // entry 1, which is 10.5, and the next purchase costs 20.7.
    const float p = price(u, s.get_int(key));
    s.set_float(splash_scr::money, s.get_float(splash_scr::money) - p);
    if (auto* money = obj().get<money_scr>()) money->money_update();
    // Has to come before the effects, because open_road and add_island choose their step by the
    // new level.
    s.set_int(key, s.get_int(key) + 1);
    if (auto* effects = obj().get<ui_scr_2>()) {
        switch (u) {
            case upgrade::road: effects->open_road(); break;
            case upgrade::boat: effects->add_boat(true); break;
            case upgrade::income: effects->add_income(); break;
            case upgrade::island: effects->add_island(); break;
        }
    }
    // Has to follow the effects, which change the canal number and the boat counts that the
    // messages depend on.
    set_buttons();
    if (auto* sound = SoundManager::Instance(w())) sound->PlayButtonSound();
    if (u == upgrade::island) caption(w(), captions::island_unlocked);
}

void ui_scr::press(upgrade u) {
    // Both halves run in one call, so a press made by code passes the same checks and pays the
    // same price as one made by hand.
    click_down(u);
    click_up(u);
}

void ui_scr::add_road_button_click_down() { click_down(upgrade::road); }
void ui_scr::add_road_button_click_Up() { click_up(upgrade::road); }
void ui_scr::add_boat_button_click_down() { click_down(upgrade::boat); }
void ui_scr::add_boat_button_click_Up() { click_up(upgrade::boat); }
void ui_scr::income_button_click_down() { click_down(upgrade::income); }
void ui_scr::income_button_click_Up() { click_up(upgrade::income); }
void ui_scr::add_island_button_click_down() { click_down(upgrade::island); }
void ui_scr::add_island_button_click_Up() { click_up(upgrade::island); }

void ui_scr::awake() {
    // Acts only when the sound is off. Otherwise the scene's own starting state is left in place.
    if (qm::settings* s = w().svc().choices; s && !player_settings::sound_on(*s)) sound_off_click();
}

void ui_scr::update() {
    qm::settings* s = w().svc().choices;
    if (!s || s->revision() == seen_choices_) return;
    // Noted before the switch is moved, because both handlers write the setting themselves. If
    // that write changes the revision, the next frame gets past the test above and stops at the
    // SYSTEMS comparison below.
    seen_choices_ = s->revision();
    const bool on = player_settings::sound_on(*s);
    const qm::object* systems = w().get(SYSTEMS);
    if (systems && systems->shown_self() == on) return;
    if (on)
        sound_on_click();
    else
        sound_off_click();
}

void ui_scr::sound_off_click() {
    // The setting, SYSTEMS and the two images have to change together. update() judges by SYSTEMS
    // alone and would not notice an image left behind.
    if (qm::settings* s = w().svc().choices) s->set_bool(kSoundSetting, false);
    w().show(SYSTEMS, false);
    w().show(sound_on_img, false);
    w().show(sound_off_img, true);
}

void ui_scr::sound_on_click() {
    // Has to undo exactly what sound_off_click does, or a switch off and on would leave something
    // hidden.
    if (qm::settings* s = w().svc().choices) s->set_bool(kSoundSetting, true);
    w().show(SYSTEMS, true);
    w().show(sound_on_img, true);
    w().show(sound_off_img, false);
}

}  // namespace game
