// The progress store: typed semantics on every backend, persistence, damaged
// files, and what happens when nothing can be saved.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/backends/sqlite_store.hpp"
#include "platform/backends/store_journal.hpp"
#include "platform/log.hpp"
#include "platform/store.hpp"
#include "support/temp_dir.hpp"

namespace {
namespace fs = std::filesystem;
using namespace std::string_view_literals;

// Runs the store's backends against tables of cases, each in a temp folder of its own, and checks
// what callers can observe: values, keys, the opening status, notices and the files left on disk.
// Helpers such as make_store, run_sql and write_bytes put a save into a known state; opening it
// then shows whether it is read, restored, moved aside or replaced by memory. Closing the store is
// a step of many tests: it folds the journal into the database and frees the save, so a second
// opening reads what really reached the disk. Notices are counted through a shared log, which is
// emptied before the part that is checked.
struct temp_dir : game_test::temp_dir {
    temp_dir() : game_test::temp_dir("qm-store-test") {}
};

// Notices go to take_all() instead of stderr while a test provokes them.
class quiet_notices {
public:
    // Lines collected before this point are thrown away, so a later take_all().size() counts just
    // what the test itself provoked.
    quiet_notices() {
        qm::log::set_quiet_notices(true);
        qm::log::take_all();
    }
    // Runs on an early return from a failed ASSERT too, so later tests print their notices again.
    // It sets the flag to false rather than to its former value, so these objects must not be
    // nested.
    ~quiet_notices() { qm::log::set_quiet_notices(false); }
};

// Copying the bytes gives the representation without breaking aliasing rules. It tells apart what
// == does not: +0 gives 0 and -0 gives 0x80000000.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Equal as stored: same bit pattern, or both NaN (a NaN's payload may change).
bool same_float(float a, float b) { return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b); }

// ---- typed semantics, as a table run on every backend --------------------

constexpr int32_t kIntFallback = -99;
// No case stores -9.5, so getting it back means that get_float found no float under the key.
constexpr float kFloatFallback = -9.5f;

// One step of a case. The presence of i picks the setter, not its value, so an int 0 is still an
// int set.
struct op {
    std::string_view key;
    std::optional<int32_t> i;  // set_int when present, else set_float(f)
    float f = 0;
};
// What one key must look like after the steps. There is no conversion between the types: an int 42
// has as_int = 42 and an empty as_float, so get_float must give its fallback although has() is
// true.
struct expectation {
    std::string_view key;
    bool has;
    std::optional<int32_t> as_int;  // nullopt: get_int gives the fallback
    std::optional<float> as_float;  // nullopt: get_float gives the fallback
};
// The steps run in order on one store. The expect list may also name keys that were not set, to
// prove that near misses such as "Gold" for "gold" are not found.
struct semantics_case {
    const char* name;
    std::vector<op> ops;
    std::vector<expectation> expect;
};

// The 0 fills f, which is not read while i is present.
op set_i(std::string_view k, int32_t v) { return {k, v, 0}; }
op set_f(std::string_view k, float v) { return {k, std::nullopt, v}; }

