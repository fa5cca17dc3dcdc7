#include "quality.hpp"

#include <algorithm>

namespace qm {

namespace {
constexpr size_t kWindow = 60;       // frames a decision looks at
constexpr double kDownAbove = 1.25;  // of the budget
}  // namespace

bool parse_quality(std::string_view text, quality_mode& out) {
    if (text == "auto") out = quality_mode::automatic;
    else if (text == "low") out = quality_mode::low;
    else if (text == "medium") out = quality_mode::medium;
    else if (text == "high") out = quality_mode::high;
    else return false;
    return true;
}

const char* quality_name(int level) {
    switch (level) {
        case kQualityLow: return "low";
        case kQualityMedium: return "medium";
        default: return "high";
    }
}

quality_ladder::quality_ladder(quality_mode mode, bool software_gl, double budget) : mode_(mode), budget_(budget) {
    switch (mode) {
        case quality_mode::low: level_ = kQualityLow; break;
        case quality_mode::medium: level_ = kQualityMedium; break;
        case quality_mode::high: level_ = kQualityHigh; break;
        default: level_ = software_gl ? kQualityLow : kQualityHigh; break;
    }
    window_.reserve(kWindow);
}

bool quality_ladder::add_frame(double seconds) {
    if (mode_ != quality_mode::automatic) return false;
    window_.push_back(seconds);
    if (window_.size() < kWindow) return false;
    std::nth_element(window_.begin(), window_.begin() + kWindow / 2, window_.end());
    const double med = window_[kWindow / 2];
    window_.clear();
    // Never back up: a level that did not hold would only fail again, and
    // on a GL that draws on the CPU a quicker frame is cores handed back to
    // the machine, not room for more quality.
    if (med <= budget_ * kDownAbove || level_ == kQualityLow) return false;
    --level_;
    return true;
}

}  // namespace qm
