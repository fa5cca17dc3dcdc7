// Headless frame cost of the game scene, everything but drawing: 32 lane
// boats (8 a lane) through the four gates, and the final stage (29 bought
// boats, all four islands with their docks, pipes and vessels). The session
// keeps its progress in the real SQLite store, in a fresh folder, as the game
// does; x_real_time is how many times faster than real time a step runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/register.hpp"
#include "app/session.hpp"
#include "game/rules.hpp"
#include "platform/scene_file.hpp"
#include "progress/splash_scr.hpp"
#include "scenes.hpp"

namespace {

using bench::busy_scene;
using bench::final_stage;

void count_vessels(benchmark::State& state, qm::world& w) {
    int moving = 0;
    w.for_each_object([&](qm::object& o) {
        if (auto* f = o.get<qm::path_follower>(); f && o.shown()) ++moving;
    });
    state.counters["moving"] = moving;
}

void BM_final_stage(benchmark::State& state) {
    qm::register_all_types();
    bench::store_folder folder;
    app::options o;
    o.data_dir = folder.path;
    app::session s;
    std::string error;
    qm::log::set_quiet_notices(true);
    if (!app::open_session(s, o, app::storage::disk, error) || !final_stage(s.world)) {
        state.SkipWithError("cannot build the game scene");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) s.world.step(1.0 / 60);
    const double per_step = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    count_vessels(state, s.world);
    state.counters["tweens"] = static_cast<double>(s.world.tweens().live_count());
    state.counters["x_real_time"] = (1.0 / 60) / per_step;
    qm::log::take_lines();
}
BENCHMARK(BM_final_stage)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_game_frame_32_boats(benchmark::State& state) {
    qm::register_all_types();
    bench::store_folder folder;
    app::options o;
    o.data_dir = folder.path;
    app::session s;
    std::string error;
    qm::log::set_quiet_notices(true);
    if (!app::open_session(s, o, app::storage::disk, error) || !busy_scene(s.world, 8)) {
        state.SkipWithError("cannot build the game scene");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) s.world.step(1.0 / 60);
    const double per_step = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["boats"] = static_cast<double>(s.world.find_all_by_tag("player_1").size() +
                                                  s.world.find_all_by_tag("player_2").size() +
                                                  s.world.find_all_by_tag("player_3").size() +
                                                  s.world.find_all_by_tag("player_4").size());
    state.counters["tweens"] = static_cast<double>(s.world.tweens().live_count());
    state.counters["x_real_time"] = (1.0 / 60) / per_step;
    qm::log::take_lines();
}
BENCHMARK(BM_game_frame_32_boats)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

/// `frame_bench --frames N` steps the busy scene exactly N times and exits:
/// a fixed amount of work for instruction counters (valgrind --tool=callgrind),
/// which a shared, noisy machine cannot disturb.
int run_frames(long n) {
    qm::register_all_types();
    app::options o;
    app::session s;
    std::string error;
    qm::log::set_quiet_notices(true);
    if (!app::open_session(s, o, app::storage::memory, error) || !busy_scene(s.world, 8)) return 1;
    for (long i = 0; i < n; ++i) s.world.step(1.0 / 60);
    std::printf("%ld frames\n", n);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--frames") return run_frames(std::atol(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
