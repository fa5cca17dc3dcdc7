#pragma once
// How much the renderer may spend on a frame: three levels from a fixed
// setting, or chosen as it goes from the frames' own cost so that a weak GPU
// or a GL on the CPU holds the display's rate.
#include <cstddef>
#include <string_view>
#include <vector>

namespace qm {

enum class quality_mode { automatic, low, medium, high };

/// "auto", "low", "medium", "high"; false, leaving `out` alone, for anything else.
bool parse_quality(std::string_view text, quality_mode& out);

/// Levels: 0 low, 1 medium, 2 high.
constexpr int kQualityLow = 0, kQualityMedium = 1, kQualityHigh = 2;
const char* quality_name(int level);

class quality_ladder {
public:
    /// `budget`: seconds a frame may take (1/60 at 60 Hz). Automatic starts
    /// at low on software GL, at high elsewhere, and only ever steps down.
    quality_ladder(quality_mode mode, bool software_gl, double budget);

    int level() const { return level_; }
    bool automatic() const { return mode_ == quality_mode::automatic; }
    /// Adds the cost of one drawn frame (seconds of drawing, without any wait
    /// for the display). True when the level changed: a second of frames
    /// whose median is a quarter over the budget steps one level down. Fixed
    /// modes never change.
    bool add_frame(double seconds);

private:
    quality_mode mode_;
    double budget_;
    int level_;
    std::vector<double> window_;
};

}  // namespace qm
