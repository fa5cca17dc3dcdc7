// The world restore against live play, on the game scene itself: a player
// buys the whole progression, and after every purchase a second start from
// a copy of the store must show the same world.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "boats/lane_scr.hpp"
#include "boats/road_scr.hpp"
#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "support/game_session.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace {

using game::upgrade;

constexpr double kStep = 1.0 / 30;
// Long enough for a drill to finish and go (8 s) and for every growth tween.
constexpr double kSettleLive = 9;
// The restore is immediate; the crescent island replays its change (~4 s).
constexpr double kSettleRestored = 5;

struct session : game_test::game_session {
    session() : game_session(kStep) {}
};

// What a player sees of the world, leaving out what moves on its own time:
// the boats themselves (counted per lane instead), pop-ups and effects, and
// the fishing boat, which comes back by its own clock after a start.
struct picture {
    std::multiset<std::string> visible;  // names of objects shown and not shrunk to nothing
    int boats[4] = {0, 0, 0, 0};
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
        for (auto& n : only_a) out << "  shown only live: " << n << "\n";
        for (auto& n : only_b) out << "  shown only restored: " << n << "\n";
        for (int i = 0; i < 4; ++i)
            if (boats[i] != o.boats[i]) out << "  lane " << i + 1 << " boats " << boats[i] << " vs " << o.boats[i] << "\n";
        if (live_camera != o.live_camera) out << "  camera " << live_camera << " vs " << o.live_camera << "\n";
        if (glm::length(water_scale - o.water_scale) > 1e-4f) out << "  water scale differs\n";
        for (auto& [k, v] : labels)
            if (auto it = o.labels.find(k); it == o.labels.end() || it->second != v)
                out << "  label " << k << ": '" << v << "' vs '" << (it == o.labels.end() ? "?" : it->second) << "'\n";
        for (int i = 0; i < 4; ++i)
            if (flags[i] != o.flags[i]) out << "  flag " << i << " differs\n";
        return out.str();
    }
};

bool skipped(const qm::object& o) {
    const std::string& n = o.name();
    return o.get<game::lane_scr>() || n == "come_up_money" || n == "fish_ship" || n == "rock_smash_fx" ||
           n == "parilti" || n == "__templates";
}

void collect(const qm::object& o, picture& p) {
    if (skipped(o) || !o.shown()) return;
    const qm::object* parent = o.parent();
    // The oil island's structures that grow with the pipes stay as the scene
    // has them after a start.
    if (parent && parent->name() == "island_4") {
        for (size_t i = 6; i <= 8; ++i)
            if (parent->child(i) == &o) return;
    }
    const qm::vec3 s = o.lossy_scale();
    if (s.x * s.y * s.z < 1e-9f) return;  // shrunk away
    p.visible.insert(o.name());
    for (size_t i = 0; i < o.child_count(); ++i)
        if (const qm::object* c = o.child(i)) collect(*c, p);
}

picture take(session& s) {
    picture p;
    for (qm::object* root : s.w.roots()) collect(*root, p);
    for (int lane = 0; lane < 4; ++lane)
        p.boats[lane] = static_cast<int>(s.w.find_all_by_tag("player_" + std::to_string(lane + 1)).size());
    int best = -1000000;
    s.w.for_each_object([&](qm::object& o) {
        if (auto* v = o.get<qm::virtual_camera>(); v && o.shown() && v->priority > best) {
            best = v->priority;
            p.live_camera = o.name();
        }
    });
    if (qm::object* sea = s.w.find("sea")) p.water_scale = sea->local_scale();
    for (const char* n : {"add_road_money_text", "add_boat_money_text", "income_money_text", "add_island_money_text",
                          "add_canal_text"})
        if (qm::object* o = s.w.find(n))
            if (auto* t = o->get<qm::ui_text>()) p.labels[n] = t->text;
    for (int i = 0; i < 4; ++i) p.flags[i] = s.ui().active(static_cast<upgrade>(i));
    return p;
}

// How the player picks among the upgrades on offer (the island always first
// when it is on offer): the cheapest, or a fixed order of preference -- the
// orders reach the lane and canal combinations the cheapest-first player
// never meets (canal 2 open while lane 1 holds one boat, say).
enum class policy { cheapest, roads_first, boats_last };

bool buy_next(game::ui_scr& ui, policy p) {
    if (ui.active(upgrade::island)) {
        ui.press(upgrade::island);
        return true;
    }
    std::vector<upgrade> order;
    switch (p) {
        case policy::cheapest: order = {upgrade::road, upgrade::boat, upgrade::income}; break;
        case policy::roads_first: order = {upgrade::road, upgrade::income, upgrade::boat}; break;
        case policy::boats_last: order = {upgrade::income, upgrade::road, upgrade::boat}; break;
    }
    bool found = false;
    upgrade best = upgrade::road;
    for (upgrade u : order) {
        if (!ui.active(u)) continue;
        if (!found || (p == policy::cheapest && ui.price(u) < ui.price(best))) best = u;
        found = true;
        if (p != policy::cheapest) break;
    }
    if (found) ui.press(best);
    return found;
}

class world_restore : public ::testing::TestWithParam<policy> {};

TEST_P(world_restore, a_start_from_the_store_rebuilds_the_world_of_live_play_at_every_purchase) {
    if (!game_test::use_source_assets()) GTEST_SKIP() << "no scene files";
    qm::log::set_quiet_notices(true);

    session live;
    live.store.set_int(game::splash_scr::tutorial, 1);  // the tutorial is another test's business
    ASSERT_TRUE(live.load());
    live.run(0.5);
    constexpr float kRich = 1e12f;  // every price affordable: the caps alone decide what is on offer
    int purchases = 0;
    std::string failures;
    for (int tries = 0; tries < 400 && purchases < 120; ++tries) {
        live.store.set_float(game::splash_scr::money, kRich);
        live.ui().set_buttons();
        if (!buy_next(live.ui(), GetParam())) {
            live.run(1);  // a canal still drilling: wait for it
            continue;
        }
        ++purchases;
        live.run(kSettleLive);
        live.store.set_float(game::splash_scr::money, kRich);
        live.ui().set_buttons();

        session restored;
        game_test::copy_progress(live.store, restored.store);
        ASSERT_TRUE(restored.load());
        restored.run(kSettleRestored);
        restored.store.set_float(game::splash_scr::money, kRich);
        restored.ui().set_buttons();
        if (std::string d = take(live).differences(take(restored)); !d.empty())
            failures += "after purchase " + std::to_string(purchases) + ":\n" + d;
        if (failures.size() > 4000) break;
    }
    qm::log::set_quiet_notices(false);
    EXPECT_EQ(failures, "");
    // The whole progression was bought: everything at its cap.
    EXPECT_EQ(live.store.get_int(game::splash_scr::add_island), 4);
    EXPECT_EQ(live.store.get_int(game::splash_scr::income), 15);
    const int boats = live.store.get_int(game::splash_scr::player_1_count) +
                      live.store.get_int(game::splash_scr::player_2_count) +
                      live.store.get_int(game::splash_scr::player_3_count) +
                      live.store.get_int(game::splash_scr::player_4_count);
    EXPECT_EQ(boats, 29);
}

INSTANTIATE_TEST_SUITE_P(players, world_restore,
                         ::testing::Values(policy::cheapest, policy::roads_first, policy::boats_last));

}  // namespace
