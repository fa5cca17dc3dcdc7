#pragma once
// The command line.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/quality.hpp"

namespace app {

struct options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool dev = false;
    bool verbose = false;
    std::optional<bool> fullscreen;  // unset: the saved choice (windowed at first)
    int width = 540;
    int height = 960;
    std::string data_dir;  // empty: $XDG_DATA_HOME/quillmoor
    std::string script;    // headless: file of commands, or "-" for standard input
    uint64_t seed = 1;
    int fps = 60;
    bool fps_set = false;  // --fps given (the autoplay player has its own default)
    // Autoplay (headless): play from the end of the tutorial and report the pace.
    bool autoplay = false;
    double hours = 4;            // game time, hours
    double taps_per_second = 0;  // taps on random lane boats
    std::string report;          // JSON report file; empty: summary only
    std::string ads;             // "accept", "decline" (the house network's ads), or empty: no ad ever fills
    long long quit_after_frames = 0;  // desktop: quit after this many frames (0: play on)
    qm::quality_mode quality = qm::quality_mode::automatic;
    int max_fps = 0;  // desktop: frames a second at most; 0: the display's rate
    bool size_set = false;     // --size given: it wins over the remembered window
    bool quality_set = false;  // --quality given: it wins over the saved choice
    std::string export_file;   // --export: write the progress here and exit
    std::string import_file;   // --import: replace the progress from here and exit
};

/// Parses argv; on a wrong flag returns nullopt and sets `error` to one line.
std::optional<options> parse_options(int argc, char** argv, std::string& error);
/// The --help text.
std::string usage();

}  // namespace app
