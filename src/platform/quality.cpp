#include "quality.hpp"

#include <algorithm>

namespace qm {

namespace {
constexpr size_t kWindow = 60;       // frames a decision looks at
constexpr double kDownAbove = 1.25;  // of the budget
constexpr double kUpBelow = 0.5;     // of the budget
constexpr size_t kUpAfter = 3;       // calm windows in a row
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
    if (med > budget_ * kDownAbove && level_ > kQualityLow) {
        --level_;
        ceiling_ = level_;  // the level above did not hold: no going back and forth
        calm_windows_ = 0;
        return true;
    }
    calm_windows_ = med < budget_ * kUpBelow ? calm_windows_ + 1 : 0;
    if (calm_windows_ >= kUpAfter && level_ < ceiling_) {
        ++level_;
        calm_windows_ = 0;
        return true;
    }
    return false;
}

}  // namespace qm
