// The final stage drawn in a real window, as the desktop loop does each
// frame: one fixed step, the draw, the swap, and a glFinish so that a
// software GL's work (llvmpipe) is counted in the frame it belongs to. At
// 540 x 960, the reference canvas. Needs a display: run it under xvfb-run.
// The web build's figure for the same scene comes from tests/web.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <string>

#include "app/session.hpp"
#include "scenes.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/camera.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/log.hpp"

namespace {

void BM_final_stage_drawn(benchmark::State& state) {
    app::options o;
    app::session s;
    std::string error;
    qm::log::set_quiet_notices(true);
    if (!app::open_session(s, o, app::storage::memory, error) || !bench::final_stage(s.world)) {
        state.SkipWithError("cannot build the game scene");
        return;
    }
    qm::sdl_window window;
    if (!window.open(qm::window_options{}, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    qm::gl_renderer renderer;
    if (!renderer.init(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (renderer.software()) renderer.set_multisample(false);  // as the desktop does
    const glm::ivec2 fb = window.framebuffer_size();
    qm::set_window_size(s.world, window.size().x, window.size().y);
    for (int i = 0; i < 30; ++i) {  // uploads and shader compiles out of the way
        s.world.step(qm::world::fixed_step);
        renderer.draw(s.world, fb.x, fb.y);
        window.swap();
    }
    glFinish();
    for (auto _ : state) {
        window.poll(s.world);
        s.world.step(qm::world::fixed_step);
        renderer.draw(s.world, fb.x, fb.y);
        window.swap();
        glFinish();
    }
    state.counters["software_gl"] = renderer.software() ? 1 : 0;
    qm::log::take_lines();
}
BENCHMARK(BM_final_stage_drawn)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
