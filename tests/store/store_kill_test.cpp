// Kills store_writer with SIGKILL at random moments, over and over on one
// store file, and checks after each kill that the store opens cleanly and
// holds every set the child acknowledged: with the game's settings, and
// with the background thread folding all the time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "platform/backends/sqlite_store.hpp"
#include "platform/backends/store_journal.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct temp_dir : game_test::temp_dir {
    temp_dir() : game_test::temp_dir("qm-store-kill") {}
};

// A running store_writer and the read end of its stdout.
struct writer_process {
    pid_t pid = -1;
    int out = -1;
    std::string pending;  // bytes after the last complete line
};

bool spawn_writer(const fs::path& program, const fs::path& store_file, const char* mode, writer_process& w) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string prog = program.string(), file = store_file.string();
    char* argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>(file.c_str()), const_cast<char*>(mode), nullptr};
    const int rc = posix_spawn(&w.pid, prog.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    w.out = fds[0];
    return rc == 0;
}

// Reads what the child printed until `deadline` (or end of file), folding
// each complete "<key> <value>" line into `acked`. Returns the lines read.
int drain(writer_process& w, clock_type::time_point deadline, std::map<std::string, int32_t>& acked,
          bool stop_at_first_line = false) {
    int lines = 0;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - clock_type::now());
        if (left.count() <= 0) return lines;
        const timespec ts{time_t(left.count() / 1000000000), long(left.count() % 1000000000)};
        pollfd p{w.out, POLLIN, 0};
        if (ppoll(&p, 1, &ts, nullptr) <= 0) continue;
        const ssize_t n = read(w.out, buf, sizeof buf);
        if (n <= 0) return lines;
        w.pending.append(buf, size_t(n));
        size_t start = 0, end;
        while ((end = w.pending.find('\n', start)) != std::string::npos) {
            const std::string line = w.pending.substr(start, end - start);
            start = end + 1;
            const size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            const std::string key = line.substr(0, space);
            const int32_t value = int32_t(std::strtol(line.c_str() + space + 1, nullptr, 10));
            auto [it, fresh] = acked.emplace(key, value);
            if (!fresh) it->second = std::max(it->second, value);
            ++lines;
        }
        w.pending.erase(0, start);
        if (stop_at_first_line && lines > 0) return lines;
    }
}

// Kills store_writer over and over on one store file; after each kill the
// store must open cleanly with every set the writer acknowledged.
void kill_often(const fs::path& program, const fs::path& store_file, const char* mode, int runs) {
    std::mt19937 rng(20261222);
    // Most kills land within a few ms of the first set; one run in eight
    // lasts long enough (a few thousand sets) for background checkpoints
    // and WAL rewinds to be under way when the kill comes.
    std::uniform_int_distribution<int> startup_us(0, 1500), running_us(0, 4000), long_us(10000, 60000);
    std::map<std::string, int32_t> acked;  // key -> largest acknowledged value
    int total_lines = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        writer_process w;
        ASSERT_TRUE(spawn_writer(program, store_file, mode, w));
        const auto spawned = clock_type::now();
        // One run in four is killed during startup (exec, open, first sets);
        // the rest once the first set was acknowledged, a little later.
        if (run % 4 == 0) {
            total_lines += drain(w, spawned + std::chrono::microseconds(startup_us(rng)), acked);
        } else {
            const int first = drain(w, spawned + std::chrono::seconds(10), acked, true);
            ASSERT_GE(first, 1) << "store_writer acknowledged nothing within 10 s";
            const int us = run % 8 == 1 ? long_us(rng) : running_us(rng);
            total_lines += first + drain(w, clock_type::now() + std::chrono::microseconds(us), acked);
        }
        kill(w.pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(w.pid, &status, 0), w.pid);
        total_lines += drain(w, clock_type::now() + std::chrono::seconds(10), acked);  // to end of file
        close(w.out);
        ASSERT_TRUE(WIFSIGNALED(status)) << "store_writer exited by itself with code " << WEXITSTATUS(status);

        qm::sqlite_store_opened opened = qm::open_sqlite_store_with_status(store_file.string());
        ASSERT_EQ(opened.status, qm::store_open_status::opened);
        for (const auto& [key, value] : acked) {
            if (key.rfind("int.", 0) == 0)
                ASSERT_GE(opened.store->get_int(key, -1), value) << key;
            else
                ASSERT_GE(opened.store->get_float(key, -1), float(value)) << key;
        }
    }
    EXPECT_GT(total_lines, runs) << "the writer hardly ran before each kill";
    EXPECT_TRUE(qm::journal::list_files(store_file.string()).empty()) << "each open folds what a kill left";
    testing::Test::RecordProperty("acknowledged_sets", total_lines);
}


struct kill_case {
    const char* name;
    const char* mode;  // store_writer's second argument, or nullptr
    int runs;
};

TEST(store_kill, every_acknowledged_set_survives_sigkill) {
    const char* bin_dir = std::getenv("QM_BIN_DIR");
    if (!bin_dir) GTEST_SKIP() << "QM_BIN_DIR is not set (the build folder that holds store_writer)";
    const fs::path program = fs::path(bin_dir) / "store_writer";
    ASSERT_TRUE(fs::exists(program)) << "store_writer is missing from QM_BIN_DIR";
    const kill_case cases[] = {
        {"the game's settings", nullptr, 240},
        // Files of a few records and a fold every millisecond: most kills
        // land while the background thread folds, checkpoints, deletes a
        // file it has folded or makes the next one.
        {"killed while folding", "--busy-folding", 160},
    };
    for (const kill_case& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        ASSERT_FALSE(dir.path().empty());
        kill_often(program, dir.path() / "save" / "progress.db", c.mode, c.runs);
    }
}

}  // namespace
