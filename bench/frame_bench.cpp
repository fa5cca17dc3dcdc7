// Frame cost of the game scene: 32 lane boats (8 a lane) through the four
// gates, and the final stage (29 bought boats, all four islands with their
// docks, pipes and vessels), stepped without drawing, also with both special
// ships and every ad going on the house network; and the final stage stepped
// and drawn into an offscreen window (skipped without GL ES 3.0). The
// undrawn lane and final-stage sessions keep their progress in the real
// SQLite store, in a fresh folder, as the game does; x_real_time is how many
// times faster than real time a step runs.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/register.hpp"
#include "app/session.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/gl/renderer.hpp"
#include "game/rules.hpp"
#include "platform/scene_file.hpp"
#include "platform/backends/house_ads.hpp"
#include "progress/splash_scr.hpp"
#include "scenes.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "ships/oil_ship_scr.hpp"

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

/// A player who takes every ad: accepts each offer and closes a card once
/// that loses nothing.
struct ad_taker {
    qm::world& w;
    qm::house_ads& net;
    game::fisherman_boat_scr* fisher = nullptr;
    game::oil_ship_scr* oil = nullptr;
    bool fish_answered = false, oil_answered = false;

    void look() {
        if (net.covering()) {
            if (net.card_rewarded() ? net.reward_granted() : net.close_offered()) net.close_card(w);
            return;
        }
        answer(fisher ? w.get(fisher->fisherman_option_ui) : nullptr, fish_answered, [&] { fisher->fish_onay_click(); });
        answer(oil ? w.get(oil->oil_ship_option_ui) : nullptr, oil_answered, [&] { oil->oil_ship_onay_click(); });
    }
    template <class F>
    void answer(qm::object* popup, bool& answered, F accept) {
        const bool open = popup && popup->shown();
        if (open && !answered) accept();
        answered = open;
    }
};

void BM_final_stage_with_ads(benchmark::State& state) {
    qm::register_all_types();
    app::options o;
    app::session s;
    std::string error;
    qm::log::set_quiet_notices(true);
    if (!app::open_session(s, o, app::storage::memory, error)) {
        state.SkipWithError("cannot open a session");
        return;
    }
    qm::world& w = s.world;
    app::use_house_services(s, 1, [&w] { return w.time(); });
    if (!final_stage(w)) {
        state.SkipWithError("cannot build the game scene");
        return;
    }
    ad_taker taker{w, *dynamic_cast<qm::house_ads*>(s.ads.get()), w.find_component<game::fisherman_boat_scr>(),
                   w.find_component<game::oil_ship_scr>()};
    int rewards = 0, interstitials = 0;
    qm::subscription counted_rewards = taker.net.rewarded.reward_received.subscribe(
        [&](auto&, auto&, auto&) { ++rewards; });
    qm::subscription counted_interstitials =
        taker.net.interstitial.displayed.subscribe([&](auto&, auto&) { ++interstitials; });
    // Until the fishing boat has come (a minute after the start) and both ships have paid.
    for (int i = 0; i < 150 * 60; ++i) {
        taker.look();
        w.step(1.0 / 60);
    }
    long frames = 0, covered = 0;
    rewards = interstitials = 0;
    for (auto _ : state) {
        taker.look();
        w.step(1.0 / 60);
        ++frames;
        covered += taker.net.covering() ? 1 : 0;
    }
    count_vessels(state, w);
    // Per game minute of the measured frames: the ads did flow.
    const double minutes = static_cast<double>(frames) / 3600;
    state.counters["rewards_per_min"] = minutes > 0 ? rewards / minutes : 0;
    state.counters["interstitials"] = interstitials;
    state.counters["covered_share"] = frames ? static_cast<double>(covered) / static_cast<double>(frames) : 0;
    state.counters["tweens"] = static_cast<double>(w.tweens().live_count());
    state.counters["x_real_time"] = benchmark::Counter(1.0 / 60, benchmark::Counter::kIsIterationInvariantRate);
    qm::log::take_lines();
}
BENCHMARK(BM_final_stage_with_ads)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_final_stage_drawn(benchmark::State& state) {
    qm::register_all_types();
    app::options o;
    app::session s;
    std::string error;
    qm::log::set_quiet_notices(true);
    if (!app::open_session(s, o, app::storage::memory, error) || !final_stage(s.world)) {
        state.SkipWithError("cannot build the game scene");
        return;
    }
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    qm::sdl_window window;
    if (!window.open({}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        qm::gl_renderer renderer;
        if (!renderer.init(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        glm::ivec2 fb = window.framebuffer_size();
        for (auto _ : state) {
            s.world.step(1.0 / 60);
            renderer.draw(s.world, fb.x, fb.y);
            glFinish();  // the frame is drawn, not only queued
        }
    }
    qm::log::take_lines();
}
BENCHMARK(BM_final_stage_drawn)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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
