#!/usr/bin/env python3
"""Writes assets/scenes/game.json, the game scene, from the layout below.

The lane paths, gates and canals are computed here so that they stay in step
with each other; run it again after changing the layout:

    python3 tools/make_game_scene.py

--out DIR writes game.json and scenes.json into DIR instead (the build's
test of the committed scene files compares them with a fresh run).
"""
import argparse
import copy
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))

# The scene's parts, one module each.
import economy  # noqa: E402
import game_rules as rules  # noqa: E402
import make_sounds as sounds  # noqa: E402
import scene_canals as canals  # noqa: E402
import scene_islands as islands  # noqa: E402
import scene_life as life  # noqa: E402
import scene_looks as looks  # noqa: E402
import scene_panel as panel  # noqa: E402
import scene_props as props  # noqa: E402
import scene_settings as settings  # noqa: E402
import scene_ships as ships  # noqa: E402
import scene_tutorial as tutorial  # noqa: E402
import scene_welcome as welcome  # noqa: E402

SCENE_DIR = os.path.join(ROOT, "assets", "scenes")

# Quadrant of each lane: (sx, sz). Lane 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right.
LANES = {1: (-1, 1), 2: (1, 1), 3: (-1, -1), 4: (1, -1)}
LOOP_CENTRE = (11.0, 14.0)
LOOP_RADII = (7.0, 9.0)
CANAL_Z = 5.0
# Far-side growth of the four path variants of a lane; all meet at the canal.
VARIANTS = [0.0, 0.9, -0.6, 1.5]
SECOND_SET_EXTRA = 1.6  # the routes used from the second island on reach further out
POINTS = 20
BOAT_SPEED = rules.CRUISE_SPEED


# Gate payments by income level (entry 0 unused) and the four price lists
# (the entry at a level is the price of the next level; a list's length is
# its cap): see docs/economy.md.
INCOME = economy.INCOME
PRICES = {"add_road": economy.ROAD_PRICES, "add_boat": economy.BOAT_PRICES,
          "income": economy.INCOME_PRICES, "add_island": economy.ISLAND_PRICES}


def sound_manager():
    """The sound effects: the clips tools/make_sounds.py makes, four sources taken in turn."""
    manager = {"type": "SoundManager", "shipTapSounds": sounds.TAP, "moneyClickSounds": sounds.MONEY,
               "advertReady": sounds.ADVERT, "buttonSound": sounds.BUTTON}
    return {"name": "SoundManager", "components": [{"type": "audio_source"} for _ in range(4)] + [manager]}


def r3(v):
    return [round(x, 3) for x in v]


def loop_points(lane, grow):
    sx, sz = LANES[lane]
    cx, cz = LOOP_CENTRE[0] * sx, LOOP_CENTRE[1] * sz
    ax, az = LOOP_RADII
    # Start at the canal: the loop's point nearest the island's middle arm.
    start = -math.pi / 2 if sz > 0 else math.pi / 2
    pts = []
    for i in range(POINTS):
        phi = 2 * math.pi * i / POINTS
        far = (1 - math.cos(phi)) / 2  # 0 at the canal, 1 on the far side
        theta = start + phi
        x = cx + (ax + grow * far) * math.cos(theta)
        z = cz + (az + grow * far) * math.sin(theta)
        pts.append([x, 0.0, z])
    return pts


def path_object(name, points):
    return {
        "name": name,
        "components": {"spline_path": {"points": [r3(p) for p in points], "closed": True}},
    }


