#pragma once
// What the four upgrades do to the world: canals opened by drills, boats put
// on the emptiest open lane, new boat models for a new income level, the
// island stages (view, island reveal, water, re-routed lanes), and the
// upgrade counter whose milestones grow the prop groups and change the
// crescent island. Also brings in the special ships once an ad is ready.
#include <vector>

#include "platform/camera.hpp"
#include "platform/engine.hpp"

namespace game {

class ui_scr_2 : public qm::component {
public:
    // Canals: blockers (shown while closed) and the drills that open them.
    qm::object_id yol_1, yol_2, yol_3, yol_4;
    qm::object_id yol_1_diril, yol_2_diril, yol_3_diril, yol_4_diril;
    // Lane boat templates and the tutorial's first boat.
    qm::object_id player_1, player_2, player_3, player_4, player_1_first;
    // The second island (level 2).
    qm::object_id island_3, ada_3_props, ada_3_second_props, ada_3_dock_2, ada_3_dock_3;
    qm::object_id ada_3_boat_1, ada_3_boat_2, ada_3_boat_3;
    // The oil island (level 3).
    qm::object_id island_4, ada_4_pipe_1, ada_4_pipe_2, ada_4_pipe_3, ada_4_ship_1, ada_4_ship_2, ada_4_ship_3;
    // The big island (level 4).
    qm::object_id big_island_dock_1, big_island_dock_2, big_island_dock_3, big_cruzer_1, big_cruzer_2, big_cruzer_3;
    // View and water.
    qm::object_id water, water_second_scale;
    qm::comp_ref<qm::virtual_camera> Stage1Camera, Stage2Camera, Stage3Camera, Stage4Camera;
    // Special ships.
    qm::object_id fish_ship, oil_ship;
    // Milestone props and the crescent island.
    qm::object_id props_2, props_3, props_4, hilal_ada;
    std::vector<qm::object_id> delete_props = std::vector<qm::object_id>(10);

    static void reflect(qm::type_builder<ui_scr_2>& t);
    void start() override;

    /// Effect of a road purchase (after add_road was raised): the next canal,
    /// then the docks, pipes and big docks by road level.
    void open_road();
    /// Effect of a boat purchase: one boat on the open lane with the fewest
    /// boats. `button`: counts as an upgrade (a purchase) or not.
    void add_boat(bool button);
    /// Effect of an income purchase: every lane boat gets the new model.
    void add_income();
    /// Effect of an island purchase: the next stage.
    void add_island();

    qm::routine hilal_ada_anim();
    qm::routine oil_ship_loop();

private:
    void upgrade_check();
    qm::routine props_anim(qm::object_id props_parrent);
    qm::routine ada_3_make_props();
    qm::routine wait_for_fish_ship();
    qm::routine grow_children(qm::object_id parent, double gap);

    void open_canal(qm::object_id drill, qm::object_id blocker);
    void grow_from(qm::object_id id, float from, qm::ease curve);
    void reveal(qm::object_id island);
    void set_priorities(int s1, int s2);
};

/// Gives the water object the local scale and position of its marker (the
/// larger sea of the later stages).
void take_water_marker(qm::world& w, qm::object_id water, qm::object_id marker);

}  // namespace game
