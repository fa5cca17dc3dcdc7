// The log file: every kind of line reaches it, but the game's own lines --
// one a gate payment -- stop at a bound, so hours of play keep it small while
// notices still get through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/log.hpp"

namespace {

namespace fs = std::filesystem;

TEST(log_file, game_lines_stop_at_a_bound_and_notices_still_get_through) {
    const fs::path dir = fs::temp_directory_path() / ("qm_log_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "quillmoor.log";
    ASSERT_TRUE(qm::log::set_file(file.string()));
    qm::log::set_quiet_notices(true);
    qm::log::line("addmoney");
    qm::log::info("renderer: ready");
    for (int i = 0; i < 300000; ++i) qm::log::line("addmoney");  // 4.6 MiB of game lines: hours of payments
    qm::log::notice("no sound device: playing without sound");
    qm::log::set_file("");
    qm::log::set_quiet_notices(false);
    qm::log::take_lines();
    qm::log::take_all();

    const auto size = fs::file_size(file);
    EXPECT_LT(size, (size_t{4} << 20) + 4096);
    EXPECT_GT(size, size_t{3} << 20);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("[info] renderer: ready"), std::string::npos);
    EXPECT_NE(text.find("[note] no sound device"), std::string::npos) << "notices after the bound still go in";
    fs::remove_all(dir);
}

}  // namespace
