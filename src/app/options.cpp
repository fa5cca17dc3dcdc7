#include "app/options.hpp"

#include <charconv>
#include <string_view>

namespace app {

namespace {
bool to_int(std::string_view s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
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
           "\n"
           "Scripted play without a window:\n"
           "  --headless          run without a window or sound\n"
           "  --script FILE|-     read one JSON command per line from FILE or standard input\n"
           "  --seed N            seed of the random numbers (default 1)\n"
           "  --fps N             fixed frames per second of game time (default 60)\n"
           "  Without --data-dir a headless session keeps its progress in memory only.\n";
}

std::optional<options> parse_options(int argc, char** argv, std::string& error) {
    options o;
    auto need_value = [&](int& i, std::string_view flag) -> std::optional<std::string_view> {
        if (i + 1 >= argc) {
            error = std::string(flag) + " needs a value (see --help)";
            return std::nullopt;
        }
        return std::string_view(argv[++i]);
    };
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
            auto v = need_value(i, a);
            long long s = 0;
            if (!v) return std::nullopt;
            if (!to_int(*v, s) || s < 0) {
                error = "--seed expects a whole number of 0 or more (got \"" + std::string(*v) + "\")";
                return std::nullopt;
            }
            o.seed = static_cast<uint64_t>(s);
        } else if (a == "--fps") {
            auto v = need_value(i, a);
            long long f = 0;
            if (!v) return std::nullopt;
            if (!to_int(*v, f) || f < 1 || f > 1000) {
                error = "--fps expects a whole number from 1 to 1000 (got \"" + std::string(*v) + "\")";
                return std::nullopt;
            }
            o.fps = static_cast<int>(f);
        } else {
            error = "unknown option \"" + std::string(a) + "\" (see --help)";
            return std::nullopt;
        }
    }
    if (!o.script.empty() && !o.headless) {
        error = "--script goes with --headless";
        return std::nullopt;
    }
    if (o.headless && o.script.empty()) o.script = "-";
    return o;
}

}  // namespace app