const float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::numeric_limits<float>::quiet_NaN();
// The smallest subnormal float becomes 0 if a step on the way to the file or back flushes
// subnormals, and the bit comparison would show it.
const float kTiny = std::numeric_limits<float>::denorm_min();
const float kMax = std::numeric_limits<float>::max();
constexpr int32_t kMinInt = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// Built on the first call and shared by the three backends. Keys with a zero byte need the sv
// suffix, since a plain literal would end at that byte: "a\0b"sv has three bytes, and neither "a"
// nor the two-byte "a\0"sv may be taken for it.
const std::vector<semantics_case>& semantics_cases() {
    static const std::vector<semantics_case> cases = {
        {"missing key gives the fallbacks", {}, {{"gold", false, {}, {}}}},
        {"int key", {set_i("gold", 42)}, {{"gold", true, 42, {}}, {"Gold", false, {}, {}}}},
        {"float key", {set_f("speed", 1.5f)}, {{"speed", true, {}, 1.5f}}},
        {"float overwrites int", {set_i("x", 7), set_f("x", 2.5f)}, {{"x", true, {}, 2.5f}}},
        {"int overwrites float", {set_f("x", 2.5f), set_i("x", 7)}, {{"x", true, 7, {}}}},
        // Same bits, other type: must not be skipped as "unchanged".
        {"float 0 over int 0", {set_i("z", 0), set_f("z", 0.0f)}, {{"z", true, {}, 0.0f}}},
        {"int 0 over float 0", {set_f("z", 0.0f), set_i("z", 0)}, {{"z", true, 0, {}}}},
        {"-0 over +0 keeps the sign", {set_f("z", 0.0f), set_f("z", -0.0f)}, {{"z", true, {}, -0.0f}}},
        {"same value twice", {set_i("n", 5), set_i("n", 5)}, {{"n", true, 5, {}}}},
        {"last of many sets wins", {set_i("n", 1), set_i("n", 2), set_i("n", 3)}, {{"n", true, 3, {}}}},
        {"int extremes",
         {set_i("lo", kMinInt), set_i("hi", kMaxInt), set_i("fallback-like", kIntFallback)},
         {{"lo", true, kMinInt, {}}, {"hi", true, kMaxInt, {}}, {"fallback-like", true, kIntFallback, {}}}},
        {"special float values",
         {set_f("inf", kInf), set_f("-inf", -kInf), set_f("nan", kNan), set_f("tiny", kTiny), set_f("max", kMax)},
         {{"inf", true, {}, kInf},
          {"-inf", true, {}, -kInf},
          {"nan", true, {}, kNan},
          {"tiny", true, {}, kTiny},
          {"max", true, {}, kMax}}},
        {"awkward keys",
         {set_i(std::string_view{}, 1), set_i("it's; DROP TABLE progress;--", 2), set_i("a\0b"sv, 3), set_i("a", 4),
          set_f("g\xc3\xa9ographie", 5.0f)},
         {{"", true, 1, {}},
          {"it's; DROP TABLE progress;--", true, 2, {}},
          {"a\0b"sv, true, 3, {}},
          {"a", true, 4, {}},
          {"a\0"sv, false, {}, {}},
          {"g\xc3\xa9ographie", true, {}, 5.0f}}},
    };
    return cases;
}

// The value sqlite checks the store that took the sets, while sqlite_reopened closes it first and
// checks a second one that has to read everything from disk.
enum class backend { memory, sqlite, sqlite_reopened };

// Runs the sets on a fresh store of the backend; returns the store to check.
std::unique_ptr<qm::store> run_ops(backend b, const fs::path& file, const std::vector<op>& ops) {
    // Keeps the order of the steps, because several cases depend on the last set winning, also
    // across types.
    auto apply = [&](qm::store& s) {
        for (const op& o : ops) {
            if (o.i)
                s.set_int(o.key, *o.i);
            else
                s.set_float(o.key, o.f);
        }
    };
    if (b == backend::memory) {
        auto s = std::make_unique<qm::memory_store>();
        apply(*s);
        return s;
    }
    // The status is checked with EXPECT because an ASSERT returns without a value and so does not
    // compile in a function that returns one.
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
    EXPECT_EQ(opened.status, qm::store_open_status::opened);
    apply(*opened.store);
    // The move must be written out: a member of a local is not moved implicitly on return, and a
    // unique_ptr cannot be copied.
    if (b == backend::sqlite) return std::move(opened.store);
    // The first store must be gone before the second opening, which would otherwise find the save
    // in use.
    opened.store.reset();
    return qm::open_sqlite_store(file.string());
}

class store_semantics : public testing::TestWithParam<backend> {};

