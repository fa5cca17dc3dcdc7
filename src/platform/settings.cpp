/*
 * Keeps named settings in one JSON object in memory, checks their kind when they are read and
 * saves the whole object when a setter changes it. The getters leave the values alone and share
 * reported_, so a bad value is logged once per key. Both setters end in write, which does nothing
 * until open has named a file.
 */
#include "settings.hpp"

#include <filesystem>
#include <fstream>

#include "log.hpp"
#include "internal/text_file.hpp"

namespace qm {

namespace fs = std::filesystem;

void settings::open(std::string file) {
    // The name is kept before any early return, so after a missing or damaged file the next change
    // still has a target, and until then the getters see an empty object.
    file_ = std::move(file);
    values_ = nlohmann::json::object();
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    bool ok = false;
    std::string text = read_text_file(file_, ok);
    const std::string name = fs::path(file_).filename().string();
    if (!ok) {
        log::notice("cannot read the settings file " + name + ": using the default settings");
        return;
    }
    // With false as the last argument a syntax error gives a discarded value instead of an
    // exception. Valid JSON such as a list is refused too, since the other methods look up keys.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log::notice("the settings file " + name + " is damaged: using the default settings");
        return;
    }
    values_ = std::move(doc);
}

bool settings::get_bool(std::string_view key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (!reported_.contains(key)) {
        reported_[std::string(key)] = true;
        log::notice("the setting \"" + std::string(key) + "\" should be true or false: using " +
                    (fallback ? "true" : "false"));
    }
    return fallback;
}

std::optional<std::string> settings::get_text(std::string_view key, bool (*valid)(const std::string&),
                                              std::string_view form) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_string() && valid(it->get<std::string>())) return it->get<std::string>();
    if (!reported_.contains(key)) {
        reported_[std::string(key)] = true;
        log::notice("the setting \"" + std::string(key) + "\" must be " + std::string(form) + ": using the default");
    }
    return std::nullopt;
}

void settings::set_bool(std::string_view key, bool value) {
    auto it = values_.find(key);
    // An equal value of the right kind saves a write. An unset key is written even if the value
    // equals the caller's fallback.
    if (it != values_.end() && it->is_boolean() && it->get<bool>() == value) return;
    values_[std::string(key)] = value;
    write();
}

int settings::get_int(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // For example, 3000000000 narrows to -1294967296, the two readings differ, and the fallback is
    // used.
    if (it->is_number_integer() && it->get<int64_t>() == static_cast<int64_t>(it->get<int>())) return it->get<int>();
    if (!reported_.contains(key)) {
        reported_[std::string(key)] = true;
        log::notice("the setting \"" + std::string(key) + "\" should be a whole number: using " + std::to_string(fallback));
    }
    return fallback;
}

void settings::set_int(std::string_view key, int value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->is_number_integer() && it->get<int64_t>() == value) return;
    values_[std::string(key)] = value;
    write();
}

void settings::write() const {
    if (file_.empty()) return;
    // A new file beside the old one, then a rename: a crash mid-write leaves
    // the old settings, never half a file.
    const fs::path target(file_);
    const fs::path temp = target.string() + ".tmp";
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    {
        std::ofstream out(temp, std::ios::trunc);
        out << values_.dump(2) << '\n';
        // Text may still sit in the stream's buffer, so it is flushed before the state is tested.
        // The end of the block closes the file ahead of the rename.
        out.flush();
        if (!out) {
            log::notice("cannot write the settings file " + target.filename().string() + ": the choice holds for this run");
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        log::notice("cannot write the settings file " + target.filename().string() + ": the choice holds for this run");
        fs::remove(temp, ec);
        return;
    }
    // Reached only after the rename worked, so a failed write does not change the count.
    ++writes_;
}

}  // namespace qm