def boat_template(lane):
    backwards = lane % 2 == 0
    return {
        "name": f"player_{lane}_boat",
        "components": {
            f"player_{lane}_scr": {
                "level_bots": [f"boat_model_{lane}_{k}" for k in range(1, 11)],
                "creationParticleFx": f"player_{lane}_boat/creation_fx",
            },
            "path_follower": {"speed": BOAT_SPEED, "backwards": backwards, "face_path": True},
            "MoneyContributionCalculation": {},
        },
        "children": [
            {
                "name": "body",
                "tag": f"player_{lane}",
                "components": {"collider": {"shape": "box", "size": [1.0, 1.0, 2.2], "center": [0, 0.5, 0]}},
                "children": [{"name": "model_holder"}],
            },
            {
                "name": "tap",
                "components": {
                    "players_clicker": {"parilti_effect": "parilti"},
                    # Taller than the rest of the boat, so a tap from above reaches it first;
                    # on the tap layer, so look-ahead rays and gates never see it.
                    "collider": {"shape": "box", "size": [2.2, 2.4, 3.4], "center": [0, 1.2, 0], "layer": 1},
                },
            },
            {
                "name": "look_ahead",
                "position": [0, 0.5, 1.95],
                "components": {"traffic_control_scr": {"distince": 5}},
            },
            {
                # Rearmost part of the boat: the look-ahead ray of the boat behind meets it first.
                # It reaches a little behind the hull, so that a boosted boat closing on a boat
                # standing still sees it early enough to stop short of it.
                "name": "stern",
                "tag": "traffic_cube",
                "components": {"collider": {"shape": "box", "size": [1.3, 0.8, 1.2], "center": [0, 0.4, -2.3]}},
            },
            {
                "name": "creation_fx",
                "position": [0, 0.8, 0],
                "components": {"particle_effect": {"preset": "creation", "play_on_start": False}},
            },
        ],
    }


def gate(lane):
    """The lock gate of a lane's canal (the canal's other parts: scene_canals.py)."""
    sx, sz = LANES[lane]
    cx, cz = LOOP_CENTRE[0] * sx, CANAL_Z * sz
    return {
        "name": f"gate_{lane}",
        "position": r3([cx - 1.6 * sx, 0, cz]),
        "components": {
            "collider": {"shape": "box", "size": [0.8, 3.0, 3.8], "center": [0, 1.0, 0], "is_trigger": True},
            "gate_scr": {"mentese_1": f"gate_{lane}/leaf"},
        },
        "children": [
            {"name": "posts", "components": {"mesh_renderer": {"mesh": "gate_post"}}},
            # Hinged on the south bank; lies across the canal while shut.
            {"name": "leaf", "position": [0, 1.1, -1.8], "rotation": [90, 0, 0],
             "components": {"mesh_renderer": {"mesh": "gate_leaf"}}},
        ],
    }


def ui():
    top_bar = {
        "name": "money_panel",
        "position": [0, -62, 0],
        "components": {
            # Tall enough for both lines at the largest text size.
            "ui_rect": {"size": [300, 96], "anchor": [0.5, 1.0]},
            "ui_image": {"color": [0.10, 0.23, 0.42, 0.82], "corner_radius": 42, "shadow": True},
        },
        "children": [
            {
                "name": "money_icon",
                "position": [-112, 6, 0],
                "components": {
                    "ui_rect": {"size": [58, 58]},
                    "ui_image": {"color": [1.0, 0.80, 0.18, 1], "corner_radius": 29, "bevel": True},
                },
                "children": [{
                    "name": "money_icon_mark",
                    "components": {"ui_rect": {"size": [58, 58]},
                                   "ui_text": {"text": "$", "font_size": 38, "color": [0.72, 0.45, 0.05, 1]}},
                }],
            },
            {
                "name": "money_text",
                "position": [26, 11, 0],
                "components": {
                    "ui_rect": {"size": [210, 58]},
                    "ui_text": {"text": "0", "font_size": 44, "color": [1, 1, 1, 1], "outline": 3,
                                "outline_color": [0.05, 0.14, 0.28, 1]},
                },
            },
            {
                "name": "per_min_text",
                "position": [26, -29, 0],
                "components": {
                    "ui_rect": {"size": [210, 30]},
                    "ui_text": {"text": "$0", "font_size": 22, "color": [0.62, 0.95, 0.55, 1], "outline": 2,
                                "outline_color": [0.05, 0.14, 0.28, 1]},
                },
                "children": [{
                    "name": "per_min_caption",
                    "position": [88, 0, 0],
                    "components": {"ui_rect": {"size": [60, 30]},
                                   "ui_text": {"text": "/min", "font_size": 18, "color": [0.85, 0.92, 1, 1]}},
                }],
            },
            {"name": "money_target", "position": [-112, 6, 0]},
        ],
    }
    return {
        "name": "Canvas",
        "components": {"canvas": {"reference_size": [540, 960]}},
        "children": [top_bar, interstitial_panel()],
    }


