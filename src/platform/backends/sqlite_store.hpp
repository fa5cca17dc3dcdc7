#pragma once
// The desktop progress store: an SQLite file (WAL mode), read into memory
// when it opens, and a journal beside it that takes every set.
//
// A set appends one record (key, type, value, checksum) to the current
// journal file, `<name>.journal-<n>`, with a single write() at a known
// offset, and returns. Nothing else happens on the setting thread: no SQLite
// call, no lock another thread holds, no fsync, no file created or removed.
// A background thread folds the records into the database in batches, one
// transaction each, which also records how far it has folded (file number
// and offset). It keeps a fresh journal file ready for the setter to move on
// to once the current one passes `journal_file_bytes`, and deletes a file
// once all of it is folded and checkpointed into the database. Opening
// replays whatever the journal files still hold past the folded position
// over the database before anything is read.
//
// What is guaranteed:
//  - Once a set returns, its value survives the process being killed at any
//    moment after: write() has handed the bytes to the kernel, which writes
//    them out whether or not the process lives. This holds while the thread
//    folds, checkpoints, deletes or makes journal files: a fold and its
//    position commit together or not at all, and a file is deleted only
//    after its fold has committed, so every record is either still in a
//    file past the folded position or already in the database.
//  - A crash at any moment leaves a save that opens with every acknowledged
//    set: a record cut off by the crash was never acknowledged and reads as
//    not there (it fails its checksum), and replay skips records the
//    database already holds, so an old record never overwrites a newer value.
// What is not:
//  - Power loss or an OS crash: neither the journal nor the database's WAL
//    is fsynced when a set returns (as with SQLite's synchronous=NORMAL),
//    so the sets of the last seconds, those the kernel had not written out
//    yet, may be lost. The save still opens: a torn or zeroed journal tail
//    is ignored, the WAL's frames carry checksums, and everything in the
//    database as of its last checkpoint (at the latest when a journal file
//    was retired) stays.
#include <chrono>
#include <cstdint>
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

/// How sets reach the disk.
enum class store_saving {
    /// The game's: a journal record per set, folded in the background.
    journal,
    /// Each set its own SQLite commit (synchronous=NORMAL), the WAL
    /// checkpointed by a background thread: the store before the journal,
    /// kept so that store_bench can compare. A set here now and then waits
    /// for the write lock or a checkpoint (tens of ms).
    commit_per_set,
};

/// Knobs for the benchmark and the tests; the game uses the defaults.
struct sqlite_store_tuning {
    store_saving saving = store_saving::journal;
    /// Journal only: size in bytes past which sets move on to a fresh file
    /// (a set is ~13 bytes plus its key).
    uint32_t journal_file_bytes = 1 << 20;
    /// Journal only: how often the background thread folds new records in.
    std::chrono::milliseconds fold_period{200};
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
/// save (journal replayed) as `<name>.backup-1` (the last three kept). A row
/// that cannot be read is left out alone (one notice), the file kept as it
/// is. A damaged file is moved aside next to it as
/// `<name>.damaged-YYYYMMDD-HHMMSS` (with its -wal and journal files; the
/// -shm goes); the file without its WAL or else the newest backup that opens
/// takes its place, or a fresh store; when the file cannot be used at all
/// the result is a memory-only store. Each of these writes exactly one
/// qm::log::notice line. If a set cannot be saved later (its journal write
/// fails: a full disk), one notice says so, save_problem() says why, the
/// values stay in memory and each later set retries them. The store and its
/// background thread live until the returned object is destroyed, which
/// folds what is left and removes the journal files; use the store from one
/// thread.
sqlite_store_opened open_sqlite_store_with_status(const std::string& file_path,
                                                  const sqlite_store_tuning& tuning = {});

/// open_sqlite_store_with_status(file_path).store: never null.
std::unique_ptr<store> open_sqlite_store(const std::string& file_path);

}  // namespace qm
