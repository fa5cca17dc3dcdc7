// The island vessels at their stops: when they pay and how much, when they
// sail on, and how long the island-3 boats' walkers stay ashore.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boats/ada_3_boat.hpp"
#include "boats/big_cruzer_scr.hpp"
#include "boats/oil_island_boats_scr.hpp"
#include "scenery/walk_car_scr.hpp"
#include "support/game_fixture.hpp"

namespace {

using game_test::game_world;

/// A vessel on a loop of its own, the way the scene lays one out: its
/// follower and its stop component on the root, a model below.
template <class Vessel>
Vessel& vessel(game_world& g, const std::string& name) {
    qm::object& path = g.loop_path(name + "_path", 0, 40, 12, 4);
    qm::object& root = g.w.create(name);
    auto& f = root.add<qm::path_follower>();
    f.path = path.id();
    f.speed = game::rules::cruise_speed;
    Vessel& v = root.add<Vessel>();
    g.w.create("model", &root);
    g.w.activate_pending();
    g.frames(1);
    return v;
}

float balance(game_world& g) { return g.store.get_float(game::splash_scr::money); }
float speed(qm::component& v) { return v.obj().get<qm::path_follower>()->speed; }

TEST(island_vessels_test, boats_that_stop_pay_three_gate_payments_a_second_apart_and_sail_on_at_two) {
    struct kind {
        const char* name;
        std::function<qm::component&(game_world&)> make;
        std::function<void(qm::component&)> stop;
    };
    const kind kinds[] = {
        {"ada_3_boat", [](game_world& g) -> qm::component& { return vessel<game::ada_3_boat>(g, "ada_3_boat_1"); },
         [](qm::component& c) { static_cast<game::ada_3_boat&>(c).drop_point(); }},
        {"oil_island_boats_scr",
         [](game_world& g) -> qm::component& { return vessel<game::oil_island_boats_scr>(g, "ada_4_ship_1"); },
         [](qm::component& c) { static_cast<game::oil_island_boats_scr&>(c).drop_point(); }},
    };
    // Seconds after the stop (a frame or more off each step) -> payments made, follow speed.
    struct moment {
        double at;
        int payments;
        float speed;
    };
    const moment moments[] = {{0.5, 1, 0}, {0.95, 1, 0}, {1.05, 2, 0}, {1.95, 2, 0}, {2.05, 3, 15}, {6, 3, 15}};
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.name);
        game_world g;
        g.build();
        g.store.set_int(game::splash_scr::income, 4);
        qm::component& v = k.make(g);
        float start = balance(g);
        double t0 = g.w.time();
        k.stop(v);
        EXPECT_EQ(speed(v), 0);
        for (const moment& m : moments) {
            SCOPED_TRACE(m.at);
            g.run_for(t0 + m.at - g.w.time());
            EXPECT_FLOAT_EQ(balance(g) - start, static_cast<float>(m.payments) * game_test::kIncome[4]);
            EXPECT_FLOAT_EQ(g.money->money_amount, game_test::kIncome[4]);
            EXPECT_EQ(speed(v), m.speed);
        }
        EXPECT_EQ(game_test::shown_popups(*g.money), 0);  // each pop-up flew its second
    }
}

TEST(island_vessels_test, a_big_cruiser_pays_about_a_minute_of_income_three_seconds_in_and_leaves_at_seven) {
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        game_world g;
        g.build();
        g.w.rng().seed(seed);
        g.permin->extrasFromIslands = 2000;  // the estimate: 2000 a minute
        auto& c = vessel<game::big_cruzer_scr>(g, "big_cruzer_1");
        ASSERT_EQ(g.permin->totalIncomePerMinute, 2000);
        float start = balance(g);
        const float gate_amount = g.money->money_amount;
        double t0 = g.w.time();
        c.dock_stop();
        g.run_for(2.95);
        EXPECT_EQ(balance(g), start);
        g.run_for(t0 + 3.05 - g.w.time());
        float bonus = balance(g) - start;
        EXPECT_GE(bonus, 1800);
        EXPECT_LE(bonus, 2400);
        EXPECT_EQ(g.money->money_amount, gate_amount);  // a bonus, not a gate payment
        g.run_for(t0 + 6.95 - g.w.time());
        EXPECT_EQ(speed(c), 0);
        g.run_for(t0 + 7.05 - g.w.time());
        EXPECT_EQ(speed(c), 15);
        EXPECT_EQ(balance(g) - start, bonus);  // one bonus a stop
    }
}

struct pier : ::testing::Test {
    game_world g;
    game::ada_3_boat* boat = nullptr;
    qm::object* group = nullptr;
    std::vector<game::walk_car_scr*> walkers;
    std::vector<qm::vec3> home;

    void SetUp() override {
        g.build();
        // Three walkers on the quay (the group's children 0, 1, 2), each with its
        // own eight waypoints further along.
        group = &g.w.create("Bungalov_1");
        qm::object& ways = g.w.create("ways");
        for (int k = 0; k < 3; ++k) {
            qm::object& o = g.w.create("walker_" + std::to_string(k), group);
            home.push_back({2.0f * static_cast<float>(k), 0.6f, 30});
            o.set_position(home.back());
            g.w.create("figure", &o);
            auto& wk = o.add<game::walk_car_scr>();
            for (size_t i = 0; i < wk.poslar.size(); ++i) {
                qm::object& p = g.w.create("way_" + std::to_string(k) + "_" + std::to_string(i), &ways);
                p.set_position({40.0f + static_cast<float>(i), 0.6f, 30});
                wk.poslar[i] = p.id();
            }
            walkers.push_back(&wk);
        }
        group->show(false);
        boat = &vessel<game::ada_3_boat>(g, "ada_3_boat_1");
        boat->Bungalov_1 = group->id();
        boat->start();  // the scene sets the group before the boat's first frame
    }
};

TEST_F(pier, walkers_come_ashore_with_the_second_payment_and_go_31_s_after_the_first_of_two_close_stops) {
    EXPECT_EQ(boat->pos_2, home[1]);
    double t0 = g.w.time();
    boat->drop_point();
    g.run_for(0.95);
    EXPECT_FALSE(group->shown());
    g.run_for(t0 + 1.05 - g.w.time());
    EXPECT_TRUE(group->shown());
    for (auto* wk : walkers) EXPECT_EQ(wk->speed, 0);  // a new waypoint, and a pause first
    g.run_for(t0 + 4 - g.w.time());
    for (auto* wk : walkers) EXPECT_EQ(wk->speed, 1.5f);

    g.run_for(t0 + 20 - g.w.time());
    boat->drop_point();  // back at the pier before the walkers went
    g.run_for(t0 + 30.95 - g.w.time());
    EXPECT_TRUE(group->shown());
    g.run_for(t0 + 31.05 - g.w.time());
    EXPECT_FALSE(group->shown());  // the first stop's routine: 11 s after the second stop
    for (size_t k = 0; k < walkers.size(); ++k) EXPECT_EQ(walkers[k]->obj().position(), home[k]);
    g.run_for(t0 + 52 - g.w.time());
    EXPECT_FALSE(group->shown());
}

}  // namespace
