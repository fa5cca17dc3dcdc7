// Frame cost of the boat traffic: 32 boats (6 objects, 3 colliders each) on
// four lane loops, 16 gate triggers, and a 5-unit look-ahead ray per boat.
//
//   followers             32 path_follower updates
//   followers_physics     the same + one physics step + 32 ray casts
//   physics_still         physics step + 32 ray casts with nothing moving
//   rays                  the 32 ray casts alone
//   world_frame           a whole world step with all of the above inside
//   tap_pick_ray          a tap picked by its ray alone (32 tap targets, one per boat)
//   tap_pick_near         the same tap picked within a finger's reach of the drawn boats
//
// Physics + rays of a moving scene = followers_physics - followers.
// Run with --benchmark_repetitions=N to get medians.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/collision.hpp"
#include "platform/view.hpp"
#include "platform/path.hpp"
#include "platform/world.hpp"

namespace qm {
namespace {

constexpr int kLanes = 4;
constexpr int kBoatsPerLane = 8;
constexpr int kGatesPerLane = 4;
constexpr float kLookAhead = 5;

// What a boat does every frame to keep its distance: one ray from the bow.
struct look_ahead : component {
    int seen = 0;
    void update() override { cast(); }
    void cast() {
        vec3 fwd = obj().forward();
        if (w().collision().raycast(obj().position() + fwd * 1.7f, fwd, kLookAhead)) ++seen;
    }
    static void reflect(type_builder<look_ahead>&) {}
};

struct traffic {
    world w;
    std::vector<path_follower*> followers;
    std::vector<look_ahead*> lookers;

    explicit traffic(bool with_look_ahead_updates) {
        register_path_types();
        register_collision_types();
        register_type<look_ahead>("bench_look_ahead");
        for (int lane = 0; lane < kLanes; ++lane) {
            float sx = lane % 2 ? 1.0f : -1.0f, sz = lane < 2 ? 1.0f : -1.0f;
            object& loop = w.create("lane " + std::to_string(lane + 1));
            loop.set_local_position({11 * sx, 0, 14 * sz});
            auto& sp = loop.add<spline_path>();
            sp.closed = true;
            for (int i = 0; i < 16; ++i) {
                float a = 6.2831853f * static_cast<float>(i) / 16;
                sp.points.push_back({7 * std::cos(a), 0, 9 * std::sin(a)});
            }
            for (int g = 0; g < kGatesPerLane; ++g) {
                object& gate = w.create("gate", &loop);
                float a = 6.2831853f * (static_cast<float>(g) + 0.5f) / kGatesPerLane;
                gate.set_local_position({7 * std::cos(a), 0.5f, 9 * std::sin(a)});
                auto& c = gate.add<collider>();
                c.size = {3.5f, 2, 1};
                c.is_trigger = true;
            }
            for (int b = 0; b < kBoatsPerLane; ++b) {
                object& boat = w.create("boat");
                auto& f = boat.add<path_follower>();
                f.path = loop.id();
                f.position = static_cast<double>(b) / kBoatsPerLane;
                followers.push_back(&f);
                auto* la = with_look_ahead_updates ? &boat.add<look_ahead>() : nullptr;
                object& hull = w.create("hull", &boat);
                auto& hc = hull.add<collider>();
                hc.size = {1.2f, 0.8f, 3.0f};
                object& cabin = w.create("cabin", &boat);
                cabin.set_local_position({0, 0.8f, -0.3f});
                cabin.add<collider>().size = {0.9f, 0.7f, 1.2f};
                object& bow = w.create("bow", &hull);
                bow.set_local_position({0, 0, 1.3f});
                auto& bc = bow.add<collider>();
                bc.shape = "sphere";
                bc.size = {0.5f, 0, 0};
                object& tap = w.create("tap", &boat);
                auto& tc = tap.add<collider>();
                tc.size = {2.2f, 2.4f, 3.4f};
                tc.layer = 1;
                w.create("mast", &cabin);
                w.create("wake", &boat);
                if (la) lookers.push_back(la);
            }
        }
        w.activate_pending();
        for (int i = 0; i < 3; ++i) w.step(1.0 / 60);
    }

    void move_all() {
        for (path_follower* f : followers) f->update();
    }
    int cast_all() {
        int hits = 0;
        for (path_follower* f : followers) {
            object& b = f->obj();
            vec3 fwd = b.forward();
            if (w.collision().raycast(b.position() + fwd * 1.7f, fwd, kLookAhead)) ++hits;
        }
        return hits;
    }
};

void followers(benchmark::State& state) {
    traffic t(false);
    for (auto _ : state) {
        t.move_all();
        benchmark::ClobberMemory();
    }
}

void followers_physics(benchmark::State& state) {
    traffic t(false);
    for (auto _ : state) {
        t.move_all();
        t.w.collision().step();
        benchmark::DoNotOptimize(t.cast_all());
    }
}

void physics_still(benchmark::State& state) {
    traffic t(false);
    for (auto _ : state) {
        t.w.collision().step();
        benchmark::DoNotOptimize(t.cast_all());
    }
}

void rays(benchmark::State& state) {
    traffic t(false);
    for (auto _ : state) benchmark::DoNotOptimize(t.cast_all());
}

void world_frame(benchmark::State& state) {
    traffic t(true);
    for (auto _ : state) t.w.step(1.0 / 60);
    state.counters["rays_hit_per_frame"] =
        benchmark::Counter(static_cast<double>(t.lookers.front()->seen) / static_cast<double>(t.w.frame()));
}

// The eye above the harbour, tilted 50 degrees, as a stage view has it.
struct tap_view {
    screen_projection view;
    ray through(vec2 p) const {
        const mat4 inv = glm::inverse(view.view_projection);
        const vec2 ndc = p / view.size * 2.0f - 1.0f;
        vec4 a = inv * vec4(ndc, -1, 1), b = inv * vec4(ndc, 1, 1);
        return {vec3(a) / a.w, glm::normalize(vec3(b) / b.w - vec3(a) / a.w)};
    }
    tap_view() {
        const float fov = glm::radians(50.0f);
        const mat4 proj = glm::perspectiveLH_NO(fov, view.size.x / view.size.y, 0.3f, 400.0f);
        const vec3 eye{0, 60, -50};
        view.view_projection = proj * glm::lookAtLH(eye, vec3{0, 0, 0}, vec3{0, 1, 0});
        view.focal = proj[1][1] * 0.5f * view.size.y;
    }
};

// Taps over the lanes, on and between boats, as a finger lands.
template <bool near>
void tap_pick(benchmark::State& state) {
    traffic t(false);
    tap_view v;
    int i = 0, hits = 0;
    for (auto _ : state) {
        const vec2 p{90.0f + static_cast<float>((i * 37) % 360), 200.0f + static_cast<float>((i * 53) % 560)};
        ++i;
        const ray r = v.through(p);
        auto hit = near ? t.w.collision().pick_near(r, 1000, v.view, p, 28) : t.w.collision().pick(r, 1000);
        hits += hit ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_share"] = benchmark::Counter(static_cast<double>(hits) / static_cast<double>(std::max(i, 1)));
}
void tap_pick_ray(benchmark::State& state) { tap_pick<false>(state); }
void tap_pick_near(benchmark::State& state) { tap_pick<true>(state); }

BENCHMARK(tap_pick_ray);
BENCHMARK(tap_pick_near);
BENCHMARK(followers);
BENCHMARK(followers_physics);
BENCHMARK(physics_still);
BENCHMARK(rays);
BENCHMARK(world_frame);

}  // namespace
}  // namespace qm

BENCHMARK_MAIN();
