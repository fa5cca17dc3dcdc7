// The world restore against live play, on the game scene itself. One player
// buys the whole progression in one sitting; a second makes the same
// purchases but restarts the game after every one and goes on buying from
// the restarted game. After every purchase the second player's game must show
// the world of the first, before its restart and after it, and hold the same
// progress: a restart at any point loses nothing and changes nothing to come.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boats/lane_scr.hpp"
#include "boats/road_scr.hpp"
#include "boats/traffic_control_scr.hpp"
#include "platform/backends/scripted_ads.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "support/game_session.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace {

using game::upgrade;

constexpr double kStep = 1.0 / 30;
// Settling after a purchase or a start, in game seconds: until no canal
// drill is left (a drill goes 8 s after its canal is bought) and the picture
// has held still for kQuiet (the growing props and the crescent island's
// change show something new at least every second); after an island
// purchase for at least kSettleIsland (its cover slides 3 s before it goes,
// with nothing else to see).
constexpr double kQuiet = 1.5;
constexpr double kSettleIsland = 3.5;
constexpr double kLook = 0.5;        // how often the picture is taken while settling
constexpr double kSettleMax = 30;    // a world that never settles is a failure of its own
constexpr float kRich = 1e12f;       // every price affordable: the caps alone decide what is on offer

// Both games have an ad network that fills every load a second after it is
// asked for, as a real one would: the special ships come and make their
// offers (nobody answers them).
struct session : game_test::game_session {
    qm::scripted_ads ads;
    double loading_since = -1;

    session() : game_session(kStep) {
        w.end_of_frame.push_back([this](qm::world&) { fill_loads(); });
        qm::attach_services(w, &ads, nullptr);
    }
    ~session() { qm::attach_services(w, nullptr, nullptr); }
    void fill_loads() {
        for (qm::ad_format f : {qm::ad_format::rewarded, qm::ad_format::interstitial}) {
            for (const std::string& unit : ads.units(f)) {
                if (!ads.state(f, unit).loading) continue;
                std::string error;
                ads.finish_load(f, unit, true, 0, error);
            }
        }
    }
    // Money for everything, with the buttons evaluated on it.
    void enrich() {
        store.set_float(game::splash_scr::money, kRich);
        ui().set_buttons();
    }
    // A canal's drill at work (shown until it goes).
    bool drilling() {
        auto* fx = w.main_camera()->get<game::ui_scr_2>();
        for (qm::object_id drill : {fx->yol_1_diril, fx->yol_2_diril, fx->yol_3_diril, fx->yol_4_diril})
            if (qm::object* o = w.get(drill); o && o->shown()) return true;
        return false;
    }
};

// What a player sees of the world, leaving out what moves on its own time:
// the boats themselves (counted per lane instead), pop-ups and effects, the
// fishing boat, which comes back by its own clock after a start, and the
// special ships' offers and badges (special_ship_transient).
struct picture {
    std::multiset<std::string> visible;  // names of objects shown and not shrunk to nothing
    int boats[4] = {0, 0, 0, 0};
    int ready[4] = {0, 0, 0, 0};  // boats that can be tapped and keep their distance
    std::string live_camera;
    qm::vec3 water_scale{0.0f};
    std::map<std::string, std::string> labels;
    bool flags[4] = {false, false, false, false};

    std::string differences(const picture& o) const {
        std::ostringstream out;
        std::vector<std::string> only_a, only_b;
        std::set_difference(visible.begin(), visible.end(), o.visible.begin(), o.visible.end(),
                            std::back_inserter(only_a));
        std::set_difference(o.visible.begin(), o.visible.end(), visible.begin(), visible.end(),
                            std::back_inserter(only_b));
        for (auto& n : only_a) out << "  shown only in the first: " << n << "\n";
        for (auto& n : only_b) out << "  shown only in the second: " << n << "\n";
        for (int i = 0; i < 4; ++i)
            if (boats[i] != o.boats[i]) out << "  lane " << i + 1 << " boats " << boats[i] << " vs " << o.boats[i] << "\n";
        for (int i = 0; i < 4; ++i)
            if (ready[i] != o.ready[i])
                out << "  lane " << i + 1 << " tappable boats " << ready[i] << " vs " << o.ready[i] << "\n";
        if (live_camera != o.live_camera) out << "  camera " << live_camera << " vs " << o.live_camera << "\n";
        if (glm::length(water_scale - o.water_scale) > 1e-4f) out << "  water scale differs\n";
        for (auto& [k, v] : labels)
            if (auto it = o.labels.find(k); it == o.labels.end() || it->second != v)
                out << "  label " << k << ": '" << v << "' vs '" << (it == o.labels.end() ? "?" : it->second) << "'\n";
        for (int i = 0; i < 4; ++i)
            if (flags[i] != o.flags[i]) out << "  flag " << i << " differs\n";
        return out.str();
    }
    bool operator==(const picture& o) const { return differences(o).empty(); }
};

