#pragma once
// The game scene itself, loaded from the scene files, in a world with an
// in-memory store: for tests that play the real game rather than a fixture.
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "ads/timer_inter_scr.hpp"
#include "app/session.hpp"
#include "platform/engine.hpp"
#include "platform/mesh.hpp"
#include "platform/scene_file.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace game_test {

/// Points scene and model loading at the source tree's assets; false when
/// they are not there (the caller skips).
inline bool use_source_assets() {
    const std::filesystem::path assets(QM_ASSET_DIR);
    if (!std::filesystem::exists(assets / "scenes" / "scenes.json")) return false;
    qm::set_scene_dir((assets / "scenes").string());
    qm::set_model_dir((assets / "models").string());
    return true;
}

/// Copies every progress key, as a restart from the same save would see it.
inline void copy_progress(const qm::store& from, qm::store& to) {
    for (const auto& k : game::splash_scr::keys()) {
        if (k.is_float)
            to.set_float(*k.key, from.get_float(*k.key));
        else
            to.set_int(*k.key, from.get_int(*k.key));
    }
}

class game_session {
public:
    qm::memory_store store;
    qm::null_haptics haptics;
    qm::world w;

    /// `step`: seconds of game time a frame.
    explicit game_session(double step) : step_(step) {
        w.svc().progress = &store;
        w.svc().vibration = &haptics;
        qm::use_scene_files(w);
    }
    /// Loads the game scene. The interstitial countdown runs on its own clock
    /// and not from the store, so a session parks it far off: its panel never
    /// shows in a comparison of two starts.
    bool load() {
        if (!qm::load_scene(w, app::game_scene)) return false;
        if (auto* countdown = w.find_component<game::timer_inter_scr>()) countdown->timer = kParkedCountdown;
        return true;
    }
    static constexpr float kParkedCountdown = 1e9f;  // seconds
    void step() { w.step(step_); }
    /// Steps until `done` holds; false after `limit` seconds of game time.
    bool run_until(const std::function<bool()>& done, double limit) {
        const double until = w.time() + limit;
        while (!done()) {
            if (w.time() > until) return false;
            step();
        }
        return true;
    }
    /// Steps whole frames until `seconds` of game time have passed.
    void run(double seconds) {
        const double until = w.time() + seconds - 1e-9;
        while (w.time() < until) step();
    }
    game::ui_scr& ui() { return *w.main_camera()->get<game::ui_scr>(); }
    /// The scene object of that name, shown or not (templates left out).
    qm::object& object(const std::string& name) {
        qm::object* found = nullptr;
        w.for_each_object([&](qm::object& o) {
            if (found || o.name() != name) return;
            for (const qm::object* p = &o; p; p = p->parent())
                if (p->name() == "__templates") return;
            found = &o;
        });
        if (!found) throw std::runtime_error("no object " + name);
        return *found;
    }

private:
    double step_;
};

}  // namespace game_test
