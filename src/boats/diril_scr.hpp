#pragma once
// A drill boat: sails along a closed canal, breaks its rock barrier piece by
// piece with a spinning head, and opens the canal at the far end. The scene's
// route markers call diril_start where the rocks begin and diril_finish where
// they end.
#include "platform/engine.hpp"

namespace game {

class diril_scr : public qm::component {
public:
    qm::object_id drill;            // the spinning head
    float turn_speed = 100;         // degrees per second
    qm::object_id smash_fx;         // template of the effect where a rock breaks
    int road_no = 0;                // the canal opened, 1..4
    qm::object_id yol_1, yol_2, yol_3, yol_4;  // the canal blockers
    qm::object_id player_1;         // the first boat, shown when canal 1 opens
    qm::object_id yol_parrent;      // this canal's rocks, one child per piece
    qm::object_id iskeleli_kulube;  // the pier hut of the new canal
    bool drill_spin = false;

    static void reflect(qm::type_builder<diril_scr>& t);
    void update() override;

    /// At the rocks: spin, slow to a crawl and break them.
    void diril_start();
    /// Past the rocks: the canal opens.
    void diril_finish();
    /// Puts the drill on canal `canal_no`'s drill path (island 1 only).
    void diril_start(int island_no, int canal_no);

private:
    qm::routine break_rocks();
    qm::path_follower* follower() const;
};

}  // namespace game
