#include "ships/fisherman_boat_scr.hpp"

namespace game {

void fisherman_boat_scr::reflect(qm::type_builder<fisherman_boat_scr>& t) {
    t.field("action", &fisherman_boat_scr::action)
        .field("pass", &fisherman_boat_scr::pass)
        .field("video_uiuse", &fisherman_boat_scr::video_uiuse)
        .field("click_2", &fisherman_boat_scr::click_2)
        .field("route_changes", &fisherman_boat_scr::route_changes)
        .op("set_roads_and_pos", &fisherman_boat_scr::set_roads_and_pos);
}

void fisherman_boat_scr::set_roads_and_pos() { ++route_changes; }

}  // namespace game
