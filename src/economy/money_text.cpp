#include "economy/money_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace game {

std::string float_text(float v) {
    if (v == 0) return "0";
    // The fewest significant digits that survive a round trip ("d.ddde±x"),
    // then laid out in fixed notation.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci - 1, v, std::chars_format::scientific);
    *res.ptr = '\0';
    const char* p = sci;
    std::string out;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    std::string digits;
    for (; p < res.ptr && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    const int exponent = std::atoi(p + 1);
    const int n = static_cast<int>(digits.size());
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exponent - 1), '0');
        out += digits;
    } else if (exponent + 1 >= n) {
        out += digits;
        out.append(static_cast<size_t>(exponent + 1 - n), '0');
    } else {
        out.append(digits, 0, static_cast<size_t>(exponent + 1));
        out += '.';
        out.append(digits, static_cast<size_t>(exponent + 1));
    }
    return out;
}

float round_one_decimal(float v) {
    double scaled = static_cast<double>(v) * 10.0;
    return static_cast<float>(std::nearbyint(scaled) / 10.0);  // the default rounding mode: halves to even
}

namespace {
std::string shortened(float x, std::string base, bool inclusive, const char* prefix) {
    auto passes = [inclusive](float y) { return inclusive ? y >= 1 : y > 1; };
    std::string text = std::move(base);
    if (passes(x / 1000.0f)) text = std::string(prefix) + float_text(round_one_decimal(x / 1000.0f)) + "K";
    if (passes(x / 1000000.0f)) text = std::string(prefix) + float_text(round_one_decimal(x / 1000000.0f)) + "M";
    return text;
}
}  // namespace

std::string balance_text(float x) {
    float r = round_one_decimal(x);
    std::string base = float_text(r);
    if (r != 0 && r == std::trunc(r)) base += ",0";
    return shortened(x, base, false, "");
}

std::string per_min_text(float x) { return shortened(x, "$" + float_text(x), false, "$"); }

std::string gate_popup_text(float x) { return shortened(x, float_text(x) + "$", true, ""); }

std::string bonus_popup_text(float x) { return float_text(x) + "$"; }

}  // namespace game
