#include "progress/splash_scr.hpp"

#include "economy/money_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace game {

const std::array<splash_scr::key_info, 12>& splash_scr::keys() {
    static const std::array<key_info, 12> table{{
        {"money", &money, true, 100},
        {"add_road", &add_road, false, 1},
        {"open_road_no", &open_road_no, false, 0},
        {"add_boat", &add_boat, false, 1},
        {"income", &income, false, 1},
        {"add_island", &add_island, false, 1},
        {"player_1_count", &player_1_count, false, 0},
        {"player_2_count", &player_2_count, false, 0},
        {"player_3_count", &player_3_count, false, 0},
        {"player_4_count", &player_4_count, false, 0},
        {"upgrade_count", &upgrade_count, false, 0},
        {"tutorial", &tutorial, false, 0},
    }};
    return table;
}

const splash_scr::key_info* splash_scr::key_by_field(std::string_view field) {
    for (const key_info& k : keys())
        if (field == k.field) return &k;
    return nullptr;
}

void splash_scr::reflect(qm::type_builder<splash_scr>&) {}

void splash_scr::write_first_run_defaults(qm::store& s) {
    for (const key_info& k : keys()) {
        if (s.has(*k.key)) continue;
        if (k.is_float)
            s.set_float(*k.key, k.first_run);
        else
            s.set_int(*k.key, static_cast<int32_t>(k.first_run));
    }
}

void splash_scr::reset_levels(qm::store& s) {
    for (const key_info& k : keys())
        if (!k.is_float && k.key != &tutorial) s.set_int(*k.key, static_cast<int32_t>(k.first_run));
}

void splash_scr::awake() { write_first_run_defaults(w().progress()); }

void splash_scr::update() {
    // They wipe progress from an ordinary keyboard, so only a developer
    // session (--dev) listens for them.
    if (!w().svc().developer) return;
    struct reset {
        const char* key;
        float balance;
        int tutorial_state;
    };
    static constexpr reset resets[] = {{"s", 500, 1}, {"d", 99000000, 1}, {"a", 0, 0}};
    for (const reset& r : resets)
        if (w().input().key_released_this_frame(r.key)) reset_progress(r.balance, r.tutorial_state);
}

void splash_scr::reset_progress(float balance, int tutorial_state) {
    qm::store& s = w().progress();
    s.set_float(money, balance);
    reset_levels(s);
    s.set_int(tutorial, tutorial_state);
    if (qm::object* cam = w().main_camera()) {
        if (auto* ui = cam->get<ui_scr>()) ui->set_buttons();
        if (auto* m = cam->get<money_scr>()) m->money_update();
    }
    w().request_scene(w().scene_name());
}

}  // namespace game
