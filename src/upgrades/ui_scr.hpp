#pragma once
// The upgrade panel's controller: prices, the four buttons' states and their
// presses, and the sound switch. Button states are worked out from the
// progress store alone on every set_buttons call; nothing is cached.
#include <string>
#include <vector>

#include "game/rules.hpp"
#include "platform/engine.hpp"

namespace game {

/// The four upgrades, in the panel's order.
enum class upgrade { road, boat, income, island };

/// What an upgrade card shows besides its colour: a badge on its picture for
/// each state, and in `waiting` a bar filling towards the price.
enum class card_state {
    ready,    // affordable: bright, raised (1.1), an up-arrow badge
    waiting,  // a price the balance does not reach yet: greyed, a clock badge and the bar
    need,     // another upgrade comes first ("Need Canal", "Need Island", canal 1 still closed): a padlock badge
    max,      // "MAX": a star badge, no coin
};

/// What the next island asks for at an island level: road level, counted
/// boats and income level, all at least (the stage's stops, game/rules.hpp).
using island_requirement = rules::stage_limits;

class ui_scr : public qm::component {
public:
    // Pricing. Multiplier pricing: first value x multiplier^(level-1). List
    // pricing: the list's entry at the level; the list's length is the cap.
    bool multiplier = false;
    float add_road_first_value = 200, add_boat_first_value = 200, income_first_value = 200,
          add_island_first_value = 200;
    float add_road_multiplier_value = 1.02f, add_boat_multiplier_value = 1.02f, income_multiplier_value = 1.02f,
          add_island_multiplier_value = 1.02f;
    std::vector<float> add_road_money_list = default_list(), add_boat_money_list = default_list(),
                       income_money_list = default_list(), add_island_money_list = default_list();
    /// Amount paid per gate pass, by income level (entry 0 unused; levels 1..15).
    std::vector<float> income_value_list = std::vector<float>(20, 0.0f);

    // The buttons: frame, money icon, upgrade icon (images), price label.
    qm::object_id add_road_cerceve, add_boat_cerceve, income_cerceve, add_island_cerceve;
    qm::object_id add_road_money_icon, add_boat_money_icon, income_money_icon, add_island_money_icon;
    qm::object_id add_road_icon, add_boat_icon, income_icon, add_island_icon;
    qm::object_id add_road_money_text, add_boat_money_text, income_money_text, add_island_money_text;
    qm::object_id add_canal_text;  // the road button's caption
    qm::object_id yol_1;           // canal 1's blocker: shown while canal 1 is closed

    // The sound switch: SYSTEMS holds everything that must fall silent.
    qm::object_id SYSTEMS, sound_on_img, sound_off_img;

    // Whether a button's next release buys. Written only by set_buttons;
    // visible to scripts, never set by a scene.
    bool add_road_button_activity = false, add_boat_button_activity = false, income_button_activity = false,
         add_island_button_activity = false;

    static void reflect(qm::type_builder<ui_scr>& t);
    /// Puts the sound switch where the player left it last time, before any
    /// first-frame handler can make a sound.
    void awake() override;
    /// The speaker follows the sound setting also when it is switched
    /// elsewhere (the settings panel).
    void update() override;

    /// Re-evaluates every button's price label, message and flag from the
    /// store, then paints them (set_colors).
    void set_buttons();

    /// `income_value_list`[level]; a level beyond the list pays its last entry
    /// rather than reading past the end.
    float income_amount(int level) const;

    /// Price of `u` at `level`; under list pricing a level outside the list
    /// has no price (0) -- the button shows "MAX" there.
    float price(upgrade u, int level) const;
    /// Price of `u` at its level in the store.
    float price(upgrade u) const;
    /// Whether the next release of `u`'s button buys (as set_buttons left it).
    bool active(upgrade u) const { return flag(u); }
    /// The state `u`'s card shows, read from the card as set_buttons left it.
    card_state state(upgrade u) const;
    /// Store key of `u`'s level.
    static const char* level_key(upgrade u);
    /// The requirement for the island after `island` (1..3), or null.
    static const island_requirement* next_island(int island);

    // Press-down and release of the four buttons (bound in the scene).
    void add_road_button_click_down();
    void add_road_button_click_Up();
    void add_boat_button_click_down();
    void add_boat_button_click_Up();
    void income_button_click_down();
    void income_button_click_Up();
    void add_island_button_click_down();
    void add_island_button_click_Up();
    /// Press-down then release of `u`'s button.
    void press(upgrade u);

    void sound_off_click();
    void sound_on_click();

private:
    uint64_t seen_choices_ = 0;  // the settings' revision last followed
    static std::vector<float> default_list();
    void set_colors();
    void show_state(upgrade u);
    void click_down(upgrade u);
    void click_up(upgrade u);
    bool affordable(float price) const;
    qm::object_id frame(upgrade u) const;
    qm::object_id label(upgrade u) const;
    void show_message(upgrade u, const std::string& text);
    void clear_message(upgrade u);
    bool& flag(upgrade u);
    bool flag(upgrade u) const;
};

}  // namespace game