TEST_P(store_semantics, table) {
    for (const semantics_case& c : semantics_cases()) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps keys of one from showing up in the next. It is declared
        // before the store, so it is destroyed after it and the files outlive their user.
        temp_dir dir;
        const std::unique_ptr<qm::store> s = run_ops(GetParam(), dir.path() / "progress.db", c.ops);
        for (const expectation& e : c.expect) {
            SCOPED_TRACE(std::string(e.key));
            EXPECT_EQ(s->has(e.key), e.has);
            // Both getters run on each key, whatever its type. For "fallback-like" the stored
            // value is the fallback itself, -99, so there the has() check above is what proves the
            // key exists.
            EXPECT_EQ(s->get_int(e.key, kIntFallback), e.as_int.value_or(kIntFallback));
            const float got = s->get_float(e.key, kFloatFallback);
            const float want = e.as_float.value_or(kFloatFallback);
            // A plain == would fail for NaN against NaN and would accept +0 where -0 was stored.
            EXPECT_TRUE(same_float(got, want)) << got << " (bits " << bits(got) << ") != " << want;
        }
        // The set drops repeats and sorts, so this also demands that keys() is sorted and lists a
        // key once: after set_i("x") and set_f("x") the answer is a single "x".
        std::set<std::string> want_keys;
        for (const op& o : c.ops) want_keys.emplace(o.key);
        EXPECT_EQ(s->keys(), std::vector<std::string>(want_keys.begin(), want_keys.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(backends, store_semantics,
                         testing::Values(backend::memory, backend::sqlite, backend::sqlite_reopened),
                         [](const testing::TestParamInfo<backend>& param) {
                             // The returned text becomes part of the test's name, so it has to be
                             // unique and made of letters, digits and underscores.
                             switch (param.param) {
                                 case backend::memory: return "memory";
                                 case backend::sqlite: return "sqlite";
                                 default: return "sqlite_reopened";
                             }
                         });

TEST(sqlite_store, creates_missing_folders_and_keeps_many_keys_across_reopen) {
    temp_dir dir;
    // Neither "a" nor "a/b" exists yet, so opening has to create both levels.
    const fs::path file = dir.path() / "a" / "b" / "progress.db";
    {
        std::unique_ptr<qm::store> s = qm::open_sqlite_store(file.string());
        // The block around this loop closes the store, so the 3000 keys counted below come from
        // the file. The last one holds 2999 * 7 = 20993.
        for (int i = 0; i < 3000; ++i) s->set_int("key." + std::to_string(i), i * 7);
    }
    ASSERT_TRUE(fs::exists(file));
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
    EXPECT_EQ(opened.status, qm::store_open_status::opened);
    EXPECT_EQ(opened.store->keys().size(), 3000u);
    EXPECT_EQ(opened.store->get_int("key.2999"), 2999 * 7);
}

// Commit per set (the store_bench comparison): a loop of sets leaves the
// background checkpoint no gap to finish in; the WAL must still stop
// growing (4096 pages of 4 KiB plus frame headers).
TEST(sqlite_store, commit_per_set_wal_stays_bounded_under_a_tight_loop_of_sets) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db";
    std::unique_ptr<qm::store> s =
        qm::open_sqlite_store_with_status(file.string(), {.saving = qm::store_saving::commit_per_set}).store;
    for (int i = 0; i < 6000; ++i) s->set_int("k" + std::to_string(i % 32), i);
    // The bound is 4100 frames of 4096 + 24 bytes, or 16892000 bytes; the four frames beyond 4096
    // leave room for the WAL's own header and a little overrun. It is measured while the store is
    // open, since SQLite normally deletes the WAL when the last connection closes.
    EXPECT_LE(fs::file_size(file.string() + "-wal"), uintmax_t(4100) * (4096 + 24));
    // 5999 % 32 is 15, so k15 took the last set of the loop.
    EXPECT_EQ(s->get_int("k" + std::to_string(5999 % 32)), 5999);
}

// ---- damaged files ---------------------------------------------------------

void write_bytes(const fs::path& file, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // when the function returns. Zero bytes are written like others, because the string knows its
    // length.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A stream buffer iterator skips no white space, so the result is exact. A file that cannot be
// opened gives an empty string, not an error.
std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The generator's sequence is fixed by the C++ standard, so a seed and size give the same bytes
// each time. Tests use this to compute the expected content of a backup again instead of keeping a
// copy.
std::string garbage(unsigned seed, size_t size) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(rng());
    return bytes;
}

// Writes progress.key.0 up to keys - 1, plus gold = 100, and closes the store on return, so the
// database file holds them all and can then be damaged. On a new path this is the first start,
// which finds an empty save and leaves no backup.
void make_store(const fs::path& file, int keys) {
    std::unique_ptr<qm::store> s = qm::open_sqlite_store(file.string());
    for (int i = 0; i < keys; ++i) s->set_int("progress.key." + std::to_string(i), i);
    s->set_int("gold", 100);
}

// Uses a plain SQLite connection, which does not go through the store's checks, so it can write
// rows and versions the store would not. A missing file is created, which the cases with a foreign
// layout rely on.
void run_sql(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

void truncate_to(const fs::path& file, uintmax_t size) { fs::resize_file(file, size); }

// The value column of a key, as text, read straight from the database file.
std::string query_value(const fs::path& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::string text = "(no such row)";
    if (sqlite3_open(file.string().c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM progress WHERE key = ?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        // The text belongs to the statement and dies with sqlite3_finalize, so it is copied into
        // the string before that. SQLite turns numbers into text here, which is why tests compare
        // with "2" and "1.5".
        if (sqlite3_step(s) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return text;
}

std::vector<std::string> journal_files(const fs::path& file) {
    std::vector<std::string> names;
    for (const qm::journal::file& f : qm::journal::list_files(file.string()))
        names.push_back(fs::path(f.path).filename().string());
    return names;
}

// The damage function gets a path where nothing exists yet and has to leave a file there that the
// store must refuse.
struct damage_case {
    const char* name;
    std::function<void(const fs::path&)> damage;
    bool bytes_kept;  // the backup must hold exactly the damaged bytes
};

const std::vector<damage_case>& damage_cases() {
    static const std::vector<damage_case> cases = {
        {"garbage bytes", [](const fs::path& f) { write_bytes(f, garbage(7, 8192)); }, true},
        {"garbage after a valid header",
         [](const fs::path& f) {
             make_store(f, 10);
             std::string bytes = read_bytes(f);
             // The first 100 bytes, the length of SQLite's file header, stay as they were and the
             // rest becomes noise of the same length. The file still looks like a database until
             // its pages are read.
             const std::string noise = garbage(8, bytes.size() - 100);
             bytes.replace(100, noise.size(), noise);
             write_bytes(f, bytes);
         },
         false},
        {"truncated to half",
         [](const fs::path& f) {
             // 2000 keys fill many pages, so cutting the file in half takes away pages that its
             // header still counts.
             make_store(f, 2000);
             truncate_to(f, fs::file_size(f) / 2);
         },
         false},
        {"truncated inside the header",
         [](const fs::path& f) {
             make_store(f, 10);
             // 60 bytes is less than the 100 of SQLite's header, so not even that can be read
             // whole.
             truncate_to(f, 60);
         },
         true},
        {"other table layout",
         [](const fs::path& f) {
             // The table has the right name but lacks the value and kind columns. Its gold row
             // must not be carried over, since the test expects a store without keys.
             run_sql(f, "CREATE TABLE progress(key TEXT, amount REAL); INSERT INTO progress VALUES('gold', 1.0);"
                        "PRAGMA user_version = 1;");
         },
         false},
        {"another program's database", [](const fs::path& f) { run_sql(f, "CREATE TABLE notes(body TEXT);"); }, false},
        {"unknown format version",
         [](const fs::path& f) {
             // The store is a real one and just its version is changed afterwards, so the version
             // alone must cause the refusal.
             make_store(f, 3);
             run_sql(f, "PRAGMA user_version = 7;");
         },
         false},
    };
    return cases;
}

// ---- a row that cannot be read falls back alone ------------------------------

struct row_damage {
    const char* name;
    const char* sql;
};

TEST(sqlite_store_unreadable_row, falls_back_alone_and_the_file_is_kept_with_a_backup) {
    // Each statement spoils the gold row alone. 1099511627776 is 2 to the 40th, whose low 32 bits
    // are zero: a reader that cut it down to an int would report gold = 0 instead of leaving the
    // key out.
    const row_damage cases[] = {
        {"text where an int belongs", "UPDATE progress SET value = 'lots' WHERE key = 'gold';"},
        {"int out of 32-bit range", "UPDATE progress SET value = 1099511627776 WHERE key = 'gold';"},
        {"unknown kind", "UPDATE progress SET kind = 5 WHERE key = 'gold';"},
        {"an integer where a float belongs", "UPDATE progress SET kind = 1 WHERE key = 'gold';"},
        {"a key that is not text", "UPDATE progress SET key = x'00ff' WHERE key = 'gold';"},
    };
    for (const row_damage& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const fs::path file = dir.path() / "progress.db";
        make_store(file, 3);
        run_sql(file, c.sql);
        // Taken after the damage and before the store opens, as the reference for the check that
        // opening rewrites nothing.
        const std::string bytes = read_bytes(file);
        quiet_notices quiet;

        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
        EXPECT_EQ(opened.status, qm::store_open_status::opened);
        EXPECT_FALSE(opened.store->has("gold"));
        EXPECT_EQ(opened.store->get_int("progress.key.2"), 2) << "the rest is read";
        EXPECT_EQ(qm::log::take_all().size(), 1u);
        EXPECT_EQ(read_bytes(file), bytes) << "nothing rewritten on opening";
        ASSERT_TRUE(fs::exists(file.string() + ".backup-1")) << "a copy before anything is written";
        // A new set must replace the unreadable row or stand beside it. The next opening then has
        // to give 7, not the loss of gold again.
        opened.store->set_int("gold", 7);
        opened.store.reset();
        EXPECT_EQ(qm::open_sqlite_store(file.string())->get_int("gold"), 7);
    }
}

// ---- backups of the last starts ------------------------------------------------

TEST(sqlite_store_backups, each_start_keeps_the_last_three_and_a_damaged_save_comes_back_from_the_newest) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db";
    quiet_notices quiet;
    qm::open_sqlite_store(file.string());
    EXPECT_FALSE(fs::exists(file.string() + ".backup-1")) << "an empty save has nothing to keep";
    // The store is a temporary, so each round is a full start and close. The copy is taken on
    // opening, before the new set: start 1 finds nothing to keep, and after start 5 backups 1, 2
    // and 3 hold 4, 3 and 2.
    for (int start = 1; start <= 5; ++start) qm::open_sqlite_store(file.string())->set_int("gold", start);
    for (int n = 1; n <= 3; ++n) EXPECT_TRUE(fs::exists(file.string() + ".backup-" + std::to_string(n)));
    EXPECT_FALSE(fs::exists(file.string() + ".backup-4"));
    EXPECT_EQ(qm::open_sqlite_store((file.string() + ".backup-1"))->get_int("gold"), 4) << "the save as the last start found it";
    // Opening the backup as a save of its own can leave a lock file and a further backup beside
    // it; these two lines clear them away.
    fs::remove(file.string() + ".backup-1.lock");
    fs::remove(file.string() + ".backup-1.backup-1");

    struct row {
        const char* name;
        std::vector<int> damaged_backups;  // which backups are garbage too
        qm::store_open_status status;
        int gold;  // 0: a fresh store
    };
    const row rows[] = {
        {"the newest backup", {}, qm::store_open_status::restored_backup, 5},
        {"the newest backup that opens", {1}, qm::store_open_status::restored_backup, 4},
        {"no backup opens", {1, 2, 3}, qm::store_open_status::replaced_damaged, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        temp_dir d;
        const fs::path f = d.path() / "progress.db";
        // After six starts the save holds 6 and backups 1, 2 and 3 hold 5, 4 and 3. That gives the
        // golds in the table: 5 from the newest, 4 once backup 1 is garbage too, and 0, the
        // default of get_int, when none is left.
        for (int start = 1; start <= 6; ++start) qm::open_sqlite_store(f.string())->set_int("gold", start);
        for (int n : r.damaged_backups) write_bytes(f.string() + ".backup-" + std::to_string(n), garbage(n, 4096));
        write_bytes(f, garbage(9, 8192));
        // The six starts are not under test here, so whatever they logged is dropped before the
        // opening that must log exactly one line.
        qm::log::take_all();
        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(f.string());
        EXPECT_EQ(opened.status, r.status);
        EXPECT_EQ(opened.store->get_int("gold"), r.gold);
        const std::vector<std::string> lines = qm::log::take_all();
        ASSERT_EQ(lines.size(), 1u);
        if (r.status == qm::store_open_status::restored_backup) {
            EXPECT_NE(lines[0].find("restored the backup " + opened.restored_from), std::string::npos) << lines[0];
        }
        EXPECT_EQ(lines[0].find(d.path().string()), std::string::npos) << "names a folder: " << lines[0];
    }
}

// A WAL of another database beside the save is not the save's: the save is
// read without it instead of being given up.
TEST(sqlite_store_backups, a_stray_wal_of_another_database_loses_nothing) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db", other = dir.path() / "other.db";
    make_store(file, 23);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(other.string().c_str(), &db), SQLITE_OK);
        // With automatic checkpoints off, the table and its rows stay in the WAL, so the copy made
        // next holds real, valid frames that belong to a different database.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE notes(body TEXT);"
                                   "INSERT INTO notes VALUES('a'), ('b');", nullptr, nullptr, nullptr), SQLITE_OK);
        fs::copy_file(other.string() + "-wal", file.string() + "-wal");  // while open: closing removes it
        sqlite3_close(db);
    }
    // With no newest backup beside it, the values below have to come from the save itself.
    // Removing a file that does not exist is no error here.
    fs::remove(file.string() + ".backup-1");
    quiet_notices quiet;
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
    EXPECT_NE(opened.status, qm::store_open_status::replaced_damaged);
    EXPECT_EQ(opened.store->get_int("gold"), 100);
    EXPECT_EQ(opened.store->get_int("progress.key.22"), 22);
}

// ---- two copies of the game on one save ----------------------------------------------

TEST(sqlite_store_lock, a_second_copy_finds_the_save_in_use_until_the_first_has_gone) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db";
    quiet_notices quiet;
    std::unique_ptr<qm::store> first = qm::open_sqlite_store(file.string());
    first->set_int("boats", 1);
    // Both stores live in one process, so this status cannot rest on a lock the system keeps per
    // process, such as a classic fcntl record lock, alone.
    qm::sqlite_store_opened second = qm::open_sqlite_store_with_status(file.string());
    EXPECT_EQ(second.status, qm::store_open_status::in_use);
    const std::vector<std::string> lines = qm::log::take_all();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("in use by another copy of the game"), std::string::npos) << lines[0];
    // The second store is still alive when the third opens, so one that found the save in use must
    // not hold on to it.
    first.reset();
    qm::sqlite_store_opened later = qm::open_sqlite_store_with_status(file.string());
    EXPECT_EQ(later.status, qm::store_open_status::opened);
    EXPECT_EQ(later.store->get_int("boats"), 1);
}

