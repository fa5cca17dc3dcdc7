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
    memory_only,       // nothing can be saved this session (folder not writable, I/O error)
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
    std::string backup_name;  // file name (no folder) of the moved-aside file, when replaced_damaged
};

/// Opens or creates the store at `file_path`, creating parent folders. A
/// damaged file is moved aside next to it as `<name>.damaged-YYYYMMDD-HHMMSS`
/// (with its -wal and -shm) and a fresh store is returned; when the file
/// cannot be used at all the result is a memory-only store. Either case
/// writes exactly one qm::log::notice line. If SQLite fails later, one
/// notice says so and the store goes on in memory. The store and its
/// background thread live until the returned object is destroyed; use it
/// from one thread.
sqlite_store_opened open_sqlite_store_with_status(const std::string& file_path,
                                                  const sqlite_store_tuning& tuning = {});

/// open_sqlite_store_with_status(file_path).store: never null.
std::unique_ptr<store> open_sqlite_store(const std::string& file_path);

}  // namespace qm
