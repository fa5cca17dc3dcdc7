#pragma once
// The calendar clock: Unix time in whole seconds. Game time (world::time)
// runs only while the game does; this one runs while it is closed too, so it
// is what tells how long the player was away. The player can set the system
// clock to anything, so a reading is a claim: callers bound what it can pay.
#include <cstdint>

namespace qm {

/// Seconds since 1970-01-01 00:00 UTC by the system clock. 64-bit, so it
/// holds past 2038.
int64_t system_unix_seconds();

}  // namespace qm