// The special ships' lap is not progress: their offer cards, badges, tap
// hand, work rings, the fishing spot with its fish and the oil strike come
// and go with the ships' own clocks (the fishing boat comes a minute after a
// start), so a live game and a restarted one show them at other moments.
bool special_ship_transient(const std::string& n) {
    static const std::set<std::string> kNames = {"fish_offer",        "oil_offer",        "fish_video_holder",
                                                 "fish_click_holder", "fish_image_holder", "oil_video_holder",
                                                 "oil_image",         "fish_point",        "OilPoint"};
    const bool a_fish = n.size() == 6 && n.rfind("fish_", 0) == 0 && n[5] >= '1' && n[5] <= '9';
    return a_fish || kNames.count(n) > 0;
}

bool skipped(const qm::object& o) {
    const std::string& n = o.name();
    // The walkers a dock boat puts ashore come and go on the boat's own clock.
    const bool ashore = n.rfind("Bungalov_", 0) == 0;
    return o.get<game::lane_scr>() || n == "come_up_money" || n == "fish_ship" || n == "rock_smash_fx" ||
           n == "parilti" || n == "__templates" || ashore || special_ship_transient(n);
}

void collect(const qm::object& o, picture& p) {
    if (skipped(o) || !o.shown()) return;
    const qm::vec3 s = o.lossy_scale();
    if (s.x * s.y * s.z < 1e-9f) return;  // shrunk away
    p.visible.insert(o.name());
    for (size_t i = 0; i < o.child_count(); ++i)
        if (const qm::object* c = o.child(i)) collect(*c, p);
}

// Taken several times a second while settling: two walks over the world,
// one for what is shown, one for the rest.
picture take(session& s) {
    static const char* const kLabels[] = {"add_road_money_text", "add_boat_money_text", "income_money_text",
                                          "add_island_money_text", "add_canal_text"};
    static const std::string kLaneTags[] = {"player_1", "player_2", "player_3", "player_4"};
    picture p;
    for (qm::object* root : s.w.roots()) collect(*root, p);
    int best = -1000000;
    bool sea_found = false;
    std::set<std::string> labelled;  // the first shown object of each label name counts
    s.w.for_each_object([&](qm::object& o) {
        if (!o.shown()) return;
        for (int lane = 0; lane < 4; ++lane)
            if (o.tag() == kLaneTags[lane]) ++p.boats[lane];
        if (auto* v = o.get<qm::virtual_camera>(); v && v->priority > best) {
            best = v->priority;
            p.live_camera = o.name();
        }
        if (!sea_found && o.name() == "sea") {
            sea_found = true;
            p.water_scale = o.local_scale();
        }
        for (const char* n : kLabels)
            if (o.name() == n && labelled.insert(n).second)
                if (auto* t = o.get<qm::ui_text>()) p.labels[n] = t->text;
        // Boats that can be tapped and keep their distance.
        if (auto* lane = o.get<game::lane_scr>(); lane && lane->enabled()) {
            const qm::object* tap = o.child(size_t{1});
            const qm::object* look = o.child(size_t{2});
            const auto* spacing = look ? look->get<game::traffic_control_scr>() : nullptr;
            if (tap && tap->shown() && spacing && spacing->enabled()) ++p.ready[lane->lane() - 1];
        }
    });
    for (int i = 0; i < 4; ++i) p.flags[i] = s.ui().active(static_cast<upgrade>(i));
    return p;
}

// How the player picks among the upgrades on offer (the island always first
// when it is on offer): the cheapest, or a fixed order of preference -- the
// orders reach the lane and canal combinations the cheapest-first player
// never meets (canal 2 open while lane 1 holds one boat, say).
enum class policy { cheapest, roads_first, boats_last };

std::optional<upgrade> choose(game::ui_scr& ui, policy p) {
    if (ui.active(upgrade::island)) return upgrade::island;
    std::vector<upgrade> order;
    switch (p) {
        case policy::cheapest: order = {upgrade::road, upgrade::boat, upgrade::income}; break;
        case policy::roads_first: order = {upgrade::road, upgrade::income, upgrade::boat}; break;
        case policy::boats_last: order = {upgrade::income, upgrade::road, upgrade::boat}; break;
    }
    std::optional<upgrade> best;
    for (upgrade u : order) {
        if (!ui.active(u)) continue;
        if (!best || (p == policy::cheapest && ui.price(u) < ui.price(*best))) best = u;
        if (p != policy::cheapest) break;
    }
    return best;
}