def interstitial_panel():
    """The countdown before an interstitial ad: "Ad in 5" under the money bar,
    shown by timer_inter_scr for the last five seconds. Interstitial_text is
    the number; its parent, this panel, is what is shown and hidden."""
    navy = [0.05, 0.14, 0.28, 1]
    return {
        "name": "interstitial_panel",
        "position": [0, -146, 0],
        "shown": False,
        "components": {
            "ui_rect": {"size": [176, 60], "anchor": [0.5, 1.0]},
            "ui_image": {"color": [0.10, 0.23, 0.42, 0.86], "corner_radius": 30, "shadow": True},
        },
        "children": [
            {
                "name": "interstitial_caption",
                "position": [-22, 1, 0],
                "components": {
                    "ui_rect": {"size": [100, 40]},
                    "ui_text": {"text": "Ad in", "font_size": 30, "color": [1, 1, 1, 1], "outline": 2.5,
                                "outline_color": navy},
                },
            },
            {
                "name": "interstitial_badge",
                "position": [56, 0, 0],
                "components": {
                    "ui_rect": {"size": [46, 46]},
                    "ui_image": {"color": [1.0, 0.80, 0.18, 1], "corner_radius": 23, "bevel": True},
                },
            },
            {
                "name": "Interstitial_text",
                "position": [56, 1, 0],
                "components": {
                    "ui_rect": {"size": [46, 46]},
                    "ui_text": {"text": "5", "font_size": 32, "color": [0.45, 0.27, 0.02, 1]},
                },
            },
        ],
    }


def popup_template():
    return {
        "name": "come_up_money",
        "components": {"ui_rect": {"size": [160, 48]}},
        "children": [{
            "name": "amount",
            "components": {
                "ui_rect": {"size": [160, 48]},
                "ui_text": {"text": "0$", "font_size": 40, "color": [1.0, 0.86, 0.25, 1], "outline": 3,
                            "outline_color": [0.35, 0.18, 0.02, 1], "shadow": True},
            },
        }],
    }


FIRST_STOP_AT = 0.08   # just past lane 1's gate: the first boat has earned its first money
SECOND_STOP_AT = 0.55  # the far side of the loop; passed on the first lap, stopped at on the second


def marker(name, at, op):
    return {"name": name, "components": {"route_marker": {"at": at, "component": "player_1_first_scr", "op": op}}}


def first_boat_paths():
    """The first boat's own two laps, with the tutorial's stops."""
    first = path_object("first_boat_road", loop_points(1, VARIANTS[0]))
    first["children"] = [marker("first_stop", FIRST_STOP_AT, "after_first_money"),
                         marker("second_stop_armed", SECOND_STOP_AT, "second_stop")]
    second = path_object("first_boat_second_road", loop_points(1, VARIANTS[1]))
    second["children"] = [marker("second_stop", SECOND_STOP_AT, "second_stop")]
    return [first, second]


