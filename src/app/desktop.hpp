#pragma once
#include "app/options.hpp"

namespace app {
/// Opens the window and plays; returns the exit code.
int run_desktop(const options& o);
}  // namespace app
