// Tween engine costs: the per-frame update of many float tweens, starting a
// tween, and the boats' spacing pattern over ten minutes of game time.
//
//   tween_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "platform/tween.hpp"
#include "platform/world.hpp"

// Counts heap allocations, to show that starting tweens allocates nothing
// once the engine's arrays have grown.
namespace {
size_t g_allocations = 0;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // malloc/free is exactly the pairing here
#endif
void* operator new(size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

struct gauge : qm::component {
    float v = 0;
    static void reflect(qm::type_builder<gauge>& t) { t.field("v", &gauge::v); }
};

std::vector<gauge*> make_gauges(qm::world& w, int n) {
    qm::register_type<gauge>("bench_gauge");
    std::vector<gauge*> g;
    g.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) g.push_back(&w.create("g").add<gauge>());
    return g;
}

// Time of one engine update per live tween. Arg 0: tween count; arg 1: 1 to
// start the tweens in shuffled order, so that neighbours in the update touch
// unrelated components.
void update_float_tweens(benchmark::State& st) {
    const auto n = static_cast<int>(st.range(0));
    qm::world w;
    qm::tween_engine& tw = w.tweens();
    std::vector<gauge*> g = make_gauges(w, n);
    if (st.range(1)) std::shuffle(g.begin(), g.end(), std::mt19937(7));
    for (gauge* x : g) tw.to_float(x->id(), &x->v, 1, 1e6f, {.ease = qm::ease::out_quad});
    for (auto _ : st) tw.update(1.0f / 60);
    benchmark::DoNotOptimize(g.front()->v);
    st.counters["live"] = static_cast<double>(tw.live_count());
    st.counters["per_tween"] = benchmark::Counter(static_cast<double>(st.iterations()) * n,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(update_float_tweens)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMicrosecond);

// Starting a tween on a value that already has one (the spacing pattern:
// the older tween is superseded). Timed by hand so that the update that
// drops the superseded entries stays outside.
void start_superseding(benchmark::State& st) {
    constexpr int batch = 1024;
    qm::world w;
    qm::tween_engine& tw = w.tweens();
    std::vector<gauge*> g = make_gauges(w, 64);
    float target = 0;
    size_t allocations = 0;
    for (auto _ : st) {
        const size_t before = g_allocations;
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) {
            gauge* x = g[static_cast<size_t>(i) & 63];
            benchmark::DoNotOptimize(tw.to_float(x->id(), &x->v, target, 0.3f));
        }
        auto t1 = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        allocations += g_allocations - before;
        target += 1;
        tw.update(1.0f / 60);
    }
    st.counters["live"] = static_cast<double>(tw.live_count());
    st.counters["allocs_per_start"] = static_cast<double>(allocations) / (static_cast<double>(st.iterations()) * batch);
    st.counters["per_start"] = benchmark::Counter(static_cast<double>(st.iterations()) * batch,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(start_superseding)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Starting a tween on a value with none: a new channel each time.
void start_fresh(benchmark::State& st) {
    constexpr int batch = 1024;
    qm::world w;
    qm::tween_engine& tw = w.tweens();
    std::vector<gauge*> g = make_gauges(w, batch);
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        for (gauge* x : g) benchmark::DoNotOptimize(tw.to_float(x->id(), &x->v, 1, 0.3f));
        auto t1 = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        tw.clear();
    }
    st.counters["per_start"] = benchmark::Counter(static_cast<double>(st.iterations()) * batch,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(start_fresh)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The spacing pattern: each frame every boat retargets its own follow speed
// and the speed of the boat ahead over 0.3 s.
struct boat : qm::component {
    float speed = 1;
    boat* ahead = nullptr;
    float phase = 0;
    static void reflect(qm::type_builder<boat>& t) { t.field("speed", &boat::speed); }
    void update() override {
        phase += 0.05f;
        qm::tween_engine& tw = w().tweens();
        tw.to_float(id(), &speed, 1 + 0.5f * std::sin(phase), 0.3f);
        tw.to_float(ahead->id(), &ahead->speed, 1 + 0.5f * std::cos(phase), 0.3f);
    }
};

// Ten minutes of game time at 60 frames a second with 40 boats, through the
// world's frame loop. Arg 0: superseding on (1) or off (0). Arg 1: 0 for
// the boats in a ring in creation order, so that the tweens, updated in
// start order, walk the boats in memory order; 1 for the ring in shuffled
// order, so that every other tween update touches an unrelated boat (each
// boat still has one boat behind it: the same pattern, other neighbours).
void spacing_pattern(benchmark::State& st) {
    qm::register_type<boat>("bench_boat");
    constexpr int boats = 40;
    constexpr int frames = 10 * 60 * 60;
    size_t live_max = 0, live_end = 0, allocations = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto w = std::make_unique<qm::world>();
        w->tweens().set_superseding(st.range(0) != 0);
        std::vector<boat*> b;
        for (int i = 0; i < boats; ++i) {
            b.push_back(&w->create("boat").add<boat>());
            b.back()->phase = static_cast<float>(i);
        }
        std::vector<boat*> ring = b;
        if (st.range(1)) std::shuffle(ring.begin(), ring.end(), std::mt19937(7));
        for (size_t i = 0; i < ring.size(); ++i) ring[i]->ahead = ring[(i + 1) % ring.size()];
        w->activate_pending();
        live_max = 0;
        st.ResumeTiming();
        for (int f = 0; f < frames; ++f) {
            if (f == 60) allocations = g_allocations;  // from the second second on
            w->step(1.0 / 60);
            live_max = std::max(live_max, w->tweens().live_count());
        }
        allocations = g_allocations - allocations;
        live_end = w->tweens().live_count();
        st.PauseTiming();
        w.reset();
        st.ResumeTiming();
    }
    st.counters["live_max"] = static_cast<double>(live_max);
    st.counters["live_end"] = static_cast<double>(live_end);
    st.counters["allocs_per_frame"] = static_cast<double>(allocations) / (frames - 60);
    st.counters["per_frame"] = benchmark::Counter(static_cast<double>(st.iterations()) * frames,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(spacing_pattern)
    ->ArgNames({"superseding", "shuffled"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
