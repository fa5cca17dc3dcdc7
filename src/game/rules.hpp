#pragma once
// The game's fixed rules that the C++ code, the scene generator and the
// economy model all need: the boats' speeds, where each island stage stops the
// upgrades, the tutorial's gift, the income bonus and the pay for time away.
// Their one home is src/game/rules.json; the build makes the constants below
// from it (cmake/game_rules.cmake) and the tools read it (tools/game_rules.py).
#include <cstddef>

namespace game::rules {

/// Where the upgrades stop at an island level, which is also what the next
/// island asks for.
struct stage_limits {
    int island;
    int road;    // road level; 0: the end of the road's price list
    int boats;   // counted boats (island 1: reached through the canals, not as a total)
    int income;  // income level
};

/// Paid per gate pass on top of the income table at `income_level`, from
/// island level `from_island` on.
struct income_bonus_rule {
    int income_level;
    int from_island;
    float amount;
};

/// Money for the time the game was closed, paid at the next start: the
/// per-minute estimate x whole minutes away x `share`, the minutes capped at
/// `cap_hours` x 60; offered only from `min_minutes` away on. The time of the
/// last save is written every `save_seconds` of play.
struct welcome_back_rule {
    float share;  // 0..1 of what the estimate says the boats would have made
    int cap_hours;
    int min_minutes;
    int save_seconds;
};

}  // namespace game::rules

#include "game/rules_table.hpp"

namespace game::rules {

/// The limits of island level `island`, or null outside the table.
constexpr const stage_limits* stage(int island) {
    for (const stage_limits& s : stages)
        if (s.island == island) return &s;
    return nullptr;
}

/// The last island level.
constexpr int last_island() { return stages[std::size(stages) - 1].island; }

}  // namespace game::rules
