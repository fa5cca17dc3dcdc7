#include "app/options.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace app {

namespace {
bool to_int(std::string_view s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
bool to_number(std::string_view s, double& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}
}  // namespace

std::string usage() {
    return "Usage: quillmoor [options]\n"
           "\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "  --windowed          play in a window (540x960 unless --size says otherwise)\n"
           "  --fullscreen        play fullscreen (F11 switches while playing)\n"
           "  --size WxH          window size in pixels, e.g. --size 720x1280\n"
           "  --data-dir DIR      keep saved progress and the log in DIR\n"
           "                      (default: $XDG_DATA_HOME/quillmoor, or ~/.local/share/quillmoor)\n"
           "  --verbose           print the log to the terminal as well\n"
           "  --dev               developer session: the reset keys S, D and A are live\n"
           "  --frames N          quit after N frames (start-up timing, smoke tests)\n"
           "\n"
           "Scripted play without a window:\n"
           "  --headless          run without a window or sound\n"
           "  --script FILE|-     read one JSON command per line from FILE or standard input\n"
           "  --seed N            seed of the random numbers (default 1)\n"
           "  --fps N             fixed frames per second of game time (default 60)\n"
           "  Without --data-dir a headless session keeps its progress in memory only.\n"
           "\n"
           "Autoplay, the economy's pace test (with --headless, instead of --script):\n"
           "  --autoplay          play from the end of the tutorial, buying the cheapest\n"
           "                      upgrade (saving for the island once it is due)\n"
           "  --hours H           hours of game time to play (default 4)\n"
           "  --taps-per-second T taps on random lane boats (default 0)\n"
           "  --report FILE       write the JSON report of purchases and income to FILE\n"
           "  --seed N and --fps N as above; autoplay steps 30 frames a second unless told.\n";
}

std::optional<options> parse_options(int argc, char** argv, std::string& error) {
    options o;
    std::string_view autoplay_flag;  // the last flag that only autoplay reads
    auto need_value = [&](int& i, std::string_view flag) -> std::optional<std::string_view> {
        if (i + 1 >= argc) {
            error = std::string(flag) + " needs a value (see --help)";
            return std::nullopt;
        }
        return std::string_view(argv[++i]);
    };
    // The value of a flag that takes a whole number in lo..hi; `range` says
    // which numbers in the message.
    auto whole = [&](int& i, std::string_view flag, long long lo, long long hi,
                     const char* range) -> std::optional<long long> {
        auto v = need_value(i, flag);
        if (!v) return std::nullopt;
        long long n = 0;
        if (!to_int(*v, n) || n < lo || n > hi) {
            error = std::string(flag) + " expects a whole number " + range + " (got \"" + std::string(*v) + "\")";
            return std::nullopt;
        }
        return n;
    };
    constexpr long long kNoLimit = std::numeric_limits<long long>::max();
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--dev") {
            o.dev = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--windowed") {
            o.fullscreen = false;
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--size") {
            auto v = need_value(i, a);
            if (!v) return std::nullopt;
            auto x = v->find('x');
            long long w = 0, h = 0;
            if (x == std::string_view::npos || !to_int(v->substr(0, x), w) || !to_int(v->substr(x + 1), h) || w < 200 ||
                h < 200 || w > 16384 || h > 16384) {
                error = "--size expects WIDTHxHEIGHT in pixels, each 200 to 16384, e.g. 540x960 (got \"" + std::string(*v) + "\")";
                return std::nullopt;
            }
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else if (a == "--data-dir") {
            auto v = need_value(i, a);
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "--data-dir needs a folder";
                return std::nullopt;
            }
            o.data_dir = std::string(*v);
        } else if (a == "--script") {
            auto v = need_value(i, a);
            if (!v) return std::nullopt;
            o.script = std::string(*v);
        } else if (a == "--seed") {
            auto n = whole(i, a, 0, kNoLimit, "of 0 or more");
            if (!n) return std::nullopt;
            o.seed = static_cast<uint64_t>(*n);
        } else if (a == "--fps") {
            auto n = whole(i, a, 1, 1000, "from 1 to 1000");
            if (!n) return std::nullopt;
            o.fps = static_cast<int>(*n);
            o.fps_set = true;
        } else if (a == "--frames") {
            auto n = whole(i, a, 1, kNoLimit, "of 1 or more");
            if (!n) return std::nullopt;
            o.quit_after_frames = *n;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--hours") {
            auto v = need_value(i, a);
            if (!v) return std::nullopt;
            if (!to_number(*v, o.hours) || o.hours <= 0 || o.hours > 1000) {
                error = "--hours expects a number of hours above 0 and up to 1000 (got \"" + std::string(*v) + "\")";
                return std::nullopt;
            }
            autoplay_flag = a;
        } else if (a == "--taps-per-second") {
            auto v = need_value(i, a);
            if (!v) return std::nullopt;
            if (!to_number(*v, o.taps_per_second) || o.taps_per_second < 0 || o.taps_per_second > 100) {
                error = "--taps-per-second expects a number from 0 to 100 (got \"" + std::string(*v) + "\")";
                return std::nullopt;
            }
            autoplay_flag = a;
        } else if (a == "--report") {
            auto v = need_value(i, a);
            if (!v) return std::nullopt;
            if (v->empty()) {
                error = "--report needs a file name";
                return std::nullopt;
            }
            o.report = std::string(*v);
            autoplay_flag = a;
        } else {
            error = "unknown option \"" + std::string(a) + "\" (see --help)";
            return std::nullopt;
        }
    }
    if (!autoplay_flag.empty() && !o.autoplay) {
        error = std::string(autoplay_flag) + " goes with --autoplay";
        return std::nullopt;
    }
    if (o.autoplay && !o.headless) {
        error = "--autoplay goes with --headless";
        return std::nullopt;
    }
    if (o.autoplay && !o.script.empty()) {
        error = "--autoplay plays by itself; leave out --script";
        return std::nullopt;
    }
    if (o.autoplay && !o.data_dir.empty()) {
        error = "--autoplay always starts from fresh progress in memory; leave out --data-dir";
        return std::nullopt;
    }
    if (!o.script.empty() && !o.headless) {
        error = "--script goes with --headless";
        return std::nullopt;
    }
    if (o.headless && !o.autoplay && o.script.empty()) o.script = "-";
    return o;
}

}  // namespace app
