/*
 * Creates one banner through the world's ad network, gives it a white background, subscribes to
 * six of its events and then shows it. start runs that whole sequence, while InitializeBannerAds,
 * which is also a reflected operation, can run alone and then leaves out the show. The
 * subscription handles are kept in subs_, and the handlers they lead to are empty. Without an ad
 * network nothing happens.
 */
#include "ads/BannerAd.hpp"

#include "ads/ad_config.hpp"

namespace game {

namespace {
constexpr qm::color kBannerBackground{1, 1, 1, 1};
}  // namespace

BannerAd::BannerAd() : bannerAdUnitId(ad_settings().banner) {}

void BannerAd::reflect(qm::type_builder<BannerAd>& t) { t.op("InitializeBannerAds", &BannerAd::InitializeBannerAds); }

void BannerAd::start() {
    qm::ad_network* ads = w().svc().ads;
    if (!ads) return;
    InitializeBannerAds();
    ads->show_banner(bannerAdUnitId);
}

void BannerAd::InitializeBannerAds() {
    // Looked up again because this can also be called by name, without the check in start.
    qm::ad_network* ads = w().svc().ads;
    if (!ads) return;
    ads->create_banner(bannerAdUnitId, qm::banner_position::bottom_center);
    ads->set_banner_background_color(bannerAdUnitId, kBannerBackground);
    // Handles of an earlier call go first, so a second run leaves six in subs_, not twelve.
    subs_.clear();
    auto& ev = ads->banner;
    subs_.push_back(ev.loaded.subscribe([this](auto& u, auto& i) { OnBannerAdLoadedEvent(u, i); }));
    subs_.push_back(ev.load_failed.subscribe([this](auto& u, auto& e) { OnBannerAdLoadFailedEvent(u, e); }));
    subs_.push_back(ev.clicked.subscribe([this](auto& u, auto& i) { OnBannerAdClickedEvent(u, i); }));
    subs_.push_back(ev.revenue_paid.subscribe([this](auto& u, auto& i) { OnBannerAdRevenuePaidEvent(u, i); }));
    subs_.push_back(ev.expanded.subscribe([this](auto& u, auto& i) { OnBannerAdExpandedEvent(u, i); }));
    subs_.push_back(ev.collapsed.subscribe([this](auto& u, auto& i) { OnBannerAdCollapsedEvent(u, i); }));
}

// The game neither reacts to a banner nor retries a failed one.
void BannerAd::OnBannerAdLoadedEvent(const std::string&, const qm::ad_info&) {}
void BannerAd::OnBannerAdLoadFailedEvent(const std::string&, const qm::ad_error_info&) {}
void BannerAd::OnBannerAdClickedEvent(const std::string&, const qm::ad_info&) {}
void BannerAd::OnBannerAdRevenuePaidEvent(const std::string&, const qm::ad_info&) {}
void BannerAd::OnBannerAdExpandedEvent(const std::string&, const qm::ad_info&) {}
void BannerAd::OnBannerAdCollapsedEvent(const std::string&, const qm::ad_info&) {}

}  // namespace game