TEST(sqlite_store_damaged, moved_aside_with_one_notice_and_started_fresh) {
    for (const damage_case& c : damage_cases()) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const fs::path file = dir.path() / "progress.db";
        c.damage(file);
        // Read before opening, because opening moves the file away and puts a fresh one at the
        // same path.
        const std::string damaged_bytes = read_bytes(file);
        quiet_notices quiet;

        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
        ASSERT_EQ(opened.status, qm::store_open_status::replaced_damaged);
        EXPECT_TRUE(opened.store->keys().empty());
        // rfind with position 0 tests for a prefix: it gives 0 if the name starts with the text,
        // and npos otherwise.
        EXPECT_EQ(opened.backup_name.rfind("progress.db.damaged-", 0), 0u) << opened.backup_name;
        const fs::path backup = dir.path() / opened.backup_name;
        ASSERT_TRUE(fs::exists(backup));
        if (c.bytes_kept) {
            EXPECT_EQ(read_bytes(backup), damaged_bytes);
        }

        const std::vector<std::string> lines = qm::log::take_all();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("damaged"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(opened.backup_name), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].find(dir.path().string()), std::string::npos) << "names a folder: " << lines[0];

        // The fresh store is a real one: it keeps what is set from now on.
        opened.store->set_int("gold", 5);
        // Closing frees the save and brings gold into the database. The next start must then be an
        // ordinary one, without a second notice about the old damage.
        opened.store.reset();
        qm::sqlite_store_opened again = qm::open_sqlite_store_with_status(file.string());
        EXPECT_EQ(again.status, qm::store_open_status::opened);
        EXPECT_EQ(again.store->get_int("gold"), 5);
        EXPECT_TRUE(qm::log::take_all().empty());
    }
}

