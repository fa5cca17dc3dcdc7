/*
 * Halts the ship, pays from a routine, and reports the stop's length to the income estimate.
 */
#include "boats/oil_island_boats_scr.hpp"

#include "game/rules.hpp"

namespace game {

namespace {
constexpr float kCruise = rules::cruise_speed;
constexpr double kPaymentGap = 1;  // seconds between the three payments of a stop
}  // namespace

void oil_island_boats_scr::reflect(qm::type_builder<oil_island_boats_scr>& t) {
    t.op("drop_point", &oil_island_boats_scr::drop_point);
}

void oil_island_boats_scr::drop_point() {
    set_speed(0);
    start_routine(stop());
}

// Three payments have two gaps between them, so 2 x 1 = 2 s. Keep this in step with the waits in
// stop().
float oil_island_boats_scr::stop_seconds() const { return static_cast<float>(2 * kPaymentGap); }

qm::routine oil_island_boats_scr::stop() {
    pay();
    co_await qm::wait{kPaymentGap};
    pay();
    co_await qm::wait{kPaymentGap};
    pay();
    set_speed(kCruise);
}

}  // namespace game
