/*
 * Starts "carmotion" with a random value from 0 to 1, or does nothing without an animator.
 */
#include "scenery/carDistributor.hpp"

#include "platform/animator.hpp"

namespace game {

void carDistributor::reflect(qm::type_builder<carDistributor>&) {}

void carDistributor::start() {
    anim = obj().get<qm::animator>();
    if (auto* a = anim.get(w())) a->play("carmotion", w().rng().range(0.0f, 1.0f));
}

}  // namespace game
