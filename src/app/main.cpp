// quillmoor: the desktop game, its headless scripted mode and the autoplay player.
#include <cstdio>

#include "app/autoplay.hpp"
#include "app/desktop.hpp"
#include "app/headless.hpp"
#include "app/options.hpp"
#include "app/progress_transfer.hpp"

// Picks the one mode this run takes. Its return value becomes the exit code, with 2 kept here for
// a command line that could not be read.
int main(int argc, char** argv) {
    std::string error;
    auto opts = app::parse_options(argc, argv, error);
    if (!opts) {
        std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 2;
    }
    if (opts->help) {
        std::fputs(app::usage().c_str(), stdout);
        return 0;
    }
    if (opts->version) {
        std::printf("quillmoor %s\n", QM_VERSION);
        return 0;
    }
    // parse_options has already refused --export or --import beside --headless or --autoplay, so
    // these early returns override no other mode.
    if (!opts->export_file.empty()) return app::run_export(*opts);
    if (!opts->import_file.empty()) return app::run_import(*opts);
    if (opts->autoplay) return app::run_autoplay_cli(*opts);
    return opts->headless ? app::run_headless(*opts) : app::run_desktop(*opts);
}
