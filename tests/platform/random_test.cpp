// The game's generator must give the same numbers on every platform, and the
// stand-in vibration motor must be countable by other tests.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/haptics.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"

namespace qm {
namespace {

TEST(random, a_seed_gives_a_fixed_sequence) {
    // Pinned values: a change here changes every seeded run of the game.
    random r(42);
    std::vector<uint32_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(r.next());
    EXPECT_EQ(got, (std::vector<uint32_t>{1085446021u, 176895750u, 789123591u, 1684778745u}));
    random again(7);
    again.seed(42);
    EXPECT_EQ(again.next(), got[0]);
}

TEST(random, ranges_stay_in_bounds_and_cover_them) {
    random r(3);
    std::array<int, 5> counts{};
    for (int i = 0; i < 5000; ++i) {
        int v = r.range(5);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5);
        ++counts[static_cast<size_t>(v)];
    }
    for (int c : counts) EXPECT_NEAR(c, 1000, 150);
    EXPECT_EQ(r.range(0), 0);
    EXPECT_EQ(r.range(-3), 0);
    float lo = 1, hi = 0;
    for (int i = 0; i < 5000; ++i) {
        float f = r.range(2.0f, -1.0f);  // ends in either order
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 2.0f);
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    EXPECT_LT(lo, -0.99f);
    EXPECT_GT(hi, 1.99f);
    EXPECT_EQ(r.range(4.5f, 4.5f), 4.5f);
}

TEST(haptics, null_motor_counts_and_notes_each_request) {
    log::take_all();
    null_haptics h;
    h.vibrate(40);
    h.vibrate(15);
    EXPECT_EQ(h.calls(), 2u);
    EXPECT_EQ(h.last_milliseconds(), 15);
    auto lines = log::take_all();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "vibrate 15 ms (no vibration motor)");
}

}  // namespace
}  // namespace qm
