#include "sqlite_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "store_journal.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

// How long an SQLite write may wait for the write lock, which only another
// process writing the same file (a tool, a second copy of the game) or, with
// store_saving::commit_per_set, the checkpointer's rewind commit can hold.
// The setting connection of commit_per_set polls every kBusyPoll so that a
// set resumes soon after the lock is free.
constexpr std::chrono::milliseconds kBusyBudget{1000};
constexpr std::chrono::microseconds kBusyPoll{100};
// A checkpoint runs once the WAL reaches kCheckpointPages (~1 MiB at 4 KiB
// pages): for the journal, after the fold that got it there and whenever a
// journal file is retired; for commit_per_set, see checkpointer.
constexpr int kCheckpointPages = 256;
// commit_per_set only: the checkpointer also wakes after kCheckpointPeriod
// when anything was committed. Its PASSIVE checkpoint copies everything
// only if no commit lands while it runs (a few ms, mostly its two fsyncs).
// Sets that never leave such a gap (a loop of sets) would grow the WAL
// without end, so at kWalCapPages (~16 MiB) the setting thread checkpoints
// inline, the way SQLite's automatic checkpoint does every 1000 pages: that
// set stalls, and the WAL never passes this size.
constexpr std::chrono::seconds kCheckpointPeriod{30};
constexpr int kWalCapPages = 4096;
// A fold that keeps failing this long (another process holding the write
// lock, a full disk) is logged once; the sets stay in the journal meanwhile.
constexpr std::chrono::seconds kFoldFailureReport{10};

constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;
// SQLite stores a NaN REAL as NULL, so a NaN float is kept as this text.
constexpr std::string_view kNanText = "nan";

// The layout of format version 1. WITHOUT ROWID keeps each key once; `value`
// has no declared type, so INTEGER and REAL values stay as bound.
// journal_position is how far the journal is folded in: the journal file's
// number and the bytes of it folded. Saves written before the journal have
// no such table; the first fold adds it (an older game ignores it).
constexpr int kSchemaVersion = 1;
constexpr const char* kCreateProgress =
    "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kCreatePosition =
    "CREATE TABLE IF NOT EXISTS journal_position(id INTEGER PRIMARY KEY CHECK (id = 1),"
    " file INTEGER NOT NULL, bytes INTEGER NOT NULL)";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO progress(key, kind, value) VALUES(?1, ?2, ?3)";
constexpr const char* kSetPosition = "INSERT OR REPLACE INTO journal_position(id, file, bytes) VALUES(1, ?1, ?2)";
constexpr const char* kRewriteVersion = "PRAGMA user_version = 1";  // kSchemaVersion again
// Positions past this are not ones this store wrote (it counts up from 1).
constexpr int64_t kLargestPosition = int64_t(1) << 62;

struct db_closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct stmt_finalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using db_ptr = std::unique_ptr<sqlite3, db_closer>;
using stmt_ptr = std::unique_ptr<sqlite3_stmt, stmt_finalizer>;

// Why opening failed. `damaged` separates a file to move aside from one
// that is fine but cannot be used now (permissions, I/O, locked).
struct open_error : std::runtime_error {
    open_error(bool is_damaged, const std::string& why) : std::runtime_error(why), damaged(is_damaged) {}
    bool damaged;
};

std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

[[noreturn]] void fail(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    const bool damaged = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
    throw open_error(damaged, one_line(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}
void check(sqlite3* db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) fail(db, rc);
}
[[noreturn]] void damaged(const std::string& why) { throw open_error(true, why); }

stmt_ptr prepare(sqlite3* db, const char* sql, unsigned flags = 0) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, flags, &s, nullptr);
    stmt_ptr owned(s);
    check(db, rc);
    return owned;
}

