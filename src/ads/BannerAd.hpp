#pragma once
// The banner at the bottom centre, created and shown on the first frame and
// kept for as long as the game runs. Its events change nothing.
#include <string>
#include <vector>

#include "platform/ads.hpp"
#include "platform/engine.hpp"

namespace game {

class BannerAd : public qm::component {
public:
    BannerAd();
    static void reflect(qm::type_builder<BannerAd>& t);
    void start() override;

    void InitializeBannerAds();
    void OnBannerAdLoadedEvent(const std::string& unit, const qm::ad_info& info);
    void OnBannerAdLoadFailedEvent(const std::string& unit, const qm::ad_error_info& error);
    void OnBannerAdClickedEvent(const std::string& unit, const qm::ad_info& info);
    void OnBannerAdRevenuePaidEvent(const std::string& unit, const qm::ad_info& info);
    void OnBannerAdExpandedEvent(const std::string& unit, const qm::ad_info& info);
    void OnBannerAdCollapsedEvent(const std::string& unit, const qm::ad_info& info);

private:
    std::string bannerAdUnitId;
    std::vector<qm::subscription> subs_;
};

}  // namespace game
