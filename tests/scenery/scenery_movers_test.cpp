// Walkers, cars and out-of-step animations: how far a walker moves a frame
// and where it lands, its pauses (also when it draws the waypoint it stands
// on), and the random starts of shared animations.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/animator.hpp"
#include "platform/engine.hpp"
#include "scenery/RandomizeAnimationStartPoint.hpp"
#include "scenery/barmen_car.hpp"
#include "scenery/carDistributor.hpp"
#include "scenery/walk_car_scr.hpp"

namespace {

constexpr double kFrame = 1.0 / 60;

/// A walker of kind W at `at` whose waypoints are `points`, its figure with
/// the walking and standing states.
template <class W>
W& make_walker(qm::world& w, qm::vec3 at, const std::vector<qm::vec3>& points) {
    qm::object& o = w.create("walker");
    o.set_position(at);
    qm::object& fig = w.create("figure", &o);
    auto& anim = fig.add<qm::animator>();
    anim.states = {{"walk", 1, true, {}}, {"zip", 1, true, {}}};
    W& wk = o.add<W>();
    for (size_t i = 0; i < points.size() && i < wk.poslar.size(); ++i) {
        qm::object& p = w.create("way_" + std::to_string(i));
        p.set_position(points[i]);
        wk.poslar[i] = p.id();
    }
    w.activate_pending();
    return wk;
}

struct movers : ::testing::Test {
    qm::world w;

