#include "economy/money_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace game {

std::string float_text(float v) {
    if (v == 0) return "0";
    char buf[64];
    // Whole numbers below 2^24 are exact, and their shortest round trip is
    // the number itself: most money figures (payments, the per-minute total).
    if (std::fabs(v) < 16777216.0f && v == std::trunc(v)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<int32_t>(v));
        return std::string(buf, res.ptr);
    }
    // The fewest significant digits that survive a round trip, printed in
    // fixed notation.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(v));
        if (std::strtof(buf, nullptr) == v) break;
    }
    double shortest = std::strtod(buf, nullptr);
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(shortest))));
    int mantissa_digits = 0;
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') ++mantissa_digits;
    int decimals = mantissa_digits - 1 - exponent;
    std::snprintf(buf, sizeof buf, "%.*f", decimals > 0 ? decimals : 0, shortest);
    return buf;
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

std::string price_text(float x) { return shortened(x, float_text(x), true, ""); }

std::string offer_text(float x) { return shortened(x, float_text(round_one_decimal(x)) + "$", true, ""); }

// The ",0$" goes on whatever the rounded amount is ("Earn 12.5,0$").
std::string oil_offer_text(float x) {
    return shortened(x, "Earn " + float_text(round_one_decimal(x)) + ",0$", true, "");
}

}  // namespace game
