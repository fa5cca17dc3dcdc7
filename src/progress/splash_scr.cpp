/*
 * Defines the saved progress values, fills in missing ones and brings the rest into the range the
 * game can reach. The keys table drives defaults, resets, type repair and log messages alike. The
 * limits come from the price lists of the upgrade panel, so awake writes defaults and checks, and
 * start checks again. check_saved_values works on whatever store it is given, which lets
 * progress_file try out a document with it. In developer sessions update can also reset the
 * progress and reload the scene.
 */
#include "progress/splash_scr.hpp"

#include <algorithm>
#include <cmath>

#include "economy/money_scr.hpp"
#include "economy/money_text.hpp"
#include "game/rules.hpp"
#include "platform/log.hpp"
#include "upgrades/ui_scr.hpp"

namespace game {

// Order matters: check_saved_values takes entry 0 as the balance, and progress_file indexes its
// values by position. The entries point at the static key strings, so code can tell a key by its
// address.
const std::array<splash_scr::key_info, 12>& splash_scr::keys() {
    static const std::array<key_info, 12> table{{
        {"money", &money, true, 100},
        {"add_road", &add_road, false, 1},
        {"open_road_no", &open_road_no, false, 0},
        {"add_boat", &add_boat, false, 1},
        {"income", &income, false, 1},
        {"add_island", &add_island, false, 1},
        {"player_1_count", &player_1_count, false, 0},
        {"player_2_count", &player_2_count, false, 0},
        {"player_3_count", &player_3_count, false, 0},
        {"player_4_count", &player_4_count, false, 0},
        {"upgrade_count", &upgrade_count, false, 0},
        {"tutorial", &tutorial, false, 0},
    }};
    return table;
}

const splash_scr::key_info* splash_scr::key_by_field(std::string_view field) {
    // Looks for the short field name in the table, not for the key text used in the store.
    for (const key_info& k : keys())
        if (field == k.field) return &k;
    return nullptr;
}

void splash_scr::reflect(qm::type_builder<splash_scr>&) {}

void splash_scr::write_first_run_defaults(qm::store& s) {
    for (const key_info& k : keys()) {
        // Keys that exist are left alone even if their type or value is bad; check_saved_values
        // deals with those afterwards.
        if (s.has(*k.key)) continue;
        if (k.is_float)
            s.set_float(*k.key, k.first_run);
        else
            s.set_int(*k.key, static_cast<int32_t>(k.first_run));
    }
}

// Overwrites existing values but leaves the balance and the tutorial state, which reset_progress
// sets itself.
void splash_scr::reset_levels(qm::store& s) {
    for (const key_info& k : keys())
        if (!k.is_float && k.key != &tutorial) s.set_int(*k.key, static_cast<int32_t>(k.first_run));
}

namespace {

// Under multiplier pricing a level has no end; past this the price product
// (one multiplication per level) would cost more than a frame.
constexpr int kMultiplierLevelCap = 10000;

// A wrong-typed key reads as the fallback, so asking with two fallbacks exposes it: it answers 1
// and then 2. A stored 1 answers 1 both times and passes.
bool holds_int(const qm::store& s, const std::string& key) {
    return s.has(key) && !(s.get_int(key, 1) == 1 && s.get_int(key, 2) == 2);
}
bool holds_float(const qm::store& s, const std::string& key) {
    return s.has(key) && !(s.get_float(key, 1) == 1 && s.get_float(key, 2) == 2);
}

void report(const splash_scr::key_info& k, const std::string& was, const std::string& now) {
    qm::log::notice(std::string("saved progress: ") + k.field + " was " + was + ", which the game cannot reach; using " + now);
}

}  // namespace

splash_scr::level_caps splash_scr::caps_of(const ui_scr& ui) {
    auto cap = [&](const std::vector<float>& list) {
        // An empty price list still gives 1, because std::clamp needs its upper bound to be no
        // lower than the 1 used as the lower one.
        return ui.multiplier ? kMultiplierLevelCap : std::max(1, static_cast<int>(list.size()));
    };
    // Islands stay bounded by the rules even under multiplier pricing, where the other levels get
    // the large cap.
    return {cap(ui.add_road_money_list), cap(ui.add_boat_money_list), cap(ui.income_money_list),
            std::min(cap(ui.add_island_money_list), rules::last_island())};
}

int splash_scr::check_saved_values(qm::store& s, const level_caps& caps, bool say) {
    int changed = 0;
    // Hides the free function of the same name so that each message below obeys say.
    auto report = [say](const key_info& k, const std::string& was, const std::string& now) {
        if (say) game::report(k, was, now);
    };
    // Wrong-typed keys first: they read as the fallback, so the range checks
    // below would otherwise see a value that is not there.
    for (const key_info& k : keys()) {
        if (!s.has(*k.key) || (k.is_float ? holds_float(s, *k.key) : holds_int(s, *k.key))) continue;
        report(k, "of the wrong type", float_text(k.first_run));
        if (k.is_float)
            s.set_float(*k.key, k.first_run);
        else
            s.set_int(*k.key, static_cast<int32_t>(k.first_run));
        ++changed;
    }
    // key must be the static member itself, not a copy: its address is what finds the table entry
    // for the message. A missing key is not created.
    auto clamp_int = [&](const std::string& key, int lo, int hi) {
        if (!s.has(key)) return;
        const int v = s.get_int(key);
        const int fixed = std::clamp(v, lo, hi);
        if (fixed == v) return;
        for (const key_info& k : keys())
            if (k.key == &key) report(k, std::to_string(v), std::to_string(fixed));
        s.set_int(key, fixed);
        ++changed;
    };
    clamp_int(add_road, 1, caps.add_road);
    clamp_int(add_boat, 1, caps.add_boat);
    clamp_int(income, 1, caps.income);
    clamp_int(add_island, 1, caps.add_island);
    clamp_int(open_road_no, 0, 4);
    // The counter can be no higher than all four upgrade levels at their caps together.
    clamp_int(upgrade_count, 0, caps.add_road + caps.add_boat + caps.income + caps.add_island);
    clamp_int(tutorial, 0, 1);
    // Lane boats: the last island's total is the most the game ever runs.
    int room = rules::stages[std::size(rules::stages) - 1].boats;
    // Earlier lanes claim the room first. With room for 10 and lanes of 6, 3, 4 and 2, the room
    // shrinks from 10 to 4 to 1, so the third lane is cut to 1 and the fourth to 0.
    for (const std::string* lane : lane_count) {
        clamp_int(*lane, 0, room);
        room -= std::max(0, s.get_int(*lane));
    }
    if (s.has(money)) {
        const float m = s.get_float(money);
        // std::clamp would let NaN through, since its comparisons are all false, so NaN becomes
        // the first-run balance. Infinities clamp to the floor or the cap.
        const float fixed = std::isnan(m) ? keys()[0].first_run : std::clamp(m, money_floor, money_cap);
        if (!(fixed == m)) {
            report(keys()[0], std::isnan(m) ? "nan" : std::isinf(m) ? (m > 0 ? "inf" : "-inf") : float_text(m),
                   float_text(fixed));
            s.set_float(money, fixed);
            ++changed;
        }
    }
    return changed;
}

void splash_scr::awake() {
    write_first_run_defaults(w().progress());
    check_values();
}

// Again before the first frame: a panel made after this component (a test
// world built in code) has its price lists only now.
void splash_scr::start() { check_values(); }

void splash_scr::check_values() {
    // The panel may sit on this object or on the main camera. With neither there are no caps to
    // check against, and the store is left as it is.
    const ui_scr* ui = obj().get<ui_scr>();
    if (!ui)
        if (qm::object* cam = w().main_camera()) ui = cam->get<ui_scr>();
    if (ui) check_saved_values(w().progress(), caps_of(*ui));
}

void splash_scr::update() {
    // They wipe progress from an ordinary keyboard, so only a developer
    // session (--dev) listens for them.
    if (!w().svc().developer) return;
    struct reset {
        const char* key;
        float balance;
        int tutorial_state;
    };
    // Only "a" puts the tutorial back to 0, and it leaves an empty balance instead of the
    // first-run 100.
    static constexpr reset resets[] = {{"s", 500, 1}, {"d", 99000000, 1}, {"a", 0, 0}};
    for (const reset& r : resets)
        if (w().input().key_released_this_frame(r.key)) reset_progress(r.balance, r.tutorial_state);
}

void splash_scr::reset_progress(float balance, int tutorial_state) {
    qm::store& s = w().progress();
    s.set_float(money, balance);
    reset_levels(s);
    s.set_int(tutorial, tutorial_state);
    if (qm::object* cam = w().main_camera()) {
        if (auto* ui = cam->get<ui_scr>()) ui->set_buttons();
        if (auto* m = cam->get<money_scr>()) m->money_update();
    }
    // Asked for last, once the store holds the new values, so the reloaded scene starts from them.
    w().request_scene(w().scene_name());
}

}  // namespace game