void exec(sqlite3* db, const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// First column of the first row as text ("" when there is no row).
std::string query_text(sqlite3* db, const char* sql) {
    stmt_ptr s = prepare(db, sql);
    const int rc = sqlite3_step(s.get());
    check(db, rc);
    const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(s.get(), 0) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

int64_t query_int(sqlite3* db, const char* sql) {
    stmt_ptr s = prepare(db, sql);
    const int rc = sqlite3_step(s.get());
    check(db, rc);
    return rc == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
}

db_ptr open_connection(const std::string& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    db_ptr db(raw);
    if (rc != SQLITE_OK) fail(db.get(), rc);
    sqlite3_busy_timeout(db.get(), int(kBusyBudget.count()));
    return db;
}

// Both ways of saving run synchronous=NORMAL: a commit write()s its pages
// into the WAL without an fsync, so it survives a killed process and only
// an OS crash or power loss can drop the last commits (WAL frames carry
// checksums, so the file opens either way). synchronous=FULL would fsync
// each commit: measured with store_bench on this project's first machine,
// that made a set 0.15-0.45 ms and its slow ones 2.5-130 ms, far over a
// frame's budget, for the last seconds of play in a power cut.
void configure(sqlite3* db) {
    // Reading the header here is also what reports a file of garbage.
    if (query_text(db, "PRAGMA journal_mode=WAL") != "wal")
        throw open_error(false, "cannot keep a write-ahead log next to it");
    exec(db, "PRAGMA synchronous=NORMAL");
    exec(db, "PRAGMA wal_autocheckpoint=0");  // each way checkpoints on its own thread
}

// The columns of `table` as "name name* ..." (* marks the primary key);
// empty when there is no such table.
std::string columns_of(sqlite3* db, const char* table) {
    stmt_ptr s = prepare(db, "SELECT name, pk FROM pragma_table_info(?1) ORDER BY cid");
    sqlite3_bind_text(s.get(), 1, table, -1, SQLITE_STATIC);
    std::string columns;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(s.get(), 0);
        columns += name ? reinterpret_cast<const char*>(name) : "?";
        columns += sqlite3_column_int(s.get(), 1) ? "* " : " ";
    }
    check(db, rc);
    return columns;
}

void check_or_create_schema(sqlite3* db) {
    if (query_text(db, "PRAGMA quick_check(1)") != "ok") damaged("failed the integrity check");
    const int64_t version = query_int(db, "PRAGMA user_version");
    const int64_t objects = query_int(db, "SELECT count(*) FROM sqlite_master");
    if (version == 0 && objects == 0) {  // new, or its creator was killed before the first commit
        exec(db, (std::string("BEGIN IMMEDIATE;") + kCreateProgress + ";" + kCreatePosition + ";" + kRewriteVersion +
                  ";COMMIT;")
                     .c_str());
        return;
    }
    if (version == 0) damaged("not a progress file");
    if (version != kSchemaVersion) damaged("unknown format version " + std::to_string(version));
    if (columns_of(db, "progress") != "key* kind value ") damaged("unexpected table layout");
    const std::string position = columns_of(db, "journal_position");
    if (!position.empty() && position != "id* file bytes ") damaged("unexpected table layout");
}

struct journal_position {
    int64_t file = 0;   // number of the journal file; 0: none folded yet
    int64_t bytes = 0;  // bytes of that file in the database, header included
    auto operator<=>(const journal_position&) const = default;
};

journal_position read_position(sqlite3* db) {
    if (columns_of(db, "journal_position").empty()) return {};
    stmt_ptr s = prepare(db, "SELECT file, bytes FROM journal_position WHERE id = 1");
    const int rc = sqlite3_step(s.get());
    check(db, rc);
    if (rc != SQLITE_ROW) return {};
    const journal_position p{sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 1)};
    if (p.file < 0 || p.bytes < 0 || p.file > kLargestPosition || p.bytes > kLargestPosition)
        damaged("unreadable journal position");
    return p;
}

std::optional<memory_store::value> decode(int64_t kind, sqlite3_stmt* s, int col) {
    const int type = sqlite3_column_type(s, col);
    if (kind == kKindInt && type == SQLITE_INTEGER) {
        const int64_t v = sqlite3_column_int64(s, col);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return {};
        return memory_store::value(int32_t(v));
    }
    if (kind == kKindFloat && type == SQLITE_FLOAT) return memory_store::value(float(sqlite3_column_double(s, col)));
    if (kind == kKindFloat && type == SQLITE_TEXT) {
        const unsigned char* text = sqlite3_column_text(s, col);
        if (text && reinterpret_cast<const char*>(text) == kNanText)
            return memory_store::value(std::numeric_limits<float>::quiet_NaN());
    }
    return {};
}

// Every row that can be read. A row that cannot (a value of the wrong type,
// an unknown kind, a key that is not text) is left out on its own, named in
// `unreadable`: that key falls back to the caller's default, the rest stays.
memory_store read_all(sqlite3* db, std::vector<std::string>& unreadable) {
    memory_store cache;
    stmt_ptr s = prepare(db, "SELECT key, kind, value FROM progress");
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        if (sqlite3_column_type(s.get(), 0) != SQLITE_TEXT) {  // before column_text converts it
            unreadable.push_back("a key that is not text");
            continue;
        }
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        const std::string_view key_view(key ? key : "", size_t(sqlite3_column_bytes(s.get(), 0)));
        std::optional<memory_store::value> v = decode(sqlite3_column_int64(s.get(), 1), s.get(), 2);
        if (!v) {
            unreadable.emplace_back(key_view);
            continue;
        }
        cache.put(key_view, *v);
    }
    check(db, rc);
    return cache;
}

using row = std::pair<std::string_view, const memory_store::value*>;

// The connection that writes rows, with its statements. Used by one thread
// at a time: the opening thread, then the setting thread (commit_per_set)
// or the folding thread (journal).
class progress_writer {
public:
    explicit progress_writer(db_ptr db) : db_(std::move(db)), upsert_(prepare(db_.get(), kUpsert, SQLITE_PREPARE_PERSISTENT)) {}

    sqlite3* db() const { return db_.get(); }
    /// The SQLite result code of the last write that failed.
    int last_error() const { return last_error_; }

    /// One row as its own transaction; empty when written, else why not.
    std::string put(std::string_view key, const memory_store::value& v) { return upsert(key, v); }

