#pragma once
// The rewarded-ad slot the special ships wait for. `add_failty` false means a
// loaded ad is ready; whoever takes it sets the flag. One per world: a second
// one removes itself. Until an ad network is wired in, no load ever succeeds:
// a request only counts.
#include "platform/engine.hpp"

namespace game {

class RewardedAD : public qm::component {
public:
    bool add_failty = false;  // false: an ad is ready to be taken
    int load_requests = 0;    // LoadRewarded calls (for scripts)

    /// The world's single instance, or null.
    static RewardedAD* Instance(const qm::world& w) { return w.instance<RewardedAD>(); }

    static void reflect(qm::type_builder<RewardedAD>& t);
    void awake() override;
    /// Asks for the next rewarded ad.
    void LoadRewarded();
};

}  // namespace game
