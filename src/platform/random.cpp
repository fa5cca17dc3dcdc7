#include "random.hpp"

namespace qm {

void random::seed(uint64_t s) {
    state_ = 0;
    inc_ = (s << 1u) | 1u;
    next();
    state_ += s;
    next();
}

uint32_t random::next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + inc_;
    auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int random::range(int n) {
    if (n <= 0) return 0;
    auto bound = static_cast<uint32_t>(n);
    // Rejects the low values that would make some results one draw more likely.
    uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        uint32_t r = next();
        if (r >= threshold) return static_cast<int>(r % bound);
    }
}

float random::range(float a, float b) {
    // Dividing by 2^32 - 1 makes both 0 and 1 reachable. Each step is its own
    // statement so no compiler fuses them into a multiply-add on one target
    // and not on another.
    double u = static_cast<double>(next()) / 4294967295.0;
    double span = static_cast<double>(b) - static_cast<double>(a);
    double offset = span * u;
    double v = static_cast<double>(a) + offset;
    auto f = static_cast<float>(v);
    float lo = a < b ? a : b;
    float hi = a < b ? b : a;
    return f < lo ? lo : (f > hi ? hi : f);
}

}  // namespace qm