    /// The rows and, when given, the journal position, in one transaction.
    std::string put_all(const std::vector<row>& rows, const journal_position* position) {
        if (sqlite3_exec(db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return failed();
        std::string why;
        for (const auto& [key, v] : rows)
            if (!(why = upsert(key, *v)).empty()) break;
        if (why.empty() && position) why = set_position(*position);
        if (why.empty() && sqlite3_exec(db(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) why = failed();
        if (!why.empty()) sqlite3_exec(db(), "ROLLBACK", nullptr, nullptr, nullptr);
        return why;
    }

private:
    std::string failed() {
        last_error_ = sqlite3_extended_errcode(db());
        return one_line(sqlite3_errmsg(db()));
    }

    int bind_value(sqlite3_stmt* s, const memory_store::value& v) {
        if (const auto* i = std::get_if<int32_t>(&v)) {
            const int rc = sqlite3_bind_int(s, 2, kKindInt);
            return rc == SQLITE_OK ? sqlite3_bind_int(s, 3, *i) : rc;
        }
        const float f = std::get<float>(v);
        int rc = sqlite3_bind_int(s, 2, kKindFloat);
        if (rc != SQLITE_OK) return rc;
        return std::isnan(f) ? sqlite3_bind_text(s, 3, kNanText.data(), int(kNanText.size()), SQLITE_STATIC)
                             : sqlite3_bind_double(s, 3, double(f));
    }

    std::string upsert(std::string_view key, const memory_store::value& v) {
        sqlite3_stmt* s = upsert_.get();
        // A default string_view has no data pointer, which SQLite would bind as NULL.
        int rc = sqlite3_bind_text(s, 1, key.empty() ? "" : key.data(), int(key.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = bind_value(s, v);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        const std::string why = rc == SQLITE_DONE ? "" : failed();
        sqlite3_reset(s);
        return why;
    }

    // The table is made on first use: saves from before the journal lack it.
    std::string set_position(const journal_position& p) {
        if (!set_position_) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_exec(db(), kCreatePosition, nullptr, nullptr, nullptr) != SQLITE_OK ||
                sqlite3_prepare_v3(db(), kSetPosition, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                return failed();
            set_position_.reset(s);
        }
        sqlite3_stmt* s = set_position_.get();
        sqlite3_bind_int64(s, 1, p.file);
        sqlite3_bind_int64(s, 2, p.bytes);
        const std::string why = sqlite3_step(s) == SQLITE_DONE ? "" : failed();
        sqlite3_reset(s);
        return why;
    }

    db_ptr db_;
    stmt_ptr upsert_;
    stmt_ptr set_position_;
    int last_error_ = SQLITE_OK;
};

// What both ways of saving share: reads come from memory, and a value that
// could not be saved waits in unsaved_ until a later set saves it and all
// the others in one go.
class saving_store : public store {
public:
    explicit saving_store(memory_store cache) : cache_(std::move(cache)) {}

    bool has(std::string_view key) const override { return cache_.has(key); }
    int32_t get_int(std::string_view key, int32_t fallback) const override { return cache_.get_int(key, fallback); }
    float get_float(std::string_view key, float fallback) const override { return cache_.get_float(key, fallback); }
    void set_int(std::string_view key, int32_t v) override { save(key, v); }
    void set_float(std::string_view key, float v) override { save(key, v); }
    std::vector<std::string> keys() const override { return cache_.keys(); }
    std::string save_problem() const override { return problem_; }

protected:
    using key_set = std::set<std::string, std::less<>>;
    /// Saves one value; empty when it is saved, else one line on why not.
    virtual std::string write_one(std::string_view key, const memory_store::value& v) = 0;
    /// Saves the values of `keys` (all in cache()) at once: all or none.
    virtual std::string write_all(const key_set& keys) = 0;

    const memory_store& cache() const { return cache_; }

private:
    void save(std::string_view key, memory_store::value v) {
        const bool changed = cache_.put(key, v);
        if (!changed && unsaved_.empty()) return;  // unchanged values are already saved
        if (unsaved_.empty()) {
            const std::string why = write_one(key, v);
            if (why.empty()) return;
            unsaved_.emplace(key);
            saving_failed(why);
            return;
        }
        unsaved_.emplace(key);
        if (const std::string why = write_all(unsaved_); !why.empty()) {
            saving_failed(why);
            return;
        }
        unsaved_.clear();
        problem_.clear();
        log::notice("progress is saved again");
    }

    void saving_failed(const std::string& why) {
        if (problem_.empty())
            log::notice("could not save progress (" + why + "); keeping it in memory and trying again with each change");
        problem_ = "progress is not saved (" + why + ")";
    }

    memory_store cache_;  // every key and value; all reads come from here
    key_set unsaved_;     // keys whose values are not saved yet
    std::string problem_;  // why they are not (empty: all saved)
};

std::vector<row> rows_of(const std::set<std::string, std::less<>>& keys, const memory_store& cache) {
    std::vector<row> rows;
    for (const std::string& key : keys)
        if (const memory_store::value* v = cache.find(key)) rows.emplace_back(key, v);
    return rows;
}

// commit_per_set: owns a second connection and the thread that checkpoints the WAL through
// it (see kCheckpointPages and kWalCapPages). The setting connection never
// holds a read transaction open, so nothing keeps a checkpoint from copying
// everything.
class checkpointer {
public:
    explicit checkpointer(db_ptr db) : db_(std::move(db)), thread_([this] { run(); }) {}
    checkpointer(const checkpointer&) = delete;
    checkpointer& operator=(const checkpointer&) = delete;
    ~checkpointer() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

    /// sqlite3_wal_hook callback; runs on the setting thread after each
    /// commit, with the setting connection and the WAL's size in pages.
    static int on_commit(void* self, sqlite3* db, const char*, int wal_pages) {
        static_cast<checkpointer*>(self)->committed(db, wal_pages);
        return SQLITE_OK;
    }

private:
    struct outcome {
        bool ok = false;    // false: failed, or another checkpoint was running
        int wal_pages = 0;  // WAL size when it ended
        bool complete = false;
    };

    void committed(sqlite3* db, int wal_pages) {
        commits_.fetch_add(1, std::memory_order_relaxed);
        if (wal_pages >= kWalCapPages) {
            // SQLite would not wait for the thread's checkpoint (it answers busy), so wait here.
            std::lock_guard running(running_);
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            wake_pages_ = kCheckpointPages;  // the next commit rewinds the WAL
            return;
        }
        if (wal_pages < wake_pages_.load(std::memory_order_relaxed) || wanted_.exchange(true)) return;
        { std::lock_guard lock(m_); }  // the thread is either waiting or will see wanted_
        cv_.notify_one();
    }

    void run() {
        uint64_t done = 0;  // commits covered by the last complete checkpoint
        std::unique_lock lock(m_);
        while (!stop_) {
            cv_.wait_for(lock, kCheckpointPeriod, [this] { return stop_ || wanted_.load(); });
            if (stop_) break;
            const uint64_t seen = commits_.load(std::memory_order_relaxed);
            if (seen != done) {
                lock.unlock();
                const outcome o = checkpoint();
                lock.lock();
                if (o.complete) done = seen;
            }
            wanted_ = false;
        }
    }

    outcome checkpoint() {
        std::lock_guard running(running_);
        outcome o;
        int copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &o.wal_pages, &copied);
        o.ok = rc == SQLITE_OK;
        o.complete = o.ok && copied == o.wal_pages;
        if (o.complete && o.wal_pages > 0) rewind();
        // One that could not copy everything tries again once the WAL has
        // grown by another kCheckpointPages: right after a commit, which
        // leaves it the longest gap to finish in.
        wake_pages_ = o.ok && !o.complete ? o.wal_pages + kCheckpointPages : kCheckpointPages;
        if (rc != SQLITE_OK && rc != SQLITE_BUSY && !reported_) {  // sets go on; a later checkpoint may work
            log::info("progress store: background checkpoint failed (" + one_line(sqlite3_errmsg(db_.get())) + ")");
            reported_ = true;
        }
        return o;
    }

    // The first commit into a fully copied WAL rewinds it and fsyncs its new
    // header (SQLite's guard against power loss). Making that commit here,
    // a rewrite of the format version with the same value, keeps the fsync
    // off the setting thread; a set that arrives during it waits for it. If
    // it fails, the next set rewinds instead.
    void rewind() { sqlite3_exec(db_.get(), kRewriteVersion, nullptr, nullptr, nullptr); }

    db_ptr db_;
    std::mutex running_;  // held through each checkpoint of either thread
    std::mutex m_;        // guards stop_, pairs with cv_
    std::condition_variable cv_;
    bool stop_ = false;      // guarded by m_
    bool reported_ = false;  // a failed checkpoint was logged (thread only)
    std::atomic<bool> wanted_{false};
    std::atomic<int> wake_pages_{kCheckpointPages};  // WAL size that wakes the thread; set under running_
    std::atomic<uint64_t> commits_{0};
    std::thread thread_;  // last: starts once the members it uses exist
};

std::unique_ptr<checkpointer> start_checkpointer(const std::string& path) {
    db_ptr db = open_connection(path, SQLITE_OPEN_READWRITE);
    exec(db.get(), "PRAGMA synchronous=NORMAL");
    exec(db.get(), "PRAGMA wal_autocheckpoint=0");  // its rewind commits must not checkpoint inline
    query_int(db.get(), "PRAGMA user_version");     // a first read attaches the connection to the WAL
    return std::make_unique<checkpointer>(std::move(db));
}

// Busy handler of the setting connection of commit_per_set (see kBusyPoll).
struct busy_wait {
    static int retry(void* self, int attempt) {
        auto& w = *static_cast<busy_wait*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (attempt == 0) w.since = now;
        if (now - w.since >= kBusyBudget) return 0;
        std::this_thread::sleep_for(kBusyPoll);
        return 1;
    }
    std::chrono::steady_clock::time_point since;
};

// store_saving::commit_per_set: each set is an autocommit statement on the
// setting thread; a background thread checkpoints the WAL.
class commit_store final : public saving_store {
public:
    commit_store(progress_writer writer, memory_store cache, const std::string& path)
        : saving_store(std::move(cache)), writer_(std::move(writer)) {
        sqlite3_busy_handler(writer_.db(), &busy_wait::retry, &busy_);
        try {
            checkpointer_ = start_checkpointer(path);
            sqlite3_wal_hook(writer_.db(), &checkpointer::on_commit, checkpointer_.get());
        } catch (const open_error& e) {
            log::info(std::string("progress store: checkpoints run inside sets (") + e.what() + ")");
            exec(writer_.db(), "PRAGMA wal_autocheckpoint=1000");
        }
    }
    commit_store(const commit_store&) = delete;
    commit_store& operator=(const commit_store&) = delete;
    ~commit_store() override { sqlite3_wal_hook(writer_.db(), nullptr, nullptr); }

protected:
    std::string write_one(std::string_view key, const memory_store::value& v) override { return writer_.put(key, v); }
    std::string write_all(const key_set& keys) override { return writer_.put_all(rows_of(keys, cache()), nullptr); }

private:
    busy_wait busy_;  // outlives writer_, whose connection points to it
    progress_writer writer_;
    std::unique_ptr<checkpointer> checkpointer_;  // destroyed first: it must stop before the connection closes
};

// ---- the journal (store_saving::journal; see sqlite_store.hpp) -------------

// The setting thread publishes how far its writes reach as one 64-bit word:
// the index of its journal file in this session (0 = the first) above the
// file's length. 2^24 files of up to 1 TiB each.
constexpr int kIndexShift = 40;
constexpr uint64_t kOffsetMask = (uint64_t(1) << kIndexShift) - 1;
constexpr uint64_t kMaxIndex = (uint64_t(1) << (64 - kIndexShift)) - 1;
constexpr uint64_t kHeaderBytes = journal::kHeader.size();

// The one line a failed write gives the player.
std::string write_problem(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "the disk is full";
        case EROFS: return "the disk is read-only";
        default: return one_line(std::strerror(err));
    }
}

bool write_all_at(int fd, std::string_view bytes, uint64_t offset, int& err) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(offset + done));
        if (n > 0) {
            done += size_t(n);
        } else if (n == 0 || errno != EINTR) {
            err = n == 0 ? ENOSPC : errno;
            return false;
        }
    }
    return true;
}

bool read_all_at(int fd, std::string& out, uint64_t offset, size_t size) {
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, off_t(offset + done));
        if (n > 0)
            done += size_t(n);
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// Makes the journal file `number` (or the next free number past it, which
// `number` then holds) with its header: the descriptor, or -1 with `err`.
int make_journal_file(const std::string& save, uint64_t& number, int& err) {
    for (int tries = 0; tries < 1000; ++tries, ++number) {
        const std::string path = journal::file_path(save, number);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            err = errno;
            return -1;
        }
        if (write_all_at(fd, journal::kHeader, 0, err)) return fd;
        ::close(fd);
        ::unlink(path.c_str());
        return -1;
    }
    err = EEXIST;
    return -1;
}

