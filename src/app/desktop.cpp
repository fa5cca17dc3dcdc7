#include "app/desktop.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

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
}  // namespace

int run_desktop(const options& o) {
    using clock = std::chrono::steady_clock;
    const auto started = clock::now();
    session s;
    std::string error;
    if (!open_session(s, o, storage::disk_or_memory, error)) {
        std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 1;
    }
    use_house_services(s, o.seed);
    // The text atlas takes a while to make: it is made while the window and
    // its GL context come up.
    qm::font::prepare();
    // Without any display SDL would try each driver and print their
    // complaints; one line says it better.
    auto unset = [](const char* v) { return !std::getenv(v) || !*std::getenv(v); };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("SDL_VIDEODRIVER")) {
        std::fprintf(stderr, "quillmoor: no display: cannot open a window (set DISPLAY, or use --headless)\n");
        return 1;
    }
    // The title needs no window to be built, and its sprites can be decoded
    // while the window comes up.
    qm::set_window_size(s.world, o.width, o.height);
    if (!qm::load_scene(s.world, title_scene)) return 1;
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
    qm::openal_audio audio;
    if (!audio.open(error)) qm::log::notice(error);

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
        while (window.poll(s.world)) {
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