// Runs the game until what a purchase or a start set going has played out
// (see kQuiet), for at least `least` seconds.
void settle(session& s, std::string& failures, double least = 0) {
    const double start = s.w.time();
    picture last = take(s);
    double still_since = start;
    for (;;) {
        s.run(kLook);
        picture now = take(s);
        if (!(now == last)) still_since = s.w.time();
        last = std::move(now);
        const double t = s.w.time();
        if (t - start >= least - 1e-9 && t - still_since >= kQuiet - 1e-9 && !s.drilling()) return;
        if (t - start > kSettleMax) {
            failures += "the world does not settle\n";
            return;
        }
    }
}

// Differences between the int progress keys of two stores (the balance is
// left out: it is topped up for every purchase and earns on its own time).
std::string progress_differences(const qm::store& a, const qm::store& b) {
    std::string out;
    for (const auto& k : game::splash_scr::keys())
        if (!k.is_float && a.get_int(*k.key) != b.get_int(*k.key))
            out += "  " + *k.key + ": " + std::to_string(a.get_int(*k.key)) + " vs " + std::to_string(b.get_int(*k.key)) + "\n";
    return out;
}

std::unique_ptr<session> start_from(const qm::store& saved) {
    auto s = std::make_unique<session>();
    game_test::copy_progress(saved, s->store);
    if (!s->load()) return nullptr;
    return s;
}

class world_restore : public ::testing::TestWithParam<policy> {};

TEST_P(world_restore, a_restart_after_any_purchase_shows_the_same_world_and_buys_on_the_same) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
    qm::log::set_quiet_notices(true);

    std::string failures;
    session live;
    live.store.set_int(game::splash_scr::tutorial, 1);  // the tutorial is another test's business
    ASSERT_TRUE(live.load());
    std::unique_ptr<session> restarted = start_from(live.store);
    ASSERT_TRUE(restarted);
    settle(live, failures);
    settle(*restarted, failures);
    live.enrich();
    restarted->enrich();
    if (std::string d = take(live).differences(take(*restarted)); !d.empty()) failures += "before any purchase:\n" + d;
    int purchases = 0;
    for (int tries = 0; tries < 400 && purchases < 120; ++tries) {
        live.enrich();
        restarted->enrich();
        const std::optional<upgrade> u = choose(live.ui(), GetParam());
        if (!u) {
            if (!live.drilling()) break;  // all bought
            live.run(1);                  // a canal still drilling: wait for it
            restarted->run(1);
            continue;
        }
        ++purchases;
        static const char* const kNames[] = {"road", "boat", "income", "island"};
        const std::string at = "purchase " + std::to_string(purchases) + " (" + kNames[static_cast<int>(*u)] + ")";
        if (!restarted->ui().active(*u)) {
            failures += at + ": not on offer in the restarted game\n";
            break;
        }
        live.ui().press(*u);
        restarted->ui().press(*u);
        const double least = *u == upgrade::island ? kSettleIsland : 0;
        settle(live, failures, least);
        settle(*restarted, failures, least);
        live.enrich();
        restarted->enrich();
        const picture bought = take(*restarted);
        if (std::string d = take(live).differences(bought) + progress_differences(live.store, restarted->store);
            !d.empty())
            failures += "after " + at + ", live and bought in a restarted game:\n" + d;

        std::unique_ptr<session> again = start_from(restarted->store);
        ASSERT_TRUE(again);
        settle(*again, failures);
        again->enrich();
        if (std::string d = bought.differences(take(*again)); !d.empty())
            failures += "after " + at + ", before and after its restart:\n" + d;
        restarted = std::move(again);
        if (failures.size() > 4000) break;
    }
    qm::log::set_quiet_notices(false);
    EXPECT_EQ(failures, "");
    // The whole progression was bought: everything at its cap.
    EXPECT_EQ(restarted->store.get_int(game::splash_scr::add_island), 4);
    EXPECT_EQ(restarted->store.get_int(game::splash_scr::income), 15);
    int boats = 0;
    for (const std::string* key : game::splash_scr::lane_count) boats += restarted->store.get_int(*key);
    EXPECT_EQ(boats, 29);
}

std::string policy_name(const ::testing::TestParamInfo<policy>& p) {
    switch (p.param) {
        case policy::cheapest: return "cheapest";
        case policy::roads_first: return "roads_first";
        case policy::boats_last: return "boats_last";
    }
    return "other";
}

INSTANTIATE_TEST_SUITE_P(players, world_restore,
                         ::testing::Values(policy::cheapest, policy::roads_first, policy::boats_last), policy_name);

}  // namespace
