// Rendered frames: the final stage and the title drawn offscreen at 540x960,
// each frame finished (glFinish) before the clock stops, so the figures are
// what the GL really spends, on a GPU or on the CPU (Mesa's llvmpipe: run with
// SDL_VIDEODRIVER=offscreen and LP_NUM_THREADS=2 for a low-end machine).
//
// Two configurations side by side in one run:
//   before  the frame as it was drawn before the static caches and the
//           quality ladder: shadows and the waterline redrawn every frame,
//           4x multisampling, 2048² shadows, the full sea
//   after   the frame as the game draws it now (the quality level named by
//           --quality, auto by default, which settles during the warm-up):
//           the still caches, and where the scene is not multisampled the
//           still-world image
// Each prints the median and worst frame, then the median cost of each pass
// from as many frames again drawn with a glFinish after every pass (their sum
// is above a frame: each finish waits for the GL's threads to drain), and a
// table of the passes of both side by side.
//
//   render_bench [--frames N] [--quality auto|low|medium|high] [--only before|after]
//                [--shots DIR]   (PNGs of the last frame of each configuration)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "app/register.hpp"
#include "app/session.hpp"
#include "platform/backends/sdl_window.hpp"
#include "platform/camera.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/log.hpp"
#include "platform/quality.hpp"
#include "scenes.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct config {
    std::string name;
    bool before = false;
};

struct run_result {
    std::vector<double> frames;  // ms
    std::map<std::string, std::vector<double>> passes;
    std::vector<std::string> pass_order;
    std::string level;
};

bool build_scene(app::session& s, const std::string& scene, std::string& error) {
    app::options o;
    if (!app::open_session(s, o, app::storage::memory, error)) return false;
    qm::set_window_size(s.world, 540, 960);
    if (scene == "final stage") return bench::final_stage(s.world);
    return qm::load_scene(s.world, app::title_scene);
}

int run(int frames, qm::quality_mode mode, const std::string& only, const std::string& shots) {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    qm::register_all_types();
    qm::log::set_quiet_notices(true);
    qm::sdl_window window;
    qm::window_options wo;
    std::string error;
    if (!window.open(wo, error)) {
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
        return 1;
    }
    const glm::ivec2 fb = window.framebuffer_size();
    std::printf("%dx%d, renderer %s, LP_NUM_THREADS=%s, %d frames after a warm-up\n", fb.x, fb.y,
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)", frames);
    std::vector<config> configs;
    if (only.empty() || only == "before") configs.push_back({"before", true});
    if (only.empty() || only == "after") configs.push_back({"after", false});
    std::map<std::string, double> medians;
    for (const std::string scene : {"final stage", "title"}) {
        std::map<std::string, run_result> results;
        for (const config& c : configs) {
            app::session s;
            if (!build_scene(s, scene, error)) {
                std::fprintf(stderr, "render_bench: cannot build the %s: %s\n", scene.c_str(), error.c_str());
                return 1;
            }
            run_result r;
            {
                qm::gl_renderer renderer;
                if (!renderer.init(error)) {
                    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
                    return 1;
                }
                qm::quality_ladder ladder(c.before ? qm::quality_mode::high : mode, renderer.software(),
                                          1.0 / 60);
                renderer.set_static_cache(!c.before);
                renderer.set_quality(ladder.level());
                // The warm-up uploads the meshes, fills the caches and lets an
                // automatic ladder find its level.
                const int warm = 90;  // the same moment of the scene in both
                // Frames are timed whole first, then again pass by pass (the
                // glFinish between passes costs a little of its own).
                for (int i = 0; i < warm + 2 * frames; ++i) {
                    renderer.set_pass_timing(i >= warm + frames);
                    s.world.step(qm::world::fixed_step);
                    const auto t0 = clock_type::now();
                    renderer.draw(s.world, fb.x, fb.y);
                    glFinish();
                    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
                    if (i < warm) {
                        if (!c.before && ladder.add_frame(ms / 1000.0)) renderer.set_quality(ladder.level());
                        continue;
                    }
                    if (i < warm + frames) {
                        r.frames.push_back(ms);
                        continue;
                    }
                    for (const auto& [name, t] : renderer.pass_times()) {
                        if (!r.passes.count(name)) r.pass_order.push_back(name);
                        r.passes[name].push_back(t);
                    }
                }
                r.level = qm::quality_name(ladder.level());
                if (!shots.empty()) {
                    std::string path = shots + "/" + (scene == "title" ? "title" : "final") + "_" + c.name + ".png";
                    if (!renderer.save_png(path, fb.x, fb.y))
                        std::fprintf(stderr, "render_bench: cannot write %s\n", path.c_str());
                }
                window.swap();
            }
            const double med = median(r.frames);
            medians[scene + "/" + c.name] = med;
            std::printf("\n%s, %s (quality %s): median %.2f ms, worst %.2f ms\n", scene.c_str(), c.name.c_str(),
                        r.level.c_str(), med, *std::max_element(r.frames.begin(), r.frames.end()));
            std::printf("  passes (median ms):");
            for (const std::string& p : r.pass_order) std::printf(" %s %.2f", p.c_str(), median(r.passes[p]));
            std::printf("\n");
            qm::log::take_lines();
            results[c.name] = r;
        }
        // The passes of both, one row each in the order they run (a pass only
        // one of them has shows "-" in the other's column).
        std::vector<std::string> rows;
        for (const config& c : configs)
            for (const std::string& p : results[c.name].pass_order)
                if (std::find(rows.begin(), rows.end(), p) == rows.end()) {
                    auto at = rows.end();
                    // After the last row that this configuration put before it.
                    const auto& order = results[c.name].pass_order;
                    for (auto q = order.begin(); *q != p; ++q)
                        if (auto f = std::find(rows.begin(), rows.end(), *q); f != rows.end()) at = f + 1;
                    rows.insert(at, p);
                }
        std::printf("  %-14s", "pass (ms)");
        for (const config& c : configs) std::printf(" %10s", c.name.c_str());
        std::printf("\n");
        for (const std::string& p : rows) {
            std::printf("  %-14s", p.c_str());
            for (const config& c : configs) {
                const auto& passes = results[c.name].passes;
                if (passes.count(p))
                    std::printf(" %10.2f", median(passes.at(p)));
                else
                    std::printf(" %10s", "-");
            }
            std::printf("\n");
        }
        if (configs.size() == 2)
            std::printf("%s: after is %.1fx faster than before\n", scene.c_str(),
                        medians[scene + "/before"] / std::max(medians[scene + "/after"], 1e-6));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 60;
    qm::quality_mode mode = qm::quality_mode::automatic;
    std::string only, shots;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has = i + 1 < argc;
        if (a == "--frames" && has) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--quality" && has) {
            if (!qm::parse_quality(argv[++i], mode)) {
                std::fprintf(stderr, "render_bench: --quality takes auto, low, medium or high\n");
                return 2;
            }
        } else if (a == "--only" && has) {
            only = argv[++i];
        } else if (a == "--shots" && has) {
            shots = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: render_bench [--frames N] [--quality auto|low|medium|high] [--only before|after] "
                         "[--shots DIR]\n");
            return 2;
        }
    }
    return run(frames, mode, only, shots);
}
