#include "sqlite_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/log.hpp"

namespace qm {
namespace {
namespace fs = std::filesystem;

// How long a set may wait for the write lock, which only the checkpointer's
// rewind commit (one fsync, see checkpointer::rewind) or another process
// writing the same file (a second copy of the game) can hold. Waits poll
// every kBusyPoll so that a set resumes soon after the lock is free; past
// kBusyBudget the set fails and the store stops saving.
constexpr std::chrono::milliseconds kBusyBudget{1000};
constexpr std::chrono::microseconds kBusyPoll{100};
// The checkpointer wakes when the WAL reaches kCheckpointPages (~1 MiB at
// 4 KiB pages), or after kCheckpointPeriod when anything was committed. Its
// PASSIVE checkpoints take no lock a set needs. Once one has copied the
// whole WAL, the next commit rewinds the WAL to its start.
constexpr int kCheckpointPages = 256;
constexpr std::chrono::seconds kCheckpointPeriod{30};
// A PASSIVE checkpoint copies everything only if no commit lands while it
// runs (a few ms, mostly its two fsyncs). Sets that never leave such a gap
// (a loop of sets, not a game at 60 frames per second) would grow the WAL
// without end, so at this many pages (~16 MiB) the setting thread waits for
// any checkpoint the thread is running and then checkpoints inline, the way
// SQLite's automatic checkpoint does every 1000 pages: that set stalls (one
// in ~4000 of such a loop), and the WAL never passes this size. No journal_size_limit:
// cutting a large WAL back is an ftruncate inside a set (25-80 ms measured
// here), so the file keeps its largest size instead.
constexpr int kWalCapPages = 4096;

constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;
// SQLite stores a NaN REAL as NULL, so a NaN float is kept as this text.
constexpr std::string_view kNanText = "nan";

// The layout of format version 1. WITHOUT ROWID keeps each key once; `value`
// has no declared type, so INTEGER and REAL values stay as bound.
constexpr int kSchemaVersion = 1;
constexpr const char* kCreateSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE progress(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value NOT NULL)"
    " WITHOUT ROWID;"
    "PRAGMA user_version = 1;"
    "COMMIT;";
constexpr const char* kRewriteVersion = "PRAGMA user_version = 1";  // kSchemaVersion again
constexpr const char* kUpsert = "INSERT OR REPLACE INTO progress(key, kind, value) VALUES(?1, ?2, ?3)";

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

// Durability: synchronous=NORMAL in WAL mode. A commit then write()s its
// pages into the WAL and returns without an fsync; the bytes sit in the
// kernel's page cache, so a killed process loses nothing whose set returned
// (store_kill_test checks this). Only an OS crash or power loss can drop the
// last commits, and even then the file opens (WAL frames carry checksums).
// synchronous=FULL also survives power loss by fsyncing the WAL on every
// commit. Measured with store_bench here (ext4 on a shared virtual disk):
// NORMAL sets take ~0.02 ms (p99 ~0.05-0.15 ms); FULL sets ~0.15-0.45 ms
// median, and the fsync makes the slow ones 2.5-130 ms depending on what
// else uses the disk. That is over the 2 ms a set may take, and phones and
// spinning disks are slower still. Progress lost to a power cut is the last
// seconds of play; a stalled frame is felt every time. So NORMAL.
void configure(sqlite3* db, const sqlite_store_tuning& tuning) {
    // Reading the header here is also what reports a file of garbage.
    if (query_text(db, "PRAGMA journal_mode=WAL") != "wal")
        throw open_error(false, "cannot keep a write-ahead log next to it");
    exec(db, tuning.sync_full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    if (tuning.background_checkpoint) exec(db, "PRAGMA wal_autocheckpoint=0");
}

void check_layout(sqlite3* db) {
    stmt_ptr s = prepare(db, "SELECT name, pk FROM pragma_table_info('progress') ORDER BY cid");
    std::string columns;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(s.get(), 0);
        columns += name ? reinterpret_cast<const char*>(name) : "?";
        columns += sqlite3_column_int(s.get(), 1) ? "* " : " ";
    }
    check(db, rc);
    if (columns != "key* kind value ") damaged("unexpected table layout");
}

void check_or_create_schema(sqlite3* db) {
    if (query_text(db, "PRAGMA quick_check(1)") != "ok") damaged("failed the integrity check");
    const int64_t version = query_int(db, "PRAGMA user_version");
    const int64_t objects = query_int(db, "SELECT count(*) FROM sqlite_master");
    if (version == 0 && objects == 0) {  // new, or its creator was killed before the first commit
        exec(db, kCreateSchema);
        return;
    }
    if (version == 0) damaged("not a progress file");
    if (version != kSchemaVersion) damaged("unknown format version " + std::to_string(version));
    check_layout(db);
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

// Owns a second connection and the thread that checkpoints the WAL through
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

std::unique_ptr<checkpointer> start_checkpointer(const std::string& path, const sqlite_store_tuning& tuning) {
    db_ptr db = open_connection(path, SQLITE_OPEN_READWRITE);
    exec(db.get(), tuning.sync_full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    exec(db.get(), "PRAGMA wal_autocheckpoint=0");  // its rewind commits must not checkpoint inline
    query_int(db.get(), "PRAGMA user_version");     // a first read attaches the connection to the WAL
    return std::make_unique<checkpointer>(std::move(db));
}

// Busy handler of the setting connection (see kBusyPoll).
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

class sqlite_store final : public store {
public:
    sqlite_store(db_ptr db, memory_store cache, const std::string& path, const sqlite_store_tuning& tuning)
        : cache_(std::move(cache)), db_(std::move(db)) {
        sqlite3_busy_handler(db_.get(), &busy_wait::retry, &busy_);
        sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        upsert_ = prepare(db_.get(), kUpsert, SQLITE_PREPARE_PERSISTENT);
        if (!tuning.background_checkpoint) return;
        try {
            checkpointer_ = start_checkpointer(path, tuning);
            sqlite3_wal_hook(db_.get(), &checkpointer::on_commit, checkpointer_.get());
        } catch (const open_error& e) {
            log::info(std::string("progress store: checkpoints run inside sets (") + e.what() + ")");
            exec(db_.get(), "PRAGMA wal_autocheckpoint=1000");
        }
    }
    sqlite_store(const sqlite_store&) = delete;
    sqlite_store& operator=(const sqlite_store&) = delete;
    ~sqlite_store() override {
        if (db_) sqlite3_wal_hook(db_.get(), nullptr, nullptr);
    }

    bool has(std::string_view key) const override { return cache_.has(key); }
    int32_t get_int(std::string_view key, int32_t fallback) const override { return cache_.get_int(key, fallback); }
    float get_float(std::string_view key, float fallback) const override { return cache_.get_float(key, fallback); }
    void set_int(std::string_view key, int32_t v) override { save(key, v); }
    void set_float(std::string_view key, float v) override { save(key, v); }
    std::vector<std::string> keys() const override { return cache_.keys(); }
    std::string save_problem() const override { return problem_; }

private:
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

    // One autocommit statement: its own transaction, committed on return.
    // While saving fails (a full disk, a file turned read-only) the values
    // wait in unsaved_ and every set tries them all again in one transaction.
    void save(std::string_view key, memory_store::value v) {
        const bool changed = cache_.put(key, v);
        if (!db_ || (!changed && unsaved_.empty())) return;  // unchanged values are already on disk
        if (unsaved_.empty()) {
            const std::string why = upsert(key, v);
            if (why.empty()) return;
            unsaved_.emplace(key);
            saving_failed(why);
            return;
        }
        unsaved_.emplace(key);
        retry();
    }

    // The bound statement's result: empty when the row is written.
    std::string upsert(std::string_view key, const memory_store::value& v) {
        sqlite3_stmt* s = upsert_.get();
        // A default string_view has no data pointer, which SQLite would bind as NULL.
        int rc = sqlite3_bind_text(s, 1, key.empty() ? "" : key.data(), int(key.size()), SQLITE_STATIC);
        if (rc == SQLITE_OK) rc = bind_value(s, v);
        if (rc == SQLITE_OK) rc = sqlite3_step(s);
        const std::string why = rc == SQLITE_DONE ? "" : one_line(sqlite3_errmsg(db_.get()));
        sqlite3_reset(s);
        return why;
    }

    void retry() {
        std::string why;
        if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            saving_failed(one_line(sqlite3_errmsg(db_.get())));
            return;
        }
        for (const std::string& key : unsaved_) {
            if (const memory_store::value* v = cache_.find(key)) why = upsert(key, *v);
            if (!why.empty()) break;
        }
        if (why.empty() && sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            why = one_line(sqlite3_errmsg(db_.get()));
        if (!why.empty()) {
            sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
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
    std::set<std::string, std::less<>> unsaved_;  // keys whose values are not on disk yet
    std::string problem_;                          // why they are not (empty: all saved)
    busy_wait busy_;      // outlives db_, which points to it
    db_ptr db_;
    stmt_ptr upsert_;
    std::unique_ptr<checkpointer> checkpointer_;  // destroyed first: it must stop before db_ closes
};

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
    // copy waits until the store has opened (see sqlite_store).
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    configure(db.get(), tuning);
    check_or_create_schema(db.get());
    std::vector<std::string> unreadable;
    memory_store cache = read_all(db.get(), unreadable);
    if (!unreadable.empty()) {
        std::string names;
        for (const std::string& k : unreadable) names += (names.empty() ? "" : ", ") + k;
        log::notice("saved progress: could not read " + names + "; kept the file as it is and went on with the rest");
    }
    // An empty store has nothing worth keeping, and its copy would push out a good backup.
    if (o.keep_backup && !cache.keys().empty()) keep_backup(db.get(), path);
    return std::make_unique<sqlite_store>(std::move(db), std::move(cache), path, tuning);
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

// Moves `path` and its -wal/-shm to a backup name no earlier backup uses.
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
    return backup;
}

sqlite_store_opened memory_only(std::string notice) {
    log::notice(notice + "; progress will not be saved this session");
    return {std::make_unique<memory_store>(), store_open_status::memory_only, {}, {}};
}

void remove_store_files(const std::string& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix, ec);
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
