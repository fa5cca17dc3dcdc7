#pragma once
// The game's random numbers. Its own generator (PCG32, XSH-RR output) so that
// a seed gives the same sequence on desktop, web and Android, whatever the
// standard library's distributions do.
#include <cstdint>

namespace qm {

class random {
public:
    /// A generator started from `seed`; the same seed always gives the same sequence.
    explicit random(uint64_t seed = 0x2545f4914f6cdd1dULL) { this->seed(seed); }

    /// Restarts the sequence from `s`.
    void seed(uint64_t s);
    /// Next raw 32-bit value.
    uint32_t next();
    /// Uniform in [0, n), without modulo bias; 0 when n <= 0.
    int range(int n);
    /// Uniform in [a, b] with both ends reachable; the order of a and b does not matter.
    float range(float a, float b);

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 1;  // stream selector, always odd
};

}  // namespace qm