// The background half of the journal. It owns the database connection and
// every journal file of the session: it folds the records the setting
// thread has published into the database, keeps the next file ready for the
// setting thread to move on to, and deletes a file once the fold of its
// last record has committed and been checkpointed. The setting thread only
// reads the atomics published_ and spare_ and writes into a file this
// thread made; it never waits for this one.
class journal_folder {
public:
    /// Makes the session's first journal file, number `first_number`.
    /// Throws open_error when it cannot.
    journal_folder(progress_writer writer, std::string save, uint64_t first_number, std::chrono::milliseconds period)
        : writer_(std::move(writer)), save_(std::move(save)), period_(period) {
        int err = 0;
        const int fd = make_journal_file(save_, first_number, err);
        if (fd < 0) throw open_error(false, "cannot keep a journal next to it (" + write_problem(err) + ")");
        files_.push_back({first_number, 0, fd, kHeaderBytes, kHeaderBytes});
        published_.store(kHeaderBytes, std::memory_order_relaxed);
        sqlite3_wal_hook(writer_.db(), &journal_folder::on_commit, this);
        thread_ = std::thread([this] { run(); });
    }
    journal_folder(const journal_folder&) = delete;
    journal_folder& operator=(const journal_folder&) = delete;
    /// Folds what is left, then removes the files if all of it is in.
    ~journal_folder() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
        sqlite3_wal_hook(writer_.db(), nullptr, nullptr);
    }

    /// The session's first file; sets start writing at kHeaderBytes.
    int first_fd() const { return files_.front().fd; }
    /// Setting thread, after each write that succeeded: its file `index`
    /// of this session now holds `end` bytes of whole records.
    void publish(uint64_t index, uint64_t end) { published_.store(index << kIndexShift | end, std::memory_order_release); }
    /// Setting thread: the next file (index: its last one plus one), or -1
    /// while none is ready. Empty past its header.
    int take_spare() { return spare_.exchange(-1, std::memory_order_acq_rel); }