TEST(sqlite_store_damaged, a_second_damage_keeps_the_first_backup) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db";
    quiet_notices quiet;
    write_bytes(file, garbage(1, 4096));
    // The opened store is a temporary and closes at the end of this statement, so the path is free
    // for the next damage. It stays empty, so there is no backup of a start to restore and the
    // second opening must move the file aside again.
    const std::string first = qm::open_sqlite_store_with_status(file.string()).backup_name;
    fs::remove(file);
    write_bytes(file, garbage(2, 4096));
    const std::string second = qm::open_sqlite_store_with_status(file.string()).backup_name;
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(read_bytes(dir.path() / first), garbage(1, 4096));
    EXPECT_EQ(read_bytes(dir.path() / second), garbage(2, 4096));
}

// A WAL and journal files left next to a damaged file belong to it: they
// must move along, or their sets would be replayed into the fresh file.
TEST(sqlite_store_damaged, its_wal_and_journal_move_along) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db";
    const fs::path saved_wal = dir.path() / "saved-wal";
    make_store(file, 2000);  // checkpointed into the main file on close
    {
        // Committing each set puts it in the WAL at once.
        std::unique_ptr<qm::store> s =
            qm::open_sqlite_store_with_status(file.string(), {.saving = qm::store_saving::commit_per_set}).store;
        // These sets stay in a WAL that is copied while the store is open, because closing would
        // checkpoint it and take it away.
        for (int i = 0; i < 50; ++i) s->set_int("key." + std::to_string(i), i);
        fs::copy_file(file.string() + "-wal", saved_wal);  // a WAL of sets not yet checkpointed
    }
    // Garbage where the WAL does not cover the main file.
    write_bytes(file, garbage(3, size_t(fs::file_size(file))));
    fs::copy_file(saved_wal, file.string() + "-wal", fs::copy_options::overwrite_existing);
    write_bytes(file.string() + "-shm", garbage(4, 32768));  // a stray index of the WAL
    std::string journal(qm::journal::kHeader);  // sets of the damaged file, not yet in it
    // If this file stayed behind, key.7 = 700 would turn up in the fresh store. The check for no
    // keys below covers it, and also key.0 to key.49 from the WAL.
    qm::journal::append_record(journal, "key.7", int32_t(700));
    write_bytes(qm::journal::file_path(file.string(), 3), journal);
    quiet_notices quiet;

    fs::remove(file.string() + ".backup-1");  // the last start's copy would be restored instead
    qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
    ASSERT_EQ(opened.status, qm::store_open_status::replaced_damaged);
    EXPECT_TRUE(fs::exists(dir.path() / (opened.backup_name + "-wal")));
    EXPECT_FALSE(fs::exists(dir.path() / (opened.backup_name + "-shm"))) << "an index is no part of the backup";
    // The journal keeps its number and content under the backup's name, so it still belongs to the
    // file it was written for.
    EXPECT_EQ(read_bytes(dir.path() / (opened.backup_name + ".journal-3")), journal);
    EXPECT_FALSE(fs::exists(qm::journal::file_path(file.string(), 3)));
    EXPECT_TRUE(opened.store->keys().empty());
    opened.store.reset();
    // A further start looks again for files left behind, which could be replayed on any opening
    // and not just on the first.
    EXPECT_TRUE(qm::open_sqlite_store(file.string())->keys().empty());
}

