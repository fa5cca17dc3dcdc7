// Bakes the UI font's distance atlas into a file the game reads at start-up
// instead of baking it (a third of a second on one thread).
//   font_atlas FONT.ttf OUT.bin
#include <cstdio>
#include <string>

#include "platform/font.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: font_atlas FONT.ttf OUT.bin\n");
        return 2;
    }
    qm::font::set_path(argv[1]);
    std::string error;
    if (!qm::font::write_atlas(argv[2], error)) {
        std::fprintf(stderr, "font_atlas: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
