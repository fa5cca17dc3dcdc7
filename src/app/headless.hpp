#pragma once
#include "app/options.hpp"

namespace app {
/// Runs the game without a window, driven by a script; returns the exit code.
int run_headless(const options& o);
}  // namespace app
