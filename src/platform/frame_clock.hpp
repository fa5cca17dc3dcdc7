#pragma once
// Fixed steps from frames of any length.
//
// A shell measures each displayed frame and hands its length here; the clock
// steps the world in whole steps of `world::fixed_step` (1/60 s) and carries
// what is left to the next frame. At 60 frames a second that is one step a
// frame, at 144 some frames take none, at 10 each takes six. A frame longer
// than the catch-up limit (a stall, a dragged window) counts as that long:
// the world catches up that much and the rest is dropped, so boats never jump
// through gates and a slow machine does not fall ever further behind.
#include "world.hpp"

namespace qm {

class frame_clock {
public:
    /// `longest_frame`: the most real time, seconds, one frame catches up.
    explicit frame_clock(double longest_frame = 0.1) : longest_(longest_frame) {}

    /// Adds a frame of `real_seconds` and steps `w` as many whole fixed steps
    /// as are due; returns how many it took (0 when none is due yet).
    int advance(world& w, double real_seconds);
    /// How many whole steps a frame of `real_seconds` takes now, without
    /// stepping anything.
    int due(double real_seconds) const;
    /// Real time, seconds, carried to the next frame (0 up to one step).
    double owed() const { return owed_; }
    double longest_frame() const { return longest_; }

private:
    double longest_;
    double owed_ = 0;
};

}  // namespace qm
