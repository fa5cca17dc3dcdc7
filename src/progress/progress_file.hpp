#pragma once
// Progress as a small JSON document, for moving a game to another machine or
// keeping a copy: the twelve progress values under their store keys, the
// version of the game that wrote them and a CRC-32 over their canonical form.
//
//   {"game": "quillmoor", "format": 1, "version": "0.1.0",
//    "progress": {"money_x2": 51.0, "add_road_x2": 2, ...},
//    "crc32": "8c3f0a12"}
//
// The canonical form is the compact JSON of {"progress": ..., "version": ...}
// with the keys in byte order (as nlohmann::json dumps an object), the
// balance as the shortest decimal that reads back as the same float. Reading
// checks everything before it hands anything out; it never touches a store.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store.hpp"
#include "progress/splash_scr.hpp"

namespace game::progress_file {

/// The document's own "format"; a later layout would count on.
constexpr int kFormat = 1;
/// Larger files are refused unread: a real one is under a kilobyte.
constexpr size_t kMaxBytes = 64 * 1024;

/// CRC-32 (IEEE 802.3, the polynomial zlib and PNG use) of `bytes`.
uint32_t crc32(std::string_view bytes);

/// The document of the progress in `s` (every missing key as its first-run
/// value), written by game version `version`; ends with a newline.
std::string write_document(const qm::store& s, std::string_view version);

/// The twelve values of a document that passed every check, in the order of
/// splash_scr::keys().
struct values {
    std::array<double, 12> of{};
    std::string version;
};

struct checked {
    bool ok = false;
    std::string error;  // one clause, without the file's name: "it comes from a newer game (0.2.0; this is 0.1.0)"
    values progress;
};

/// Checks `text` fully: JSON object of the form above, known keys only,
/// every key there with the right type, the checksum, a version not newer
/// than `game_version`, values the game can reach with `caps`.
checked read_document(std::string_view text, std::string_view game_version, const splash_scr::level_caps& caps);

/// The values in `s` (a missing key as its first-run value).
values read_store(const qm::store& s);

/// Writes every value of `v` into `s`.
void apply(qm::store& s, const values& v);

/// A few words on what `v` holds, for the player: "island 2, 7 boats, 1.2K".
std::string summary(const values& v);

}  // namespace game::progress_file
