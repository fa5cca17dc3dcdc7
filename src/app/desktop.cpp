#include "app/desktop.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "app/notice_overlay.hpp"
#include "app/session.hpp"
#include "game/player_settings.hpp"
#include "platform/backends/openal_audio.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/camera.hpp"
#include "platform/font.hpp"
#include "platform/frame_clock.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/quality.hpp"
#include "platform/scene_file.hpp"
#include "platform/sprites.hpp"
#include "platform/ui.hpp"
#include "progress/welcome_back_scr.hpp"

namespace app {

namespace {
// A frame longer than this (a stall, a dragged window) catches up only this
// much game time; the rest is dropped.
constexpr double kLongestFrame = 0.1;
// How long a notice from the start (a save restored from its backup) stays up, seconds.
constexpr double kStartNoticeSeconds = 8;

// Milliseconds since the kernel started this process (10 ms steps: its
// clock ticks), or -1 where /proc does not say.
double ms_since_process_start() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return -1;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && rest >> field; ++i) {
    }
    unsigned long long start_ticks = 0;
    timespec boot{};
    const long ticks = sysconf(_SC_CLK_TCK);
    if (!(rest >> start_ticks) || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return -1;
    const double now_ms = static_cast<double>(boot.tv_sec) * 1000.0 + static_cast<double>(boot.tv_nsec) / 1e6;
    return now_ms - static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(ticks);
}

// The session's drawn frames in tenths of a millisecond (up to a second),
// for the log's summary at exit: "frames: median 4.2 ms, worst 40.1 ms ...".
struct frame_costs {
    std::vector<uint32_t> tenths = std::vector<uint32_t>(10001, 0);
    uint64_t count = 0;
    double worst = 0;
    void add(double ms) {
        ++tenths[static_cast<size_t>(std::clamp(ms * 10.0, 0.0, 10000.0))];
        ++count;
        worst = std::max(worst, ms);
    }
    std::string summary() const {
        if (count == 0) return "frames: none drawn";
        uint64_t seen = 0;
        size_t med = 0;
        while (med < tenths.size() && (seen += tenths[med]) * 2 < count) ++med;
        char line[128];
        std::snprintf(line, sizeof line, "frames: median %.1f ms, worst %.1f ms of drawing, %llu drawn",
                      static_cast<double>(med) / 10.0, worst, static_cast<unsigned long long>(count));
        return line;
    }
};
// --dev: F3 shows the cost of the last second's frames in the top-left
// corner, over everything. A scene change takes the layer away; it comes back.
class frame_overlay {
public:
    void toggle() { on_ = !on_; }
    void update(qm::world& w, double cost_ms, const char* quality) {
        recent_.push_back(cost_ms);
        if (recent_.size() > 60) recent_.erase(recent_.begin());
        qm::object* layer = w.find(kName);
        if (!on_) {
            if (layer) w.destroy(*layer);
            return;
        }
        if (!layer) {
            layer = &w.create(kName);
            layer->add<qm::canvas>().sort_order = 1000;
            qm::object& line = w.create("text", layer);
            line.set_local_position({150, -24, 0});
            auto& r = line.add<qm::ui_rect>();
            r.size = {290, 36};
            r.anchor = {0, 1};
            auto& t = line.add<qm::ui_text>();
            t.font_size = 20;
            t.align = "left";
            t.outline = qm::stroke{2.0f};
        }
        if (++frames_ % 15 != 0) return;
        std::vector<double> v = recent_;
        std::sort(v.begin(), v.end());
        char text[96];
        std::snprintf(text, sizeof text, "%.1f ms (worst %.1f) %s", v[v.size() / 2], v.back(), quality);
        if (qm::object* line = layer->child("text"))
            if (auto* t = line->get<qm::ui_text>()) t->text = text;
    }

private:
    static constexpr const char* kName = "__frame_overlay";
    bool on_ = false;
    long long frames_ = 0;
    std::vector<double> recent_;
};

namespace ps = game::player_settings;

// Seconds a moved or resized window must rest before its place is written:
// a drag sends hundreds of events, the file is written once.
constexpr double kWindowRestSeconds = 0.5;

const char* mode_name(qm::quality_mode m) {
    switch (m) {
        case qm::quality_mode::low: return "low";
        case qm::quality_mode::medium: return "medium";
        case qm::quality_mode::high: return "high";
        case qm::quality_mode::automatic: break;
    }
    return "auto";
}

qm::quality_mode chosen_quality(const qm::settings& s) {
    qm::quality_mode m = qm::quality_mode::automatic;
    qm::parse_quality(ps::quality_of(s), m);
    return m;
}

/// The windowed game's place, written once it has rested after a move or a
/// resize; never while fullscreen or while --size holds the size for the run.
class window_memory {
public:
    using clock = std::chrono::steady_clock;
    window_memory(const qm::sdl_window& window, bool active) : active_(active) { look(window); }
    void update(const qm::sdl_window& window, qm::settings& choices) {
        if (!active_ || window.fullscreen()) return;
        if (look(window)) {
            pending_ = true;
            moved_ = clock::now();
        }
        if (pending_ && std::chrono::duration<double>(clock::now() - moved_).count() >= kWindowRestSeconds) flush(choices);
    }
    void flush(qm::settings& choices) {
        if (!pending_) return;
        pending_ = false;
        ps::window_place p{std::clamp(size_.x, 200, 16384), std::clamp(size_.y, 200, 16384),
                           std::clamp(at_.x, -65536, 65536), std::clamp(at_.y, -65536, 65536)};
        ps::remember_window(choices, p);
    }

private:
    bool look(const qm::sdl_window& window) {
        const glm::ivec2 at = window.position(), size = window.size();
        const bool changed = at != at_ || size != size_;
        at_ = at;
        size_ = size;
        return changed;
    }
    bool active_;
    bool pending_ = false;
    clock::time_point moved_{};
    glm::ivec2 at_{0}, size_{0};
};

}  // namespace

