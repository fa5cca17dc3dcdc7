#pragma once
// The rewarded-ad slot the special ships use. It keeps one rewarded ad
// loaded, shows it on request and reloads after every close or failure.
// Callers poll two flags:
//  - add_failty: true while no loaded ad is free for a new offer; an offer
//    claims the loaded ad by setting it true, the next successful load
//    clears it;
//  - reward_gain: a reward earned and not yet collected; the caller that
//    collects it sets it back to false.
#include <string>
#include <vector>

#include "platform/ads.hpp"
#include "platform/engine.hpp"

namespace game {

class RewardedAD : public qm::component {
public:
    bool add_failty = false;   // false: an ad is ready to be promised
    bool reward_gain = false;  // a reward waits to be collected
    int load_requests = 0;     // LoadRewarded calls (for scripts)

    RewardedAD();
    static void reflect(qm::type_builder<RewardedAD>& t);
    /// The world's shared instance (the first RewardedAD created), or null.
    static RewardedAD* Instance(const qm::world& w);
    bool is_instance() const { return instance_; }

    void awake() override;
    void start() override;

    /// Asks the network for the next rewarded ad.
    void LoadRewarded();
    /// Shows the loaded ad if the network has one ready; otherwise nothing.
    void ShowLoadedRewardedAd();

    void OnRewardedLoadedEvent(const std::string& unit, const qm::ad_info& info);
    void OnRewardedAdLoadFailedEvent(const std::string& unit, const qm::ad_error_info& error);
    void OnRewardedDisplayedEvent(const std::string& unit, const qm::ad_info& info);
    void OnRewardedAdFailedToDisplayEvent(const std::string& unit, const qm::ad_error_info& error,
                                          const qm::ad_info& info);
    void OnRewardedClickedEvent(const std::string& unit, const qm::ad_info& info);
    void OnRewardedHiddenEvent(const std::string& unit, const qm::ad_info& info);
    void OnRewardedAdRewardReceivedEvent(const std::string& unit, const qm::ad_reward& reward,
                                         const qm::ad_info& info);

    int retry_attempt() const { return retryAttempt; }
    const std::string& ad_unit() const { return adUnitId; }

private:
    std::string adUnitIdAndroid;
    std::string adUnitId;
    int retryAttempt = 0;
    bool instance_ = false;
    // Each show grants at most one reward, however often (or late) the
    // network reports it.
    int shows_ = 0;
    int rewards_ = 0;
    std::vector<qm::subscription> subs_;
};

}  // namespace game
