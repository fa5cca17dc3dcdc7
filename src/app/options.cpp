/*
 * Turns argv into an options value or a one-line error. Building a command_line registers each
 * flag with a callback that checks its value and writes it into the referenced options; parse then
 * lets CLI11 run those callbacks word by word, turns exceptions into messages, and last looks at
 * leftover words and at flags that do not go together. The help text comes from the same
 * registrations, so a flag added there shows up in both. The callbacks capture the command_line
 * itself, so it must stay in place until parsing ends.
 */
#include "app/options.hpp"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace app {

namespace {

/// A flag's value is wrong; the text is the whole one-line message.
struct bad_value : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole text has to be the number: "12" passes, while "", "+5", " 5" and "12px" fail, and so
// does a number too large for long long. On failure `out` may still have changed, as "12px" leaves
// 12 there.
bool to_int(std::string_view s, long long& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// from_chars also reads "inf" and "nan". The isfinite test matters most for nan, which would slip
// through the callers' range checks because every comparison with it is false.
bool to_number(std::string_view s, double& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

std::string got(const std::string& v) { return " (got \"" + v + "\")"; }

// As an upper bound this refuses nothing by itself; a larger number already fails in to_int.
constexpr long long kNoLimit = std::numeric_limits<long long>::max();

/// The value of a flag that takes a whole number in lo..hi; `range` says which
/// numbers in the message.
long long whole(const std::string& flag, const std::string& v, long long lo, long long hi, const char* range) {
    long long n = 0;
    // Text that is no number, overflow and a number out of range all end in one message: --fps 0
    // gives --fps expects a whole number from 1 to 1000 (got "0"). The bounds also keep the
    // callers' casts to int from losing digits.
    if (!to_int(v, n) || n < lo || n > hi) throw bad_value(flag + " expects a whole number " + range + got(v));
    return n;
}

/// The command line's flags, writing into `o` as they are read. The values
/// are checked here rather than by CLI11's converters so that every message
/// names the flag and the value in the game's words.
class command_line {
public:
    explicit command_line(options& o) : o_(o) {
        cli_.set_help_flag();  // ours below: --help is an ordinary flag, answered by main
        // Unknown words are then collected in remaining() instead of throwing, and parse() picks
        // the first of them.
        cli_.allow_extras();   // reported as one "unknown option" line
        cli_.get_formatter()->column_width(22);
        cli_.footer(
            "Without --data-dir a headless session keeps its progress in memory only.\n"
            "Autoplay steps 30 frames a second unless --fps says otherwise.");

        flag("-h,--help", "show this help and exit", [this] { o_.help = true; });
        flag("--version", "show the version and exit", [this] { o_.version = true; });
        flag("--windowed", "play in a window (540x960 unless --size says otherwise)", [this] { o_.fullscreen = false; });
        flag("--fullscreen", "play fullscreen (F11 switches while playing)", [this] { o_.fullscreen = true; });
        value("--size", "WxH", "window size in pixels, e.g. --size 720x1280", [this](const std::string& v) {
            auto x = v.find('x');
            long long w = 0, h = 0;
            // The npos test has to come first, since x + 1 would wrap to 0 and read the whole text
            // as the height. "720x1280" splits at 3 into 720 and 1280; "1x2x3" leaves "2x3" for
            // the height, which to_int refuses.
            if (x == std::string::npos || !to_int(std::string_view(v).substr(0, x), w) ||
                !to_int(std::string_view(v).substr(x + 1), h) || w < 200 || h < 200 || w > 16384 || h > 16384)
                throw bad_value("--size expects WIDTHxHEIGHT in pixels, each 200 to 16384, e.g. 540x960" + got(v));
            o_.width = static_cast<int>(w);
            o_.height = static_cast<int>(h);
            // Kept apart from the numbers, because --size 540x960 gives the same width and height
            // as leaving the flag out.
            o_.size_set = true;
        });
        value("--data-dir", "DIR",
              "keep saved progress and the log in DIR\n"
              "(default: $XDG_DATA_HOME/quillmoor, or ~/.local/share/quillmoor)",
              [this](const std::string& v) {
                  if (v.empty()) throw bad_value("--data-dir needs a folder");
                  o_.data_dir = v;
              });
        flag("--verbose", "print the log to the terminal as well", [this] { o_.verbose = true; });
        flag("--dev", "developer session: the reset keys S, D and A are live", [this] { o_.dev = true; });
        value("--frames", "N", "quit after N frames (start-up timing, smoke tests)", [this](const std::string& v) {
            o_.quit_after_frames = whole("--frames", v, 1, kNoLimit, "of 1 or more");
        });
        value("--quality", "LEVEL", "auto, low, medium or high: what a frame may spend (default auto)",
              [this](const std::string& v) {
                  if (!qm::parse_quality(v, o_.quality))
                      throw bad_value("--quality expects auto, low, medium or high" + got(v));
                  o_.quality_set = true;
              });
        value("--max-fps", "N", "frames a second at most (default: the display's rate, 60 when unknown)",
              [this](const std::string& v) { o_.max_fps = static_cast<int>(whole("--max-fps", v, 10, 1000, "from 10 to 1000")); });
        value("--export", "FILE", "write the saved progress to FILE (a small JSON document) and exit",
              [this](const std::string& v) {
                  // An empty name means "not given" to combination_error and to main, so accepting
                  // one would start the game instead of exporting.
                  if (v.empty()) throw bad_value("--export needs a file name");
                  o_.export_file = v;
              });
        value("--import", "FILE",
              "replace the saved progress with FILE's after checking it whole,\n"
              "keeping the replaced progress as a backup, and exit",
              [this](const std::string& v) {
                  if (v.empty()) throw bad_value("--import needs a file name");
                  o_.import_file = v;
              });

        // flag() and value() read group_ when they are called, so each registration lands under
        // the heading set last above it. Moving one across this line moves it in the help.
        group_ = "Scripted play without a window";
        flag("--headless", "run without a window or sound", [this] { o_.headless = true; });
        value("--script", "FILE|-", "read one JSON command per line from FILE or standard input",
              [this](const std::string& v) { o_.script = v; });
        value("--seed", "N", "seed of the random numbers (default 1)", [this](const std::string& v) {
            // The number is read as signed, so the largest seed accepted is 9223372036854775807,
            // half the range of uint64_t.
            o_.seed = static_cast<uint64_t>(whole("--seed", v, 0, kNoLimit, "of 0 or more"));
        });
        value("--fps", "N", "frames a second a headless run draws (default 60)", [this](const std::string& v) {
            o_.fps = static_cast<int>(whole("--fps", v, 1, 1000, "from 1 to 1000"));
            o_.fps_set = true;
        });

        group_ = "Autoplay, the economy's pace test (with --headless, instead of --script)";
        flag("--autoplay",
             "play from the end of the tutorial, buying the cheapest\n"
             "upgrade (saving for the island once it is due)",
             [this] { o_.autoplay = true; });
        value("--hours", "H", "hours of game time to play (default 4)", [this](const std::string& v) {
            // to_number writes straight into o_ before the range is checked. A refused value still
            // goes nowhere, because parse_options hands out no options after an error.
            if (!to_number(v, o_.hours) || o_.hours <= 0 || o_.hours > 1000)
                throw bad_value("--hours expects a number of hours above 0 and up to 1000" + got(v));
            // Remembered for combination_error, which runs once all words are read, so --hours may
            // stand before --autoplay.
            autoplay_flag_ = "--hours";
        });
        value("--taps-per-second", "T", "taps on random lane boats (default 0)", [this](const std::string& v) {
            if (!to_number(v, o_.taps_per_second) || o_.taps_per_second < 0 || o_.taps_per_second > 100)
                throw bad_value("--taps-per-second expects a number from 0 to 100" + got(v));
            autoplay_flag_ = "--taps-per-second";
        });
        value("--ads", "accept|decline",
              "play with the house ad network's timings, accepting\n"
              "every special ship's offer or declining every one\n"
              "(default: no ad ever loads, so no special ship comes)",
              [this](const std::string& v) {
                  if (v != "accept" && v != "decline")
                      throw bad_value("--ads expects accept or decline" + got(v));
                  o_.ads = v;
                  autoplay_flag_ = "--ads";
              });
        value("--report", "FILE", "write the JSON report of purchases and income to FILE", [this](const std::string& v) {
            if (v.empty()) throw bad_value("--report needs a file name");
            o_.report = v;
            autoplay_flag_ = "--report";
        });
    }

    std::string help() const {
        // CLI11 puts two empty lines between groups; one reads better.
        std::string text = cli_.help("", CLI::AppFormatMode::Normal);
        // Each pass removes one line break and searches again from the start, so longer runs
        // shrink too: four breaks become three, then two.
        for (auto at = text.find("\n\n\n"); at != std::string::npos; at = text.find("\n\n\n")) text.erase(at, 1);
        return text;
    }

    /// Reads argv into the options; returns an empty string or the one-line error.
    std::string parse(int argc, char** argv) {
        try {
            // The callbacks run inside this call, so a bad_value thrown by one of them ends the
            // reading here, with later words unread.
            cli_.parse(argc, argv);
        } catch (const bad_value& e) {
            // Words are read in order: an unknown one before the wrong value comes first.
            if (auto extra = cli_.remaining(); !extra.empty()) return unknown(extra.front());
            return e.what();
        } catch (const CLI::ArgumentMismatch&) {
            // A flag given a value ("--dev=1"), or the last word running out of
            // values ("--fps" or "--fps=" at the end).
            for (int i = 1; i < argc; ++i) {
                std::string_view word = argv[i];
                std::string name(word.substr(0, word.find('=')));
                // The name is shorter than the word only if there was an "=". For "--dev=1" it is
                // "--dev", which expects no values, so that is the error; "--fps=30" expects one
                // and is passed over.
                const CLI::Option* opt = name.size() < word.size() ? cli_.get_option_no_throw(name) : nullptr;
                if (opt && opt->get_expected_max() == 0) return name + " takes no value (see --help)";
            }
            // No flag was given a value it cannot take, so the last word is the one lacking its
            // own. Cutting at "=" makes "--fps=" and "--fps" read alike in the message.
            std::string last = argv[argc - 1];
            return last.substr(0, last.find('=')) + " needs a value (see --help)";
        } catch (const CLI::ParseError& e) {
            // ArgumentMismatch is a ParseError as well, so its handler has to stay above this one.
            std::string what = e.what();
            return what.substr(0, what.find('\n')) + " (see --help)";
        }
        // Checked before the combinations because a misspelt flag often causes one: "--autoplay
        // --headles" should name the misspelt word, not say that --headless is missing.
        if (auto extra = cli_.remaining(); !extra.empty()) return unknown(extra.front());
        return combination_error();
    }

private:
    static std::string unknown(const std::string& word) { return "unknown option \"" + word + "\" (see --help)"; }

    // Each flag acts when it is read, so that the last of --windowed and
    // --fullscreen wins and a wrong value is reported before later flags.
    void flag(const std::string& names, const std::string& what, std::function<void()> act) {
        // Without disable_flag_override CLI11 would take "--dev=1" as a plain --dev; with it the
        // word raises ArgumentMismatch, which parse() explains.
        cli_.add_flag_callback(names, std::move(act), what)->group(group_)->disable_flag_override()->trigger_on_parse();
    }
    void value(const std::string& name, const std::string& placeholder, const std::string& what,
               std::function<void(const std::string&)> act) {
        cli_.add_option_function<std::string>(name, std::move(act), what)
            ->type_name(placeholder)
            ->group(group_)
            ->trigger_on_parse();
    }

    // Returns the first conflict found, or an empty string. It needs the final state of o_, so it
    // runs after all words are read, and it may still fill in the script.
    std::string combination_error() {
        if (!o_.export_file.empty() && !o_.import_file.empty()) return "--export and --import go one at a time";
        // Pointers rather than copies, so that comparing addresses tells which flag to name. At
        // most one of the two is set by now.
        for (const std::string* transfer : {&o_.export_file, &o_.import_file})
            if (!transfer->empty() && (o_.headless || o_.autoplay))
                return std::string(transfer == &o_.export_file ? "--export" : "--import") +
                       " runs by itself; leave out --headless and --autoplay";
        if (!autoplay_flag_.empty() && !o_.autoplay) return autoplay_flag_ + " goes with --autoplay";
        // Past this line autoplay implies headless, so the two checks below need not ask again.
        if (o_.autoplay && !o_.headless) return "--autoplay goes with --headless";
        if (o_.autoplay && !o_.script.empty()) return "--autoplay plays by itself; leave out --script";
        if (o_.autoplay && !o_.data_dir.empty())
            return "--autoplay always starts from fresh progress in memory; leave out --data-dir";
        if (!o_.script.empty() && !o_.headless) return "--script goes with --headless";
        // A plain --headless reads its commands from standard input. This has to follow the checks
        // above, which take a non-empty script as one the player asked for.
        if (o_.headless && !o_.autoplay && o_.script.empty()) o_.script = "-";
        return {};
    }

    // Not owned: it must outlive this object, since parsing writes through it.
    options& o_;
    CLI::App cli_{"", "quillmoor"};
    std::string group_ = "Options";
    std::string autoplay_flag_;  // the last flag that only autoplay reads
};

}  // namespace

std::string usage() {
    // Only gives the constructor something to refer to; no callback runs without a parse, so it
    // keeps its defaults.
    options unused;
    return command_line(unused).help();
}

std::optional<options> parse_options(int argc, char** argv, std::string& error) {
    options o;
    // Overwrites whatever `error` held, leaving it empty on success. The temporary command_line is
    // gone after this statement, so nothing refers to `o` when it is returned.
    error = command_line(o).parse(argc, argv);
    if (!error.empty()) return std::nullopt;
    return o;
}

}  // namespace app
