#pragma once
// Short money text: one decimal (halves to even), "K" for thousands and "M"
// for millions, with a "$" placement and threshold rule per label.
#include <string>

namespace game {

/// Default text of a float: shortest digits that read back as the same
/// float, no exponent, no digit grouping, no trailing zeros.
std::string float_text(float v);
/// Rounds to one decimal place in double precision, exact halves to even.
float round_one_decimal(float v);

std::string balance_text(float x);   // 100 -> "100,0", 1250 -> "1.2K"
std::string per_min_text(float x);   // 1500 -> "$1.5K"
std::string gate_popup_text(float x);  // 999 -> "999$", 1000 -> "1K"
std::string bonus_popup_text(float x);  // 2520 -> "2520$"
std::string price_text(float x);        // 999.9 -> "999.9", 1000 -> "1K", 1250 -> "1.2K"
std::string offer_text(float x);        // the fishing boat's offer: 999.96 -> "1000$", 1234 -> "1.2K"
std::string oil_offer_text(float x);    // the oil ship's offer: 12.5 -> "Earn 12.5,0$", 1000 -> "1K"

}  // namespace game
