/*
 * Reads the system clock as whole Unix seconds, dropping any fraction.
 */
#include "platform/wall_clock.hpp"

#include <chrono>

namespace qm {

int64_t system_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace qm