    template <class W>
    W& walker(qm::vec3 at, const std::vector<qm::vec3>& points) {
        return make_walker<W>(w, at, points);
    }
    static qm::animator& figure(qm::component& wk) { return *wk.obj().child(size_t{0})->get<qm::animator>(); }
    void run_until(double t) {
        while (w.time() < t - 1e-9) w.step(kFrame);
    }
};

TEST_F(movers, a_walker_moves_at_most_speed_times_the_frame_and_lands_exactly_on_its_waypoint) {
    // Eight waypoints 2.2 apart on a line: 2.2 is no whole number of 1.5/60 steps.
    std::vector<qm::vec3> points;
    for (int i = 0; i < 8; ++i) points.push_back({2.2f * static_cast<float>(i), 0.6f, 3});
    auto& wk = walker<game::walk_car_scr>({-1, 0.6f, 3}, points);
    std::set<std::pair<float, float>> waypoints;  // where the waypoint objects are
    for (qm::object_id id : wk.poslar) waypoints.insert({w.get(id)->position().x, w.get(id)->position().z});
    int arrivals = 0;
    qm::vec3 was = wk.obj().position();
    for (int f = 0; f < 60 * 40; ++f) {
        float moving_at = wk.speed;
        w.step(kFrame);
        qm::vec3 now = wk.obj().position();
        ASSERT_LE(glm::length(now - was), moving_at * static_cast<float>(kFrame) * 1.0001f + 1e-6f) << "frame " << f;
        if (wk.speed == 0 && moving_at > 0) {
            ++arrivals;
            // On it, or within the 0.00001 that counts as arrived.
            bool near = false;
            for (auto& [x, z] : waypoints) near = near || (std::fabs(now.x - x) < 1e-5f && std::fabs(now.z - z) < 1e-5f);
            EXPECT_TRUE(near) << now.x << ", " << now.z;
            EXPECT_FALSE(figure(wk).get_bool("to_walk"));
            EXPECT_TRUE(figure(wk).get_bool("to_zip"));
        }
        was = now;
    }
    EXPECT_GE(arrivals, 3);
}

TEST_F(movers, a_walker_closer_than_one_step_lands_exactly_on_its_waypoint) {
    // 1.01 to go at 0.025 a frame: the 41st step has 0.01 left and lands on it.
    const qm::vec3 to{0.01f, 0.6f, 3};
    auto& wk = walker<game::walk_car_scr>({-1, 0.6f, 3}, std::vector<qm::vec3>(8, to));
    const qm::vec3 target = w.get(wk.poslar[0])->position();
    for (int f = 0; f < 40; ++f) w.step(kFrame);
    EXPECT_GT(glm::length(wk.obj().position() - target), 1e-3f);
    w.step(kFrame);
    EXPECT_EQ(wk.obj().position(), target);
    EXPECT_EQ(wk.speed, 0);  // arrived: a pause
}

TEST_F(movers, a_walker_on_its_waypoint_draws_again_each_frame_and_walks_when_the_first_pause_ends) {
    // Seven of the eight waypoints are where the walker stands; one is 3 away.
    const qm::vec3 here{0, 0.6f, 0}, there{3, 0.6f, 0};
    bool seen = false;
    for (uint64_t seed = 1; seed < 40 && !seen; ++seed) {
        qm::world w;
        w.rng().seed(seed);
        auto& wk = make_walker<game::walk_car_scr>(w, here, {here, here, here, here, here, here, here, there});
        wk.set_pos();  // stands, and has drawn a waypoint
        const double first_pause = w.time();
        int draws = 1;
        bool walked = false;
        while (w.time() < first_pause + 3) {
            bool standing = wk.speed == 0;
            w.step(kFrame);
            if (glm::length(wk.obj().position() - here) > 1e-6f) {
                walked = true;
                break;
            }
            if (standing && wk.speed == 0 && w.time() < first_pause + 2 - 1e-9) ++draws;
        }
        if (draws < 3) continue;  // drew the far waypoint at once: no repeated draws to see
        seen = true;
        ASSERT_TRUE(walked);
        // The first pause ended 2 s after the first draw, though later draws started pauses of their own.
        EXPECT_NEAR(w.time(), first_pause + 2, 1.5 * kFrame);
        EXPECT_EQ(wk.speed, 1.5f);
        EXPECT_TRUE(figure(wk).get_bool("to_walk"));
    }
    EXPECT_TRUE(seen) << "no seed drew the waypoint the walker stands on twice in a row";
}

TEST_F(movers, barmen_car_stands_two_seconds_first_and_then_strolls_at_0_7) {
    auto& wk = walker<game::barmen_car>({0, 0, 0}, {{10, 0, 0}, {10, 0, 0}, {10, 0, 0}});
    w.step(kFrame);
    EXPECT_EQ(wk.speed, 0);
    EXPECT_TRUE(figure(wk).get_bool("to_zip"));
    run_until(1.95);
    EXPECT_EQ(wk.obj().position(), qm::vec3(0, 0, 0));
    run_until(2.05);
    EXPECT_EQ(wk.speed, 0.7f);
    EXPECT_TRUE(figure(wk).get_bool("to_walk"));
    float x = wk.obj().position().x;
    w.step(kFrame);
    EXPECT_NEAR(wk.obj().position().x - x, 0.7 * kFrame, 1e-5);
}

TEST_F(movers, walk_car_scr_walks_from_its_creation) {
    auto& wk = walker<game::walk_car_scr>({0, 0, 0}, std::vector<qm::vec3>(8, {10, 0, 0}));
    w.step(kFrame);
    EXPECT_NEAR(wk.obj().position().x, 1.5 * kFrame, 1e-5);
}

TEST_F(movers, cars_sharing_carmotion_start_it_at_random_points) {
    std::vector<qm::animator*> cars;
    for (int k = 0; k < 6; ++k) {
        qm::object& car = w.create("car_" + std::to_string(k));
        auto& a = car.add<qm::animator>();
        a.states = {{"idle", 1, true, {}}, {"carmotion", 20, true, {}}};
        car.add<game::carDistributor>();
        cars.push_back(&a);
    }
    w.activate_pending();
    w.step(kFrame);
    std::set<int> starts;
    for (auto* a : cars) {
        EXPECT_EQ(a->current_state(), "carmotion");
        EXPECT_GE(a->normalized_time(), 0);
        EXPECT_LE(a->normalized_time(), 1);
        starts.insert(static_cast<int>(a->normalized_time() * 1000));
    }
    EXPECT_GE(starts.size(), 5u);
}

TEST_F(movers, a_shared_animation_holds_still_and_resumes_after_a_random_zero_to_four_seconds) {
    std::vector<qm::animator*> props;
    for (int k = 0; k < 8; ++k) {
        qm::object& o = w.create("flag_" + std::to_string(k));
        auto& a = o.add<qm::animator>();
        a.states = {{"wave", 2, true, {}}};
        o.add<game::RandomizeAnimationStartPoint>();
        props.push_back(&a);
    }
    w.activate_pending();
    w.step(kFrame);
    for (auto* a : props) EXPECT_EQ(a->speed, 0);
    std::vector<double> resumed(props.size(), -1);
    while (w.time() < 4.1) {
        w.step(kFrame);
        for (size_t k = 0; k < props.size(); ++k)
            if (resumed[k] < 0 && props[k]->speed == 1) resumed[k] = w.time();
    }
    std::set<int> seconds;
    for (double t : resumed) {
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 4 + 2 * kFrame);
        seconds.insert(static_cast<int>(t * 10));
    }
    EXPECT_GE(seconds.size(), 5u);  // out of step
}

}  // namespace
