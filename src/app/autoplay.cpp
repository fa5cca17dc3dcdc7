#include "app/autoplay.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "ads/RewardedAD.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/money_scr.hpp"
#include "game/rules.hpp"
#include "game/scene_roles.hpp"
#include "platform/backends/house_ads.hpp"
#include "platform/input.hpp"
#include "platform/random.hpp"
#include "platform/scene_file.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "ships/oil_ship_scr.hpp"

namespace app {

namespace {

using game::upgrade;
using game::splash_scr;

constexpr upgrade kBuyable[] = {upgrade::road, upgrade::boat, upgrade::income};
constexpr int kLastIsland = game::rules::last_island();
constexpr float kTutorialGift = game::rules::tutorial_gift;  // spent on canal 1 during the tutorial
constexpr double kMinute = 60;
// Purchases one look at the panel may make; more than enough for a balance
// that covers several cheap buttons at once.
constexpr int kMaxPurchasesPerLook = 16;

int counted_boats(const qm::store& s) {
    return s.get_int(splash_scr::player_1_count) + s.get_int(splash_scr::player_2_count) +
           s.get_int(splash_scr::player_3_count) + s.get_int(splash_scr::player_4_count);
}

int level_of(const qm::store& s, upgrade u) { return s.get_int(game::ui_scr::level_key(u)); }

bool island_needs_met(const qm::store& s) {
    const game::island_requirement* n = game::ui_scr::next_island(level_of(s, upgrade::island));
    return n && level_of(s, upgrade::road) >= n->road && counted_boats(s) >= n->boats &&
           level_of(s, upgrade::income) >= n->income;
}

/// The finished tutorial: canal 1 bought with the gift, the first boat sailing.
void finished_tutorial(qm::store& s) {
    splash_scr::write_first_run_defaults(s);
    s.set_int(splash_scr::tutorial, 1);
    s.set_int(splash_scr::add_road, 2);
    s.set_int(splash_scr::open_road_no, 1);
    s.set_int(splash_scr::upgrade_count, 1);
}

std::string label_text(qm::world& w, const game::ui_scr& ui, upgrade u) {
    qm::object_id id = u == upgrade::road     ? ui.add_road_money_text
                       : u == upgrade::boat   ? ui.add_boat_money_text
                       : u == upgrade::income ? ui.income_money_text
                                              : ui.add_island_money_text;
    qm::object* o = w.get(id);
    auto* t = o ? o->get<qm::ui_text>() : nullptr;
    return t ? t->text : std::string();
}

/// A special ship as the player answers it: its offer pop-up, its badge and
/// the controls behind them.
struct ship_controls {
    qm::object_id popup, badge;
    std::function<void()> accept, decline, press_badge;
    bool answered = false;  // the pop-up now open has been answered
};

/// One autoplay game: the player's decisions and the bookkeeping of the report.
class player {
public:
    player(session& s, game::ui_scr& ui, const autoplay_settings& a, uint64_t seed, autoplay_report& r)
        : w_(s.world), store_(*s.store), ui_(ui), a_(a), r_(r), taps_rng_(seed ^ 0x7a9b3c5d1e2f4061ULL) {
        if (a_.ads == ad_choice::none) return;
        house_ = dynamic_cast<qm::house_ads*>(s.ads.get());
        if (!house_) return;
        subs_.push_back(house_->interstitial.displayed.subscribe([this](auto&, auto&) { ++r_.ads.interstitials; }));
        subs_.push_back(house_->rewarded.reward_received.subscribe([this](auto&, auto&, auto&) { ++r_.ads.rewards; }));
        if (auto* f = w_.find_component<game::fisherman_boat_scr>())
            ships_.push_back({f->fisherman_option_ui, f->video_uiuse, [f] { f->fish_onay_click(); },
                              [f] { f->fish_red_click(); }, [f] { f->fish_button_click(); }});
        if (auto* o = w_.find_component<game::oil_ship_scr>())
            ships_.push_back({o->oil_ship_option_ui, o->video_uiuse, [o] { o->oil_ship_onay_click(); },
                              [o] { o->oil_ship_red_click(); }, [o] { o->oil_ship_button_click(); }});
    }

