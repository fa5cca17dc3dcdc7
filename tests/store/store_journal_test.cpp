// The progress store's journal: what opening replays from journal files a
// killed session left (whole, torn, damaged, stale, foreign), and the
// background folding that keeps the files few while sets go on.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/sqlite_store.hpp"
#include "platform/backends/store_journal.hpp"
#include "platform/log.hpp"
#include "support/temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using value = qm::memory_store::value;

struct temp_dir : game_test::temp_dir {
    temp_dir() : game_test::temp_dir("qm-journal-test") {}
};

struct kv {
    std::string key;
    value v;
};

std::string records(const std::vector<kv>& sets) {
    std::string bytes;
    for (const kv& s : sets) qm::journal::append_record(bytes, s.key, s.v);
    return bytes;
}

std::string journal_of(const std::vector<kv>& sets) { return std::string(qm::journal::kHeader) + records(sets); }

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The store holds exactly this value under `key`: same type, same bits
// (any NaN for a NaN).
void expect_value(const qm::store& s, const kv& want) {
    SCOPED_TRACE(want.key);
    ASSERT_TRUE(s.has(want.key));
    if (const auto* i = std::get_if<int32_t>(&want.v)) {
        EXPECT_EQ(s.get_int(want.key, *i ^ 1), *i);
        return;
    }
    const float f = std::get<float>(want.v), got = s.get_float(want.key, 12345.f);
    if (std::isnan(f))
        EXPECT_TRUE(std::isnan(got)) << got;
    else
        EXPECT_EQ(bits(got), bits(f)) << got << " != " << f;
}

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// An int value read straight from the database file (-1: no such row).
int64_t stored_int(const fs::path& save, const char* key) {
    sqlite3* db = nullptr;
    int64_t v = -1;
    if (sqlite3_open_v2(save.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM progress WHERE key = ?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(s) == SQLITE_ROW) v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return v;
}

std::vector<uint64_t> journal_numbers(const fs::path& save) {
    std::vector<uint64_t> numbers;
    for (const qm::journal::file& f : qm::journal::list_files(save.string())) numbers.push_back(f.number);
    return numbers;
}

// ---- what opening replays --------------------------------------------------

struct journal_file {
    uint64_t number;  // kFirst + this
    std::string bytes;
};
struct replay_case {
    const char* name;
    std::vector<journal_file> files;  // beside a save holding gold = 100 and base = 1
    std::vector<kv> expect;           // besides base = 1
    std::vector<std::string> absent;  // keys that must not be there
    std::vector<uint64_t> left;       // journal files still there once the store has closed
};

std::string cut(std::string bytes, size_t n) { return bytes.substr(0, bytes.size() - n); }
std::string flip(std::string bytes, size_t at) {
    bytes[at] = char(bytes[at] ^ 0x10);
    return bytes;
}

constexpr uint64_t kFirst = 100;
const float kNan = std::numeric_limits<float>::quiet_NaN();
const std::string kOneSet = journal_of({{"gold", int32_t(5)}});

const std::vector<replay_case>& replay_cases() {
    static const std::vector<replay_case> cases = {
        {"whole records of both types",
         {{1, journal_of({{"gold", int32_t(5)}, {"speed", 2.5f}, {"gold", int32_t(6)}})}},
         {{"gold", int32_t(6)}, {"speed", 2.5f}},
         {},
         {}},
        {"values that keep their bits",
         {{1, journal_of({{"lo", std::numeric_limits<int32_t>::min()}, {"z", -0.0f}, {"n", kNan}, {"", int32_t(3)}})}},
         {{"lo", std::numeric_limits<int32_t>::min()}, {"z", -0.0f}, {"n", kNan}, {"", int32_t(3)}},
         {},
         {}},
        {"a torn last record is left out",
         {{1, cut(journal_of({{"gold", int32_t(5)}, {"gold", int32_t(6)}}), 1)}},
         {{"gold", int32_t(5)}},
         {},
         {}},
        {"a record torn in its length is left out",
         {{1, kOneSet + records({{"gold", int32_t(6)}}).substr(0, 3)}},
         {{"gold", int32_t(5)}},
         {},
         {}},
        {"zeros after the records (what a power cut can leave)",
         {{1, kOneSet + std::string(4096, '\0')}},
         {{"gold", int32_t(5)}},
         {},
         {}},
        {"a damaged record ends its file",
         {{1, kOneSet + flip(records({{"gold", int32_t(6)}}), 6) + records({{"gold", int32_t(7)}, {"late", int32_t(1)}})}},
         {{"gold", int32_t(5)}},
         {"late"},
         {}},
        {"a later file goes on after a damaged one",
         {{1, cut(journal_of({{"gold", int32_t(5)}, {"gold", int32_t(6)}}), 3)}, {2, journal_of({{"speed", 3.0f}})}},
         {{"gold", int32_t(5)}, {"speed", 3.0f}},
         {},
         {}},
        {"files replay by number, not by name (10 after 9)",
         {{10, journal_of({{"gold", int32_t(2)}})}, {9, journal_of({{"gold", int32_t(1)}})}},
         {{"gold", int32_t(2)}},
         {},
         {}},
        {"a file cut off in its header holds nothing and goes",
         {{1, std::string(qm::journal::kHeader.substr(0, 5))}},
         {{"gold", int32_t(100)}},
         {},
         {}},
        {"a file of another kind is left alone",
         {{4, "not a journal of this game\n" + records({{"gold", int32_t(9)}})}},
         {{"gold", int32_t(100)}},
         {},
         {4}},
    };
    return cases;
}

TEST(store_journal, opening_replays_what_the_journal_holds) {
    for (const replay_case& c : replay_cases()) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const fs::path save = dir.path() / "progress.db";
        {
            std::unique_ptr<qm::store> s = qm::open_sqlite_store(save.string());
            s->set_int("base", 1);
            s->set_int("gold", 100);
        }
        ASSERT_TRUE(journal_numbers(save).empty()) << "closing folds and removes the journal";
        // Past the numbers the first session used, as a killed session's would be.
        for (const journal_file& f : c.files)
            write_file(qm::journal::file_path(save.string(), kFirst + f.number), f.bytes);
        qm::log::set_quiet_notices(true);
        {
            qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(save.string());
            EXPECT_EQ(opened.status, qm::store_open_status::opened);
            expect_value(*opened.store, {"base", int32_t(1)});
            for (const kv& want : c.expect) expect_value(*opened.store, want);
            for (const std::string& key : c.absent) EXPECT_FALSE(opened.store->has(key)) << key;
        }
        qm::log::set_quiet_notices(false);
        std::vector<uint64_t> left;
        for (uint64_t n : c.left) left.push_back(kFirst + n);
        EXPECT_EQ(journal_numbers(save), left);
        // What was replayed is in the database now, not only in memory.
        std::unique_ptr<qm::store> again = qm::open_sqlite_store(save.string());
        for (const kv& want : c.expect) expect_value(*again, want);
    }
}

