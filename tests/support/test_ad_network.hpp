#pragma once
// An ad network for tests: rewarded loads fill after `load_seconds` of game
// time (or fail, with `fill` off), and a shown rewarded ad pays its reward
// and closes at once -- or, with `hold` on, only when finish() says the
// player has watched it. Banners and interstitials are accepted and never
// served.
#include <deque>
#include <string>

#include "platform/ads.hpp"
#include "platform/world.hpp"

namespace game_test {

class test_ad_network final : public qm::ad_network {
public:
    bool fill = true;          // rewarded loads succeed
    double load_seconds = 1;   // game time a load takes
    bool hold = false;         // a shown ad waits for finish()
    int rewarded_loads = 0;
    int rewarded_shows = 0;

    void set_sdk_key(const std::string&) override {}
    void initialize() override {
        initialized_ = true;
        post(sdk_initialized, qm::ad_sdk_configuration{});
    }
    bool is_initialized() const override { return initialized_; }
    void create_banner(const std::string&, qm::banner_position) override {}
    void set_banner_background_color(const std::string&, qm::color) override {}
    void show_banner(const std::string&) override {}
    void hide_banner(const std::string&) override {}
    void load_interstitial(const std::string&) override {}
    bool is_interstitial_ready(const std::string&) const override { return false; }
    void show_interstitial(const std::string&, const std::string&, const std::string&) override {}

    void load_rewarded(const std::string& unit) override {
        ++rewarded_loads;
        loads_.push_back({now_ + load_seconds, unit});
    }
    bool is_rewarded_ready(const std::string&) const override { return ready_; }
    void show_rewarded(const std::string& unit, const std::string&, const std::string&) override {
        if (!ready_) return;
        ready_ = false;
        ++rewarded_shows;
        post(rewarded.displayed, unit, info(unit));
        if (hold)
            showing_.push_back(unit);
        else
            close(unit);
    }
    /// The player has watched the oldest ad on show: its reward, then its close.
    void finish() {
        if (showing_.empty()) return;
        close(showing_.front());
        showing_.pop_front();
    }
    bool ready() const { return ready_; }

    void pump(qm::world& w) override {
        now_ = w.time();
        while (!loads_.empty() && loads_.front().at <= now_) {
            const std::string unit = loads_.front().unit;
            loads_.pop_front();
            if (fill) {
                ready_ = true;
                post(rewarded.loaded, unit, info(unit));
            } else {
                post(rewarded.load_failed, unit, qm::ad_error_info{204, "no fill"});
            }
        }
        ad_network::pump(w);
    }

private:
    struct load {
        double at;
        std::string unit;
    };
    static qm::ad_info info(const std::string& unit) { return {unit, "rewarded", "test", "", 0}; }
    void close(const std::string& unit) {
        post(rewarded.reward_received, unit, qm::ad_reward{"bonus", 1}, info(unit));
        post(rewarded.hidden, unit, info(unit));
    }

    bool initialized_ = false;
    bool ready_ = false;
    double now_ = 0;
    std::deque<load> loads_;
    std::deque<std::string> showing_;
};

}  // namespace game_test
