#pragma once
// The progress keys, their first-run defaults and the developer reset keys.
#include <array>
#include <string>

#include "platform/engine.hpp"

namespace game {

class ui_scr;

class splash_scr : public qm::component {
public:
    // The stored key of every progress value; other components name keys only
    // through these.
    static inline const std::string money = "money_x2";
    static inline const std::string add_road = "add_road_x2";
    static inline const std::string open_road_no = "open_road_no_x2";
    static inline const std::string add_boat = "add_boat_x2";
    static inline const std::string income = "income_x2";
    static inline const std::string add_island = "add_island_x2";
    static inline const std::string player_1_count = "player_1_count_x2";
    static inline const std::string player_2_count = "player_2_count_x2";
    static inline const std::string player_3_count = "player_3_count_x2";
    static inline const std::string player_4_count = "player_4_count_x2";
    static inline const std::string upgrade_count = "upgrade_count_x2";
    static inline const std::string tutorial = "tutorial_x2";
    /// The boat count of lane 1..4, by lane - 1.
    static inline const std::string* const lane_count[4] = {&player_1_count, &player_2_count, &player_3_count,
                                                            &player_4_count};

    struct key_info {
        const char* field;       // the field's name, as scripts and tests name a key
        const std::string* key;  // the stored key
        bool is_float;
        float first_run;
    };
    /// The twelve keys in their fixed order, with their first-run defaults.
    static const std::array<key_info, 12>& keys();
    /// The entry of a field name ("money"), or null.
    static const key_info* key_by_field(std::string_view field);

    static void reflect(qm::type_builder<splash_scr>& t);
    void awake() override;
    void start() override;
    void update() override;

    /// Writes the default of every missing key; existing values stay.
    static void write_first_run_defaults(qm::store& s);

    /// The highest level each upgrade can reach: the length of its price
    /// list (where the button shows "MAX").
    struct level_caps {
        int add_road, add_boat, income, add_island;
    };
    /// The caps of the upgrade panel's price lists; under multiplier pricing,
    /// which has no end, a bound far past any play.
    static level_caps caps_of(const ui_scr& ui);
    /// The highest balance kept: a thousand million millions, far past any play, so
    /// that earning on top of it stays finite.
    static constexpr float money_cap = 1e15f;
    /// The lowest balance a purchase can leave (a price may exceed the
    /// balance by less than 0.1).
    static constexpr float money_floor = -0.1f;
    /// Brings every saved value the game could not have reached back to the
    /// nearest one it can: levels within 1..their cap, lane boats within the
    /// last island's total, money finite within money_floor..money_cap, a key
    /// of the wrong type or a NaN balance to its first-run value. Each change
    /// writes one log line (none with `say` false). Returns how many keys changed.
    static int check_saved_values(qm::store& s, const level_caps& caps, bool say = true);
    /// Puts every level and count back to its first-run value (the balance
    /// and the tutorial mark stay).
    static void reset_levels(qm::store& s);

private:
    void check_values();
    void reset_progress(float balance, int tutorial_state);
};

}  // namespace game
