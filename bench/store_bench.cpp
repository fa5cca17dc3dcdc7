// Cost of a set in the SQLite progress store, the game's way of saving (a
// journal record per set, folded in the background) against the way before
// it (a commit per set, WAL checkpointed in the background), in one run.
// Two patterns:
//  - back to back: a tight loop of sets, the throughput figure;
//  - frames: a burst of 8 sets every 16.7 ms, the way the game sets keys.
// The runs of the two configurations take turns, so that what else the
// machine does falls on both. Every figure is over all sets of all runs of
// a pattern: the median, p99 and p99.9 of single sets, the worst single set,
// how many took over 2 and 16 ms, and sets per second of time spent inside
// sets. Also the cost of a read.
//
//   store_bench [--quick]     --quick: a short smoke run
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/backends/sqlite_store.hpp"

namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct config {
    const char* name;
    qm::sqlite_store_tuning tuning;
};

struct pattern {
    const char* name;  // of its folder
    const char* title;
    int runs;
    int bursts_per_run;
    int sets_per_burst;
    std::chrono::microseconds burst_period;  // zero: back to back
};

// Every set of every run of one configuration in one pattern.
struct samples {
    std::vector<double> latencies_ms;
    double seconds_in_sets = 0;
};

std::vector<std::string> make_keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 64; ++i) keys.push_back("bench.key." + std::to_string(i));
    return keys;
}

// Alternates int and float keys; the value grows so that no set is skipped
// as unchanged.
void run_sets(qm::store& s, const std::vector<std::string>& keys, const pattern& p, int& counter, samples* out) {
    auto next_burst = clock_type::now();
    for (int b = 0; b < p.bursts_per_run; ++b) {
        for (int i = 0; i < p.sets_per_burst; ++i, ++counter) {
            const std::string& key = keys[size_t(counter) % keys.size()];
            const auto t0 = clock_type::now();
            if (counter % 2 == 0)
                s.set_int(key, counter);
            else
                s.set_float(key, float(counter));
            const std::chrono::duration<double> took = clock_type::now() - t0;
            if (!out) continue;
            out->seconds_in_sets += took.count();
            out->latencies_ms.push_back(took.count() * 1000);
        }
        if (p.burst_period.count() == 0) continue;
        next_burst += p.burst_period;
        std::this_thread::sleep_until(next_burst);
    }
}

double percentile(const std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

long count_over(const std::vector<double>& sorted, double ms) {
    return long(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), ms));
}

struct summary {
    double p50, p99, p999, worst, sets_per_second;
    long over_2ms, over_16ms;
};

summary summarise(samples& s) {
    std::vector<double>& v = s.latencies_ms;
    std::sort(v.begin(), v.end());
    return {percentile(v, 0.5),  percentile(v, 0.99),   percentile(v, 0.999), v.back(),
            double(v.size()) / s.seconds_in_sets, count_over(v, 2.0), count_over(v, 16.0)};
}

void bench_pattern(const fs::path& dir, const std::vector<config>& configs, const pattern& p,
                   const std::vector<std::string>& keys) {
    std::printf("\n%s: %d runs of %d sets each, every figure over all %d sets; latencies in ms\n", p.title, p.runs,
                p.bursts_per_run * p.sets_per_burst, p.runs * p.bursts_per_run * p.sets_per_burst);
    std::printf("%-40s %9s %8s %8s %8s %8s %6s %6s\n", "configuration", "sets/s", "median", "p99", "p99.9", "worst",
                ">2ms", ">16ms");
    std::vector<std::unique_ptr<qm::store>> stores;
    for (size_t c = 0; c < configs.size(); ++c) {
        const fs::path file = dir / p.name / ("progress-" + std::to_string(c) + ".db");
        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string(), configs[c].tuning);
        if (opened.status != qm::store_open_status::opened) {
            std::printf("%s: could not open the store\n", configs[c].name);
            return;
        }
        stores.push_back(std::move(opened.store));
    }
    std::vector<samples> all(configs.size());
    std::vector<int> counters(configs.size(), 0);
    const pattern warm_up{"", "", 1, 1, 500, {}};
    for (size_t c = 0; c < configs.size(); ++c) run_sets(*stores[c], keys, warm_up, counters[c], nullptr);
    for (int run = 0; run < p.runs; ++run)
        for (size_t c = 0; c < configs.size(); ++c) run_sets(*stores[c], keys, p, counters[c], &all[c]);
    std::vector<summary> sums;
    for (size_t c = 0; c < configs.size(); ++c) {
        const summary s = summarise(all[c]);
        sums.push_back(s);
        std::printf("%-40s %9.0f %8.4f %8.4f %8.4f %8.3f %6ld %6ld\n", configs[c].name, s.sets_per_second, s.p50,
                    s.p99, s.p999, s.worst, s.over_2ms, s.over_16ms);
    }
    const summary &before = sums.front(), &after = sums.back();
    std::printf("%-40s %8.2fx %7.2fx %7.2fx %7.2fx %7.2fx\n", "before / after (sets/s: after / before)",
                after.sets_per_second / before.sets_per_second, before.p50 / after.p50, before.p99 / after.p99,
                before.p999 / after.p999, before.worst / after.worst);
    std::fflush(stdout);
}

void bench_reads(const fs::path& dir, const std::vector<std::string>& keys, bool quick) {
    std::unique_ptr<qm::store> s = qm::open_sqlite_store((dir / "reads.db").string());
    for (size_t i = 0; i < keys.size(); ++i) s->set_int(keys[i], int32_t(i));
    const int reads = quick ? 200000 : 5000000;
    int64_t sum = 0;
    const auto t0 = clock_type::now();
    for (int i = 0; i < reads; ++i) sum += s->get_int(keys[size_t(i) % keys.size()]);
    const double ns = std::chrono::duration<double, std::nano>(clock_type::now() - t0).count() / reads;
    std::printf("\nget_int: %.1f ns per read (%d keys in the store; checksum %lld)\n", ns, int(keys.size()),
                static_cast<long long>(sum));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::string dir_text = (fs::temp_directory_path() / "qm-store-bench-XXXXXX").string();
    if (!mkdtemp(dir_text.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = dir_text;
    const std::vector<std::string> keys = make_keys();

    // "before" first, the game's configuration last: the ratio line reads them so.
    const std::vector<config> configs = {
        {"before: commit per set, bg checkpoint", {.saving = qm::store_saving::commit_per_set}},
        {"journal, folded in the background", {.saving = qm::store_saving::journal}},
    };
    const int n = quick ? 2000 : 20000;
    bench_pattern(dir, configs, {"tight", "back to back", 5, 1, n, {}}, keys);
    const int frames = quick ? 60 : 300;
    bench_pattern(dir, configs, {"frames", "frames: 8 sets every 16.7 ms", 3, frames, 8, std::chrono::microseconds(16667)}, keys);

    bench_reads(dir, keys, quick);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
