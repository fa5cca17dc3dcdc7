/*
 * Turns sets into checksummed bytes and back, and finds the files that hold them. append_record
 * and read_records mirror each other over the same little-endian helpers and CRC, so a change to
 * the record layout has to be made in both. Neither touches the disk: the caller supplies the
 * bytes and does the file reading and writing. file_path and list_files form a second pair, the
 * one building names and the other parsing the number back out of them.
 */
#include "store_journal.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace qm::journal {
namespace {
namespace fs = std::filesystem;

constexpr uint8_t kKindInt = 0;
constexpr uint8_t kKindFloat = 1;

// CRC-32 (the zlib/PNG polynomial, reflected), a table computed once.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

uint32_t crc32(const char* data, size_t size) {
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ uint8_t(data[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void put_u32(std::string& out, uint32_t v) {
    const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(bytes, 4);
}

uint32_t get_u32(const char* p) {
    // The step through uint8_t matters where char is signed: byte 0x80 would otherwise widen to
    // 0xffffff80 and spoil the higher bytes.
    const auto b = [p](int i) { return uint32_t(uint8_t(p[i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

}  // namespace

void append_record(std::string& out, std::string_view key, const memory_store::value& v) {
    // The buffer may already hold earlier records, so the checksum has to start here and not at
    // its beginning.
    const size_t start = out.size();
    put_u32(out, uint32_t(key.size()));
    uint32_t bits;
    if (const auto* i = std::get_if<int32_t>(&v)) {
        out.push_back(char(kKindInt));
        bits = uint32_t(*i);
    } else {
        out.push_back(char(kKindFloat));
        const float f = std::get<float>(v);
        std::memcpy(&bits, &f, sizeof bits);
    }
    put_u32(out, bits);
    out.append(key);
    put_u32(out, crc32(out.data() + start, out.size() - start));
}

read_result read_records(std::string_view bytes) {
    read_result r;
    for (;;) {
        const size_t left = bytes.size() - r.end;
        if (left == 0) return r;
        const char* p = bytes.data() + r.end;
        const size_t key_size = left >= kRecordOverhead ? get_u32(p) : 0;
        const uint8_t kind = left >= kRecordOverhead ? uint8_t(p[4]) : 0xff;
        // The length test comes first: it keeps the subtraction from wrapping and, with the
        // key_size test, keeps the checksum read inside the buffer. With a 2-byte key the checksum
        // covers bytes 0 to 10 and sits at 11, 15 bytes in all; with 14 left, the record counts as
        // cut off.
        if (left < kRecordOverhead || key_size > left - kRecordOverhead || kind > kKindFloat ||
            get_u32(p + 9 + key_size) != crc32(p, 9 + key_size)) {
            // r.end still points at the start of the rejected record, and the records before it
            // are kept.
            r.clean = false;
            return r;
        }
        const uint32_t bits = get_u32(p + 5);
        memory_store::value v = int32_t(bits);
        if (kind == kKindFloat) {
            float f;
            std::memcpy(&f, &bits, sizeof f);
            v = f;
        }
        r.records.push_back({std::string(p + 9, key_size), v});
        r.end += kRecordOverhead + key_size;
    }
}

std::string file_path(const std::string& save, uint64_t n) { return save + ".journal-" + std::to_string(n); }

std::vector<file> list_files(const std::string& save) {
    const fs::path save_path(save);
    const std::string prefix = save_path.filename().string() + ".journal-";
    fs::path folder = save_path.parent_path();
    if (folder.empty()) folder = ".";
    std::vector<file> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        uint64_t n = 0;
        const auto [stop, err] = std::from_chars(first, last, n);
        // Without the leading-zero test, endings 07 and 7 would both be listed as number 7.
        if (err != std::errc() || stop != last || *first == '0') continue;  // only the names file_path makes
        files.push_back({n, (save_path.parent_path() / name).string()});
    }
    std::sort(files.begin(), files.end(), [](const file& a, const file& b) { return a.number < b.number; });
    return files;
}

}  // namespace qm::journal
