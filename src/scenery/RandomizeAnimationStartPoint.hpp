#pragma once
// Props that share an animation (flags, sails, cranes) hold still for a
// random 0 to 4 s before it plays, so that they move out of step. Scenery only.
#include "platform/engine.hpp"

namespace qm {
class animator;
}

namespace game {

class RandomizeAnimationStartPoint : public qm::component {
public:
    static void reflect(qm::type_builder<RandomizeAnimationStartPoint>& t);
    void start() override;

    /// Lets the animation play at its normal speed; run by name after the delay.
    void ResumeAnimation();

private:
    qm::comp_ref<qm::animator> anim;  // the object's own, found on the first frame
};

}  // namespace game
