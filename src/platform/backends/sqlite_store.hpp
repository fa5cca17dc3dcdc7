#pragma once
// The desktop progress store: an SQLite file in WAL mode, one committed
// transaction per set, read from an in-memory copy. A background thread
// checkpoints the WAL so that no set waits for one.
#include <memory>
#include <string>

#include "platform/store.hpp"

namespace qm {

/// How opening went; the store works in every case.
enum class store_open_status {
    opened,            // the file was read (or created) and every set is saved
    replaced_damaged,  // the file was damaged, moved aside, and a fresh store created
    restored_backup,   // the file was damaged, moved aside, and the newest copy that opens put in its place
    memory_only,       // nothing can be saved this session (folder not writable, I/O error)
    in_use,            // another process holds the save: a memory store, and the caller should stop
};

/// Knobs for the benchmark; the game uses the defaults.
struct sqlite_store_tuning {
    /// true: synchronous=FULL, an fsync per commit (survives power loss; a
    /// set then takes ~0.2-0.4 ms, and tens of ms when the disk is busy);
    /// false: synchronous=NORMAL, survives process kills (see the .cpp).
    bool sync_full = false;
    /// false: SQLite's own checkpoint inside a set every 1000 WAL pages.
    bool background_checkpoint = true;
};

struct sqlite_store_opened {
    std::unique_ptr<qm::store> store;  // never null
    store_open_status status = store_open_status::opened;
    std::string backup_name;    // file name (no folder) of the moved-aside file, when damaged
    std::string restored_from;  // file name of the copy put in its place, when restored_backup
};

/// Opens or creates the store at `file_path`, creating parent folders, and
/// holds `<name>.lock` until the store is destroyed: while another process
/// holds it the result is `in_use`. Each start keeps a copy of a non-empty
/// save as `<name>.backup-1` (the last three kept). A row that cannot be read
/// is left out alone (one notice), the file kept as it is. A damaged file is
/// moved aside next to it as `<name>.damaged-YYYYMMDD-HHMMSS` (with its -wal
/// and -shm); the file without its WAL or else the newest backup that opens
/// takes its place, or a fresh store; when the file cannot be used at all the
/// result is a memory-only store. Each of these writes exactly one
/// qm::log::notice line. If a set cannot be saved later, one notice says so,
/// save_problem() says why, the values stay in memory and each later set
/// retries them. The store and its background thread live until the
/// returned object is destroyed; use it from one thread.
sqlite_store_opened open_sqlite_store_with_status(const std::string& file_path,
                                                  const sqlite_store_tuning& tuning = {});

/// open_sqlite_store_with_status(file_path).store: never null.
std::unique_ptr<store> open_sqlite_store(const std::string& file_path);

}  // namespace qm
