/*
 * Plays the part of an ad network and a social SDK in memory, with results that come from calls
 * instead of a server. Game-side requests such as load and show record state per format and unit
 * in units_, with extra banner state in banners_. The script-side calls then pick a unit, check
 * that state, change it and post the matching event. A full-screen ad usually goes through load,
 * finish_load, show, display and close, and a step out of turn is refused unless forced. The
 * social half works the same way: init stores the callbacks, and finish_init and set_game_shown
 * queue them.
 */
#include "platform/backends/scripted_ads.hpp"

namespace qm {

const char* format_name(ad_format f) {
    switch (f) {
        case ad_format::banner: return "banner";
        case ad_format::interstitial: return "interstitial";
        case ad_format::rewarded: return "rewarded";
    }
    // Reached only by a value outside the enum, since the switch handles each enumerator.
    return "?";
}

// The flag is set at once while the event is only posted, so is_initialized() can be true before
// listeners hear of it. A repeated call posts the event again.
void scripted_ads::initialize() {
    ++init_calls_;
    initialised_ = true;
    post(sdk_initialized, ad_sdk_configuration{true});
}

void scripted_ads::create_banner(const std::string& unit, banner_position where) {
    banner_state& b = banners_[unit];
    b.created = true;
    b.position = where;
    // Only creates the entry: units() reads units_, so without it pick() could not find a banner
    // that was created but not yet shown.
    units_[{ad_format::banner, unit}];
}

void scripted_ads::set_banner_background_color(const std::string& unit, color c) { banners_[unit].background = c; }

void scripted_ads::show_banner(const std::string& unit) {
    banners_[unit].shown = true;
    // A shown banner keeps loading its creatives on its own.
    unit_state& s = units_[{ad_format::banner, unit}];
    // Counts each show call, even for a banner already shown; the loading flag is what lets
    // finish_load complete without force.
    ++s.load_requests;
    s.loading = true;
}

void scripted_ads::hide_banner(const std::string& unit) { banners_[unit].shown = false; }

bool scripted_ads::is_interstitial_ready(const std::string& unit) const {
    auto it = units_.find({ad_format::interstitial, unit});
    return it != units_.end() && it->second.ready;
}

bool scripted_ads::is_rewarded_ready(const std::string& unit) const {
    auto it = units_.find({ad_format::rewarded, unit});
    return it != units_.end() && it->second.ready;
}

// Looks across formats: a rewarded ad on screen also blocks an interstitial. Banners don't count,
// because show() is what sets showing and it is called for full-screen formats only.
bool scripted_ads::covering() const {
    for (auto& [k, s] : units_)
        if (s.showing) return true;
    return false;
}

void scripted_ads::load(ad_format f, const std::string& unit) {
    // Also while an ad is ready: the script may report it loaded again.
    unit_state& s = units_[{f, unit}];
    ++s.load_requests;
    s.loading = true;
}

// Only moves the state; the displayed event waits for the script to call display(). Readiness is
// checked before covering, so a unit without an ad gets -24 even while another ad is on screen.
void scripted_ads::show(ad_format f, const std::string& unit) {
    unit_state& s = units_[{f, unit}];
    ++s.show_requests;
    if (!s.ready) {
        // As the mediation SDK does: a show without an ad fails to display.
        post(events_of(f)->display_failed, unit, ad_error_info{-24, "no ad ready"}, info(f, unit));
        return;
    }
    // The ad stays ready after this refusal, so the same unit can be shown once the other ad is
    // closed or has failed.
    if (covering()) {
        post(events_of(f)->display_failed, unit, ad_error_info{-23, "another ad is showing"}, info(f, unit));
        return;
    }
    // Showing uses up the loaded ad: the next show needs another finish_load or preload first.
    s.ready = false;
    s.showing = true;
    ++s.shows;
}

void scripted_ads::preload(ad_format f, const std::string& unit) {
    unit_state& s = units_[{f, unit}];
    s.ready = true;
    s.loading = false;
}

// Null for a banner, whose events live in a separate object; callers must deal with banners before
// they dereference the result.
full_screen_events* scripted_ads::events_of(ad_format f) {
    if (f == ad_format::interstitial) return &interstitial;
    if (f == ad_format::rewarded) return &rewarded;
    return nullptr;
}

ad_info scripted_ads::info(ad_format f, const std::string& unit) const {
    ad_info i;
    i.ad_unit_id = unit;
    i.format = format_name(f);
    i.network_name = "scripted";
    return i;
}

// Fills in an empty unit in place. With only "a" used for the format it becomes "a"; with "a" and
// "b" the call fails and asks for a name. A name that was given is accepted without checking that
// it was ever used.
bool scripted_ads::pick(ad_format f, std::string& unit, std::string& error) {
    if (!unit.empty()) return true;
    std::vector<std::string> all = units(f);
    if (all.size() == 1) {
        unit = all.front();
        return true;
    }
    error = all.empty() ? std::string("no ") + format_name(f) + " ad unit has been used yet"
                        : std::string("more than one ") + format_name(f) + " ad unit: name the \"unit\"";
    return false;
}

std::vector<std::string> scripted_ads::units(ad_format f) const {
    std::vector<std::string> out;
    for (auto& [k, s] : units_)
        if (k.first == f) out.push_back(k.second);
    return out;
}

// Looks up without adding an entry, so asking about an unknown unit doesn't make it count in
// units(). The shared default stands in for it; otherwise the reference follows the live entry as
// its state changes.
const scripted_ads::unit_state& scripted_ads::state(ad_format f, const std::string& unit) const {
    static const unit_state none;
    auto it = units_.find({f, unit});
    return it == units_.end() ? none : it->second;
}

const scripted_ads::banner_state& scripted_ads::banner_of(const std::string& unit) const {
    static const banner_state none;
    auto it = banners_.find(unit);
    return it == banners_.end() ? none : it->second;
}

// The unit is taken by value so that pick() can fill it in without touching the caller's string.
// The state changes before the event is posted, so a listener that asks whether the ad is ready
// sees the result of this load.
bool scripted_ads::finish_load(ad_format f, std::string unit, bool ok, int code, std::string& error, bool force) {
    if (!pick(f, unit, error)) return false;
    unit_state& s = units_[{f, unit}];
    if (!s.loading && !force) {
        error = std::string("no ") + format_name(f) + " load is in flight for " + unit;
        return false;
    }
    // Several requests end with this one completion; a second one needs a new request or force.
    s.loading = false;
    if (ok) {
        if (f != ad_format::banner) s.ready = true;
        if (f == ad_format::banner)
            post(banner.loaded, unit, info(f, unit));
        else
            post(events_of(f)->loaded, unit, info(f, unit));
    } else {
        // A failed load leaves ready alone, so an ad loaded earlier can still be shown.
        ad_error_info e{code, "no fill"};
        if (f == ad_format::banner)
            post(banner.load_failed, unit, e);
        else
            post(events_of(f)->load_failed, unit, e);
    }
    return true;
}

bool scripted_ads::showing_or_forced(ad_format f, const std::string& unit, bool force, std::string& error) const {
    if (force || state(f, unit).showing) return true;
    error = std::string("no ") + format_name(f) + " ad is showing";
    return false;
}

bool scripted_ads::display(ad_format f, std::string unit, std::string& error, bool force) {
    if (f == ad_format::banner) {
        error = "a banner has no display event";
        return false;
    }
    if (!pick(f, unit, error)) return false;
    if (!showing_or_forced(f, unit, force, error)) return false;
    // Leaves showing set, so the ad still covers the game until close() or fail_display() ends it.
    post(events_of(f)->displayed, unit, info(f, unit));
    return true;
}

bool scripted_ads::fail_display(ad_format f, std::string unit, int code, std::string& error, bool force) {
    if (f == ad_format::banner) {
        error = "a banner has no display failure";
        return false;
    }
    if (!pick(f, unit, error)) return false;
    unit_state& s = units_[{f, unit}];
    if (!showing_or_forced(f, unit, force, error)) return false;
    s.showing = false;
    post(events_of(f)->display_failed, unit, ad_error_info{code, "failed to display"}, info(f, unit));
    return true;
}

bool scripted_ads::click(ad_format f, std::string unit, std::string& error, bool force) {
    if (!pick(f, unit, error)) return false;
    if (f == ad_format::banner) {
        // A banner is judged by its shown flag, because show_banner() never sets showing in
        // unit_state.
        if (!banner_of(unit).shown && !force) {
            error = "the banner " + unit + " is not shown";
            return false;
        }
        post(banner.clicked, unit, info(f, unit));
        return true;
    }
    if (!showing_or_forced(f, unit, force, error)) return false;
    post(events_of(f)->clicked, unit, info(f, unit));
    return true;
}

bool scripted_ads::reward(std::string unit, const ad_reward& r, std::string& error, bool force) {
    if (!pick(ad_format::rewarded, unit, error)) return false;
    if (!showing_or_forced(ad_format::rewarded, unit, force, error)) return false;
    // Doesn't end the ad: close() is still needed, and a reward after it is refused unless forced.
    post(rewarded.reward_received, unit, r, info(ad_format::rewarded, unit));
    return true;
}

bool scripted_ads::close(ad_format f, std::string unit, std::string& error, bool force) {
    if (f == ad_format::banner) {
        error = "a banner is not closed";
        return false;
    }
    if (!pick(f, unit, error)) return false;
    unit_state& s = units_[{f, unit}];
    if (!showing_or_forced(f, unit, force, error)) return false;
    // Cleared before the event is posted, so a listener may show the next ad without being told
    // that this one covers it.
    s.showing = false;
    post(events_of(f)->hidden, unit, info(f, unit));
    return true;
}

bool scripted_ads::banner_event(const std::string& what, std::string unit, std::string& error) {
    if (!pick(ad_format::banner, unit, error)) return false;
    ad_info i = info(ad_format::banner, unit);
    if (what == "revenue")
        post(banner.revenue_paid, unit, i);
    else if (what == "expand")
        post(banner.expanded, unit, i);
    else if (what == "collapse")
        post(banner.collapsed, unit, i);
    else {
        error = "a banner event is \"revenue\", \"expand\" or \"collapse\"";
        return false;
    }
    return true;
}

// ---- social ------------------------------------------------------------------------------

void scripted_social::init(std::function<void()> on_complete, std::function<void(bool)> on_hide) {
    // A second init replaces both callbacks and makes finish_init possible again.
    ++init_calls_;
    init_pending_ = true;
    on_complete_ = std::move(on_complete);
    on_hide_ = std::move(on_hide);
}

bool scripted_social::finish_init(bool ok) {
    if (!init_pending_) return false;
    init_pending_ = false;
    initialised_ = ok;
    // Queued for a failed init too; is_initialized() is what tells the two outcomes apart.
    if (on_complete_) queue_.post(on_complete_);
    return true;
}

bool scripted_social::set_game_shown(bool shown) {
    if (!on_hide_) return false;
    // The handler is copied into the queued call, so a later init that replaces on_hide_ doesn't
    // change a call already waiting. It receives true when the game is visible.
    queue_.post([h = on_hide_, shown] { h(shown); });
    return true;
}

}  // namespace qm
