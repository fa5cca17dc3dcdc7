/*
 * Keeps typed values in a sorted map in memory. Setters go through put, which reports whether
 * anything changed, and the getters and has go through find. A getter returns its fallback both
 * for a missing key and for one holding the other type.
 */
#include "store.hpp"

#include <cstring>

namespace qm {
namespace {
uint32_t bits(float f) {  // std::bit_cast is missing from the web build's libc++
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Floats compare by bit pattern so that NaN equals itself and -0 differs
// from +0: "unchanged" must mean "the stored bytes would be the same".
bool same(const memory_store::value& a, const memory_store::value& b) {
    // Int 1 and float 1.0 differ here, so changing only the type counts as a change.
    if (a.index() != b.index()) return false;
    if (const auto* i = std::get_if<int32_t>(&a)) return *i == std::get<int32_t>(b);
    return bits(std::get<float>(a)) == bits(std::get<float>(b));
}
}  // namespace

const memory_store::value* memory_store::find(std::string_view key) const {
    // The map's transparent comparator lets a string_view be looked up without building a string;
    // put builds one only for a new key.
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

bool memory_store::put(std::string_view key, value v) {
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), v);
        return true;
    }
    if (same(it->second, v)) return false;
    it->second = v;
    return true;
}

bool memory_store::has(std::string_view key) const { return find(key) != nullptr; }

int32_t memory_store::get_int(std::string_view key, int32_t fallback) const {
    const value* v = find(key);
    const int32_t* i = v ? std::get_if<int32_t>(v) : nullptr;
    return i ? *i : fallback;
}

float memory_store::get_float(std::string_view key, float fallback) const {
    const value* v = find(key);
    const float* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : fallback;
}

void memory_store::set_int(std::string_view key, int32_t v) { put(key, v); }
void memory_store::set_float(std::string_view key, float v) { put(key, v); }

std::vector<std::string> memory_store::keys() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    // Map order is already the byte order that callers are promised.
    for (const auto& [k, v] : values_) out.push_back(k);
    return out;
}

}  // namespace qm
