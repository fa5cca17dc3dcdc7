#include "ads/RewardedAD.hpp"

namespace game {

void RewardedAD::reflect(qm::type_builder<RewardedAD>& t) {
    t.field("add_failty", &RewardedAD::add_failty)
        .field("load_requests", &RewardedAD::load_requests)
        .op("LoadRewarded", &RewardedAD::LoadRewarded);
}

void RewardedAD::awake() { w().claim_instance(*this); }

void RewardedAD::LoadRewarded() { ++load_requests; }

}  // namespace game
