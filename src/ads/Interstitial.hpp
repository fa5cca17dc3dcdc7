#pragma once
// The one component that talks to the ad network about interstitials: keeps
// one loaded, shows it when the countdown (timer_inter_scr) runs out.
#include <string>
#include <vector>

#include "platform/ads.hpp"
#include "platform/engine.hpp"

namespace game {

class Interstitial : public qm::component {
public:
    int load_requests = 0;  // LoadInterstitial calls (for scripts)

    Interstitial();
    static void reflect(qm::type_builder<Interstitial>& t);
    /// The world's shared instance (the first Interstitial created), or null.
    static Interstitial* Instance(const qm::world& w);
    bool is_instance() const { return instance_; }

    void awake() override;
    void start() override;

    void LoadInterstitial();
    /// Shows the ready interstitial and restarts the countdown at 120; does
    /// nothing when none is ready.
    void ShowLoadedInterstitialAd();

    void OnInterstitialLoadedEvent(const std::string& unit, const qm::ad_info& info);
    void OnInterstitialLoadFailedEvent(const std::string& unit, const qm::ad_error_info& error);
    void OnInterstitialDisplayedEvent(const std::string& unit, const qm::ad_info& info);
    void OnInterstitialAdFailedToDisplayEvent(const std::string& unit, const qm::ad_error_info& error,
                                              const qm::ad_info& info);
    void OnInterstitialClickedEvent(const std::string& unit, const qm::ad_info& info);
    void OnInterstitialHiddenEvent(const std::string& unit, const qm::ad_info& info);

    int retry_attempt() const { return retryAttempt; }
    const std::string& ad_unit() const { return adUnitId; }

private:
    std::string adUnitIdAndroid;
    std::string adUnitId;
    int retryAttempt = 0;
    bool instance_ = false;
    std::vector<qm::subscription> subs_;
};

}  // namespace game
