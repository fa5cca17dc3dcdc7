#pragma once
// The progress store: a small persistent map from string keys to 32-bit
// signed integers or 32-bit floats. A key holds one type at a time; reading
// it as the other type gives the caller's fallback. Reads are served from
// memory and cost a map lookup, so the game may read keys every frame.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm {

class store {
public:
    virtual ~store() = default;
    /// True when the key holds a value of either type.
    virtual bool has(std::string_view key) const = 0;
    /// Value of an int key; `fallback` when missing or when it holds a float.
    virtual int32_t get_int(std::string_view key, int32_t fallback = 0) const = 0;
    /// Value of a float key; `fallback` when missing or when it holds an int.
    virtual float get_float(std::string_view key, float fallback = 0) const = 0;
    /// Durable once it returns. Overwrites the key whatever type it held.
    virtual void set_int(std::string_view key, int32_t v) = 0;
    /// Durable once it returns. Overwrites the key whatever type it held.
    /// A NaN reads back as a NaN, not necessarily with the same payload.
    virtual void set_float(std::string_view key, float v) = 0;
    /// All keys, sorted by byte value (for the headless driver and tests).
    virtual std::vector<std::string> keys() const = 0;
    /// Empty while every value set so far is saved; otherwise one line on
    /// why the last sets are not (a full disk, a file turned read-only). The
    /// values stay in memory and every later set tries to save them again.
    virtual std::string save_problem() const { return {}; }
};

/// A store that lives only as long as the object: for tests, as the fallback
/// when saving fails, and inside the web build's store (backends/web/web_store).
class memory_store final : public store {
public:
    using value = std::variant<int32_t, float>;

    bool has(std::string_view key) const override;
    int32_t get_int(std::string_view key, int32_t fallback = 0) const override;
    float get_float(std::string_view key, float fallback = 0) const override;
    void set_int(std::string_view key, int32_t v) override;
    void set_float(std::string_view key, float v) override;
    std::vector<std::string> keys() const override;

    /// The value a key holds, or nullptr when missing. The pointer is valid
    /// until the next set on this store.
    const value* find(std::string_view key) const;
    /// Stores `v` under `key`; false when the key already held exactly this
    /// type and bit pattern (nothing changed).
    bool put(std::string_view key, value v);

private:
    std::map<std::string, value, std::less<>> values_;
};

}  // namespace qm
