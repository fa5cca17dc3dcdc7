/*
 * Loads and shows rewarded ads and turns a reward event into reward_gain, at most once for each
 * show. Two counters carry that rule: shows_ rises with each show, and rewards_ rises with each
 * accepted reward or failed display, but not past shows_. A load follows start, a closed ad and a
 * failed display, while a failed load is retried after a growing wait. add_failty is raised by
 * either failure and lowered by the next successful load.
 */
#include "ads/RewardedAD.hpp"

#include <algorithm>

#include "ads/ad_config.hpp"
#include "ads/single_instance.hpp"
#include "ads/timer_inter_scr.hpp"

namespace game {

namespace {
constexpr int kMaxRetryExponent = 6;     // retries wait at most 2^6 = 64 s
constexpr float kCountdownRestart = 120;  // a reward puts the interstitial this far off
}  // namespace

RewardedAD::RewardedAD() : adUnitIdAndroid(ad_settings().rewarded) {}

void RewardedAD::reflect(qm::type_builder<RewardedAD>& t) {
    t.field("add_failty", &RewardedAD::add_failty)
        .field("reward_gain", &RewardedAD::reward_gain)
        .field("load_requests", &RewardedAD::load_requests)
        .op("LoadRewarded", &RewardedAD::LoadRewarded)
        .op("ShowLoadedRewardedAd", &RewardedAD::ShowLoadedRewardedAd);
}

RewardedAD* RewardedAD::Instance(const qm::world& w) { return single_instance<RewardedAD>(w); }

void RewardedAD::awake() {
    adUnitId = adUnitIdAndroid;
    if (!claim_single_instance(*this)) {
        w().destroy(*this);
        return;
    }
    instance_ = true;
}

void RewardedAD::start() {
    if (qm::ad_network* ads = w().svc().ads) {
        auto& ev = ads->rewarded;
        subs_.push_back(ev.loaded.subscribe([this](auto& u, auto& i) { OnRewardedLoadedEvent(u, i); }));
        subs_.push_back(ev.load_failed.subscribe([this](auto& u, auto& e) { OnRewardedAdLoadFailedEvent(u, e); }));
        subs_.push_back(ev.displayed.subscribe([this](auto& u, auto& i) { OnRewardedDisplayedEvent(u, i); }));
        subs_.push_back(ev.clicked.subscribe([this](auto& u, auto& i) { OnRewardedClickedEvent(u, i); }));
        subs_.push_back(ev.hidden.subscribe([this](auto& u, auto& i) { OnRewardedHiddenEvent(u, i); }));
        subs_.push_back(ev.display_failed.subscribe(
            [this](auto& u, auto& e, auto& i) { OnRewardedAdFailedToDisplayEvent(u, e, i); }));
        subs_.push_back(ev.reward_received.subscribe(
            [this](auto& u, auto& r, auto& i) { OnRewardedAdRewardReceivedEvent(u, r, i); }));
    }
    // Runs without a network too: the request is then only counted in load_requests.
    LoadRewarded();
}

void RewardedAD::LoadRewarded() {
    ++load_requests;
    if (qm::ad_network* ads = w().svc().ads) ads->load_rewarded(adUnitId);
}

void RewardedAD::ShowLoadedRewardedAd() {
    qm::ad_network* ads = w().svc().ads;
    if (!ads || !ads->is_rewarded_ready(adUnitId)) return;
    // Counted before the call, so that a reward reported from inside show_rewarded would not be
    // taken for a repeat.
    ++shows_;
    ads->show_rewarded(adUnitId);
}

// Each handler first leaves alone events of another ad unit.

void RewardedAD::OnRewardedLoadedEvent(const std::string& unit, const qm::ad_info&) {
    if (unit != adUnitId) return;
    add_failty = false;
    retryAttempt = 0;
}

void RewardedAD::OnRewardedAdLoadFailedEvent(const std::string& unit, const qm::ad_error_info&) {
    if (unit != adUnitId) return;
    add_failty = true;
    ++retryAttempt;
    // The third failure in a row waits 2^3 = 8 s; a successful load sets the count back to 0, so
    // the next failure waits 2 s again.
    invoke("LoadRewarded", static_cast<double>(1 << std::min(kMaxRetryExponent, retryAttempt)));
}

void RewardedAD::OnRewardedDisplayedEvent(const std::string&, const qm::ad_info&) {}

// Uses up the reward of the failed show: with shows_ at 3 and rewards_ at 2, rewards_ becomes 3
// and a late reward event is refused. The cap keeps a repeated failure from pushing rewards_ to 4,
// which would cost the next show its reward.
void RewardedAD::OnRewardedAdFailedToDisplayEvent(const std::string& unit, const qm::ad_error_info&,
                                                  const qm::ad_info&) {
    if (unit != adUnitId) return;
    // That show can no longer grant anything.
    rewards_ = std::min(rewards_ + 1, shows_);
    add_failty = true;
    LoadRewarded();
}

void RewardedAD::OnRewardedClickedEvent(const std::string&, const qm::ad_info&) {}

// The counters are left alone, so a reward that arrives after the ad has closed still counts.
void RewardedAD::OnRewardedHiddenEvent(const std::string& unit, const qm::ad_info&) {
    if (unit != adUnitId) return;
    LoadRewarded();
}

void RewardedAD::OnRewardedAdRewardReceivedEvent(const std::string& unit, const qm::ad_reward&, const qm::ad_info&) {
    if (unit != adUnitId) return;
    if (rewards_ >= shows_) return;  // a repeat, or a reward for no show of ours
    ++rewards_;
    if (auto* countdown = obj().get<timer_inter_scr>()) countdown->timer = kCountdownRestart;
    reward_gain = true;
}

}  // namespace game
