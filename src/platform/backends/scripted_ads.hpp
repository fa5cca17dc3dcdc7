#pragma once
// An ad network and a social service whose every outcome is decided by the
// caller: tests and the headless driver. Requests only change state; the
// script then completes a load, shows, fails, clicks, rewards or closes, and
// the matching event is queued for the next pump, as a real SDK would send it.
#include <map>
#include <string>
#include <vector>

#include "platform/ads.hpp"

namespace qm {

enum class ad_format : uint8_t { banner, interstitial, rewarded };
/// "banner", "interstitial", "rewarded".
const char* format_name(ad_format f);

class scripted_ads final : public ad_network {
public:
    /// One ad unit of one format, as the network holds it.
    struct unit_state {
        int load_requests = 0;  // loads asked for since creation
        bool loading = false;   // a load is in flight (repeated requests join it)
        bool ready = false;     // a loaded ad waits to be shown
        bool showing = false;   // shown and not yet closed or failed
        int shows = 0;          // show requests that found an ad ready
        int show_requests = 0;  // every show request
    };
    struct banner_state {
        bool created = false;
        bool shown = false;
        banner_position position = banner_position::bottom_center;
        color background{0, 0, 0, 0};
    };

    void set_sdk_key(const std::string& key) override { key_length_ = key.size(); }
    void initialize() override;
    bool is_initialized() const override { return initialised_; }

    void create_banner(const std::string& unit, banner_position where) override;
    void set_banner_background_color(const std::string& unit, color c) override;
    void show_banner(const std::string& unit) override;
    void hide_banner(const std::string& unit) override;

    void load_interstitial(const std::string& unit) override { load(ad_format::interstitial, unit); }
    bool is_interstitial_ready(const std::string& unit) const override;
    void show_interstitial(const std::string& unit, const std::string&, const std::string&) override {
        show(ad_format::interstitial, unit);
    }
    void load_rewarded(const std::string& unit) override { load(ad_format::rewarded, unit); }
    bool is_rewarded_ready(const std::string& unit) const override;
    void show_rewarded(const std::string& unit, const std::string&, const std::string&) override {
        show(ad_format::rewarded, unit);
    }
    bool covering() const override;

    // ---- the script's side. Each returns false with `error` set when the
    // network is not in a state where that can happen (no load in flight, no
    // ad showing); with `force` the event is sent anyway (late or repeated
    // events, as real networks sometimes send them).
    // An empty unit means the only unit of that format seen so far.
    bool finish_load(ad_format f, std::string unit, bool ok, int code, std::string& error, bool force = false);
    bool display(ad_format f, std::string unit, std::string& error, bool force = false);
    bool fail_display(ad_format f, std::string unit, int code, std::string& error, bool force = false);
    bool click(ad_format f, std::string unit, std::string& error, bool force = false);
    bool reward(std::string unit, const ad_reward& r, std::string& error, bool force = false);
    bool close(ad_format f, std::string unit, std::string& error, bool force = false);
    /// Banner only: revenue, expanded, collapsed.
    bool banner_event(const std::string& what, std::string unit, std::string& error);
    /// Makes a unit ready without a load event (an ad the SDK already holds).
    void preload(ad_format f, const std::string& unit);

    const unit_state& state(ad_format f, const std::string& unit) const;
    const banner_state& banner_of(const std::string& unit) const;
    std::vector<std::string> units(ad_format f) const;
    size_t key_length() const { return key_length_; }
    int initialize_calls() const { return init_calls_; }

private:
    using key = std::pair<ad_format, std::string>;
    void load(ad_format f, const std::string& unit);
    void show(ad_format f, const std::string& unit);
    full_screen_events* events_of(ad_format f);
    bool pick(ad_format f, std::string& unit, std::string& error);
    /// True when the unit's ad is on screen, or `force` says to act as if;
    /// otherwise false with the reason in `error`.
    bool showing_or_forced(ad_format f, const std::string& unit, bool force, std::string& error) const;
    ad_info info(ad_format f, const std::string& unit) const;

    std::map<key, unit_state> units_;
    std::map<std::string, banner_state> banners_;
    size_t key_length_ = 0;  // the key itself is a secret and is not kept
    bool initialised_ = false;
    int init_calls_ = 0;
};

/// The social SDK, scripted: initialisation completes (or fails) when the
/// script says so, and the script hides and shows the game.
class scripted_social final : public social_service {
public:
    explicit scripted_social(bool initialised = false) : initialised_(initialised) {}
    bool is_initialized() const override { return initialised_; }
    void init(std::function<void()> on_complete, std::function<void(bool)> on_hide) override;
    void activate_app() override { ++activations_; }

    /// Ends a pending initialisation; false when none was asked for.
    bool finish_init(bool ok);
    /// Covers (shown = false) or uncovers the game; false before any init.
    bool set_game_shown(bool shown);

    int init_calls() const { return init_calls_; }
    int activations() const { return activations_; }

private:
    bool initialised_;
    bool init_pending_ = false;
    int init_calls_ = 0;
    int activations_ = 0;
    std::function<void()> on_complete_;
    std::function<void(bool)> on_hide_;
};

}  // namespace qm
