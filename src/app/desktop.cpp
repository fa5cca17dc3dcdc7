#include "app/desktop.hpp"
#include <cstdio>
namespace app { int run_desktop(const options&) { std::fprintf(stderr, "quillmoor: the window is not ready yet\n"); return 1; } }