private:
    struct file {
        uint64_t number;  // in its name
        uint64_t index;   // in this session
        int fd;
        uint64_t folded;   // bytes of it in the database
        uint64_t reached;  // bytes of it read by the fold under way
    };

    static int on_commit(void* self, sqlite3*, const char*, int wal_pages) {
        static_cast<journal_folder*>(self)->wal_pages_ = wal_pages;
        return SQLITE_OK;
    }

    void run() {
        keep_spare();
        std::unique_lock lock(m_);
        for (;;) {
            const bool stopping = cv_.wait_for(lock, period_, [this] { return stop_; });
            lock.unlock();
            const bool all_in = fold();
            if (stopping) {
                finish(all_in);
                return;
            }
            keep_spare();
            lock.lock();
        }
    }

    // Folds every published record not yet in the database, then retires
    // the files the setting thread has left. True when all is in.
    bool fold() {
        const uint64_t published = published_.load(std::memory_order_acquire);
        const uint64_t current = published >> kIndexShift, end = published & kOffsetMask;
        values_.clear();
        journal_position to;
        for (file& f : files_) {
            if (f.index > current) break;
            // A file the setting thread has moved on from is read to its last
            // whole record: past it there can only be a write that failed.
            uint64_t limit = end;
            if (f.index < current) {
                struct stat st{};
                if (::fstat(f.fd, &st) != 0) return failed(one_line(std::strerror(errno)));
                limit = uint64_t(st.st_size);
            }
            f.reached = f.folded;
            if (limit > f.folded) {
                if (!read_all_at(f.fd, buffer_, f.folded, size_t(limit - f.folded)))
                    return failed("cannot read the journal");
                journal::read_result r = journal::read_records(buffer_);
                for (journal::record& rec : r.records) values_.insert_or_assign(std::move(rec.key), rec.value);
                f.reached = f.folded + r.end;
            }
            to = {int64_t(f.number), int64_t(f.reached)};
        }
        if (!values_.empty()) {
            std::vector<row> rows;
            rows.reserve(values_.size());
            for (const auto& [key, v] : values_) rows.emplace_back(key, &v);
            if (const std::string why = writer_.put_all(rows, &to); !why.empty()) return failed(why);
        }
        for (file& f : files_)
            if (f.index <= current) f.folded = f.reached;
        succeeded();
        const bool retiring = files_.front().index < current;
        if (!retiring && wal_pages_ < kCheckpointPages) return true;
        // The checkpoint fsyncs the folds into the database file, so that
        // not even a power cut can take back what the deleted files held.
        if (!checkpoint()) return true;  // all in all the same; the files go after a later checkpoint
        while (files_.front().index < current) {
            close_and_remove(files_.front());
            files_.pop_front();
        }
        return true;
    }

    bool checkpoint() {
        const int rc = sqlite3_wal_checkpoint_v2(writer_.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        if (rc != SQLITE_OK) return failed(one_line(sqlite3_errmsg(writer_.db())));
        wal_pages_ = 0;
        return true;
    }

    // Once the setting thread has taken the spare (and published that it
    // writes there), the next one is made.
    void keep_spare() {
        if (spare_.load(std::memory_order_acquire) >= 0) return;
        const uint64_t current = published_.load(std::memory_order_acquire) >> kIndexShift;
        const file& last = files_.back();
        if (last.index > current || last.index >= kMaxIndex) return;
        uint64_t number = last.number + 1;
        int err = 0;
        const int fd = make_journal_file(save_, number, err);
        if (fd < 0) return;  // a full disk: the setting thread stays on its file, and this tries again
        files_.push_back({number, last.index + 1, fd, kHeaderBytes, kHeaderBytes});
        spare_.store(fd, std::memory_order_release);
    }

    // With everything folded and checkpointed the files go (the spare
    // too); otherwise they stay for the next start to replay, except a
    // spare never written to.
    void finish(bool all_in) {
        const bool remove_all = all_in && checkpoint();
        const int spare = spare_.load(std::memory_order_acquire);
        for (const file& f : files_) {
            if (remove_all || f.fd == spare)
                close_and_remove(f);
            else
                ::close(f.fd);
        }
        files_.clear();
    }

    void close_and_remove(const file& f) {
        ::close(f.fd);
        ::unlink(journal::file_path(save_, f.number).c_str());
    }

    bool failed(const std::string& why) {
        const auto now = clock_type::now();
        if (!failing_since_) failing_since_ = now;
        if (!reported_ && now - *failing_since_ >= kFoldFailureReport) {
            log::info("progress store: could not fold the journal into the database for " +
                      std::to_string(kFoldFailureReport.count()) + " s (" + why + "); the sets stay in the journal");
            reported_ = true;
        }
        return false;
    }

    void succeeded() {
        if (reported_) log::info("progress store: the journal folds into the database again");
        failing_since_.reset();
        reported_ = false;
    }

    progress_writer writer_;
    const std::string save_;
    const std::chrono::milliseconds period_;
    // This thread's alone (and the constructor's, before it starts):
    std::deque<file> files_;  // by index; the last may be the spare
    std::map<std::string, memory_store::value, std::less<>> values_;  // one fold's, the last value per key
    std::string buffer_;
    int wal_pages_ = 0;
    std::optional<clock_type::time_point> failing_since_;
    bool reported_ = false;
    // Shared with the setting thread, which never waits on them:
    std::atomic<uint64_t> published_{0};
    std::atomic<int> spare_{-1};
    // Shared with the destructor:
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;  // guarded by m_
    std::thread thread_;
};

