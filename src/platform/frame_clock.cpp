#include "frame_clock.hpp"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {
// Frame lengths such as 1/144 s add up to a whole step only within rounding:
// a step is due this much before it is due exactly, so a frame rate that
// divides 60 steps a second gives the same count every second.
constexpr double kSlack = 1e-9;

double clamp_frame(double real_seconds, double longest) {
    if (!(real_seconds > 0)) return 0;  // also an unreadable time
    return std::min(real_seconds, longest);
}
}  // namespace

int frame_clock::due(double real_seconds) const {
    const double total = owed_ + clamp_frame(real_seconds, longest_);
    return static_cast<int>(std::floor((total + kSlack) / world::fixed_step));
}

int frame_clock::advance(world& w, double real_seconds) {
    const int n = due(real_seconds);
    owed_ = std::max(0.0, owed_ + clamp_frame(real_seconds, longest_) - n * world::fixed_step);
    for (int i = 0; i < n; ++i) w.step(world::fixed_step);
    return n;
}

}  // namespace qm
