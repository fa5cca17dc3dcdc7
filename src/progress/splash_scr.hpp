#pragma once
// The progress keys, their first-run defaults and the developer reset keys.
#include <array>
#include <string>

#include "platform/engine.hpp"

namespace game {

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
    void update() override;

    /// Writes the default of every missing key; existing values stay.
    static void write_first_run_defaults(qm::store& s);
    /// Puts every level and count back to its first-run value (the balance
    /// and the tutorial mark stay).
    static void reset_levels(qm::store& s);

private:
    void reset_progress(float balance, int tutorial_state);
};

}  // namespace game