// store_saving::journal, the setting half: each set is one pwrite() at the
// end of the current journal file.
class journal_store final : public saving_store {
public:
    journal_store(progress_writer writer, memory_store cache, const std::string& path, uint64_t first_file,
                  const sqlite_store_tuning& tuning)
        : saving_store(std::move(cache)),
          folder_(std::move(writer), path, first_file, tuning.fold_period),
          fd_(folder_.first_fd()),
          file_bytes_(std::max<uint64_t>(tuning.journal_file_bytes, kHeaderBytes)) {}

protected:
    std::string write_one(std::string_view key, const memory_store::value& v) override {
        record_.clear();
        journal::append_record(record_, key, v);
        return append();
    }

    std::string write_all(const key_set& keys) override {
        record_.clear();
        for (const std::string& key : keys)
            if (const memory_store::value* v = cache().find(key)) journal::append_record(record_, key, *v);
        return append();
    }

private:
    // A write that fails leaves offset_ where it was: the next one goes over
    // what it may have left, and the records are whole up to offset_.
    std::string append() {
        if (offset_ >= file_bytes_ && index_ < kMaxIndex) {
            if (const int fd = folder_.take_spare(); fd >= 0) {
                fd_ = fd;
                offset_ = kHeaderBytes;
                folder_.publish(++index_, offset_);
            }
        }
        if (offset_ + record_.size() > kOffsetMask) return "the journal file is full";
        int err = 0;
        if (!write_all_at(fd_, record_, offset_, err)) return write_problem(err);
        offset_ += record_.size();
        folder_.publish(index_, offset_);
        return {};
    }

    journal_folder folder_;
    int fd_;              // the file sets go to (the folder's)
    uint64_t index_ = 0;  // of fd_ in this session
    uint64_t offset_ = kHeaderBytes;
    const uint64_t file_bytes_;
    std::string record_;  // the records of the set under way
};

