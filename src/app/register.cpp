#include "app/register.hpp"

#include "audio/SoundManager.hpp"
#include "boats/lane_scr.hpp"
#include "boats/players_clicker.hpp"
#include "boats/road_scr.hpp"
#include "boats/traffic_control_scr.hpp"
#include "economy/MoneyContributionCalculation.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/gate_scr.hpp"
#include "economy/money_scr.hpp"
#include "platform/camera.hpp"
#include "platform/collision.hpp"
#include "platform/path.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "progress/splash_scr.hpp"
#include "upgrades/ui_scr.hpp"

namespace qm {

void register_all_types() {
    register_path_types();
    register_collision_types();
    register_render_types();
    register_camera_types();
    register_ui_types();

    using namespace game;
    register_type<splash_scr>("splash_scr");
    register_type<money_scr>("money_scr");
    register_type<gate_scr>("gate_scr");
    register_type<PerminCalculator>("PerminCalculator");
    register_type<MoneyContributionCalculation>("MoneyContributionCalculation");
    register_type<ui_scr>("ui_scr");
    register_type<SoundManager>("SoundManager");
    register_type<road_scr>("road_scr");
    register_type<player_1_scr>("player_1_scr");
    register_type<player_2_scr>("player_2_scr");
    register_type<player_3_scr>("player_3_scr");
    register_type<player_4_scr>("player_4_scr");
    register_type<players_clicker>("players_clicker");
    register_type<traffic_control_scr>("traffic_control_scr");
}

}  // namespace qm
