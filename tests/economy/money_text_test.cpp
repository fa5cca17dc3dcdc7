// Short money text, one table per label.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "economy/money_text.hpp"

namespace {

// Checks the money formatters with tables of amounts and expected texts, which check() runs
// through one formatter at a time. The labels differ in where shortening starts, in rounding and
// in the dollar sign, so each has its own table, with cases placed around the limits.
struct text_case {
    float amount;
    const char* text;
};

// Takes the formatter as a parameter and adds the amount to a failure, which tells the rows of a
// table apart.
void check(const std::function<std::string(float)>& f, std::initializer_list<text_case> cases) {
    for (const text_case& c : cases) EXPECT_EQ(f(c.amount), c.text) << "amount " << c.amount;
}

// Shortening starts above 1000, not at it. 999.96 rounds to 1000 but stays in the long form, and
// 1000000 is still counted in thousands.
TEST(money_text, balance_label) {
    check(game::balance_text, {
                                  {0, "0"},
                                  {0.25f, "0.2"},
                                  {100, "100,0"},
                                  {150.5f, "150.5"},
                                  {999.96f, "1000,0"},
                                  {1000, "1000,0"},
                                  {1001, "1K"},
                                  {1250, "1.2K"},
                                  {1350, "1.4K"},
                                  {1000000, "1000K"},
                                  {2000000, "2M"},
                                  {12345678, "12.3M"},
                              });
}

// Here 1000 and 1000000 themselves are already shortened, and the dollar sign goes with the long
// form only.
TEST(money_text, gate_popup) {
    check(game::gate_popup_text, {{5, "5$"}, {999, "999$"}, {1000, "1K"}, {1500, "1.5K"}, {1000000, "1M"}});
}

TEST(money_text, per_minute_label) {
    check(game::per_min_text, {{0, "$0"}, {240, "$240"}, {1000, "$1000"}, {1500, "$1.5K"}, {2500000, "$2.5M"}});
}

TEST(money_text, bonus_popup_is_never_shortened) {
    check(game::bonus_popup_text, {{2520, "2520$"}, {1500000, "1500000$"}, {12.5f, "12.5$"}});
}

// The special ships' offers: the amount rounded to one decimal (halves to
// even), "K" from 1000 and "M" from a million on, both without the "$".
TEST(money_text, fishing_boat_offer) {
    // The unit is chosen before rounding: 999999 is below a million, so 999.999 thousand rounds to
    // 1000K, not 1M.
    check(game::offer_text, {{0, "0$"}, {12, "12$"}, {0.25f, "0.2$"}, {0.75f, "0.8$"}, {999.96f, "1000$"},
                             {1000, "1K"}, {1234, "1.2K"}, {1250, "1.2K"}, {999999, "1000K"}, {2500000, "2.5M"}});
}

TEST(money_text, oil_ship_offer) {
    check(game::oil_offer_text, {{0, "Earn 0,0$"}, {12.5f, "Earn 12.5,0$"}, {950, "Earn 950,0$"},
                                 {999.96f, "Earn 1000,0$"}, {1000, "1K"}, {2500000, "2.5M"}});
}

TEST(money_text, float_text_is_the_shortest_round_trip) {
    // Digits stop once they identify the float, and zeros fill the rest: 123456789 is stored as
    // 123456792 and printed as 123456790.
    check(game::float_text, {{100, "100"}, {1.5f, "1.5"}, {0.1f, "0.1"}, {1234567, "1234567"}, {-2.5f, "-2.5"},
                              {0.00125f, "0.00125"}, {123456789.0f, "123456790"}, {1e10f, "10000000000"}});
}

}  // namespace
