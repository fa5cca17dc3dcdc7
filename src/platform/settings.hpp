#pragma once
// The player's choices that are not progress (sound on or off, later more):
// a small JSON file, read once and written whole, atomically, on every
// change. A missing file means the defaults; a damaged file or a value of the
// wrong kind is reported in one line and falls back to the default.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm {

class settings {
public:
    /// Kept in memory only until `open` names a file.
    settings() = default;

    /// Reads `file` now and writes it on every change from here on. A file
    /// that does not exist yet is not an error.
    void open(std::string file);
    /// The file in use; empty when the settings live in memory only.
    const std::string& file() const { return file_; }
    /// Times the file was written since it was opened: a backend that keeps
    /// a copy elsewhere (the browser's storage) sends it on when this changes.
    uint64_t writes() const { return writes_; }

    /// The choice `key`, or `fallback` when unset or not true/false (the
    /// latter said once in one line).
    bool get_bool(std::string_view key, bool fallback) const;
    /// The text `key` when it is a text that `valid` accepts; nothing when it
    /// is unset, and nothing with one line naming the key and `form` when it
    /// is of the wrong form. The line never repeats the value: some settings
    /// are secrets.
    std::optional<std::string> get_text(std::string_view key, bool (*valid)(const std::string&),
                                        std::string_view form) const;
    /// Sets the choice and writes the file (a failed write is one line; the
    /// choice still holds for this run).
    void set_bool(std::string_view key, bool value);
    /// The whole number `key`, or `fallback` when unset or not a whole number
    /// (the latter said once in one line).
    int get_int(std::string_view key, int fallback) const;
    /// Sets the whole number and writes the file, as set_bool.
    void set_int(std::string_view key, int value);

private:
    void write() const;

    std::string file_;
    mutable uint64_t writes_ = 0;
    nlohmann::json values_ = nlohmann::json::object();
    mutable nlohmann::json reported_ = nlohmann::json::object();  // keys already complained about
};

}  // namespace qm
