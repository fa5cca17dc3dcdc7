#include "app/desktop.hpp"

#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>

#include "app/notice_overlay.hpp"
#include "app/session.hpp"
#include "platform/backends/openal_audio.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/camera.hpp"
#include "platform/font.hpp"
#include "platform/frame_clock.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/scene_file.hpp"
#include "platform/sprites.hpp"

namespace app {

namespace {
// A frame longer than this (a stall, a dragged window) catches up only this
// much game time; the rest is dropped.
constexpr double kLongestFrame = 0.1;
// How long a notice from the start (a save restored from its backup) stays up, seconds.
constexpr double kStartNoticeSeconds = 8;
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
    // The text atlas takes a while to make: it is made while the window and
    // its GL context come up.
    qm::font::prepare();
    // The title needs no window to be built, and its sprites can be decoded
    // while the window comes up. A scene that fails to load leaves the world
    // empty; the window still opens and shows the problem (notice_overlay).
    qm::set_window_size(s.world, o.width, o.height);
    qm::load_scene(s.world, title_scene);
    qm::sprites::prefetch(qm::sprites::used_by(s.world));
    qm::sdl_window window;
    qm::window_options wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.fullscreen = o.fullscreen.value_or(false);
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
        glm::ivec2 size = window.size();
        qm::set_window_size(s.world, size.x, size.y);

        // The world steps in fixed steps whatever the display's rate; a
        // frame with no step due draws the last one again.
        qm::frame_clock steps(kLongestFrame);
        auto last = clock::now();
        long long frames = 0;
        notice_overlay notice;
        while (window.poll(s.world)) {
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
            steps.advance(s.world, frames == 0 ? 1.5 * qm::world::fixed_step : dt);
            glm::ivec2 fb = window.framebuffer_size();
            renderer.draw(s.world, fb.x, fb.y);
            window.swap();
            if (++frames == 1) {
                const double ms = std::chrono::duration<double, std::milli>(clock::now() - started).count();
                qm::log::info("first frame on screen " + std::to_string(static_cast<int>(ms)) + " ms after start");
            }
            if (o.quit_after_frames > 0 && frames >= o.quit_after_frames) break;
        }
    }
    return 0;
}

}  // namespace app