    void play() {
        const double step = 1.0 / a_.fps;
        const auto frames = static_cast<long long>(std::llround(a_.hours * 3600 * a_.fps));
        last_balance_ = balance();
        for (long long f = 0; f < frames; ++f) {
            if (w_.time() + 1e-9 >= next_look_) {
                // Behind a full-screen ad the player can only close it.
                if (answer_ads()) look();
                next_look_ += a_.decision_seconds;
            }
            if (a_.taps_per_second > 0 && w_.time() + 1e-9 >= next_tap_) {
                if (!covered()) tap();
                next_tap_ += 1.0 / a_.taps_per_second;
            }
            if (house_) {
                if (covered()) r_.ads.covered_seconds += step;
                step_counting_bonuses(step);
            } else {
                w_.step(step);
            }
            if (w_.time() + 1e-9 >= next_sample_) {
                sample();
                next_sample_ += kMinute;
            }
        }
        finish();
    }

private:
    double balance() const { return store_.get_float(splash_scr::money); }
    bool covered() const { return house_ && house_->covering(); }

    /// Closes a full-screen ad once that loses nothing (an interstitial when
    /// its close button is there, a rewarded ad once it has paid), answers an
    /// offer that has just opened, and presses a waiting ship's badge when an
    /// ad is ready for it. False while an ad still covers the game.
    bool answer_ads() {
        if (!house_) return true;
        if (house_->covering()) {
            const bool done = house_->card_rewarded() ? house_->reward_granted() : house_->close_offered();
            if (!done) return false;
            house_->close_card(w_);
        }
        const bool accept = a_.ads == ad_choice::accept;
        for (ship_controls& ship : ships_) {
            const qm::object* popup = w_.get(ship.popup);
            const bool open = popup && popup->shown();
            if (!open) {
                ship.answered = false;
            } else if (!ship.answered) {
                ship.answered = true;
                ++r_.ads.offers;
                accept ? ship.accept() : ship.decline();
            }
            // An accepted offer whose ad did not show (none was ready, or it
            // failed): the badge asks again once one is.
            const qm::object* badge = w_.get(ship.badge);
            if (accept && !open && badge && badge->shown() && !house_->covering() && rewarded_ready()) ship.press_badge();
        }
        return !house_->covering();
    }

    bool rewarded_ready() const {
        const game::RewardedAD* ad = game::RewardedAD::Instance(w_);
        return ad && house_->is_rewarded_ready(ad->ad_unit());
    }

    /// One step; money beyond the gates' payments in it is a ship's bonus.
    void step_counting_bonuses(double step) {
        const double before = balance();
        qm::log::take_lines();
        w_.step(step);
        int gates = 0;
        for (const std::string& line : qm::log::take_lines()) gates += line == "addmoney" ? 1 : 0;
        const qm::object* cam = w_.main_camera();
        const auto* money = cam ? cam->get<game::money_scr>() : nullptr;
        const double gate_money = money ? gates * static_cast<double>(money->money_amount) : 0;
        // The balance is a 32-bit float: sums of millions are off by a few
        // units, while a bonus is about a minute of income.
        const double noise = std::max(0.5, 1e-5 * balance());
        if (const double extra = balance() - before - gate_money; extra > noise) {
            ++r_.ads.bonuses;
            r_.ads.bonus_money += extra;
        }
    }

    /// Buys the cheapest active upgrade until none is, or saves for the island
    /// once its needs are met.
    void look() {
        for (int i = 0; i < kMaxPurchasesPerLook; ++i) {
            ui_.set_buttons();
            std::optional<upgrade> pick;
            if (island_needs_met(store_)) {
                if (ui_.active(upgrade::island)) pick = upgrade::island;
            } else {
                for (upgrade u : kBuyable)
                    if (ui_.active(u) && (!pick || ui_.price(u) < ui_.price(*pick))) pick = u;
            }
            if (!pick || !buy(*pick)) return;
        }
    }

    bool buy(upgrade u) {
        const int before = level_of(store_, u);
        const double price = ui_.price(u);
        const double was = balance();
        ui_.press(u);
        const int after = level_of(store_, u);
        if (after <= before) return false;  // the panel refused
        const double now = w_.time();
        const double from = r_.purchases.empty() ? 0.0 : r_.purchases.back().time;
        if (now - from > r_.longest_wait || r_.purchases.empty()) {
            r_.longest_wait = now - from;
            r_.longest_wait_from = from;
        }
        spent_ += was - balance();
        r_.purchases.push_back({now, u, after, price, balance()});
        boats_stale_ = true;
        if (!r_.capped_at && all_max()) r_.capped_at = now;
        return true;
    }

    /// Every button shows "MAX" (the island button: the last island bought).
    bool all_max() const {
        if (level_of(store_, upgrade::island) < kLastIsland) return false;
        for (upgrade u : kBuyable)
            if (label_text(w_, ui_, u) != "MAX") return false;
        return true;
    }