// Puts what the journal files hold past the folded position into the
// database in one transaction, then removes the files read. Returns the
// number for the session's first journal file: past every file there and
// past the folded position, so that a new file is never mistaken for one
// already folded.
uint64_t replay_journal(progress_writer& writer, const std::string& path) {
    const journal_position folded = read_position(writer.db());
    journal_position reached = folded;
    std::map<std::string, memory_store::value, std::less<>> values;
    std::vector<std::string> read;  // removed once their values are in
    uint64_t next = uint64_t(folded.file) + 1;
    for (const journal::file& f : journal::list_files(path)) {
        const std::string name = fs::path(f.path).filename().string();
        if (f.number > uint64_t(kLargestPosition)) {
            log::info("progress store: left " + name + " alone (not a journal this game wrote)");
            continue;
        }
        next = std::max(next, f.number + 1);
        std::ifstream in(f.path, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (!in.good() && !in.eof()) throw open_error(false, "cannot read " + name);
        if (bytes.size() < kHeaderBytes && journal::kHeader.starts_with(bytes)) {
            read.push_back(f.path);  // cut off while it was being made: holds nothing
            continue;
        }
        if (!std::string_view(bytes).starts_with(journal::kHeader)) {
            log::info("progress store: left " + name + " alone (not a journal this game can read)");
            continue;
        }
        read.push_back(f.path);
        if (int64_t(f.number) < folded.file) continue;  // folded already; its removal was lost
        const uint64_t from = int64_t(f.number) == folded.file ? std::max(uint64_t(folded.bytes), kHeaderBytes)
                                                               : kHeaderBytes;
        journal::read_result r = journal::read_records(std::string_view(bytes).substr(std::min<uint64_t>(from, bytes.size())));
        if (!r.clean) log::info("progress store: ignored a cut-off record at the end of " + name);
        for (journal::record& rec : r.records) values.insert_or_assign(std::move(rec.key), rec.value);
        reached = std::max(reached, journal_position{int64_t(f.number), int64_t(from + r.end)});
    }
    if (!values.empty()) {
        std::vector<row> rows;
        for (const auto& [key, v] : values) rows.emplace_back(key, &v);
        if (const std::string why = writer.put_all(rows, &reached); !why.empty()) {
            const int primary = writer.last_error() & 0xff;
            throw open_error(primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB, why);
        }
    }
    std::error_code ec;
    for (const std::string& p : read) fs::remove(p, ec);
    return next;
}

// Backups of the last good saves beside the file: <name>.backup-1 (the
// newest) to <name>.backup-<kBackups>, one made on each start before
// anything is written, so that a save damaged later (or emptied by a bug)
// still has its last starts to go back to.
constexpr int kBackups = 3;

std::string backup_path(const std::string& path, int n) { return path + ".backup-" + std::to_string(n); }

// VACUUM INTO writes a whole, checkpointed copy through SQLite, so the
// backup is one file that opens on its own, whatever the WAL holds.
void keep_backup(sqlite3* db, const std::string& path) {
    std::error_code ec;
    const std::string fresh = path + ".backup-new";
    fs::remove(fresh, ec);
    stmt_ptr s = prepare(db, "VACUUM INTO ?1");
    sqlite3_bind_text(s.get(), 1, fresh.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        log::info("progress store: no backup made this start (" + one_line(sqlite3_errmsg(db)) + ")");
        fs::remove(fresh, ec);
        return;
    }
    fs::remove(backup_path(path, kBackups), ec);
    for (int n = kBackups - 1; n >= 1; --n) fs::rename(backup_path(path, n), backup_path(path, n + 1), ec);
    fs::rename(fresh, backup_path(path, 1), ec);
}

struct load_options {
    bool keep_backup = true;  // false when the file is itself a backup being restored
};

std::unique_ptr<store> load(const std::string& path, const sqlite_store_tuning& tuning, load_options o = {}) {
    db_ptr db = open_connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Closing the last connection copies the WAL into the main file. A file
    // found damaged must reach its backup as it was, WAL and all, so that
    // copy waits until the file has been read.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    configure(db.get());
    check_or_create_schema(db.get());
    progress_writer writer(std::move(db));
    const uint64_t first_file = replay_journal(writer, path);
    std::vector<std::string> unreadable;
    memory_store cache = read_all(writer.db(), unreadable);
    if (!unreadable.empty()) {
        std::string names;
        for (const std::string& k : unreadable) names += (names.empty() ? "" : ", ") + k;
        log::notice("saved progress: could not read " + names + "; kept the file as it is and went on with the rest");
    }
    // An empty store has nothing worth keeping, and its copy would push out a good backup.
    if (o.keep_backup && !cache.keys().empty()) keep_backup(writer.db(), path);
    sqlite3_db_config(writer.db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (tuning.saving == store_saving::commit_per_set)
        return std::make_unique<commit_store>(std::move(writer), std::move(cache), path);
    return std::make_unique<journal_store>(std::move(writer), std::move(cache), path, first_file, tuning);
}

// The store with the session lock of its folder: a second copy of the game
// on the same save would otherwise overwrite the first one's purchases.
class locked_store final : public store {
public:
    locked_store(std::unique_ptr<store> inner, int lock_fd) : inner_(std::move(inner)), fd_(lock_fd) {}
    locked_store(const locked_store&) = delete;
    locked_store& operator=(const locked_store&) = delete;
    ~locked_store() override {
        inner_.reset();  // the file is closed before another copy may take it
        if (fd_ >= 0) ::close(fd_);
    }
    bool has(std::string_view key) const override { return inner_->has(key); }
    int32_t get_int(std::string_view key, int32_t fallback) const override { return inner_->get_int(key, fallback); }
    float get_float(std::string_view key, float fallback) const override { return inner_->get_float(key, fallback); }
    void set_int(std::string_view key, int32_t v) override { inner_->set_int(key, v); }
    void set_float(std::string_view key, float v) override { inner_->set_float(key, v); }
    std::vector<std::string> keys() const override { return inner_->keys(); }
    std::string save_problem() const override { return inner_->save_problem(); }

private:
    std::unique_ptr<store> inner_;
    int fd_;
};

// Takes `<path>.lock` for this process: the descriptor, -1 when the folder
// cannot hold one (the store then goes memory-only anyway), or -2 when
// another process holds it.
int take_session_lock(const std::string& path) {
    const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? -2 : -1;
}

std::string time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool taken(const std::string& name) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        if (fs::exists(fs::symlink_status(name + suffix, ec))) return true;
    return false;
}

// Moves `path`, its -wal and its journal files to a backup name (the -shm goes) no earlier backup uses.
// Returns the backup's path, or nullopt with `why` set. A -wal left behind
// would be replayed into the fresh file, so it must move or go.
std::optional<std::string> move_aside(const std::string& path, std::string& why) {
    const std::string base = path + ".damaged-" + time_stamp();
    std::string backup = base;
    for (int n = 2; taken(backup); ++n) backup = base + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(path, backup, ec);
    if (ec) {
        why = ec.message();
        return {};
    }
    // The -shm is only an index of the WAL, rebuilt from it on every open:
    // it goes, and the backup is the file and its WAL alone.
    const std::string wal = path + "-wal", shm = path + "-shm";
    if (fs::exists(fs::symlink_status(wal, ec))) {
        fs::rename(wal, backup + "-wal", ec);
        if (ec && !fs::remove(wal, ec)) {
            why = ec.message();
            return {};
        }
    }
    if (fs::exists(fs::symlink_status(shm, ec)) && !fs::remove(shm, ec)) {
        why = ec.message();
        return {};
    }
    // The journal holds sets for the damaged file: replayed over the file
    // put in its place they would mix two saves.
    for (const journal::file& f : journal::list_files(path)) {
        fs::rename(f.path, journal::file_path(backup, f.number), ec);
        if (ec && !fs::remove(f.path, ec)) {
            why = ec.message();
            return {};
        }
    }
    return backup;
}

sqlite_store_opened memory_only(std::string notice) {
    log::notice(notice + "; progress will not be saved this session");
    return {std::make_unique<memory_store>(), store_open_status::memory_only, {}, {}};
}

void remove_store_files(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ec);
    for (const journal::file& f : journal::list_files(path)) fs::remove(f.path, ec);
}

