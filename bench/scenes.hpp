#pragma once
// The scenes the benchmarks measure: the game scene with busy lanes, and the
// final stage as a player who bought everything finds it on a start.
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/session.hpp"
#include "game/rules.hpp"
#include "platform/scene_file.hpp"
#include "progress/splash_scr.hpp"

namespace bench {

/// A fresh folder for a session's store, removed afterwards.
struct store_folder {
    std::string path;
    store_folder() {
        namespace fs = std::filesystem;
        path = (fs::temp_directory_path() / ("qm-bench-" + std::to_string(::getpid()) + "-" + std::to_string(next()))).string();
        fs::create_directories(path);
    }
    ~store_folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    store_folder(const store_folder&) = delete;
    store_folder& operator=(const store_folder&) = delete;
    static int next() {
        static int n = 0;
        return ++n;
    }
};

inline qm::object* template_named(qm::world& w, const std::string& name) {
    for (qm::object* root : w.roots())
        if (root->name() == "__templates") return root->child(name);
    return nullptr;
}

/// The game scene with `per_lane` boats on every lane and every canal open.
inline bool busy_scene(qm::world& w, int per_lane) {
    if (!qm::load_scene(w, app::game_scene)) return false;
    for (int lane = 1; lane <= 4; ++lane) {
        if (qm::object* blocker = w.find("yol_" + std::to_string(lane))) blocker->show(false);
        qm::object* t = template_named(w, "player_" + std::to_string(lane) + "_boat");
        if (!t) return false;
        for (int i = 0; i < per_lane; ++i) w.clone(*t);
    }
    for (int i = 0; i < 120; ++i) w.step(1.0 / 60);  // let the boats spread out and settle
    return true;
}

/// The game scene as a player who bought everything finds it on a start.
inline bool final_stage(qm::world& w) {
    qm::store& st = w.progress();
    using game::splash_scr;
    const game::rules::stage_limits& last = *game::rules::stage(game::rules::last_island());
    // Every boat of the last stage, spread over the lanes as the purchases put them.
    auto lane_boats = [&](int lane) { return last.boats / 4 + (lane < last.boats % 4 ? 1 : 0); };
    const std::pair<const std::string*, int> levels[] = {
        {&splash_scr::tutorial, 1},
        {&splash_scr::add_road, 14},  // the end of the road's price list (tools/economy.py)
        {&splash_scr::open_road_no, 4},
        {&splash_scr::add_boat, last.boats + 1},
        {&splash_scr::income, last.income},
        {&splash_scr::add_island, last.island},
        {&splash_scr::player_1_count, lane_boats(0)},
        {&splash_scr::player_2_count, lane_boats(1)},
        {&splash_scr::player_3_count, lane_boats(2)},
        {&splash_scr::player_4_count, lane_boats(3)},
        {&splash_scr::upgrade_count, 70}};
    for (auto& [key, v] : levels) st.set_int(*key, v);
    if (!qm::load_scene(w, app::game_scene)) return false;
    for (int i = 0; i < 600; ++i) w.step(1.0 / 60);  // past the crescent island's replay; boats spread out
    return true;
}

}  // namespace bench
