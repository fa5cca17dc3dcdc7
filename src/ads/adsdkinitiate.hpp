#pragma once
// Starts the ad mediation SDK when its object is created.
#include <vector>

#include "platform/ads.hpp"
#include "platform/engine.hpp"

namespace game {

class adsdkinitiate : public qm::component {
public:
    static void reflect(qm::type_builder<adsdkinitiate>& t);
    void awake() override;

private:
    std::vector<qm::subscription> subs_;
};

}  // namespace game
