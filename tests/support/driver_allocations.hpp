#pragma once
// For tests that open a real GL context: the GL driver keeps allocations it
// never frees (and unloads itself before the leak check could name it); what
// it allocates is not ours to check. Hold one of these while the driver works.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace game_test {

struct driver_allocations {
#if defined(__SANITIZE_ADDRESS__)
    driver_allocations() { __lsan_disable(); }
    ~driver_allocations() { __lsan_enable(); }
#else
    driver_allocations() {}  // NOLINT: user-provided, so the guard is not an unused variable
#endif
    driver_allocations(const driver_allocations&) = delete;
    driver_allocations& operator=(const driver_allocations&) = delete;
};

}  // namespace game_test
