/*
 * Turns the progress in a store into a checksummed JSON document, and such a document back into
 * checked values. Writing runs from read_store through canonical and crc32 to the text. Reading
 * parses, checks the header, version, keys and types, then the checksum, and last tries the values
 * on a scratch store to see whether the game's own range check would change them. Index i of the
 * values array means entry i of splash_scr::keys() throughout. read_document stops at the first
 * failed check; storing the result is a separate call to apply.
 */
#include "progress/progress_file.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "economy/money_text.hpp"
#include "platform/json_text.hpp"

namespace game::progress_file {

namespace {

using json = nlohmann::json;

// A written document is two objects deep, so this leaves slack while bounding what the parser
// accepts.
constexpr int kMaxNesting = 8;

/// The float's shortest decimal, as a double: 0.1f exports as 0.1.
double float_as_double(float f) {
    // NaN never equals itself, so the search below could not succeed for it; such values are just
    // widened.
    if (!std::isfinite(f)) return static_cast<double>(f);
    // The fewest significant digits that read back as the same float (9
    // always do); std::to_chars of a float is missing from some libraries.
    char buf[64];
    // 0.1f widened directly is about 0.10000000149. One digit prints "0.1", which reads back as
    // the same float, so the loop stops there and the result is the double 0.1.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    return std::strtod(buf, nullptr);
}

std::string hex8(uint32_t v) {
    char buf[9];
    // Zero-padded and lower case because read_document compares the sum as text: 0x1a becomes
    // "0000001a". The ninth byte of buf is the terminator.
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

std::string canonical(const json& progress, const std::string& version) {
    // The reader passes its parsed object through here too, so spacing and key order in the file
    // do not affect the sum. Number types do: 51 and 51.0 dump differently.
    return json{{"progress", progress}, {"version", version}}.dump();
}

/// "0.1.0" -> {0, 1, 0}; false unless three whole numbers with dots.
bool parse_version(std::string_view text, std::array<long, 3>& out) {
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t end = i < 2 ? text.find('.', at) : text.size();
        if (end == std::string_view::npos || end == at) return false;
        auto [p, ec] = std::from_chars(text.data() + at, text.data() + end, out[static_cast<size_t>(i)]);
        // from_chars accepts a minus sign, hence the test for negatives; overflow arrives through
        // ec. On false, out may already hold the earlier parts.
        if (ec != std::errc() || p != text.data() + end || out[static_cast<size_t>(i)] < 0) return false;
        at = end + 1;
    }
    return true;
}

checked refuse(std::string why) {
    checked c;
    c.error = std::move(why);
    return c;
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch. Empty input skips the loops and gives 0.
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string write_document(const qm::store& s, std::string_view version) {
    const values v = read_store(s);
    json progress = json::object();
    for (size_t i = 0; i < splash_scr::keys().size(); ++i) {
        const auto& k = splash_scr::keys()[i];
        // Counts are narrowed to integers so that they dump as 2, not 2.0; read_document refuses a
        // level that is not an integer.
        if (k.is_float)
            progress[*k.key] = v.of[i];
        else
            progress[*k.key] = static_cast<int32_t>(v.of[i]);
    }
    const std::string ver(version);
    // Keeps the fields in the order they are added here. The checksum is taken from the separate
    // sorted object, so this order is free to change.
    qm::ordered_json doc;
    doc["game"] = "quillmoor";
    doc["format"] = kFormat;
    doc["version"] = ver;
    doc["progress"] = progress;
    doc["crc32"] = hex8(crc32(canonical(progress, ver)));
    return doc.dump(2) + "\n";
}

checked read_document(std::string_view text, std::string_view game_version, const splash_scr::level_caps& caps) {
    if (text.size() > kMaxBytes) return refuse("it is too large to be a progress file");
    json doc;
    try {
        doc = qm::parse_json_text(text, kMaxNesting);
    } catch (const std::exception&) {
        return refuse("it is not a progress file (not JSON)");
    }
    // The object test comes first because value() throws on anything else. The null default makes
    // a missing field compare unequal, so it is refused like a wrong one.
    if (!doc.is_object() || doc.value("game", json()) != "quillmoor") return refuse("it is not a Quillmoor progress file");
    for (const auto& [key, _] : doc.items())
        if (key != "game" && key != "format" && key != "version" && key != "progress" && key != "crc32")
            return refuse("it holds an unknown field " + in_quotes(key));
    if (doc.value("format", json()) != kFormat) return refuse("it is of a format this game does not know");

    std::array<long, 3> theirs{}, ours{};
    const json version = doc.value("version", json());
    if (!version.is_string() || !parse_version(version.get<std::string>(), theirs))
        return refuse("it names no game version such as \"0.1.0\"");
    // Arrays compare part by part as numbers, so 0.10.0 counts as newer than 0.9.0, which a text
    // comparison would get wrong.
    if (parse_version(game_version, ours) && theirs > ours)
        return refuse("it comes from a newer game (" + version.get<std::string>() + "; this is " +
                      std::string(game_version) + ")");

    const json progress = doc.value("progress", json());
    if (!progress.is_object()) return refuse("it holds no progress values");
    // This pass refuses extra keys and the next one missing keys, so together they require exactly
    // the known set.
    for (const auto& [key, _] : progress.items()) {
        bool known = false;
        for (const auto& k : splash_scr::keys()) known = known || key == *k.key;
        if (!known) return refuse("it holds an unknown progress key " + in_quotes(key));
    }
    checked out;
    for (size_t i = 0; i < splash_scr::keys().size(); ++i) {
        const auto& k = splash_scr::keys()[i];
        if (!progress.contains(*k.key)) return refuse("it lacks the progress key " + in_quotes(*k.key));
        const json& v = progress[*k.key];
        if (k.is_float) {
            // The value is later cast to float in apply, so a number such as 1e39, finite as a
            // double but too large for a float, must stop here.
            if (!v.is_number() || !std::isfinite(v.get<double>()) ||
                std::fabs(v.get<double>()) > static_cast<double>(std::numeric_limits<float>::max()))
                return refuse(in_quotes(*k.key) + " must be a number");
        } else if (!v.is_number_integer() || v.get<long long>() < std::numeric_limits<int32_t>::min() ||
                   v.get<long long>() > std::numeric_limits<int32_t>::max()) {
            return refuse(in_quotes(*k.key) + " must be a whole number");
        }
        out.progress.of[i] = v.get<double>();
    }

    const json sum = doc.value("crc32", json());
    if (!sum.is_string()) return refuse("it has no checksum");
    if (sum.get<std::string>() != hex8(crc32(canonical(progress, version.get<std::string>()))))
        return refuse("its checksum does not match: the file is damaged or was edited");

    // What the game could not have reached is refused, not brought back
    // into range: the player should know the file is not what they think.
    qm::memory_store trial;
    // All keys are written with their proper types, so only the range clamps can alter the trial.
    // A tutorial value of 3, for example, comes back as 1 and the document is refused below.
    apply(trial, out.progress);
    splash_scr::check_saved_values(trial, caps, false);
    for (size_t i = 0; i < splash_scr::keys().size(); ++i) {
        const auto& k = splash_scr::keys()[i];
        const double now = k.is_float ? static_cast<double>(trial.get_float(*k.key)) : trial.get_int(*k.key);
        // The stored balance has been through a float, so the original must go through one as
        // well: the double 0.1 differs from 0.1f widened, and a good file would be refused.
        const double was = k.is_float ? static_cast<double>(static_cast<float>(out.progress.of[i])) : out.progress.of[i];
        if (now != was) return refuse(in_quotes(*k.key) + " is beyond what the game can reach");
    }
    out.progress.version = version.get<std::string>();
    out.ok = true;
    return out;
}

values read_store(const qm::store& s) {
    values v;
    for (size_t i = 0; i < splash_scr::keys().size(); ++i) {
        const auto& k = splash_scr::keys()[i];
        // The store is read-only here, so a missing key is filled in the result and stays missing
        // in the store.
        if (!s.has(*k.key))
            v.of[i] = k.first_run;
        else
            v.of[i] = k.is_float ? float_as_double(s.get_float(*k.key, k.first_run))
                                 : s.get_int(*k.key, static_cast<int32_t>(k.first_run));
    }
    return v;
}

// The casts rely on each value fitting its type, which read_document checks. The version is not
// written.
void apply(qm::store& s, const values& v) {
    for (size_t i = 0; i < splash_scr::keys().size(); ++i) {
        const auto& k = splash_scr::keys()[i];
        if (k.is_float)
            s.set_float(*k.key, static_cast<float>(v.of[i]));
        else
            s.set_int(*k.key, static_cast<int32_t>(v.of[i]));
    }
}

std::string summary(const values& v) {
    int boats = 0, island = 1;
    float money = 0;
    for (size_t i = 0; i < splash_scr::keys().size(); ++i) {
        const auto& k = splash_scr::keys()[i];
        // Keys are matched by address, not text: both tables point at the same static strings.
        for (const std::string* lane : splash_scr::lane_count)
            if (k.key == lane) boats += static_cast<int>(v.of[i]);
        if (k.key == &splash_scr::add_island) island = static_cast<int>(v.of[i]);
        if (k.key == &splash_scr::money) money = static_cast<float>(v.of[i]);
    }
    return "island " + std::to_string(island) + ", " + std::to_string(boats) + (boats == 1 ? " boat, " : " boats, ") +
           price_text(money) + " money";
}

}  // namespace game::progress_file