    /// One tap on a random lane boat. The boats are looked up again only after
    /// a purchase: walking the whole scene for every tap would cost more than
    /// the frames in between.
    void tap() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (boats_stale_) find_boats();
            if (boats_.empty()) return;
            const auto pick = static_cast<size_t>(taps_rng_.range(static_cast<int>(boats_.size())));
            if (qm::object* target = w_.get(boats_[pick])) {
                w_.input().tap_object(*target);
                ++r_.taps;
                return;
            }
            boats_stale_ = true;  // a boat went (the tutorial's first one gives way)
        }
    }

    void find_boats() {
        boats_.clear();
        for (const char* tag : {"player_1", "player_2", "player_3", "player_4"})
            for (qm::object* body : w_.find_all_by_tag(tag))
                if (qm::object* boat = game::boat_of_body(*body))
                    if (qm::object* target = game::boat_tap_target(*boat)) boats_.push_back(target->id());
        boats_stale_ = boats_.empty();  // none yet: the restore makes them on the first frame
    }

    void sample() {
        const double now_balance = balance();
        auto* permin = game::PerminCalculator::Instance(w_);
        r_.minutes.push_back({w_.time(), permin ? permin->totalIncomePerMinute : 0.0,
                              now_balance - last_balance_ + spent_, now_balance});
        last_balance_ = now_balance;
        spent_ = 0;
        qm::log::take_lines();  // the game's diagnostic lines are not wanted here
    }

    void finish() {
        for (upgrade u : {upgrade::road, upgrade::boat, upgrade::income, upgrade::island})
            r_.levels[static_cast<size_t>(u)] = level_of(store_, u);
        r_.boats = counted_boats(store_);
        r_.balance = balance();
        r_.game_seconds = w_.time();
    }

    qm::world& w_;
    qm::store& store_;
    game::ui_scr& ui_;
    const autoplay_settings& a_;
    autoplay_report& r_;
    qm::random taps_rng_;
    qm::house_ads* house_ = nullptr;  // with --ads
    std::vector<ship_controls> ships_;
    std::vector<qm::subscription> subs_;
    std::vector<qm::object_id> boats_;  // tap children of the lane boats
    bool boats_stale_ = true;
    double next_look_ = 0, next_tap_ = 0, next_sample_ = kMinute;
    double last_balance_ = 0, spent_ = 0;
};

/// Two decimals: game times and money, without the float noise.
double rounded(double v) { return std::round(v * 100) / 100; }

std::string minutes_text(double seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f min", seconds / 60);
    return buf;
}

}  // namespace

const char* ad_choice_name(ad_choice c) {
    switch (c) {
        case ad_choice::none: return "none";
        case ad_choice::accept: return "accept";
        case ad_choice::decline: return "decline";
    }
    return "?";
}

const char* upgrade_name(upgrade u) {
    switch (u) {
        case upgrade::road: return "road";
        case upgrade::boat: return "boat";
        case upgrade::income: return "income";
        case upgrade::island: return "island";
    }
    return "?";
}

bool run_autoplay(session& s, const autoplay_settings& a, uint64_t seed, autoplay_report& out, std::string& error) {
    out = {};
    out.settings = a;
    out.seed = seed;
    const auto wall_start = std::chrono::steady_clock::now();
    finished_tutorial(*s.store);
    if (a.ads != ad_choice::none) {
        // The ads are watched at the game's pace: the network's clock is game time.
        qm::world& w = s.world;
        use_house_services(s, seed, [&w] { return w.time(); });
    }
    if (!qm::load_scene(s.world, game_scene)) {
        error = "cannot load the game scene";
        return false;
    }
    qm::object* cam = s.world.main_camera();
    auto* ui = cam ? cam->get<game::ui_scr>() : nullptr;
    if (!ui) {
        error = "the game scene has no upgrade panel (ui_scr on the main camera)";
        return false;
    }
    out.start_balance = kTutorialGift - ui->price(upgrade::road, 1);
    s.store->set_float(splash_scr::money, static_cast<float>(out.start_balance));
    player(s, *ui, a, seed, out).play();
    out.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    return true;
}

