// Cost of a committed set in the SQLite progress store: sets per second and
// the distribution of single-set latencies, for the game's configuration
// (synchronous=NORMAL, background checkpoint) against SQLite's automatic
// checkpoint inside sets, and against synchronous=FULL. Two patterns:
//  - back to back: a tight loop of sets, the throughput figure; the WAL
//    never gets a quiet moment, so the checkpointer has to fall back on its
//    write-locking catch-up checkpoint now and then;
//  - frames: a burst of sets every 16.7 ms, the way the game sets keys.
// Also the cost of a read.
//
//   store_bench [--quick]     --quick: a short smoke run
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    int runs;
    int bursts_per_run;
    int sets_per_burst;
    std::chrono::microseconds burst_period;  // zero: back to back
};

struct run_result {
    double sets_per_second;
    std::vector<double> latencies_ms;  // sorted
};

double percentile(const std::vector<double>& sorted, double p) {
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<std::string> make_keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < 64; ++i) keys.push_back("bench.key." + std::to_string(i));
    return keys;
}

// Alternates int and float keys; the value grows so that no set is skipped
// as unchanged. sets_per_second counts time spent inside sets only.
run_result run_sets(qm::store& s, const std::vector<std::string>& keys, const pattern& p, int& counter) {
    run_result r;
    r.latencies_ms.reserve(size_t(p.bursts_per_run * p.sets_per_burst));
    double busy_seconds = 0;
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
            busy_seconds += took.count();
            r.latencies_ms.push_back(took.count() * 1000);
        }
        if (p.burst_period.count() == 0) continue;
        next_burst += p.burst_period;
        std::this_thread::sleep_until(next_burst);
    }
    r.sets_per_second = double(r.latencies_ms.size()) / busy_seconds;
    std::sort(r.latencies_ms.begin(), r.latencies_ms.end());
    return r;
}

int count_over(const std::vector<double>& sorted, double ms) {
    return int(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), ms));
}

void bench_config(const fs::path& dir, const config& c, const pattern& p, const std::vector<std::string>& keys) {
    const fs::path file = dir / "progress.db";
    fs::remove(file);
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string(), c.tuning);
    if (opened.status != qm::store_open_status::opened) {
        std::printf("%-32s could not open the store\n", c.name);
        return;
    }
    int counter = 0;
    const pattern warm_up{1, 1, 500, {}};
    run_sets(*opened.store, keys, warm_up, counter);  // file and WAL exist, pages cached
    std::vector<double> rates, p50s, p99s, worsts;
    int over_2ms = 0, over_16ms = 0;
    for (int run = 0; run < p.runs; ++run) {
        const run_result r = run_sets(*opened.store, keys, p, counter);
        rates.push_back(r.sets_per_second);
        p50s.push_back(percentile(r.latencies_ms, 0.5));
        p99s.push_back(percentile(r.latencies_ms, 0.99));
        worsts.push_back(r.latencies_ms.back());
        over_2ms += count_over(r.latencies_ms, 2.0);
        over_16ms += count_over(r.latencies_ms, 16.0);
    }
    std::error_code ec;
    const uintmax_t wal_bytes = fs::file_size(file.string() + "-wal", ec);  // its largest size so far
    std::printf("%-32s %9.0f %8.3f %8.3f %8.2f %8.2f %6d %6d %7.1f\n", c.name, median(rates), median(p50s),
                median(p99s), median(worsts), *std::max_element(worsts.begin(), worsts.end()), over_2ms,
                over_16ms, ec ? 0.0 : double(wal_bytes) / (1 << 20));
    std::fflush(stdout);
}

void print_header(const char* title) {
    std::printf("\n%s\n", title);
    std::printf("%-32s %9s %8s %8s %8s %8s %6s %6s %7s\n", "configuration", "sets/s", "p50", "p99", "worst",
                "worst", ">2ms", ">16ms", "WAL");
    std::printf("%-32s %9s %8s %8s %8s %8s %6s %6s %7s\n", "", "(median)", "(median)", "(median)", "(median)",
                "(all)", "(all)", "(all)", "(MiB)");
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

    const config normal_bg{"NORMAL, background checkpoint", {false, true}};
    const config normal_auto{"NORMAL, automatic checkpoint", {false, false}};
    const config full_bg{"FULL, background checkpoint", {true, true}};
    const config full_auto{"FULL, automatic checkpoint", {true, false}};

    const int n = quick ? 2000 : 20000;
    const int n_full = quick ? 500 : 5000;
    const pattern tight{5, 1, n, {}};
    const pattern tight_full{3, 1, n_full, {}};
    print_header(("back to back: 5 runs of " + std::to_string(n) + " sets (FULL: 3 runs of " +
                  std::to_string(n_full) + "); latencies in ms")
                     .c_str());
    for (const config& c : {normal_bg, normal_auto}) bench_config(dir, c, tight, keys);
    for (const config& c : {full_bg, full_auto}) bench_config(dir, c, tight_full, keys);

    const int frames = quick ? 60 : 300;
    const pattern game{3, frames, 8, std::chrono::microseconds(16667)};
    print_header(("frames: 8 sets every 16.7 ms, 3 runs of " + std::to_string(frames) + " frames").c_str());
    for (const config& c : {normal_bg, normal_auto, full_bg}) bench_config(dir, c, game, keys);

    bench_reads(dir, keys, quick);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
