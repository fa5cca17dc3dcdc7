#pragma once
// The ad mediation and social service interfaces.
//
// Components talk to `ad_network` and `social_service` through the world's
// services (`w.svc().ads`, `w.svc().social`). Requests (load, show, …) return
// at once; what follows is reported through events. Events are queued and
// delivered on the frame loop's thread when the service is pumped, once per
// frame (see `attach_services`), never from inside the call that caused them,
// so a handler may call back into the service freely.
//
// Handlers are subscribed with `subscribe`, which hands back a `subscription`:
// the handler stays subscribed for as long as that object lives. A component
// keeps its subscriptions as members, so a destroyed component hears nothing.
//
//   subs_.push_back(ads.rewarded.loaded.subscribe(
//       [this](const std::string& unit, const qm::ad_info& info) { OnRewardedLoadedEvent(unit, info); }));
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "math.hpp"

namespace qm {

class world;

/// The nine banner positions of the mediation SDK, top-left to bottom-right.
enum class banner_position : uint8_t {
    top_left,
    top_center,
    top_right,
    center_left,
    centered,
    center_right,
    bottom_left,
    bottom_center,
    bottom_right,
};

/// What the SDK tells about one ad.
struct ad_info {
    std::string ad_unit_id;
    std::string format;        // "banner", "interstitial", "rewarded"
    std::string network_name;  // the network that served it
    std::string placement;     // as given to show (may be empty)
    double revenue = 0;        // US dollars; 0 when unknown
};

/// Why a load or a display failed.
struct ad_error_info {
    int code = 0;
    std::string message;
};

/// The reward a rewarded ad grants.
struct ad_reward {
    std::string label;
    int amount = 0;
};

/// What the end of initialisation reports.
struct ad_sdk_configuration {
    bool initialised = true;
};

/// Keeps one handler subscribed while it lives. Move-only; an empty one
/// holds nothing. The event may go first: then it only forgets the handler.
class subscription {
public:
    subscription() = default;
    subscription(std::weak_ptr<void> list, std::function<void()> drop)
        : list_(std::move(list)), drop_(std::move(drop)) {}
    subscription(subscription&& o) noexcept : list_(std::move(o.list_)), drop_(std::move(o.drop_)) { o.drop_ = {}; }
    subscription& operator=(subscription&& o) noexcept {
        if (this != &o) {
            reset();
            list_ = std::move(o.list_);
            drop_ = std::move(o.drop_);
            o.drop_ = {};
        }
        return *this;
    }
    subscription(const subscription&) = delete;
    subscription& operator=(const subscription&) = delete;
    ~subscription() { reset(); }
    void reset() {
        if (drop_ && !list_.expired()) drop_();
        drop_ = {};
        list_.reset();
    }
    explicit operator bool() const { return static_cast<bool>(drop_) && !list_.expired(); }

private:
    std::weak_ptr<void> list_;
    std::function<void()> drop_;
};

/// One event: a list of handlers, called in subscription order.
template <class... Args>
class ad_event {
public:
    using handler = std::function<void(const Args&...)>;

    ad_event() : list_(std::make_shared<list>()) {}
    ad_event(const ad_event&) = delete;
    ad_event& operator=(const ad_event&) = delete;