std::string report_json(const autoplay_report& r) {
    nlohmann::ordered_json j;
    j["settings"] = {{"hours", r.settings.hours},
                     {"seed", r.seed},
                     {"taps_per_second", r.settings.taps_per_second},
                     {"fps", r.settings.fps},
                     {"decision_seconds", r.settings.decision_seconds},
                     {"ads", ad_choice_name(r.settings.ads)}};
    j["start_balance"] = rounded(r.start_balance);
    // Filled apart and then put in: the ordered object keeps its members in a
    // vector, so references into it do not survive the next member.
    nlohmann::ordered_json purchases = nlohmann::ordered_json::array(), islands = nlohmann::ordered_json::array(),
                           minutes = nlohmann::ordered_json::array();
    for (const autoplay_purchase& p : r.purchases) {
        purchases.push_back({{"time", rounded(p.time)},
                             {"upgrade", upgrade_name(p.what)},
                             {"level", p.level},
                             {"price", rounded(p.price)},
                             {"balance", rounded(p.balance)}});
        if (p.what == upgrade::island) islands.push_back({{"level", p.level}, {"time", rounded(p.time)}});
    }
    for (const autoplay_minute& m : r.minutes)
        minutes.push_back({{"time", rounded(m.time)},
                           {"estimate", rounded(m.estimate)},
                           {"earned", rounded(m.earned)},
                           {"balance", rounded(m.balance)}});
    j["purchases"] = std::move(purchases);
    j["islands"] = std::move(islands);
    j["minutes"] = std::move(minutes);
    j["longest_wait"] = {{"seconds", rounded(r.longest_wait)}, {"from", rounded(r.longest_wait_from)}};
    j["capped_at"] = r.capped_at ? nlohmann::ordered_json(rounded(*r.capped_at)) : nlohmann::ordered_json(nullptr);
    j["final"] = {{"road", r.levels[0]},    {"boat", r.levels[1]},     {"income", r.levels[2]},
                  {"island", r.levels[3]},  {"boats", r.boats},        {"balance", rounded(r.balance)},
                  {"time", rounded(r.game_seconds)}, {"taps", r.taps}};
    j["ads"] = {{"offers", r.ads.offers},
                {"rewards", r.ads.rewards},
                {"bonuses", r.ads.bonuses},
                {"bonus_money", rounded(r.ads.bonus_money)},
                {"interstitials", r.ads.interstitials},
                {"covered_seconds", rounded(r.ads.covered_seconds)}};
    j["wall_seconds"] = rounded(r.wall_seconds);
    return j.dump(1) + "\n";
}

std::string report_summary(const autoplay_report& r) {
    std::string out;
    for (const autoplay_purchase& p : r.purchases)
        if (p.what == upgrade::island) out += "island " + std::to_string(p.level) + " at " + minutes_text(p.time) + "\n";
    out += "purchases: " + std::to_string(r.purchases.size()) + "; longest wait " + minutes_text(r.longest_wait) +
           " from " + minutes_text(r.longest_wait_from) + "\n";
    out += r.capped_at ? "everything bought at " + minutes_text(*r.capped_at) + "\n"
                       : "not everything bought after " + minutes_text(r.game_seconds) + "\n";
    char buf[160];
    std::snprintf(buf, sizeof buf, "final: road %d, boat %d, income %d, island %d, %d boats, balance %.0f\n",
                  r.levels[0], r.levels[1], r.levels[2], r.levels[3], r.boats, r.balance);
    out += buf;
    if (r.settings.ads != ad_choice::none) {
        std::snprintf(buf, sizeof buf, "ads (%s): %d offers, %d bonuses paying %.0f, %d interstitials\n",
                      ad_choice_name(r.settings.ads), r.ads.offers, r.ads.bonuses, r.ads.bonus_money,
                      r.ads.interstitials);
        out += buf;
    }
    std::snprintf(buf, sizeof buf, "%.1f h of game time in %.1f s of wall time (%ld taps)\n", r.game_seconds / 3600,
                  r.wall_seconds, r.taps);
    out += buf;
    return out;
}

int run_autoplay_cli(const options& o) {
    std::ofstream report;
    if (!o.report.empty()) {
        report.open(o.report);
        if (!report) {
            std::fprintf(stderr, "quillmoor: cannot write the report %s\n", o.report.c_str());
            return 1;
        }
    }
    session s;
    std::string error;
    if (!open_session(s, o, storage::memory, error)) {
        std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 1;
    }
    autoplay_settings a;
    a.hours = o.hours;
    a.taps_per_second = o.taps_per_second;
    a.fps = o.fps_set ? o.fps : a.fps;
    a.ads = o.ads == "accept" ? ad_choice::accept : o.ads == "decline" ? ad_choice::decline : ad_choice::none;
    autoplay_report r;
    if (!run_autoplay(s, a, o.seed, r, error)) {
        std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 1;
    }
    std::fputs(report_summary(r).c_str(), stdout);
    if (report.is_open()) {
        report << report_json(r);
        report.close();
        if (!report) {
            std::fprintf(stderr, "quillmoor: cannot write the report %s\n", o.report.c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace app