// Puts the copy `from` in place of the damaged file and opens it; null
// when it does not open either (it is removed again).
std::unique_ptr<store> try_restore(const std::string& from, const std::string& path, const sqlite_store_tuning& tuning) {
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return nullptr;
    remove_store_files(path);
    fs::copy_file(from, path, ec);
    if (!ec) {
        try {
            return load(path, tuning, {.keep_backup = false});
        } catch (const open_error&) {
        }
    }
    remove_store_files(path);
    return nullptr;
}

sqlite_store_opened replace_damaged(const std::string& path, const std::string& reason,
                                    const sqlite_store_tuning& tuning) {
    std::string why;
    const std::optional<std::string> backup = move_aside(path, why);
    if (!backup) return memory_only("saved progress was damaged (" + reason + ") and could not be moved aside (" + why + ")");
    const std::string name = fs::path(*backup).filename().string();
    const std::string said = "saved progress was damaged (" + reason + "); moved it aside to " + name;
    // What can still be read, best first: the file without a WAL that may
    // belong to another database, then the backups of the last starts.
    std::vector<std::string> candidates;
    std::error_code ec;
    if (fs::exists(*backup + "-wal", ec)) candidates.push_back(*backup);
    for (int n = 1; n <= kBackups; ++n) candidates.push_back(backup_path(path, n));
    for (const std::string& from : candidates) {
        if (std::unique_ptr<store> restored = try_restore(from, path, tuning)) {
            const std::string from_name = fs::path(from).filename().string();
            log::notice(said + (from == *backup ? " and read it without its write-ahead log"
                                                : " and restored the backup " + from_name));
            return {std::move(restored), store_open_status::restored_backup, name, from_name};
        }
    }
    try {
        std::unique_ptr<store> fresh = load(path, tuning);
        log::notice(said + " and started fresh");
        return {std::move(fresh), store_open_status::replaced_damaged, name, {}};
    } catch (const open_error& e) {
        return memory_only(said + " but could not start afresh (" + e.what() + ")");
    }
}

sqlite_store_opened open_unlocked(const std::string& file_path, const sqlite_store_tuning& tuning) {
    try {
        return {load(file_path, tuning), store_open_status::opened, {}, {}};
    } catch (const open_error& e) {
        if (e.damaged) return replace_damaged(file_path, e.what(), tuning);
        return memory_only("could not open saved progress " + file_path + " (" + e.what() + ")");
    }
}

}  // namespace

sqlite_store_opened open_sqlite_store_with_status(const std::string& file_path, const sqlite_store_tuning& tuning) {
    std::error_code ec;
    const fs::path parent = fs::path(file_path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) return memory_only("could not create the folder for saved progress " + file_path + " (" + ec.message() + ")");
    const int lock = take_session_lock(file_path);
    if (lock == -2) {
        log::notice("saved progress is in use by another copy of the game");
        return {std::make_unique<memory_store>(), store_open_status::in_use, {}, {}};
    }
    sqlite_store_opened opened = open_unlocked(file_path, tuning);
    if (opened.status == store_open_status::memory_only) {
        if (lock >= 0) ::close(lock);
        return opened;
    }
    opened.store = std::make_unique<locked_store>(std::move(opened.store), lock);
    return opened;
}

std::unique_ptr<store> open_sqlite_store(const std::string& file_path) {
    return open_sqlite_store_with_status(file_path).store;
}

}  // namespace qm
