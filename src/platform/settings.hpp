#pragma once
// The player's choices that are not progress (sound, volume, the window,
// graphics, ...): a small JSON object in a file, read once and written whole,
// atomically, on every change. A missing file means the defaults; a damaged
// file is one line and the defaults; a value of the wrong kind falls back to
// its own default alone, with one line naming the key (never the value: some
// settings are secrets).
//
// A value may also be overridden for one run (the command line): reads see
// the override, the file keeps what the player chose.
#include <cstdint>
#include <initializer_list>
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
    /// Goes up by one whenever a value seen by the getters changes (a set, an
    /// override, an open): a component that follows a setting compares it
    /// with the revision it last read.
    uint64_t revision() const { return revision_; }

    // ---- reading. Each returns `fallback` when the key is unset, and when
    // its value is of the wrong kind or outside what is allowed (the latter
    // said once in one line naming the key and what it should be).

    /// true or false.
    bool get_bool(std::string_view key, bool fallback) const;
    /// A number from `lo` to `hi`.
    double get_number(std::string_view key, double lo, double hi, double fallback) const;
    /// A whole number from `lo` to `hi`, or one of `also`.
    int get_int(std::string_view key, int lo, int hi, int fallback, std::initializer_list<int> also = {}) const;
    /// A whole number, one of `allowed`.
    int get_int_of(std::string_view key, std::initializer_list<int> allowed, int fallback) const;
    /// A text, one of `allowed`.
    std::string get_choice(std::string_view key, std::initializer_list<std::string_view> allowed,
                           std::string_view fallback) const;
    /// The text `key` when it is a text that `valid` accepts; nothing when it
    /// is unset or (with one line naming the key and `form`) not accepted.
    std::optional<std::string> get_text(std::string_view key, bool (*valid)(const std::string&),
                                        std::string_view form) const;
    /// The object `key` when `valid` accepts it; nothing when it is unset or
    /// (with one line naming the key and `form`) not accepted.
    std::optional<nlohmann::json> get_object(std::string_view key, bool (*valid)(const nlohmann::json&),
                                             std::string_view form) const;

    // ---- choosing. Each replaces any override of the key for this run and
    // writes the file when the value changed (a failed write is one line; the
    // choice still holds for this run).

    void set_bool(std::string_view key, bool value);
    void set_number(std::string_view key, double value);
    void set_int(std::string_view key, int value);
    void set_text(std::string_view key, std::string value);
    void set_object(std::string_view key, nlohmann::json value);

    /// `value` is what `key` reads as for this run; the file is not written
    /// and keeps the player's own choice.
    void set_override(std::string_view key, nlohmann::json value);

private:
    /// The value the getters see: the override, else the file's; null when unset.
    const nlohmann::json* find(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);
    /// One line, once per key until the key is set again.
    void complain(std::string_view key, const std::string& what) const;
    void write() const;

    std::string file_;
    mutable uint64_t writes_ = 0;
    uint64_t revision_ = 0;
    nlohmann::json values_ = nlohmann::json::object();
    nlohmann::json overrides_ = nlohmann::json::object();
    mutable nlohmann::json reported_ = nlohmann::json::object();  // keys already complained about
};

}  // namespace qm
