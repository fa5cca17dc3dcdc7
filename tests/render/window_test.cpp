// The desktop window's flags and its refusal to open where nobody can see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/backends/sdl_window.hpp"

namespace qm {
namespace {

// The rows show 64 as the smallest accepted side, either case of the x, and refusal of signs,
// spaces, missing numbers and trailing text.
TEST(window_test, window_sizes_read_as_w_x_h_within_limits) {
    struct row {
        const char* text;
        bool ok;
        int w, h;
    } rows[] = {
        {"720x1280", true, 720, 1280}, {"1920X1080", true, 1920, 1080}, {"64x64", true, 64, 64},
        {"720", false, 0, 0},          {"x1280", false, 0, 0},          {"720x", false, 0, 0},
        {"63x100", false, 0, 0},       {"720x1280x2", false, 0, 0},     {"abcx100", false, 0, 0},
        {"99999x100", false, 0, 0},    {"-720x1280", false, 0, 0},      {"720 x 1280", false, 0, 0},
    };
    for (const row& r : rows) {
        // 7 appears in no row, so a failed parse that wrote to its outputs would be noticed.
        int w = 7, h = 7;
        EXPECT_EQ(parse_window_size(r.text, w, h), r.ok) << r.text;
        EXPECT_EQ(w, r.ok ? r.w : 7) << r.text << ": untouched unless valid";
        EXPECT_EQ(h, r.ok ? r.h : 7) << r.text;
    }
}

// Clears the variables that tell SDL where a display is, for one scope.
class no_display {
public:
    // Values are copied into strings because the pointer from getenv may not survive unsetenv.
    // nullopt records a variable that was not set, as distinct from one set to nothing.
    no_display() {
        for (const char* v : kVars) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(v);
        }
    }
    // The environment belongs to the whole process, so later tests need it back as it was,
    // including variables that were absent.
    ~no_display() {
        for (auto& [name, value] : saved_)
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
    }

private:
    // String literals, so saved_ can keep the bare pointers.
    static constexpr const char* kVars[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(window_test, without_a_display_open_fails_with_one_clear_line) {
    // Declared before the window, so the variables return only after the window is destroyed.
    no_display scope;
    sdl_window win;
    std::string error;
    EXPECT_FALSE(win.open(window_options{}, error));
    EXPECT_FALSE(win.is_open());
    // rfind from position 0 matches only at the start of the message.
    EXPECT_EQ(error.rfind("no display", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace qm