// ---- nothing can be saved ------------------------------------------------

struct unusable_case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;  // returns the store path
    bool needs_permissions;                             // root ignores permission bits
};

TEST(sqlite_store_unusable, falls_back_to_memory_with_one_notice) {
    const std::vector<unusable_case> cases = {
        {"a folder on the path is a file",
         [](const fs::path& d) {
             // A plain file stands where a folder is needed, so "save" cannot be created below it.
             write_bytes(d / "not-a-folder", "x");
             return d / "not-a-folder" / "save" / "progress.db";
         },
         false},
        {"the store path is a folder",
         [](const fs::path& d) {
             fs::create_directories(d / "progress.db");
             return d / "progress.db";
         },
         false},
        {"read-only folder",
         [](const fs::path& d) {
             fs::create_directories(d / "ro");
             // The owner may list and enter the folder but not create files in it. It stays empty,
             // so its parent can still remove it when the test ends.
             fs::permissions(d / "ro", fs::perms::owner_read | fs::perms::owner_exec);
             return d / "ro" / "progress.db";
         },
         true},
    };
    for (const unusable_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_permissions && geteuid() == 0) continue;  // root writes anyway
        temp_dir dir;
        const fs::path file = c.make(dir.path());
        quiet_notices quiet;

        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(file.string());
        EXPECT_EQ(opened.status, qm::store_open_status::memory_only);
        const std::vector<std::string> lines = qm::log::take_all();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("will not be saved"), std::string::npos) << lines[0];
        // The store must stay usable for the session even though nothing reaches the disk.
        opened.store->set_float("speed", 2.0f);
        EXPECT_EQ(opened.store->get_float("speed"), 2.0f);
    }
}

