/*
 * Keeps progress in memory and mirrors it to the page's qmStore object. open asks the page whether
 * it can keep anything and, if so, loads its entries into values_; after that, sets update values_
 * first and are then passed on to the page. keeps_ gates the calls to put and flush, so without
 * storage the store still works for the session. Floats cross to JavaScript and back as their 32
 * raw bits, never as decimal text.
 */
#include "platform/backends/web/web_store.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/engine.hpp"
#include "platform/log.hpp"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

// The page's side lives in store.js (Module.qmStore).
EM_JS(void, qm_store_put, (const char* key, int is_float, int32_t bits),
      { Module.qmStore.put(UTF8ToString(key), is_float ? 'f' : 'i', bits); });
EM_JS(void, qm_store_flush, (), { Module.qmStore.flush(); });
EM_JS(int, qm_store_kept, (), { return Module.qmStore.kept ? 1 : 0; });
EM_JS(char*, qm_store_why, (), {
    var s = String(Module.qmStore.error || "");
    var n = lengthBytesUTF8(s) + 1, p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});
// Hands the entries over once: the page's list is emptied, so a second call returns only what was
// added since. The text is malloc'ed, and take frees it after copying.
EM_JS(char*, qm_store_entries, (), {
    var s = JSON.stringify(Module.qmStore.entries.map(function(e) { return [e.k, e.t, e.v]; }));
    Module.qmStore.entries = [];
    var n = lengthBytesUTF8(s) + 1, p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});
#else
// Off the web (tests): nothing is kept.
namespace {
void qm_store_put(const char*, int, int32_t) {}
void qm_store_flush() {}
int qm_store_kept() { return 0; }
char* qm_store_why() { return strdup(""); }
char* qm_store_entries() { return strdup("[]"); }
}  // namespace
#endif

namespace qm {

namespace {
std::string take(char* p) {
    std::string s = p ? p : "";
    std::free(p);
    return s;
}
}  // namespace

// Returns the number of entries left out; text that does not parse, or is not an array, counts as
// one.
int web_store::read_entries(std::string_view text, memory_store& into) {
    json list = json::parse(text, nullptr, false);
    if (!list.is_array()) return 1;
    int damaged = 0;
    for (const json& e : list) {
        // The order matters: shape and types are settled before e[2] is converted, and the range
        // test comes before the narrowing to 32 bits below.
        const bool ok = e.is_array() && e.size() == 3 && e[0].is_string() && e[1].is_string() &&
                        (e[1] == "i" || e[1] == "f") && e[2].is_number_integer() &&
                        e[2].get<int64_t>() >= INT32_MIN && e[2].get<int64_t>() <= INT32_MAX;
        if (!ok) {
            ++damaged;
            continue;
        }
        const auto bits = static_cast<int32_t>(e[2].get<int64_t>());
        if (e[1] == "i") {
            into.put(e[0].get<std::string>(), bits);
        } else {
            float f = 0;
            // For example, the entry ["k","f",1065353216] carries the bits 0x3f800000 and loads as
            // 1.0.
            std::memcpy(&f, &bits, sizeof f);
            into.put(e[0].get<std::string>(), f);
        }
    }
    return damaged;
}

std::unique_ptr<web_store> web_store::open() {
    auto s = std::make_unique<web_store>();
    s->keeps_ = qm_store_kept() != 0;
    if (!s->keeps_) {
        const std::string why = take(qm_store_why());
        log::notice("progress will not be kept: this browser window gives the game no storage" +
                    (why.empty() ? std::string() : " (" + why + ")"));
        return s;
    }
    // Loading fills values_ directly, not through set_int or set_float, so nothing read here is
    // sent back to the page.
    if (int damaged = read_entries(take(qm_store_entries()), s->values_); damaged > 0)
        log::notice("saved progress: " + std::to_string(damaged) + " damaged value(s) left out; they start afresh");
    return s;
}

void web_store::set_int(std::string_view key, int32_t v) {
    // A string_view need not end in a null, which UTF8ToString relies on, hence the copy of the
    // key.
    if (values_.put(key, v) && keeps_) qm_store_put(std::string(key).c_str(), 0, v);
}

void web_store::set_float(std::string_view key, float v) {
    int32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    if (values_.put(key, v) && keeps_) qm_store_put(std::string(key).c_str(), 1, bits);
}

void web_store::flush() {
    if (keeps_) qm_store_flush();
}

}  // namespace qm
