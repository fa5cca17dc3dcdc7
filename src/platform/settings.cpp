#include "settings.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "log.hpp"
#include "internal/text_file.hpp"

namespace qm {

namespace fs = std::filesystem;

namespace {

/// "1", "0.5": a number as the player would write it.
std::string number_text(double v) {
    nlohmann::json j = v;
    if (v == std::floor(v) && std::fabs(v) < 1e15) j = static_cast<long long>(v);
    return j.dump();
}

std::string list_text(std::initializer_list<int> values) {
    std::string out;
    size_t i = 0;
    for (int v : values) {
        out += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + std::to_string(v);
        ++i;
    }
    return out;
}

bool is_whole(const nlohmann::json& j) {
    if (j.is_number_integer()) return true;
    if (!j.is_number_float()) return false;
    const double d = j.get<double>();
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 2147483648.0;
}

}  // namespace

void settings::open(std::string file) {
    file_ = std::move(file);
    values_ = nlohmann::json::object();
    reported_ = nlohmann::json::object();
    ++revision_;
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    bool ok = false;
    std::string text = read_text_file(file_, ok);
    const std::string name = fs::path(file_).filename().string();
    if (!ok) {
        log::notice("cannot read the settings file " + name + ": using the default settings");
        return;
    }
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        log::notice("the settings file " + name + " is damaged: using the default settings");
        return;
    }
    values_ = std::move(doc);
}

const nlohmann::json* settings::find(std::string_view key) const {
    if (auto it = overrides_.find(key); it != overrides_.end()) return &*it;
    if (auto it = values_.find(key); it != values_.end()) return &*it;
    return nullptr;
}

void settings::complain(std::string_view key, const std::string& what) const {
    if (reported_.contains(key)) return;
    reported_[std::string(key)] = true;
    log::notice("the setting \"" + std::string(key) + "\" " + what);
}

bool settings::get_bool(std::string_view key, bool fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    complain(key, std::string("should be true or false: using ") + (fallback ? "true" : "false"));
    return fallback;
}

double settings::get_number(std::string_view key, double lo, double hi, double fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (v->is_number() && v->get<double>() >= lo && v->get<double>() <= hi) return v->get<double>();
    complain(key, "must be a number from " + number_text(lo) + " to " + number_text(hi) + ": using " +
                      number_text(fallback));
    return fallback;
}

int settings::get_int(std::string_view key, int lo, int hi, int fallback, std::initializer_list<int> also) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (is_whole(*v)) {
        const int n = static_cast<int>(v->get<double>());
        if (n >= lo && n <= hi) return n;
        for (int a : also)
            if (n == a) return n;
    }
    std::string form = "a whole number ";
    if (also.size() > 0) form += list_text(also) + " or ";
    complain(key, "must be " + form + "from " + std::to_string(lo) + " to " + std::to_string(hi) + ": using " +
                      std::to_string(fallback));
    return fallback;
}

int settings::get_int_of(std::string_view key, std::initializer_list<int> allowed, int fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (is_whole(*v)) {
        const int n = static_cast<int>(v->get<double>());
        for (int a : allowed)
            if (n == a) return n;
    }
    complain(key, "must be " + list_text(allowed) + ": using " + std::to_string(fallback));
    return fallback;
}

std::string settings::get_choice(std::string_view key, std::initializer_list<std::string_view> allowed,
                                 std::string_view fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::string(fallback);
    if (v->is_string())
        for (std::string_view a : allowed)
            if (v->get_ref<const std::string&>() == a) return std::string(a);
    std::string form;
    size_t i = 0;
    for (std::string_view a : allowed) {
        form += (i == 0 ? "" : i + 1 == allowed.size() ? " or " : ", ") + std::string("\"") + std::string(a) + "\"";
        ++i;
    }
    complain(key, "must be " + form + ": using \"" + std::string(fallback) + "\"");
    return std::string(fallback);
}

std::optional<std::string> settings::get_text(std::string_view key, bool (*valid)(const std::string&),
                                              std::string_view form) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::nullopt;
    if (v->is_string() && valid(v->get<std::string>())) return v->get<std::string>();
    complain(key, "must be " + std::string(form) + ": using the default");
    return std::nullopt;
}

std::optional<nlohmann::json> settings::get_object(std::string_view key, bool (*valid)(const nlohmann::json&),
                                                   std::string_view form) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::nullopt;
    if (v->is_object() && valid(*v)) return *v;
    complain(key, "must be " + std::string(form) + ": using the default");
    return std::nullopt;
}

void settings::set_bool(std::string_view key, bool value) { set(key, value); }
void settings::set_number(std::string_view key, double value) { set(key, value); }
void settings::set_int(std::string_view key, int value) { set(key, value); }
void settings::set_text(std::string_view key, std::string value) { set(key, std::move(value)); }
void settings::set_object(std::string_view key, nlohmann::json value) { set(key, std::move(value)); }

void settings::set(std::string_view key, nlohmann::json value) {
    const bool overridden = overrides_.erase(std::string(key)) > 0;
    reported_.erase(std::string(key));
    auto it = values_.find(key);
    if (it != values_.end() && *it == value && it->type() == value.type()) {
        if (overridden) ++revision_;
        return;
    }
    values_[std::string(key)] = std::move(value);
    ++revision_;
    write();
}

void settings::set_override(std::string_view key, nlohmann::json value) {
    overrides_[std::string(key)] = std::move(value);
    reported_.erase(std::string(key));
    ++revision_;
}

void settings::write() const {
    if (file_.empty()) return;
    // A new file beside the old one, then a rename: a crash mid-write leaves
    // the old settings, never half a file.
    const fs::path target(file_);
    const fs::path temp = target.string() + ".tmp";
    const std::string cannot =
        "cannot write the settings file " + target.filename().string() + ": the choice holds for this run";
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    {
        std::ofstream out(temp, std::ios::trunc);
        out << values_.dump(2) << '\n';
        out.flush();
        if (!out) {
            log::notice(cannot);
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        log::notice(cannot);
        fs::remove(temp, ec);
        return;
    }
    ++writes_;
}

}  // namespace qm
