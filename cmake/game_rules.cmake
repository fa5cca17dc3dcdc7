cmake_minimum_required(VERSION 3.22)
# Writes the C++ constants of src/game/rules.json into a header, so that the
# JSON is the one home of those rules for the C++ code, the scene generator and
# the economy model alike. Run by CMakeLists.txt at configure time and by
# tools/check-web.sh:
#   cmake -DQM_RULES_JSON=<rules.json> -DQM_RULES_HEADER=<out .hpp> -P cmake/game_rules.cmake
if(NOT QM_RULES_JSON OR NOT QM_RULES_HEADER)
  message(FATAL_ERROR "game_rules: set QM_RULES_JSON and QM_RULES_HEADER")
endif()
file(READ "${QM_RULES_JSON}" rules)

# A member of the JSON that matches `pattern` (a whole number, or any number),
# or a stop naming the member and what it should be.
function(rule_value out pattern what)
  string(JSON v ERROR_VARIABLE err GET "${rules}" ${ARGN})
  if(err OR NOT v MATCHES "${pattern}")
    list(JOIN ARGN "." where)
    message(FATAL_ERROR "${QM_RULES_JSON}: ${where}: expected ${what} (${err})")
  endif()
  set(${out} ${v} PARENT_SCOPE)
endfunction()
function(rule_int out)
  rule_value(v "^-?[0-9]+$" "a whole number" ${ARGN})
  set(${out} ${v} PARENT_SCOPE)
endfunction()
# Whole or with decimals ("0.5").
function(rule_number out)
  rule_value(v "^-?[0-9]+([.][0-9]+)?$" "a number" ${ARGN})
  set(${out} ${v} PARENT_SCOPE)
endfunction()

rule_int(cruise cruise_speed)
rule_int(boost boost_speed)
rule_int(per_lane boats_per_lane_until_next_canal)
rule_int(gift tutorial_gift)
rule_int(bonus_level income_bonus income_level)
rule_int(bonus_island income_bonus from_island)
rule_int(bonus_amount income_bonus amount)
rule_number(away_share welcome_back share)
rule_int(away_cap_hours welcome_back cap_hours)
rule_int(away_min_minutes welcome_back min_minutes)
rule_int(away_save_seconds welcome_back save_seconds)

string(JSON count LENGTH "${rules}" stages)
set(rows "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  rule_int(island stages ${i} island)
  string(JSON road ERROR_VARIABLE no_road GET "${rules}" stages ${i} road)
  if(no_road)
    set(road 0)
  else()
    rule_int(road stages ${i} road)
  endif()
  rule_int(boats stages ${i} boats)
  rule_int(income stages ${i} income)
  string(APPEND rows "    {${island}, ${road}, ${boats}, ${income}},\n")
endforeach()

set(text "#pragma once
// Made from src/game/rules.json by cmake/game_rules.cmake: edit the JSON.
// Included by game/rules.hpp, which declares the types.

namespace game::rules {

inline constexpr float cruise_speed = ${cruise};
inline constexpr float boost_speed = ${boost};
inline constexpr int boats_per_lane_until_next_canal = ${per_lane};
inline constexpr int tutorial_gift = ${gift};
inline constexpr income_bonus_rule income_bonus = {${bonus_level}, ${bonus_island}, ${bonus_amount}};
inline constexpr welcome_back_rule welcome_back = {${away_share}f, ${away_cap_hours}, ${away_min_minutes}, ${away_save_seconds}};
inline constexpr stage_limits stages[] = {
${rows}};

}  // namespace game::rules
")
# Written only when it changes, so a configure run does not rebuild the game.
if(EXISTS "${QM_RULES_HEADER}")
  file(READ "${QM_RULES_HEADER}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${QM_RULES_HEADER}" "${text}")
endif()
