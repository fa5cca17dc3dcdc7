#include "app/headless.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/driver.hpp"
#include "app/session.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/camera.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/scene_file.hpp"

namespace app {

namespace {

constexpr uintmax_t kSmallestPng = 67;  // signature, header, one data chunk and the end chunk

/// A hidden window and renderer, made on the first screenshot a script asks for.
struct offscreen_view {
    qm::sdl_window window;
    std::unique_ptr<qm::gl_renderer> renderer;
    bool failed = false;
    std::string why;
    int width = 540, height = 960;  // window units, as --size gives them

    ~offscreen_view() { renderer.reset(); }  // its GL objects go before the context

    bool shoot(qm::world& w, const std::string& path, std::string& error) {
        if (!renderer && !failed) open();
        if (failed) {
            error = why;
            return false;
        }
        glm::ivec2 fb = window.framebuffer_size();
        renderer->draw(w, fb.x, fb.y);
        // The PNG writer does not check its writes, so a path such as a full
        // disk or /dev/full "succeeds": only a regular file that holds the
        // image counts.
        std::error_code ec;
        if (!renderer->save_png(path, fb.x, fb.y) || !std::filesystem::is_regular_file(path, ec) ||
            std::filesystem::file_size(path, ec) < kSmallestPng || ec) {
            error = "cannot write the screenshot " + path;
            return false;
        }
        return true;
    }

    void open() {
        // Drawing for a file needs no visible window.
        if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        qm::window_options o;
        o.width = width;
        o.height = height;
        if (!window.open(o, why)) {
            failed = true;
            return;
        }
        renderer = std::make_unique<qm::gl_renderer>();
        if (!renderer->init(why)) {
            renderer.reset();
            failed = true;
        }
    }
};

}  // namespace

int run_headless(const options& o) {
    session s;
    std::string error;
    // Without --data-dir a script must not touch the player's saved progress.
    if (!open_session(s, o, o.data_dir.empty() ? storage::memory : storage::disk, error)) {
        std::fprintf(stderr, "quillmoor: %s\n", error.c_str());
        return 1;
    }
    qm::set_window_size(s.world, o.width, o.height);
    if (!qm::load_scene(s.world, game_scene)) return 1;
    offscreen_view view;
    view.width = o.width;
    view.height = o.height;
    driver d(s.world, o.fps);
    d.screenshot = [&](const std::string& path, std::string& err) { return view.shoot(s.world, path, err); };
    return run_script(d, o.script);
}

}  // namespace app
