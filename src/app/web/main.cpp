// The web build's shell: the page's canvas, IndexedDB progress, the
// browser's OpenAL and vibration, and the same fixed-step loop as the
// desktop on the browser's animation frames. The page (index.html) shows
// the player's notices and errors, one line each.
#include <emscripten/emscripten.h>

#include <exception>
#include <iterator>
#include <memory>
#include <string>

#include "app/ad_settings.hpp"
#include "app/driver.hpp"
#include "app/register.hpp"
#include "app/session.hpp"
#include "platform/backends/house_ads.hpp"
#include "platform/backends/openal_audio.hpp"
#include "platform/backends/web/web_haptics.hpp"
#include "platform/backends/web/web_store.hpp"
#include "platform/backends/web/web_window.hpp"
#include "platform/camera.hpp"
#include "platform/font.hpp"
#include "platform/frame_clock.hpp"
#include "platform/gl/renderer.hpp"
#include "platform/mesh.hpp"
#include "platform/scene_file.hpp"
#include "platform/sprites.hpp"
#include "platform/ui.hpp"
#include "platform/wall_clock.hpp"

// Start-up phases, milliseconds since the page's navigation began, kept in
// Module.qmStartup for the tests' figures and for anyone asking the console.
EM_JS(void, qm_page_mark, (const char* phase), {
    (Module.qmStartup = Module.qmStartup || {})[UTF8ToString(phase)] = Math.round(performance.now());
});
// The page's hooks (index.html): first frame drawn, a fatal error.
EM_JS(void, qm_page_first_frame, (), {
    if (Module.qmFirstFrame) Module.qmFirstFrame(performance.now());
});
EM_JS(void, qm_page_fatal, (const char* text), {
    if (Module.qmFatal) Module.qmFatal(UTF8ToString(text));
});
// SwiftShader and llvmpipe draw on the CPU, where multisampling costs more
// than it gives (the desktop makes the same choice).
EM_JS(int, qm_gl_is_software, (), {
    var gl = GL.currentContext && GL.currentContext.GLctx;
    if (!gl) return 0;
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    return /SwiftShader|llvmpipe|softpipe|Software/i.test(name) ? 1 : 0;
});
// The settings folder back to IndexedDB (store.js).
EM_JS(void, qm_settings_sync, (), { Module.qmStore.syncSettings(); });
// Browsers start Web Audio suspended until the player touches the page.
EM_JS(void, qm_unlock_audio_on_touch, (), {
    var resume = function() {
        try {
            if (typeof AL !== 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx.state !== 'running')
                AL.currentCtx.audioCtx.resume();
        } catch (e) {}
    };
    ['touchend', 'pointerup', 'mousedown', 'keydown'].forEach(function(t) {
        addEventListener(t, resume, {capture : true});
    });
});