def first_boat():
    """The tutorial's first boat: a lane-1 boat driven by its script until the
    closing tap, with its tap control and spacing off, and a scene model."""
    boat = copy.deepcopy(boat_template(1))
    boat["name"] = "player_1_first"
    boat["shown"] = False
    comps = boat["components"]
    comps["player_1_scr"]["enabled"] = False
    comps["player_1_scr"]["creationParticleFx"] = "player_1_first/creation_fx"
    comps["player_1_first_scr"] = {"second_road": "first_boat_second_road"}
    comps["path_follower"].update({"path": "first_boat_road", "position": 0})
    body, tap, look = boat["children"][0], boat["children"][1], boat["children"][2]
    body["children"][0]["children"] = [{"use": "boat_model_1_1"}]
    tap["shown"] = False
    tap["components"]["tap_action"] = {"target": "Main Camera", "component": "tutorial_scr", "op": "first_boat_click"}
    look["components"]["traffic_control_scr"]["enabled"] = False
    return boat


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=SCENE_DIR, help="folder to write game.json and scenes.json into")
    args = ap.parse_args()
    paths, paths_2 = [], []
    road = {}
    names = {1: "first", 2: "second", 3: "third", 4: "fourth"}
    for lane in LANES:
        current, later = [], []
        for v, grow in enumerate(VARIANTS):
            n = f"lane_{lane}_path_{v + 1}"
            paths.append(path_object(n, loop_points(lane, grow)))
            current.append(n)
            n2 = f"lane_{lane}_far_path_{v + 1}"
            paths_2.append(path_object(n2, loop_points(lane, grow + SECOND_SET_EXTRA)))
            later.append(n2)
        road[f"{names[lane]}_roads"] = current
        road[f"{names[lane]}_roads_2"] = later
    road["dril_splines"] = [f"drill_path_{lane}" for lane in LANES]

    def extent(path_objects, names):
        pts = [q for o in path_objects if o["name"] in names for q in o["components"]["spline_path"]["points"]]
        return [(min(q[0] for q in pts), max(q[0] for q in pts), min(q[2] for q in pts), max(q[2] for q in pts))]

    ship_routes = {o["name"]: o for o in ships.route_objects()}
    lane_paths = [o for o in paths if o["name"].startswith("lane_")]
    stage_sails = [
        extent(lane_paths, set(p["name"] for p in lane_paths)) + extent(list(ship_routes.values()), {"fisherman_first_road"}),
        extent(paths_2, set(p["name"] for p in paths_2)) + extent(list(ship_routes.values()), {"fisherman_second_road"}),
        extent(list(ship_routes.values()), {"oil_ship_road", "third_second_road"}),
        [],
    ]
    stage_cameras = islands.stage_cameras(stage_sails, "money_panel", "ui_panel")
    gates, canal_parts = [], []
    for lane in LANES:
        gates.append(gate(lane))
        canal_parts += canals.canal_objects(lane)

    shores = []
    for lane, (sx, sz) in LANES.items():
        shores.append([LOOP_CENTRE[0] * sx, LOOP_CENTRE[1] * sz, 4.6, 6.9])
    shores += [list(x) for x in islands.SHORES]

    canvas = ui()
    # The special ships' badges and rings go under the money bar and the panel, their offer
    # cards over everything but the welcome-back card.
    canvas["children"] = ships.floating_parts() + canvas["children"]
    canvas["children"].append(panel.panel())
    canvas["children"] += panel.sound_buttons()
    # Under the tutorial's dimmers, as the speaker is.
    canvas["children"].append(settings.gear_button())
    canvas["children"] += tutorial.canvas_objects()
    canvas["children"] += ships.offer_cards()
    canvas["children"].append(panel.caption_bar())
    canvas["children"].append(welcome.card())
    # Modal: over everything, the offer cards too.
    canvas["children"].append(settings.settings_panel())

    world_objects = [
        {"name": "SYSTEMS", "children": [sound_manager()]},
        {"name": "PerminCalculator", "components": {"PerminCalculator": {}}},
        {"name": "sea", "components": {"water": {"size": list(islands.WATER_SIZE), "shores": shores}}},
        {"include": "first_island_scenery.json"},
        {"name": "routes", "children": paths},
        {"name": "routes_later", "children": paths_2},
        {"name": "canals", "children": gates + canal_parts},
        # The tutorial's first boat: out when canal 1 is drilled open.
        {"name": "first_boat_routes", "children": first_boat_paths()},
        first_boat(),
    ] + stage_cameras + islands.objects() + ships.objects() + props.objects() + life.objects() + [canvas]
    life.animate(world_objects)

    templates = [
        boat_template(1), boat_template(2), boat_template(3), boat_template(4),
        popup_template(),
        {"name": "parilti", "scale": 3.5, "position": [0, 1.2, 0],
         "components": {"particle_effect": {"preset": "sparkle", "looping": True}}},
    ]
    for m in (looks, islands, canals, tutorial):
        templates += m.templates()

    ui_fields = {"income_value_list": INCOME, "multiplier": False, "yol_1": "yol_1", "add_canal_text": "add_canal_text",
                 "SYSTEMS": "SYSTEMS", "sound_on_img": "sound_on_img", "sound_off_img": "sound_off_img"}
    for p in ("add_road", "add_boat", "income", "add_island"):
        ui_fields[f"{p}_money_list"] = [round(float(x), 2) for x in PRICES[p]]
        for part in ("cerceve", "money_icon", "icon", "money_text"):
            ui_fields[f"{p}_{part}"] = f"{p}_{part}"

    effects = {f"yol_{k}": f"yol_{k}" for k in LANES}
    effects.update({f"yol_{k}_diril": f"yol_{k}_diril" for k in LANES})
    effects.update({f"player_{k}": f"player_{k}_boat" for k in LANES})
    effects["player_1_first"] = "player_1_first"
    for n in ("island_3", "ada_3_props", "ada_3_second_props", "ada_3_boat_1", "ada_3_boat_2", "ada_3_boat_3",
              "island_4", "ada_4_pipe_1", "ada_4_pipe_2", "ada_4_pipe_3", "ada_4_ship_1", "ada_4_ship_2",
              "ada_4_ship_3", "big_island_dock_1", "big_island_dock_2", "big_island_dock_3", "big_cruzer_1",
              "big_cruzer_2", "big_cruzer_3", "water_second_scale", "fish_ship", "oil_ship", "props_2", "props_3",
              "props_4", "hilal_ada", "Stage1Camera", "Stage2Camera", "Stage3Camera", "Stage4Camera"):
        effects[n] = n
    effects["ada_3_dock_2"] = "iskele_set_1"
    effects["ada_3_dock_3"] = "iskele_set_2"
    effects["water"] = "sea"
    effects["delete_props"] = list(props.DELETE_PROPS)

    restore = {f"canal_{k}": f"yol_{k}" for k in LANES}
    restore.update({f"canal_{k}_rock_parrent": f"canal_{k}_rock_parrent" for k in LANES})
    restore.update({f"iskeleli_kulube_{k}": f"iskeleli_kulube_{k}" for k in LANES})
    restore.update({f"player_{k}": f"player_{k}_boat" for k in LANES})
    for n in ("props_2", "props_3", "props_4", "island_3", "island_4", "island_5", "water_second_scale",
              "ada_3_props", "ada_3_second_props", "iskele_set_1", "iskele_set_2", "ada_3_boat_1", "ada_3_boat_2",
              "ada_3_boat_3", "ada_4_pipe_1", "ada_4_pipe_2", "ada_4_pipe_3", "ada_4_ship_1", "ada_4_ship_2",
              "ada_4_ship_3", "big_island_dock_1", "big_island_dock_2", "big_island_dock_3", "big_cruzer_1",
              "big_cruzer_2", "big_cruzer_3", "Stage1Camera", "Stage2Camera", "Stage3Camera", "Stage4Camera"):
        restore[n] = n
    restore["water"] = "sea"

    tutorial_fields = {n: n for n in (
        "caracter_image", "car_pos", "car_pos_2", "bobble", "ui_panel", "tap_to_continue_image", "first_text_ui",
        "second_text_ui", "third_text_ui", "fourth_text_ui", "fifth_text_ui", "money_text", "ui_effect",
        "tutoriol_arrow", "caracter_panel", "player_1_first", "sprite_obj", "click_hand_image", "money_ui",
        "money_ui_pos", "money_ui_2")}
    tutorial_fields["per_min_ui_obj"] = "per_min_text"
    tutorial_fields["player_1"] = "player_1_boat"

    main_camera = {
        "name": "Main Camera",
        "tag": "MainCamera",
        # Where the live stage camera starts: the first stage's view.
        "position": stage_cameras[0]["position"],
        "rotation": stage_cameras[0]["rotation"],
        "components": {
            "camera": {"fov": 50, "main": True, "far_clip": 600},
            "splash_scr": {},
            "tutorial_scr": tutorial_fields,
            "ui_scr": ui_fields,
            "settings_panel_scr": settings.panel_fields(),
            "ui_scr_2": effects,
            "save_load_scr": restore,
            # No ad is promised to a special ship before the first load completes.
            "RewardedAD": {"add_failty": True},
            "Interstitial": {},
            "timer_inter_scr": {"Interstitial_text": "Interstitial_text"},
            "adsdkinitiate": {},
            "BannerAd": {},
            "SocialForSdk": {},
            "money_scr": {
                "money_text": "money_text",
                "per_min_text": "per_min_text",
                "money_direction_pos": "money_target",
                "come_up_money": "come_up_money",
                "poolSize": 100,
            },
            "road_scr": road,
            "caption_scr": {"caption_panel": "caption_panel", "caption_text": "caption_text"},
            "welcome_back_scr": dict(welcome.COMPONENT_FIELDS),
        },
    }

    scene = {
        "scene": "Material Scene",
        "templates": templates,
        "objects": [main_camera] + world_objects,
    }
    with open(os.path.join(args.out, "game.json"), "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")
    with open(os.path.join(args.out, "scenes.json"), "w") as f:
        json.dump({"Title": "title.json", "Material Scene": "game.json"}, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
