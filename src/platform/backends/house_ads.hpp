#pragma once
// The house ad network: the desktop's stand-in for a mediation SDK. It serves
// the game's own full-screen cards and banner, drawn with the UI layer:
//  - a load completes after a random 0.5 to 2 s;
//  - an interstitial covers the screen; its close button appears after 2 s;
//  - a rewarded ad counts down 5 s on a ring, grants the reward when the
//    count ends, then offers its close button; closing it earlier (the small
//    cross is there from the start) forfeits the reward, as on phones;
//  - the banner is a 320 x 50 strip at the bottom centre, over everything
//    but the full-screen cards.
// While a card is up it takes every press, so taps never reach the game.
//
// Its timing runs on real time: an ad is watched in the real world, also
// while the game's time scale is 0.
#include <functional>
#include <map>
#include <string>

#include "platform/ads.hpp"
#include "platform/random.hpp"
#include "platform/world.hpp"

namespace qm {

class house_ads final : public ad_network {
public:
    /// `clock`: seconds of real time, any origin (steady clock when empty).
    explicit house_ads(uint64_t seed = 1, std::function<double()> clock = {});
    ~house_ads() override;

    void set_sdk_key(const std::string&) override {}  // the house network needs no account
    void initialize() override;
    bool is_initialized() const override { return initialised_; }

    void create_banner(const std::string& unit, banner_position where) override;
    void set_banner_background_color(const std::string& unit, color c) override;
    void show_banner(const std::string& unit) override;
    void hide_banner(const std::string& unit) override;

    void load_interstitial(const std::string& unit) override { load(false, unit); }
    bool is_interstitial_ready(const std::string& unit) const override { return ready(false, unit); }
    void show_interstitial(const std::string& unit, const std::string& placement, const std::string&) override {
        show(false, unit, placement);
    }
    void load_rewarded(const std::string& unit) override { load(true, unit); }
    bool is_rewarded_ready(const std::string& unit) const override { return ready(true, unit); }
    void show_rewarded(const std::string& unit, const std::string& placement, const std::string&) override {
        show(true, unit, placement);
    }

    void pump(world& w) override;
    bool covering() const override { return card_.active; }

    // ---- what the card's controls do (the house_ad_control component)
    /// The close button: ends the card (a rewarded one before its count ends
    /// forfeits the reward).
    void close_card(world& w);
    /// A press on the card's art or on the banner.
    void click_card();
    void click_banner(const std::string& unit);

    /// Seconds of real time a shown card has been up (0 when none).
    double card_seconds() const;
    /// The card's close button can be pressed.
    bool close_offered() const;

    static constexpr double kMinLoad = 0.5, kMaxLoad = 2.0;  // seconds of real time
    static constexpr double kInterstitialClose = 2.0;        // close button after this
    static constexpr double kRewardCountdown = 5.0;          // reward when this runs out
    static constexpr float kBannerWidth = 320, kBannerHeight = 50;  // canvas units

private:
    struct slot {
        bool ready = false;
        double due = -1;  // real time a load in flight completes; < 0 none
    };
    struct card_state {
        bool active = false;
        bool rewarded = false;
        bool granted = false;
        std::string unit, placement;
        double since = 0;
        int variant = 0;
        object_id root{};
    };
    struct banner_state {
        bool created = false, shown = false, loaded = false;
        double due = -1;
        banner_position where = banner_position::bottom_center;
        color background{1, 1, 1, 1};
        object_id root{};
    };

    void load(bool rewarded, const std::string& unit);
    bool ready(bool rewarded, const std::string& unit) const;
    void show(bool rewarded, const std::string& unit, const std::string& placement);
    double now() const;
    double load_delay();
    ad_info info(bool rewarded, const std::string& unit) const;
    void build_card(world& w);
    void update_card(world& w);
    void build_banner(world& w, const std::string& unit, banner_state& b);
    void place_banner(world& w, banner_state& b);

    std::function<double()> clock_;
    random rng_;
    bool initialised_ = false;
    std::map<std::pair<bool, std::string>, slot> slots_;  // (rewarded?, unit)
    std::map<std::string, banner_state> banners_;
    card_state card_;
};

/// Registers the component of the house cards' controls (the app calls it
/// with the other types).
void register_house_ad_types();

/// The desktop's social SDK: initialised at once; activation goes to the log.
class desktop_social final : public social_service {
public:
    bool is_initialized() const override { return initialised_; }
    void init(std::function<void()> on_complete, std::function<void(bool)> on_hide) override;
    void activate_app() override;

private:
    bool initialised_ = false;
};

}  // namespace qm
