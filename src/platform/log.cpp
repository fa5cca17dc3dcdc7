#include "log.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace qm::log {
namespace {
struct state {
    std::mutex m;
    bool verbose = false;
    bool quiet_notices = false;
    std::FILE* file = nullptr;
    size_t game_bytes = 0;  // game lines written to `file`
    std::vector<std::string> lines;
    std::vector<std::string> all;
};
state& st() {
    static state s;
    return s;
}
constexpr size_t kMaxKept = 100000;  // a driver that never asks must not grow memory without end
// Game lines come with every gate payment; past this many bytes in one run
// only info lines and notices still go to the file, which so stays small
// however long the game runs.
constexpr size_t kMaxGameBytes = size_t{4} << 20;

void write(std::string_view kind, std::string_view text, bool to_stderr, bool game = false) {
    state& s = st();
    std::lock_guard lock(s.m);
    if (s.all.size() < kMaxKept) s.all.emplace_back(text);
    if (s.file && (!game || s.game_bytes < kMaxGameBytes)) {
        std::fprintf(s.file, "%.*s %.*s\n", int(kind.size()), kind.data(), int(text.size()), text.data());
        std::fflush(s.file);
        if (game) s.game_bytes += kind.size() + text.size() + 2;
    }
    if (to_stderr) std::fprintf(stderr, "quillmoor: %.*s\n", int(text.size()), text.data());
}
}  // namespace

void line(std::string_view text) {
    {
        state& s = st();
        std::lock_guard lock(s.m);
        if (s.lines.size() < kMaxKept) s.lines.emplace_back(text);
    }
    write("[game]", text, st().verbose, true);
}
void info(std::string_view text) { write("[info]", text, st().verbose); }
void notice(std::string_view text) { write("[note]", text, !st().quiet_notices); }
void set_verbose(bool on) { st().verbose = on; }
bool verbose() { return st().verbose; }
void set_quiet_notices(bool on) { st().quiet_notices = on; }

bool set_file(const std::string& path) {
    state& s = st();
    std::lock_guard lock(s.m);
    if (s.file) std::fclose(s.file);
    s.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    s.game_bytes = 0;
    return path.empty() || s.file;
}

std::vector<std::string> take_lines() {
    state& s = st();
    std::lock_guard lock(s.m);
    return std::exchange(s.lines, {});
}
std::vector<std::string> take_all() {
    state& s = st();
    std::lock_guard lock(s.m);
    return std::exchange(s.all, {});
}

}  // namespace qm::log
