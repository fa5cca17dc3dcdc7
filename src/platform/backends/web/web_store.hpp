#pragma once
// The progress store of the web build: the values live in memory (reads are
// map lookups, as everywhere) and every change goes to the page's IndexedDB
// database "quillmoor". The page reads the database before the game starts
// (store.js, run before main); changes made during one frame are written in
// one transaction at its end, and at once when the page is hidden or left.
// A change is safe from a killed browser once its transaction completes:
// docs/web.md gives the window. Without IndexedDB (some private windows) the
// game plays on from memory and says once that progress will not be kept.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store.hpp"

namespace qm {

class web_store final : public store {
public:
    /// Takes the values the page read from IndexedDB.
    static std::unique_ptr<web_store> open();

    bool has(std::string_view key) const override { return values_.has(key); }
    int32_t get_int(std::string_view key, int32_t fallback = 0) const override { return values_.get_int(key, fallback); }
    float get_float(std::string_view key, float fallback = 0) const override { return values_.get_float(key, fallback); }
    void set_int(std::string_view key, int32_t v) override;
    void set_float(std::string_view key, float v) override;
    std::vector<std::string> keys() const override { return values_.keys(); }

    /// Sends the changes of this frame to IndexedDB in one transaction.
    void flush();
    /// False when progress lives in memory only (no IndexedDB).
    bool keeps() const { return keeps_; }

    /// Reads the page's saved entries, a JSON list of [key, "i"|"f", bits]
    /// (a float as its 32-bit pattern, so NaN and -0 survive), into `into`.
    /// Returns how many entries were damaged and left out. Shared with tests.
    static int read_entries(std::string_view json, memory_store& into);

private:
    memory_store values_;
    bool keeps_ = false;
};

}  // namespace qm