int run_desktop(const options& o) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    // Without any display SDL would try each driver and print their
    // complaints; one line says it better. Checked first: a game that
    // cannot show itself makes no data folder and no save.
    auto unset = [](const char* v) { return !std::getenv(v) || !*std::getenv(v); };
    const std::string video = unset("SDL_VIDEODRIVER") ? "" : std::getenv("SDL_VIDEODRIVER");
    const bool no_display = (video.empty() && unset("DISPLAY") && unset("WAYLAND_DISPLAY")) ||
                            (video == "x11" && unset("DISPLAY")) || (video == "wayland" && unset("WAYLAND_DISPLAY"));
    if (no_display) {
        std::fprintf(stderr, "quillmoor: no display: cannot open a window (set DISPLAY, or use --headless)\n");
        return 1;
    }
    session s;
    std::string error;
    if (!open_session(s, o, storage::disk_or_memory, error)) {
        // A save in use has had its line from the store already.
        if (!s.in_use) std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        if (s.in_use) qm::show_message_box("Quillmoor", "Quillmoor is already running: " + error + ".");
        return 1;
    }
    use_house_services(s, o.seed);
    // The desktop game keeps the calendar: the time away counts (welcome_back_scr).
    s.world.svc().wall_clock = qm::system_unix_seconds;
    // The command line's choices hold for this run only; the file keeps the player's.
    if (o.fullscreen) s.choices.set_override(ps::fullscreen, *o.fullscreen);
    if (o.quality_set) s.choices.set_override(ps::quality, mode_name(o.quality));
    const std::optional<ps::window_place> place = o.size_set ? std::nullopt : ps::window_of(s.choices);
    qm::window_options wo;
    wo.width = place ? place->w : o.width;
    wo.height = place ? place->h : o.height;
    if (place) wo.position = glm::ivec2{place->x, place->y};
    wo.fullscreen = ps::fullscreen_on(s.choices);
    // The text atlas takes a while to make: it is made while the window and
    // its GL context come up.
    qm::font::prepare();
    // The title needs no window to be built, and its sprites can be decoded
    // while the window comes up. A scene that fails to load leaves the world
    // empty; the window still opens and shows the problem (notice_overlay).
    qm::set_window_size(s.world, wo.width, wo.height);
    qm::load_scene(s.world, title_scene);
    qm::sprites::prefetch(qm::sprites::used_by(s.world));
    qm::sdl_window window;
    if (!window.open(wo, error)) {
        std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 1;
    }
    // The title has no sounds, so the speaker can come after it is built.
    if (auto speaker = std::make_unique<qm::openal_audio>(); speaker->open(error)) {
        s.audio = std::move(speaker);
        s.world.svc().audio = s.audio.get();
    } else {
        qm::log::notice(error);
    }

    {
        qm::gl_renderer renderer;
        if (!renderer.init(error)) {
            std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
            return 1;
        }
        if (renderer.software()) {
            // Without a GPU, 4x multisampling costs more than it gives.
            renderer.set_multisample(false);
            qm::log::info("software GL: drawing without multisampling");
        }
        // One frame a display refresh: waiting for it costs nothing, drawing
        // more would only burn a core (and a phone's battery).
        // --max-fps holds until the player picks a frame cap in the panel.
        int cli_fps = o.max_fps;
        int chosen_fps = ps::max_fps_of(s.choices);
        qm::quality_mode mode = chosen_quality(s.choices);
        int rate = 60;
        clock::duration period{};
        qm::quality_ladder ladder(mode, renderer.software(), 1.0 / 60);
        auto pace = [&] {
            rate = cli_fps > 0 ? cli_fps : chosen_fps > 0 ? chosen_fps : (window.refresh_rate() > 0 ? window.refresh_rate() : 60);
            period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / rate));
            ladder = qm::quality_ladder(mode, renderer.software(), 1.0 / rate);
            renderer.set_quality(ladder.level());
            qm::log::info("drawing at most " + std::to_string(rate) + " frames a second, quality " +
                          qm::quality_name(ladder.level()) + (ladder.automatic() ? " (auto)" : ""));
        };
        pace();
        uint64_t applied = s.choices.revision();
        bool shown_fullscreen = window.fullscreen();
        window_memory place_memory(window, !o.size_set);
        // What the panel changes takes effect on the next frame.
        auto follow_choices = [&] {
            if (window.fullscreen() != shown_fullscreen) s.choices.set_bool(ps::fullscreen, window.fullscreen());  // F11
            if (s.choices.revision() != applied) {
                applied = s.choices.revision();
                window.set_fullscreen(ps::fullscreen_on(s.choices));
                const int fps = ps::max_fps_of(s.choices);
                if (fps != chosen_fps) cli_fps = 0;
                if (fps != chosen_fps || chosen_quality(s.choices) != mode) {
                    chosen_fps = fps;
                    mode = chosen_quality(s.choices);
                    pace();
                }
            }
            shown_fullscreen = window.fullscreen();
            place_memory.update(window, s.choices);
        };
        frame_costs costs;
        frame_overlay overlay;
        auto next_frame = clock::now();
        // Seconds the swap waits, averaged: where the display's vsync holds
        // it back, the swap paces the loop and a wait of its own would make
        // it miss every other refresh.
        double swap_wait = 0;
        glm::ivec2 size = window.size();
        qm::set_window_size(s.world, size.x, size.y);

        // The world steps in fixed steps whatever the display's rate; a
        // frame with no step due draws the last one again.
        qm::frame_clock steps(kLongestFrame);
        auto last = clock::now();
        long long frames = 0;
        notice_overlay notice;
        while (window.poll(s.world)) {
            follow_choices();
            const double since_start = std::chrono::duration<double>(clock::now() - started).count();
            std::string shown = qm::last_scene_error();
            if (shown.empty()) shown = s.store->save_problem();
            if (shown.empty() && since_start < kStartNoticeSeconds) shown = s.start_notice;
            notice.update(s.world, shown);
            auto now = clock::now();
            double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            // The first frame steps once whatever its length, so that the
            // scene's first-frame handlers have run when it is first drawn,
            // and keeps half a step in hand: frame ends then fall midway
            // between steps, where a 60 Hz display's jitter of a fraction of
            // a millisecond makes no frame of none or two steps.
            const int stepped = steps.advance(s.world, frames == 0 ? 1.5 * qm::world::fixed_step : dt);
            if (o.dev && stepped > 0 && s.world.input().key_released_this_frame("f3")) overlay.toggle();
            // Minimised or hidden: the game goes on (boats keep earning), unseen.
            if (!window.drawable()) {
                next_frame = clock::now() + std::chrono::duration_cast<clock::duration>(
                                                std::chrono::duration<double>(qm::world::fixed_step));
                std::this_thread::sleep_until(next_frame);
                continue;
            }
            glm::ivec2 fb = window.framebuffer_size();
            const auto drawing = clock::now();
            renderer.draw(s.world, fb.x, fb.y);
            renderer.finish();  // the swap's own time is then the display's wait alone
            const auto swapping = clock::now();
            window.swap();
            const double swap_s = std::chrono::duration<double>(clock::now() - swapping).count();
            swap_wait = 0.9 * swap_wait + 0.1 * swap_s;
            const double cost = std::chrono::duration<double>(swapping - drawing).count();
            costs.add(cost * 1000.0);
            if (o.dev) overlay.update(s.world, cost * 1000.0, qm::quality_name(ladder.level()));
            if (ladder.add_frame(cost)) renderer.set_quality(ladder.level());
            if (++frames == 1) {
                const double ms = std::chrono::duration<double, std::milli>(clock::now() - started).count();
                const double since_exec = ms_since_process_start();
                qm::log::info("first frame on screen " + std::to_string(static_cast<int>(ms)) + " ms after start" +
                              (since_exec >= 0 ? ", " + std::to_string(static_cast<int>(since_exec)) +
                                                     " ms after the process started"
                                               : std::string()));
            }
            if (o.quit_after_frames > 0 && frames >= o.quit_after_frames) break;
            // The next frame is due a period after this one was; a late frame
            // starts the count again rather than rushing to catch up.
            next_frame += period;
            const auto now_after = clock::now();
            if (next_frame < now_after || swap_wait > 0.25 / rate) next_frame = now_after;
            std::this_thread::sleep_until(next_frame);
        }
        place_memory.flush(s.choices);
        qm::log::info(costs.summary());
    }
    // A quit is the last moment of play: the time away counts from here.
    if (qm::object* cam = s.world.main_camera())
        if (auto* away = cam->get<game::welcome_back_scr>()) away->save_time();
    return 0;
}

}  // namespace app
