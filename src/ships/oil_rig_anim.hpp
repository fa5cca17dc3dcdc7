#pragma once
// The oil ship's work animation: while it plays its pump jack nods and its
// drill string turns; paused, every part holds where it is. Stands in for an
// animation controller: the ship only ever sets `speed` (0 paused, 1
// playing), so an engine controller with a playback speed can take its
// place without the ship noticing.
#include "platform/engine.hpp"

namespace game {

class oil_rig_anim : public qm::component {
public:
    float speed = 1;              // playback speed: 0 paused, 1 normal
    qm::object_id beam;           // nods about its local x axis
    qm::object_id drill;          // turns about its local y axis
    qm::object_id flame;          // flickers (scale) while working
    float cycle = 1.6f;           // seconds of one nod at speed 1
    float nod_degrees = 18;       // the beam's swing each way
    float drill_turns = 0.75f;    // drill turns per second at speed 1

    static void reflect(qm::type_builder<oil_rig_anim>& t);
    void update() override;

    /// Seconds of animation played so far (advances only while playing).
    double played() const { return played_; }

private:
    double played_ = 0;
};

}  // namespace game
