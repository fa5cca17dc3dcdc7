// Cost of a committed set in the SQLite progress store: sets per second and
// the distribution of single-set latencies, for the game's configuration
// (synchronous=NORMAL, background checkpoint) against SQLite's automatic
// checkpoint and against synchronous=FULL. Also the cost of a read.
//
//   store_bench [--quick]     --quick: fewer sets, for a smoke run
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/backends/sqlite_store.hpp"
#include "platform/log.hpp"

namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct config {
    const char* name;
    qm::sqlite_store_tuning tuning;
    int runs;
    int sets_per_run;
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
// as unchanged.
run_result run_sets(qm::store& s, const std::vector<std::string>& keys, int sets, int& counter) {
    run_result r;
    r.latencies_ms.reserve(size_t(sets));
    const auto start = clock_type::now();
    for (int i = 0; i < sets; ++i, ++counter) {
        const std::string& key = keys[size_t(counter) % keys.size()];
        const auto t0 = clock_type::now();
        if (counter % 2 == 0)
            s.set_int(key, counter);
        else
            s.set_float(key, float(counter));
        r.latencies_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    r.sets_per_second = sets / seconds;
    std::sort(r.latencies_ms.begin(), r.latencies_ms.end());
    return r;
}

void bench_config(const fs::path& dir, const config& c, const std::vector<std::string>& keys) {
    const fs::path file = dir / (std::string(c.name) + ".db");
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string(), c.tuning);
    if (opened.status != qm::store_open_status::opened) {
        std::printf("%-34s could not open the store\n", c.name);
        return;
    }
    int counter = 0;
    run_sets(*opened.store, keys, 500, counter);  // warm-up: file and WAL exist, pages cached
    std::vector<double> rates, p50s, p99s, worsts;
    int over_2ms = 0, over_16ms = 0;
    for (int run = 0; run < c.runs; ++run) {
        const run_result r = run_sets(*opened.store, keys, c.sets_per_run, counter);
        rates.push_back(r.sets_per_second);
        p50s.push_back(percentile(r.latencies_ms, 0.5));
        p99s.push_back(percentile(r.latencies_ms, 0.99));
        worsts.push_back(r.latencies_ms.back());
        over_2ms += int(r.latencies_ms.end() - std::upper_bound(r.latencies_ms.begin(), r.latencies_ms.end(), 2.0));
        over_16ms += int(r.latencies_ms.end() - std::upper_bound(r.latencies_ms.begin(), r.latencies_ms.end(), 16.0));
    }
    std::printf("%-34s %9.0f %8.3f %8.3f %8.2f %8.2f %6d %6d\n", c.name, median(rates), median(p50s),
                median(p99s), median(worsts), *std::max_element(worsts.begin(), worsts.end()), over_2ms,
                over_16ms);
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
    const fs::path base = fs::temp_directory_path() / "qm-store-bench-XXXXXX";
    std::string dir_text = base.string();
    if (!mkdtemp(dir_text.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = dir_text;
    const std::vector<std::string> keys = make_keys();

    const int n = quick ? 2000 : 20000;
    const int n_full = quick ? 500 : 5000;
    const config configs[] = {
        {"NORMAL, background checkpoint", {false, true}, 5, n},
        {"NORMAL, automatic checkpoint", {false, false}, 5, n},
        {"FULL, background checkpoint", {true, true}, 3, n_full},
        {"FULL, automatic checkpoint", {true, false}, 3, n_full},
    };
    std::printf("committed sets: median over runs of %d sets (%d for FULL); latencies in ms\n", n, n_full);
    std::printf("%-34s %9s %8s %8s %8s %8s %6s %6s\n", "configuration", "sets/s", "p50", "p99", "worst", "worst",
                ">2ms", ">16ms");
    std::printf("%-34s %9s %8s %8s %8s %8s %6s %6s\n", "", "(median)", "(median)", "(median)", "(median)",
                "(all)", "(all)", "(all)");
    for (const config& c : configs) bench_config(dir, c, keys);
    bench_reads(dir, keys, quick);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
