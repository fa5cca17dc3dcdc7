#pragma once
// Where the game finds the parts of its scene objects: which child of a boat
// takes the taps, which child of an island is its cover, where a price label's
// icon sits. Each structural role has its place here and nowhere else; the
// components, the headless driver, the autoplay player and the tests' fixtures
// all go through it, and a test checks the shipped scene against it
// (tests/game/scene_roles_test.cpp). tools/make_game_scene.py writes the
// scene in this layout.
//
// Every accessor takes the object that owns the role and returns null when
// the part is missing, so a scene that lacks one makes the step do nothing.
#include <cstddef>
#include <string_view>

#include "platform/engine.hpp"

namespace game {

/// Child indices of the structural roles, for code that builds objects in
/// this layout (fixtures); everything else uses the accessors below.
namespace role {

// A lane boat (a clone of a lane template, or the tutorial's first boat). The
// root carries the lane component, the path follower and its income share.
inline constexpr size_t boat_body = 0;          // lane tag and the collider the gates see
inline constexpr size_t body_model_holder = 0;  // of the body: the current model goes under it
inline constexpr size_t boat_tap = 1;           // players_clicker and the tap collider
inline constexpr size_t boat_look_ahead = 2;    // traffic_control_scr, facing the travel direction

// A boat model (an entry of a lane's level_bots), whose root carries
// boats_colors_scr. The hull's object name tells the model's level.
inline constexpr size_t model_hull = 0;       // the mesh with the paintable material slots
inline constexpr size_t hull_figures = 0;     // of the hull: the people on board
inline constexpr size_t figure = 1;           // of the figures: the one dressed in random colours
inline constexpr size_t revised_figure = 0;   // the same, on the model whose hull is revised_hull_name
inline constexpr std::string_view revised_hull_name = "level1Revize";

// An island of a later stage (island_3, island_4): revealed by its purchase.
inline constexpr size_t island_mesh = 0;   // the land, whose first material turns white
inline constexpr size_t island_cover = 2;  // slides off and goes
// The oil island's works (island_4), one per pipe: shown with pipe 1..3.
inline constexpr size_t oil_island_first_work = 6;
inline constexpr size_t oil_island_works = 3;
// The big island (island_5, the parent of its docks): covers 0..2, hidden at island level 4.
inline constexpr size_t big_island_covers = 3;

// The crescent island (hilal_ada).
inline constexpr size_t crescent_old_part = 0;  // sails off and is destroyed
inline constexpr size_t crescent_new_part = 1;  // grows in

// An upgrade button's price label sits in a price holder, whose first child is
// the price icon; the island button's holder sits in a price group.
inline constexpr size_t holder_price_icon = 0;
// The holder's third child is the saving-up bar, whose first child is its fill;
// an upgrade's picture holds the badge of the card's state as its first child.
inline constexpr size_t holder_progress = 2;
inline constexpr size_t progress_fill = 0;
inline constexpr size_t icon_state_badge = 0;
// A special ship's ad badge holds, as its first child, the mark shown while
// the ship waits for the reward of an accepted video.
inline constexpr size_t badge_waiting_mark = 0;

// A money pop-up: its first child shows the amount.
inline constexpr size_t popup_amount = 0;

// A walker (walk_car_scr, barmen_car): its first child is the figure, whose
// animator has the "to_walk" and "to_zip" parameters.
inline constexpr size_t walker_figure = 0;
// The walkers an island-3 boat puts ashore: children 0, 1, 2 of its group.
inline constexpr size_t walkers_ashore = 3;

}  // namespace role

// ---- boats

/// The child that carries the lane tag and the gate collider.
qm::object* boat_body(const qm::object& boat);
/// The boat a body (the object found by a lane tag) belongs to.
qm::object* boat_of_body(const qm::object& body);
/// Where the model of the current income level goes, below the body.
qm::object* boat_model_holder(const qm::object& boat);
qm::object* body_model_holder(const qm::object& body);
/// The child a tap on the boat lands on (it carries players_clicker).
qm::object* boat_tap_target(const qm::object& boat);
/// The child that carries the spacing component.
qm::object* boat_look_ahead(const qm::object& boat);

// ---- boat models

/// The hull of a boat model (its root is the object boats_colors_scr sits on).
qm::object* model_hull(const qm::object& model);
/// The object under the hull that holds the people on board.
qm::object* hull_figures(const qm::object& hull);
/// The figure that takes random colours: child revised_figure of the figures
/// on a hull named revised_hull_name, child figure on any other.
qm::object* hull_figure(const qm::object& hull);

// ---- islands

qm::object* island_mesh(const qm::object& island);
qm::object* island_cover(const qm::object& island);
/// The oil island's work `k` (0..2) that comes with pipe k + 1, or null.
qm::object* oil_island_work(const qm::object& island, size_t k);
/// The big island's cover `k` (0..2), or null.
qm::object* big_island_cover(const qm::object& island, size_t k);
qm::object* crescent_old_part(const qm::object& crescent);
qm::object* crescent_new_part(const qm::object& crescent);

// ---- scenery

/// The figure of a walker, which carries its animator.
qm::object* walker_figure(const qm::object& walker);
/// Walker `k` (0..2) of the group an island-3 boat puts ashore, or null.
qm::object* ashore_walker(const qm::object& group, size_t k);

// ---- screen-space layer

/// The icon shown beside a price label while it shows a price.
qm::object* price_icon(const qm::object& label);
/// The island button's price group, around the label's price holder.
qm::object* price_group(const qm::object& label);
/// The saving-up bar under a price label, and the fill of that bar.
qm::object* price_progress(const qm::object& label);
qm::object* progress_fill(const qm::object& bar);
/// The badge on an upgrade's picture that tells the card's state.
qm::object* state_badge(const qm::object& icon);
/// The mark on a special ship's ad badge shown while it waits for its reward.
qm::object* badge_waiting_mark(const qm::object& badge);
/// The child of a money pop-up that shows the amount.
qm::object* popup_amount(const qm::object& popup);

}  // namespace game
