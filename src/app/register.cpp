/*
 * Ties component classes to the text names under which reflection knows them. The platform's
 * groups are registered through their own functions, then the game's classes one by one, each
 * under a string spelled exactly like the class. open_session runs this before it sets up scene
 * loading. Registration belongs to no particular world, so the scratch world that game_level_caps
 * builds needs no call of its own.
 */
#include "app/register.hpp"

#include "ads/BannerAd.hpp"
#include "ads/Interstitial.hpp"
#include "ads/RewardedAD.hpp"
#include "ads/SocialForSdk.hpp"
#include "ads/adsdkinitiate.hpp"
#include "ads/timer_inter_scr.hpp"
#include "audio/SoundManager.hpp"
#include "audio/caption_scr.hpp"
#include "boats/diril_scr.hpp"
#include "boats/ada_3_boat.hpp"
#include "boats/big_cruzer_scr.hpp"
#include "boats/player_1_first_scr.hpp"
#include "boats/boats_colors_scr.hpp"
#include "boats/lane_scr.hpp"
#include "boats/oil_island_boats_scr.hpp"
#include "boats/players_clicker.hpp"
#include "boats/road_scr.hpp"
#include "boats/traffic_control_scr.hpp"
#include "economy/MoneyContributionCalculation.hpp"
#include "economy/PerminCalculator.hpp"
#include "economy/gate_scr.hpp"
#include "economy/money_scr.hpp"
#include "platform/animator.hpp"
#include "platform/backends/house_ads.hpp"
#include "platform/camera.hpp"
#include "platform/collision.hpp"
#include "platform/path.hpp"
#include "platform/render.hpp"
#include "platform/ui.hpp"
#include "progress/main_scene_scr.hpp"
#include "progress/save_load_scr.hpp"
#include "progress/splash_scr.hpp"
#include "progress/welcome_back_scr.hpp"
#include "scenery/RandomizeAnimationStartPoint.hpp"
#include "scenery/carDistributor.hpp"
#include "scenery/barmen_car.hpp"
#include "scenery/walk_car_scr.hpp"
#include "ships/clicker_panel_scr.hpp"
#include "ships/fisherman_boat_scr.hpp"
#include "ships/oil_ship_scr.hpp"
#include "ships/oilship_button_ui_scr_2.hpp"
#include "tutorial/tutorial_arrow.hpp"
#include "tutorial/tutorial_scr.hpp"
#include "upgrades/settings_panel_scr.hpp"
#include "upgrades/ui_scr.hpp"
#include "upgrades/stage_view_scr.hpp"
#include "upgrades/ui_scr_2.hpp"

namespace qm {

// Takes no arguments and reports no failure. Since each open_session calls it, whatever is added
// here must bear being run more than once in a process.
void register_all_types() {
    // These groups list their types in platform code; a new type of that kind belongs in its
    // group's function, not in the list below.
    register_path_types();
    register_collision_types();
    register_render_types();
    register_camera_types();
    register_ui_types();
    register_audio_types();
    register_house_ad_types();
    register_animation_types();

    using namespace game;
    // The compiler checks the class in the angle brackets but not the string. A misspelt string
    // still builds, and renaming a class leaves its registered name as it was, so the two need to
    // be kept in step by hand. A new component needs its header above and a line here.
    register_type<splash_scr>("splash_scr");
    register_type<caption_scr>("caption_scr");
    register_type<money_scr>("money_scr");
    register_type<gate_scr>("gate_scr");
    register_type<PerminCalculator>("PerminCalculator");
    register_type<MoneyContributionCalculation>("MoneyContributionCalculation");
    // game_level_caps looks for this component on the main camera, first in the running world and
    // then in a game scene loaded aside, to learn the level caps an import is checked against.
    register_type<ui_scr>("ui_scr");
    register_type<SoundManager>("SoundManager");
    register_type<road_scr>("road_scr");
    register_type<boats_colors_scr>("boats_colors_scr");
    // The four numbered player classes are registered separately, because register_type takes one
    // concrete class at a time; a fifth would need its own line.
    register_type<player_1_scr>("player_1_scr");
    register_type<player_2_scr>("player_2_scr");
    register_type<player_3_scr>("player_3_scr");
    register_type<player_4_scr>("player_4_scr");
    register_type<players_clicker>("players_clicker");
    register_type<traffic_control_scr>("traffic_control_scr");
    register_type<ui_scr_2>("ui_scr_2");
    register_type<settings_panel_scr>("settings_panel_scr");
    // No header above carries this class's name, so its declaration arrives through one of the
    // others; the same goes for clicker_panel_2 further down.
    register_type<settings_row_scr>("settings_row_scr");
    register_type<stage_view_scr>("stage_view_scr");
    register_type<save_load_scr>("save_load_scr");
    register_type<diril_scr>("diril_scr");
    register_type<tutorial_scr>("tutorial_scr");
    register_type<fisherman_boat_scr>("fisherman_boat_scr");
    register_type<oil_ship_scr>("oil_ship_scr");
    register_type<oilship_button_ui_scr_2>("oilship_button_ui_scr_2");
    register_type<RewardedAD>("RewardedAD");
    register_type<Interstitial>("Interstitial");
    register_type<timer_inter_scr>("timer_inter_scr");
    register_type<adsdkinitiate>("adsdkinitiate");
    register_type<BannerAd>("BannerAd");
    register_type<SocialForSdk>("SocialForSdk");
    register_type<player_1_first_scr>("player_1_first_scr");
    register_type<main_scene_scr>("main_scene_scr");
    register_type<welcome_back_scr>("welcome_back_scr");
    register_type<tutorial_arrow>("tutorial_arrow");
    register_type<clicker_panel_scr>("clicker_panel_scr");
    register_type<clicker_panel_2>("clicker_panel_2");
    register_type<ada_3_boat>("ada_3_boat");
    register_type<oil_island_boats_scr>("oil_island_boats_scr");
    register_type<big_cruzer_scr>("big_cruzer_scr");
    register_type<walk_car_scr>("walk_car_scr");
    register_type<barmen_car>("barmen_car");
    register_type<carDistributor>("carDistributor");
    // Names are matched as text, so keep the mixed capitals here and in the lines above exactly as
    // they are.
    register_type<RandomizeAnimationStartPoint>("RandomizeAnimationStartPoint");
}

}  // namespace qm
