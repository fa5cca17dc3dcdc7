#pragma once
// The set journal of the desktop progress store (see sqlite_store.cpp for how
// the store uses it): files beside the save named `<save>.journal-<n>`, n a
// decimal number that only grows, each holding a header and then records.
//
// A record is one set: key length (u32), kind (u8: 0 int, 1 float), the
// value's 32 bits, the key's bytes, and a CRC-32 of all of that (u32), every
// number little-endian; 13 bytes plus the key. Reading stops at the first
// record that is cut short or fails its check, so a torn last record (a
// write cut off, or the zeros a power cut can leave) reads as not there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store.hpp"

namespace qm::journal {

/// The first bytes of every journal file (format version 1).
inline constexpr std::string_view kHeader = "quillmoor set journal 1\n";
/// Bytes of a record besides its key.
inline constexpr size_t kRecordOverhead = 13;

/// Appends the record of one set to `out`.
void append_record(std::string& out, std::string_view key, const memory_store::value& v);

struct record {
    std::string key;
    memory_store::value value;
};

struct read_result {
    std::vector<record> records;  // in file order
    size_t end = 0;               // bytes of `bytes` that hold them: where the next record goes
    bool clean = true;            // false: stopped at a damaged or cut-off record before the end
};

/// The whole records at the start of `bytes`, which begins where a record
/// does (past a file's header, or where an earlier read ended).
read_result read_records(std::string_view bytes);

/// `<save>.journal-<n>`.
std::string file_path(const std::string& save, uint64_t n);

struct file {
    uint64_t number;
    std::string path;
};
/// The journal files of `save`, by number (not by name: 10 comes after 9).
std::vector<file> list_files(const std::string& save);

}  // namespace qm::journal
