/*
 * Counts vibration requests and keeps the latest duration, zero and negative ones included.
 */
#include "haptics.hpp"

#include <string>

#include "log.hpp"

namespace qm {

haptics::~haptics() = default;

void null_haptics::vibrate(int milliseconds) {
    ++calls_;
    last_ms_ = milliseconds;
    log::info("vibrate " + std::to_string(milliseconds) + " ms (no vibration motor)");
}

}  // namespace qm
