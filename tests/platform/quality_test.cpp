/*
 * Drives a quality ladder with made-up frame times and checks its level after each batch. Time
 * enters through add_frame, which says whether that frame changed the level, and level() gives the
 * result. A mode that names a level pins the ladder there, while automatic picks its start from
 * the GL flag and moves downwards. The state is the ladder's own history of frames, so the order
 * of the batches within a test matters.
 */
#include "platform/quality.hpp"

#include <gtest/gtest.h>

namespace {

constexpr double kBudget = 1.0 / 60;

// Feeds `n` frames of `seconds`; returns how many times the level changed.
int feed(qm::quality_ladder& l, int n, double seconds) {
    // Each true from add_frame adds 1, so a run that stepped down twice gives 2 and would not pass
    // for a single step.
    int changes = 0;
    for (int i = 0; i < n; ++i) changes += l.add_frame(seconds);
    return changes;
}

TEST(quality, names_parse_and_anything_else_is_refused) {
    qm::quality_mode m = qm::quality_mode::high;
    const std::pair<const char*, qm::quality_mode> good[] = {{"auto", qm::quality_mode::automatic},
                                                            {"low", qm::quality_mode::low},
                                                            {"medium", qm::quality_mode::medium},
                                                            {"high", qm::quality_mode::high}};
    for (auto [text, want] : good) {
        EXPECT_TRUE(qm::parse_quality(text, m)) << text;
        EXPECT_EQ(m, want) << text;
    }
    for (const char* bad : {"", "Auto", "ultra", "low "}) {
        // Reset for each text, so a value written by an earlier pass cannot hide a write by this
        // one.
        m = qm::quality_mode::medium;
        EXPECT_FALSE(qm::parse_quality(bad, m)) << bad;
        EXPECT_EQ(m, qm::quality_mode::medium) << "left alone";
    }
}

TEST(quality, a_fixed_level_never_moves) {
    for (auto [mode, level] : {std::pair{qm::quality_mode::low, qm::kQualityLow},
                               std::pair{qm::quality_mode::medium, qm::kQualityMedium},
                               std::pair{qm::quality_mode::high, qm::kQualityHigh}}) {
        qm::quality_ladder l(mode, true, kBudget);
        EXPECT_EQ(feed(l, 600, kBudget * 4), 0);
        EXPECT_EQ(feed(l, 600, kBudget * 0.1), 0);
        EXPECT_EQ(l.level(), level);
    }
}

TEST(quality, auto_starts_by_the_gl_and_steps_down_when_frames_run_long) {
    EXPECT_EQ(qm::quality_ladder(qm::quality_mode::automatic, true, kBudget).level(), qm::kQualityLow);
    qm::quality_ladder l(qm::quality_mode::automatic, false, kBudget);
    EXPECT_EQ(l.level(), qm::kQualityHigh);
    // A few long frames (a stall, a rebuilt cache) in a second of good ones change nothing.
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(l.add_frame(i % 10 == 0 ? kBudget * 5 : kBudget * 0.8));
    // The six long frames lift the mean to (6 * 5 + 54 * 0.8) / 60 = 1.22 budgets, so a ladder
    // that judged by the plain mean would step down here.
    EXPECT_EQ(l.level(), qm::kQualityHigh);
    EXPECT_EQ(feed(l, 60, kBudget * 1.5), 1);
    EXPECT_EQ(l.level(), qm::kQualityMedium);
    EXPECT_EQ(feed(l, 60, kBudget * 1.5), 1);
    EXPECT_EQ(l.level(), qm::kQualityLow);
    EXPECT_EQ(feed(l, 600, kBudget * 3), 0) << "nothing below low";
}

TEST(quality, auto_never_climbs_back_however_quick_the_frames) {
    // Software GL: a quick frame is cores handed back, not room for quality.
    qm::quality_ladder soft(qm::quality_mode::automatic, true, kBudget);
    EXPECT_EQ(feed(soft, 1800, kBudget * 0.05), 0);
    EXPECT_EQ(soft.level(), qm::kQualityLow);
    // A level that did not hold is not tried again.
    qm::quality_ladder l(qm::quality_mode::automatic, false, kBudget);
    EXPECT_EQ(feed(l, 60, kBudget * 2), 1);
    ASSERT_EQ(l.level(), qm::kQualityMedium);
    EXPECT_EQ(feed(l, 1800, kBudget * 0.1), 0);
    EXPECT_EQ(l.level(), qm::kQualityMedium);
}

}  // namespace