namespace {

// A frame longer than this (a hidden tab, a stall) catches up only this
// much game time, as on the desktop.
constexpr double kLongestFrame = 0.1;

struct web_game {
    app::session s;
    qm::web_store* progress = nullptr;
    qm::web_haptics haptics;
    qm::web_window window;
    std::unique_ptr<qm::gl_renderer> renderer;
    std::unique_ptr<app::driver> commands;
    qm::frame_clock steps{kLongestFrame};
    double last = 0;
    long long frames = 0;
    uint64_t settings_sent = 0;  // the settings file's writes as last sent to IndexedDB
};

web_game* the_game = nullptr;

void fatal(const std::string& text) {
    qm::log::notice(text);
    qm_page_fatal(text.c_str());
    emscripten_cancel_main_loop();
}

void frame(void*) {
    web_game& g = *the_game;
    try {
        g.window.poll();
        const double now = emscripten_get_now() / 1000.0;
        const double dt = now - g.last;
        g.last = now;
        // As on the desktop: the first frame steps once (its first-frame
        // handlers run before it is drawn) and keeps half a step in hand.
        g.steps.advance(g.s.world, g.frames == 0 ? 1.5 * qm::world::fixed_step : dt);
        const glm::ivec2 fb = g.window.framebuffer_size();
        g.renderer->draw(g.s.world, fb.x, fb.y);
        g.progress->flush();
        // A changed choice (the sound switch) rewrote the file in memory.
        if (g.s.choices.writes() != g.settings_sent) {
            g.settings_sent = g.s.choices.writes();
            qm_settings_sync();
        }
        if (++g.frames == 1) {
            qm_page_mark("first frame");
            qm_page_first_frame();
        }
    } catch (const std::exception& e) {
        fatal(e.what());
    }
}

bool start(web_game& g, std::string& error) {
    app::session& s = g.s;
    qm::register_all_types();
    // The packed assets (--preload-file) sit under /assets.
    qm::set_scene_dir("/assets/scenes");
    qm::set_model_dir("/assets/models");
    qm::set_sprite_dir("/assets/ui");
    qm::set_sound_dir("/assets/sounds");
    qm::set_font_path("/assets/font/Comfortaa-Bold.ttf");
    qm::font::set_atlas_file("/assets/font/atlas.bin");

    auto progress = qm::web_store::open();
    g.progress = progress.get();
    s.store = std::move(progress);
    s.world.svc().progress = s.store.get();
    s.vibration.device = &g.haptics;
    s.audio = std::make_unique<qm::null_audio>(&s.world);
    s.world.svc().audio = s.audio.get();
    if (g.progress->keeps()) {
        s.choices.open("/settings/settings.json");
        // The time away counts here too; the card's time is saved every half
        // minute of play, so a closed tab counts from at most that long before.
        s.world.svc().wall_clock = qm::system_unix_seconds;
    }
    s.world.svc().choices = &s.choices;
    // No fullscreen switch and no files to export to: the page has its own.
    s.world.svc().host = &s.host;
    app::follow_settings(s);
    app::load_ad_config(s.choices);
    s.ads = std::make_unique<qm::house_ads>(1);
    s.social = std::make_unique<qm::desktop_social>();
    qm::attach_services(s.world, s.ads.get(), s.social.get());
    s.world.rng().seed(1);
    qm::use_scene_files(s.world);
    qm::font::prepare();

    qm_page_mark("main");
    if (!g.window.open(s.world, "#canvas", error)) return false;
    if (!qm::load_scene(s.world, app::title_scene)) {
        error.clear();  // load_scene has said why, in one line
        return false;
    }
    qm_page_mark("title built");
    if (auto speaker = std::make_unique<qm::openal_audio>(); speaker->open(error)) {
        s.audio = std::move(speaker);
        s.world.svc().audio = s.audio.get();
        qm_unlock_audio_on_touch();
    } else {
        qm::log::notice(error);
    }
    error.clear();
    g.renderer = std::make_unique<qm::gl_renderer>();
    if (!g.renderer->init(error)) return false;
    qm_page_mark("renderer ready");
    if (qm_gl_is_software()) {
        g.renderer->set_multisample(false);
        qm::log::info("software GL: drawing without multisampling");
    }
    g.commands = std::make_unique<app::driver>(s.world, 60);
    g.last = emscripten_get_now() / 1000.0;
    return true;
}

}  // namespace

/// The headless driver's protocol on the live page (docs/scripting.md): one
/// JSON command in, one JSON answer out. For tests and bug reports.
extern "C" EMSCRIPTEN_KEEPALIVE const char* qm_command(const char* line) {
    static std::string answer;
    if (!the_game || !the_game->commands) return R"({"ok":false,"error":"the game has not started"})";
    answer = the_game->commands->handle(line);
    the_game->progress->flush();
    return answer.c_str();
}

int main() {
    the_game = new web_game;  // lives as long as the page
    std::string error;
    bool ok = false;
    try {
        ok = start(*the_game, error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!ok) {
        if (!error.empty()) qm::log::notice(error);
        qm_page_fatal(error.c_str());
        return 1;
    }
    emscripten_set_main_loop_arg(frame, nullptr, 0, 1);
    return 0;
}
