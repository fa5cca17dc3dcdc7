#pragma once
// The world restore. The store keeps no picture of the world, only progress
// levels and counts; on the first frame of the game scene this rebuilds what
// they imply -- open canals, lane boats, islands with their docks, pipes,
// ships, prop groups and the stage view -- at once, without the growth
// animations of live play, then evaluates the upgrade buttons.
#include "platform/camera.hpp"
#include "platform/engine.hpp"

namespace game {

class save_load_scr : public qm::component {
public:
    qm::object_id canal_1, canal_2, canal_3, canal_4;  // the canal blockers
    qm::object_id canal_1_rock_parrent, canal_2_rock_parrent, canal_3_rock_parrent, canal_4_rock_parrent;
    qm::object_id iskeleli_kulube_1, iskeleli_kulube_2, iskeleli_kulube_3, iskeleli_kulube_4;  // pier huts
    qm::object_id props_2, props_3, props_4;
    qm::object_id player_1, player_2, player_3, player_4;  // lane boat templates
    qm::object_id island_3, island_4, island_5;
    qm::object_id water, water_second_scale;
    qm::object_id ada_3_props, ada_3_second_props, iskele_set_1, iskele_set_2;
    qm::object_id ada_3_boat_1, ada_3_boat_2, ada_3_boat_3;
    qm::object_id ada_4_pipe_1, ada_4_pipe_2, ada_4_pipe_3, ada_4_ship_1, ada_4_ship_2, ada_4_ship_3;
    qm::object_id big_island_dock_1, big_island_dock_2, big_island_dock_3, big_cruzer_1, big_cruzer_2,
        big_cruzer_3;
    qm::comp_ref<qm::virtual_camera> Stage1Camera, Stage2Camera, Stage3Camera, Stage4Camera;

    static void reflect(qm::type_builder<save_load_scr>& t);
    void start() override;

    /// Rebuilds the world from the store (see the file comment).
    void get_load();

private:
    void stage_view(int live);
};

}  // namespace game