// A journal file whose removal was lost (a power cut right after it) holds
// sets the database already has, older than what came after: replaying it
// would take progress back.
TEST(store_journal, a_file_already_folded_does_not_take_values_back) {
    temp_dir dir;
    const fs::path save = dir.path() / "progress.db";
    const fs::path stale = dir.path() / "stale";
    uint64_t number = 0;
    {
        std::unique_ptr<qm::store> s = qm::open_sqlite_store(save.string());
        s->set_int("gold", 10);
        const std::vector<uint64_t> numbers = journal_numbers(save);
        ASSERT_FALSE(numbers.empty());
        number = numbers.front();
        fs::copy_file(qm::journal::file_path(save.string(), number), stale);  // holds gold = 10
        s->set_int("gold", 20);
    }
    fs::copy_file(stale, qm::journal::file_path(save.string(), number));
    EXPECT_EQ(qm::open_sqlite_store(save.string())->get_int("gold"), 20);
    EXPECT_TRUE(journal_numbers(save).empty());
}

// ---- folding while sets go on ----------------------------------------------

// Tiny journal files and a fold every millisecond: the setter moves on to
// fresh files all the time and the thread retires them behind it. There
// are never more than three files (the one left, the current one, the
// spare), the database catches up while the store is open, and closing
// leaves none.
TEST(store_journal, files_are_retired_behind_the_sets_and_the_database_catches_up) {
    temp_dir dir;
    const fs::path save = dir.path() / "progress.db";
    const qm::sqlite_store_tuning tuning{.journal_file_bytes = 200, .fold_period = std::chrono::milliseconds(1)};
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(save.string(), tuning);
    ASSERT_EQ(opened.status, qm::store_open_status::opened);
    const uint64_t first = journal_numbers(save).front();
    size_t most_files = 0;
    uint64_t highest = first;
    // Until the sets have moved on ten times (at most 10 s on a busy machine).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int i = 0;
    for (; highest < first + 10 && std::chrono::steady_clock::now() < deadline; ++i) {
        opened.store->set_int("k" + std::to_string(i % 16), i);
        if (i % 50 == 0) {
            const std::vector<uint64_t> numbers = journal_numbers(save);
            most_files = std::max(most_files, numbers.size());
            if (!numbers.empty()) highest = std::max(highest, numbers.back());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(opened.store->save_problem(), "");
    EXPECT_LE(most_files, 3u);
    EXPECT_GE(highest, first + 10) << "the sets moved on to fresh files";
    const int last_k0 = (i - 1) / 16 * 16;
    bool caught_up = false;
    for (int tries = 0; tries < 1000 && !caught_up; ++tries) {
        caught_up = stored_int(save, "k0") == last_k0;
        if (!caught_up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(caught_up) << "the database has the last set while the store is open";
    opened.store.reset();
    EXPECT_TRUE(journal_numbers(save).empty());
    std::unique_ptr<qm::store> again = qm::open_sqlite_store(save.string());
    for (int k = 0; k < 16 && k < i; ++k) EXPECT_EQ(again->get_int("k" + std::to_string(k)), (i - 1 - k) / 16 * 16 + k);
}

}  // namespace