    [[nodiscard]] subscription subscribe(handler h) {
        uint64_t id = list_->next++;
        list_->entries.push_back({id, std::move(h)});
        std::weak_ptr<list> weak = list_;
        return subscription(list_, [weak, id] {
            if (auto l = weak.lock())
                for (auto& e : l->entries)
                    if (e.id == id) e.h = nullptr;  // compacted at the next emit
        });
    }
    /// Calls every live handler now. Services call it from their pump only.
    void emit(const Args&... a) {
        auto keep = list_;  // a handler may drop the whole service
        std::erase_if(keep->entries, [](const entry& e) { return !e.h; });
        size_t n = keep->entries.size();  // handlers added meanwhile wait for the next event
        for (size_t i = 0; i < n && i < keep->entries.size(); ++i)
            if (handler h = keep->entries[i].h) h(a...);
    }
    /// Live handlers.
    size_t size() const {
        size_t n = 0;
        for (auto& e : list_->entries) n += e.h ? 1 : 0;
        return n;
    }

private:
    struct entry {
        uint64_t id;
        handler h;
    };
    struct list {
        std::vector<entry> entries;
        uint64_t next = 1;
    };
    std::shared_ptr<list> list_;
};

/// Events queued for the next pump, delivered in the order posted.
class event_queue {
public:
    void post(std::function<void()> f) { queue_.push_back(std::move(f)); }
    /// Delivers what was queued before this call; events posted by the
    /// handlers wait for the next pump.
    void pump() {
        std::deque<std::function<void()>> now;
        now.swap(queue_);
        for (auto& f : now) f();
    }
    size_t pending() const { return queue_.size(); }

private:
    std::deque<std::function<void()>> queue_;
};

/// Events of one full-screen format (interstitial or rewarded).
struct full_screen_events {
    ad_event<std::string, ad_info> loaded;
    ad_event<std::string, ad_error_info> load_failed;
    ad_event<std::string, ad_info> displayed;
    ad_event<std::string, ad_error_info, ad_info> display_failed;
    ad_event<std::string, ad_info> clicked;
    ad_event<std::string, ad_info> hidden;  // closed by the player
    ad_event<std::string, ad_info> revenue_paid;
};

struct banner_events {
    ad_event<std::string, ad_info> loaded;
    ad_event<std::string, ad_error_info> load_failed;
    ad_event<std::string, ad_info> clicked;
    ad_event<std::string, ad_info> revenue_paid;
    ad_event<std::string, ad_info> expanded;
    ad_event<std::string, ad_info> collapsed;
};

struct rewarded_events : full_screen_events {
    ad_event<std::string, ad_reward, ad_info> reward_received;
};

/// The ad mediation SDK as the game sees it. Ad unit ids are the per-build
/// configuration values; a unit id the network does not know is served like
/// any other (a real SDK decides per unit on its servers).
class ad_network {
public:
    virtual ~ad_network();

    // ---- start-up
    ad_event<ad_sdk_configuration> sdk_initialized;
    /// The account key (a secret: backends never log or show it).
    virtual void set_sdk_key(const std::string& key) = 0;
    /// Starts the SDK; `sdk_initialized` follows.
    virtual void initialize() = 0;
    virtual bool is_initialized() const = 0;

    // ---- banner
    banner_events banner;
    virtual void create_banner(const std::string& unit, banner_position where) = 0;
    virtual void set_banner_background_color(const std::string& unit, color c) = 0;
    virtual void show_banner(const std::string& unit) = 0;
    virtual void hide_banner(const std::string& unit) = 0;

    // ---- interstitial
    full_screen_events interstitial;
    virtual void load_interstitial(const std::string& unit) = 0;
    virtual bool is_interstitial_ready(const std::string& unit) const = 0;
    virtual void show_interstitial(const std::string& unit, const std::string& placement = {},
                                   const std::string& custom_data = {}) = 0;

    // ---- rewarded
    rewarded_events rewarded;
    virtual void load_rewarded(const std::string& unit) = 0;
    virtual bool is_rewarded_ready(const std::string& unit) const = 0;
    virtual void show_rewarded(const std::string& unit, const std::string& placement = {},
                               const std::string& custom_data = {}) = 0;

    /// Delivers queued events and advances the network's own clock. Called
    /// once per frame on the frame loop's thread (`attach_services` does it).
    virtual void pump(world& w);

    /// True while a full-screen ad covers the game: taps must not reach it.
    virtual bool covering() const { return false; }

protected:
    /// Queues `ev(args…)` for the next pump.
    template <class... Args, class... Vals>
    void post(ad_event<Args...>& ev, Vals&&... vals) {
        queue_.post([&ev, tup = std::make_tuple(Args(std::forward<Vals>(vals))...)]() {
            std::apply([&ev](const Args&... a) { ev.emit(a...); }, tup);
        });
    }
    event_queue queue_;
};

/// The social SDK: initialised once per process; while its own screens cover
/// the game it reports the game hidden, then shown again.
class social_service {
public:
    virtual ~social_service();
    virtual bool is_initialized() const = 0;
    /// Starts the SDK; `on_complete` is called once it is done (test
    /// is_initialized there), `on_hide` (true: the game is shown) whenever
    /// its screens cover or uncover the game. A later init replaces both.
    virtual void init(std::function<void()> on_complete, std::function<void(bool is_game_shown)> on_hide) = 0;
    /// Reports that the app was activated (started or brought back).
    virtual void activate_app() = 0;
    /// Delivers queued callbacks (once per frame, frame loop thread).
    virtual void pump(world& w);

protected:
    event_queue queue_;
};

/// Points the world's services at `ads` and `social` (either may be null)
/// and installs the once-per-frame pump as an end-of-frame hook. The
/// services must outlive the world, or be detached by calling this again
/// with nulls (the hook then does nothing).
void attach_services(world& w, ad_network* ads, social_service* social);

}  // namespace qm