// Another process holding the database's write lock (a tool, say) must not
// stall a set nor fail it: the set is in the journal, and the values reach
// the database once the lock is gone. Before the journal such a set waited
// out the busy budget (a second) and was then reported as not saved.
TEST(sqlite_store_unusable, another_process_holding_the_write_lock_neither_fails_a_set_nor_loses_it) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db";
    std::unique_ptr<qm::store> s = qm::open_sqlite_store(file.string());
    s->set_int("gold", 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without having to change anything.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    quiet_notices quiet;

    s->set_int("gold", 2);
    s->set_float("speed", 1.5f);
    EXPECT_EQ(s->save_problem(), "");
    EXPECT_TRUE(qm::log::take_all().empty());

    // The lock has to go before the store closes, because closing folds the journal into the
    // database and needs to write there.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    s.reset();
    EXPECT_TRUE(journal_files(file).empty()) << "folded on closing";
    EXPECT_EQ(query_value(file, "gold"), "2");
    EXPECT_EQ(query_value(file, "speed"), "1.5");
}

// A full disk during play, made with a file size limit of one byte: every
// set is kept in memory and reported, and once there is room again one set
// saves them all.
TEST(sqlite_store_unusable, a_full_disk_keeps_every_value_until_there_is_room) {
    temp_dir dir;
    const fs::path file = dir.path() / "progress.db";
    std::unique_ptr<qm::store> s = qm::open_sqlite_store(file.string());
    s->set_int("gold", 1);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, the write
    // fails with an error instead, which the store can report like a full disk.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    quiet_notices quiet;
    rlimit full = before;
    // Just the soft limit drops. The hard one stays, so the process may raise the limit again
    // without privileges. The limit holds for the whole process, so it must be put back before
    // anything else has to write files.
    full.rlim_cur = 1;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    for (int i = 0; i < 20; ++i) s->set_int("boat." + std::to_string(i), i);
    // Read while the limit is on, but checked after it is lifted, so that a failing check can
    // print its message even when the output goes to a file.
    const std::string problem = s->save_problem();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_NE(problem, "") << "the disk is full";
    EXPECT_EQ(qm::log::take_all().size(), 1u) << "one line, not one per set";
    EXPECT_EQ(s->get_int("boat.19"), 19);

    // The set concerns gold alone, yet it must also bring the 20 boats to disk that failed before.
    // The empty save_problem and the reopened store below prove it.
    s->set_int("gold", 2);
    EXPECT_EQ(s->save_problem(), "");
    s.reset();
    std::unique_ptr<qm::store> again = qm::open_sqlite_store(file.string());
    // The fallback is -1 because boat.0 holds 0, which get_int's default would also give for a
    // lost key.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(again->get_int("boat." + std::to_string(i), -1), i);
    EXPECT_EQ(again->get_int("gold"), 2);
}

}  // namespace
