// Child process of the store kill test. Opens the SQLite progress store at
// argv[1] and sets keys until it is killed, alternating int and float keys
// with values that keep growing across runs (each run starts above the
// largest value stored so far). After each set has returned it prints
// "<key> <value>" on stdout and flushes, so every line the parent reads is a
// set the store promised to keep.
//
//   store_writer STORE_FILE [--busy-folding]
//
// Exit codes: 2 usage, 3 the store did not open cleanly, 4 values ran out.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/backends/sqlite_store.hpp"

namespace {
constexpr int kSlots = 4;                // int.0..int.3 and float.0..float.3
constexpr int32_t kLargestExact = 1 << 24;  // floats hold every integer up to here

std::string key_for(int i) {
    const int slot = (i / 2) % kSlots;
    return (i % 2 == 0 ? "int." : "float.") + std::to_string(slot);
}
}  // namespace

int main(int argc, char** argv) {
    const bool busy_folding = argc == 3 && std::string(argv[2]) == "--busy-folding";
    if (argc != 2 && !busy_folding) {
        std::fprintf(stderr, "usage: store_writer STORE_FILE [--busy-folding]\n");
        return 2;
    }
    // --busy-folding: journal files of a few records and a fold every
    // millisecond, so that a kill mostly lands while the background thread
    // folds, checkpoints, retires or makes a file.
    const qm::sqlite_store_tuning tuning =
        busy_folding ? qm::sqlite_store_tuning{.journal_file_bytes = 128, .fold_period = std::chrono::milliseconds(1)}
                     : qm::sqlite_store_tuning{};
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(argv[1], tuning);
    if (opened.status != qm::store_open_status::opened) {
        std::fprintf(stderr, "store_writer: the store did not open cleanly\n");
        return 3;
    }
    qm::store& s = *opened.store;
    int32_t next = 1;
    for (int slot = 0; slot < kSlots; ++slot) {
        next = std::max(next, s.get_int("int." + std::to_string(slot)) + 1);
        next = std::max(next, int32_t(s.get_float("float." + std::to_string(slot))) + 1);
    }
    for (int i = 0; next <= kLargestExact; ++i, ++next) {
        const std::string key = key_for(i);
        if (i % 2 == 0)
            s.set_int(key, next);
        else
            s.set_float(key, float(next));
        std::printf("%s %d\n", key.c_str(), next);
        std::fflush(stdout);
    }
    return 4;
}
