/*
 * Runs a boat's stop at its pier as two routines side by side, both started by drop_point().
 * pier() spaces the payments, brings the walkers out at the second one and sets the boat moving
 * after the third. walkers_ashore() outlasts it and puts the walkers back where start() found
 * them.
 */
#include "boats/ada_3_boat.hpp"

#include <array>

#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "scenery/walker.hpp"

namespace game {

namespace {
constexpr float kCruise = rules::cruise_speed;
constexpr double kPaymentGap = 1;      // seconds between the three payments of a stop
constexpr double kWalkersAshore = 31;  // seconds from the stop until the walkers go
}  // namespace

void ada_3_boat::reflect(qm::type_builder<ada_3_boat>& t) {
    t.field("Bungalov_1", &ada_3_boat::Bungalov_1)
        .field("pos_1", &ada_3_boat::pos_1)
        .field("pos_2", &ada_3_boat::pos_2)
        .field("pos_3", &ada_3_boat::pos_3)
        .op("drop_point", &ada_3_boat::drop_point);
}

void ada_3_boat::start() {
    qm::object* group = w().get(Bungalov_1);
    if (!group) return;
    std::array<qm::vec3*, 3> at{&pos_1, &pos_2, &pos_3};
    for (size_t k = 0; k < at.size(); ++k)
        if (qm::object* walker = ashore_walker(*group, k)) *at[k] = walker->position();
}

void ada_3_boat::drop_point() {
    set_speed(0);
    start_routine(pier());
    start_routine(walkers_ashore());
}

// Three payments have two gaps between them, so the stop lasts 2 * 1 = 2 s; this must match the
// waits in pier().
float ada_3_boat::stop_seconds() const { return static_cast<float>(2 * kPaymentGap); }

qm::routine ada_3_boat::pier() {
    pay();
    co_await qm::wait{kPaymentGap};
    pay();
    // Without the group only the walkers are skipped; the last payment and the departure still
    // follow.
    if (qm::object* group = w().get(Bungalov_1)) {
        group->show(true);
        for (size_t k = 0; k < role::walkers_ashore; ++k)
            if (qm::object* o = ashore_walker(*group, k))
                if (auto* walker = o->get<game::walker>()) walker->set_pos();
    }
    co_await qm::wait{kPaymentGap};
    pay();
    set_speed(kCruise);
}

qm::routine ada_3_boat::walkers_ashore() {
    co_await qm::wait{kWalkersAshore};
    // Looked up again after the wait, since the group may have gone in those 31 seconds.
    qm::object* group = w().get(Bungalov_1);
    if (!group) co_return;
    group->show(false);
    std::array<qm::vec3, 3> at{pos_1, pos_2, pos_3};
    for (size_t k = 0; k < at.size(); ++k)
        if (qm::object* walker = ashore_walker(*group, k)) walker->set_position(at[k]);
}

}  // namespace game
