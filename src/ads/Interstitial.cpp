/*
 * Keeps an interstitial loaded and shows it on request, through one shared instance. awake claims
 * that place or destroys the component; start subscribes to the network's events and asks for a
 * load if none is ready. From then on the events drive the loading: a failed load schedules
 * another after a growing wait, a failed display loads again at once, and a successful load resets
 * the wait.
 */
#include "ads/Interstitial.hpp"

#include <algorithm>

#include "ads/ad_config.hpp"
#include "ads/single_instance.hpp"
#include "ads/timer_inter_scr.hpp"

namespace game {

namespace {
constexpr int kMaxRetryExponent = 6;      // retries wait at most 2^6 = 64 s
constexpr float kCountdownRestart = 120;  // seconds to the next attempt after a show
}  // namespace

Interstitial::Interstitial() : adUnitIdAndroid(ad_settings().interstitial) {}

void Interstitial::reflect(qm::type_builder<Interstitial>& t) {
    t.field("load_requests", &Interstitial::load_requests)
        .op("LoadInterstitial", &Interstitial::LoadInterstitial)
        .op("ShowLoadedInterstitialAd", &Interstitial::ShowLoadedInterstitialAd);
}

Interstitial* Interstitial::Instance(const qm::world& w) { return single_instance<Interstitial>(w); }

void Interstitial::awake() {
    adUnitId = adUnitIdAndroid;
    // A component that loses the claim leaves here with instance_ still false, so is_instance
    // tells the two apart.
    if (!claim_single_instance(*this)) {
        w().destroy(*this);
        return;
    }
    instance_ = true;
}

void Interstitial::start() {
    qm::ad_network* ads = w().svc().ads;
    if (!ads) return;
    auto& ev = ads->interstitial;
    subs_.push_back(ev.loaded.subscribe([this](auto& u, auto& i) { OnInterstitialLoadedEvent(u, i); }));
    subs_.push_back(ev.load_failed.subscribe([this](auto& u, auto& e) { OnInterstitialLoadFailedEvent(u, e); }));
    subs_.push_back(ev.displayed.subscribe([this](auto& u, auto& i) { OnInterstitialDisplayedEvent(u, i); }));
    subs_.push_back(ev.clicked.subscribe([this](auto& u, auto& i) { OnInterstitialClickedEvent(u, i); }));
    subs_.push_back(ev.hidden.subscribe([this](auto& u, auto& i) { OnInterstitialHiddenEvent(u, i); }));
    subs_.push_back(ev.display_failed.subscribe(
        [this](auto& u, auto& e, auto& i) { OnInterstitialAdFailedToDisplayEvent(u, e, i); }));
    // Comes after the subscriptions, so that the answer to this load finds its handlers in place.
    if (!ads->is_interstitial_ready(adUnitId)) LoadInterstitial();
}

void Interstitial::LoadInterstitial() {
    // Counted even when there is no network to ask.
    ++load_requests;
    if (qm::ad_network* ads = w().svc().ads) ads->load_interstitial(adUnitId);
}

void Interstitial::ShowLoadedInterstitialAd() {
    qm::ad_network* ads = w().svc().ads;
    // With nothing ready, the countdown is left as it is.
    if (!ads || !ads->is_interstitial_ready(adUnitId)) return;
    ads->show_interstitial(adUnitId);
    if (auto* countdown = obj().get<timer_inter_scr>()) countdown->timer = kCountdownRestart;
}

// Each handler first leaves alone events of another ad unit.

void Interstitial::OnInterstitialLoadedEvent(const std::string& unit, const qm::ad_info&) {
    if (unit != adUnitId) return;
    retryAttempt = 0;
}

void Interstitial::OnInterstitialLoadFailedEvent(const std::string& unit, const qm::ad_error_info&) {
    if (unit != adUnitId) return;
    // Raised before the wait is worked out: the first failure in a row waits 2 s, the second 4 s,
    // the sixth and later ones 64 s. The name passed to invoke is the one registered in reflect.
    ++retryAttempt;
    invoke("LoadInterstitial", static_cast<double>(1 << std::min(kMaxRetryExponent, retryAttempt)));
}

void Interstitial::OnInterstitialDisplayedEvent(const std::string&, const qm::ad_info&) {}

void Interstitial::OnInterstitialAdFailedToDisplayEvent(const std::string& unit, const qm::ad_error_info&,
                                                        const qm::ad_info&) {
    if (unit != adUnitId) return;
    // Loads without a wait and leaves retryAttempt as it was.
    LoadInterstitial();
}

void Interstitial::OnInterstitialClickedEvent(const std::string&, const qm::ad_info&) {}

// The next load was already asked for by the countdown right after the show.
void Interstitial::OnInterstitialHiddenEvent(const std::string&, const qm::ad_info&) {}

}  // namespace game
