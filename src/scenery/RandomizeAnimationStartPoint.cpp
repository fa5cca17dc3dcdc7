/*
 * Sets the object's animator to speed 0 on start, then schedules ResumeAnimation by its registered
 * name after the random delay, so the string given to invoke must match the one in reflect.
 */
#include "scenery/RandomizeAnimationStartPoint.hpp"

#include "platform/animator.hpp"

namespace game {

namespace {
constexpr float kLongestDelay = 4;  // seconds
}

void RandomizeAnimationStartPoint::reflect(qm::type_builder<RandomizeAnimationStartPoint>& t) {
    t.op("ResumeAnimation", &RandomizeAnimationStartPoint::ResumeAnimation);
}

void RandomizeAnimationStartPoint::start() {
    anim = obj().get<qm::animator>();
    if (auto* a = anim.get(w())) a->set_speed(0);
    invoke("ResumeAnimation", static_cast<double>(w().rng().range(0.0f, kLongestDelay)));
}

void RandomizeAnimationStartPoint::ResumeAnimation() {
    if (auto* a = anim.get(w())) a->set_speed(1);
}

}  // namespace game
