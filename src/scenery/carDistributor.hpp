#pragma once
// Cars that share one driving animation ("carmotion") start it at random
// points, so that they do not drive in step. Scenery only.
#include "platform/engine.hpp"

namespace qm {
class animator;
}

namespace game {

class carDistributor : public qm::component {
public:
    static void reflect(qm::type_builder<carDistributor>& t);
    void start() override;

private:
    qm::comp_ref<qm::animator> anim;  // the object's own, found on the first frame
};

}  // namespace game
