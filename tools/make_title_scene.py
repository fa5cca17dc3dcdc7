#!/usr/bin/env python3
"""Writes assets/scenes/title.json, the title screen ("Title"): the first
island seen low from the south-west with seven boats sailing round it, the
wordmark at the top and a pulsing "Tap to start" badge; a press anywhere
starts the game (main_scene_scr.start_click).

It is the first thing a player sees, so it stays light: the island's own
scenery file, one sea, seven boats and four UI elements; no game components.

    python3 tools/make_title_scene.py

QM_NO_TUTORIAL_SCR=1 leaves main_scene_scr out (to look at the scene in a
build that does not have it yet). --out DIR writes title.json into DIR
instead (scenes.json is not touched either way: it belongs to
tools/make_game_scene.py, which must list "Title": "title.json").
"""
import argparse
import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NO_SCRIPTS = os.environ.get("QM_NO_TUTORIAL_SCR") == "1"

NAVY = [0.12, 0.20, 0.32, 1]
COVER = [8000, 8000]  # covers any window (see tools/scene_tutorial.py)

# The camera looks at the island's middle from the south-east, lower than the
# game's straight-down-the-lanes view (58 degrees, 80 m) and turned, so the
# cross of the island lies diagonally between the wordmark and the badge.
CAM_TARGET = (0.0, 0.0, -1.0)
CAM_PITCH = 40.0  # degrees below the horizon
CAM_DIST = 72.0  # metres from the target
CAM_YAW = -24.0  # degrees about y; negative: seen from the east of south

# The lane islets' foam lines, as in the game scene: [cx, cz, rx, rz] metres.
ISLETS = [(-11.0, 14.0), (11.0, 14.0), (-11.0, -14.0), (11.0, -14.0)]
SHORES = [[x, z, 4.6, 6.9] for x, z in ISLETS]
# Larger than the game's sea: the turned view sees further to the sides, and
# the sea's edge must stay beyond the frame's corners on any window shape.
WATER_SIZE = [420, 420]

# Decorative boats: (name, model, loop centre x, z, radius x, z, speed m/s,
# start fraction, backwards). Wide loops round the whole island and two
# small ones round the southern islets, which the camera sees best.
BOATS = [
    ("title_boat_1", "boat_1_3", 0.0, 0.0, 30.0, 36.0, 6.0, 0.05, False),
    ("title_boat_2", "boat_2_5", 0.0, 0.0, 30.0, 36.0, 6.0, 0.55, False),
    ("title_boat_3", "ship_4", 0.0, 2.0, 40.0, 46.0, 4.5, 0.3, True),
    ("title_boat_4", "boat_3_4", -11.0, -14.0, 7.5, 9.5, 5.0, 0.0, False),
    ("title_boat_5", "boat_4_6", 11.0, -14.0, 7.5, 9.5, 5.0, 0.5, True),
    ("title_boat_6", "boat_2_3", -11.0, 14.0, 7.5, 9.5, 5.0, 0.25, True),
    ("title_boat_7", "boat_1_5", 11.0, 14.0, 7.5, 9.5, 5.0, 0.75, False),
]
LOOP_POINTS = 16

LOGO_AT = [0, -166]  # from the top centre; the sprite is 460 x 200
BADGE_AT = [0, 148]  # from the bottom centre; tap_prompt.svg is 300 x 84


def r3(v):
    return [round(float(x), 3) for x in v]


def loop(cx, cz, rx, rz):
    return [[cx + rx * math.cos(2 * math.pi * i / LOOP_POINTS), 0.0, cz + rz * math.sin(2 * math.pi * i / LOOP_POINTS)]
            for i in range(LOOP_POINTS)]


def boats():
    paths, sailing = [], []
    for name, model, cx, cz, rx, rz, speed, start, backwards in BOATS:
        path = f"{name}_route"
        paths.append({"name": path, "components": {
            "spline_path": {"points": [r3(p) for p in loop(cx, cz, rx, rz)], "closed": True}}})
        sailing.append({
            "name": name,
            "components": {"path_follower": {"path": path, "speed": speed, "position": start,
                                             "backwards": backwards, "face_path": True}},
            "children": [{"name": "model", "components": {"mesh_renderer": {"mesh": model}}}],
        })
    return [{"name": "title_routes", "children": paths}, {"name": "title_boats", "children": sailing}]


def camera():
    pitch, yaw = math.radians(CAM_PITCH), math.radians(CAM_YAW)
    eye = [CAM_TARGET[0] - CAM_DIST * math.cos(pitch) * math.sin(yaw),
           CAM_TARGET[1] + CAM_DIST * math.sin(pitch),
           CAM_TARGET[2] - CAM_DIST * math.cos(pitch) * math.cos(yaw)]
    components = {"camera": {"fov": 50, "main": True, "far_clip": 600}}
    if not NO_SCRIPTS:
        components["main_scene_scr"] = {"tap_to_continue_image": "tap_to_continue_image"}
    return {"name": "Main Camera", "tag": "MainCamera", "position": r3(eye), "rotation": [CAM_PITCH, CAM_YAW, 0],
            "components": components}


def version():
    """The project's version from CMakeLists.txt, or "" when it cannot be read."""
    try:
        with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
            for line in f:
                if line.startswith("project(") and " VERSION " in line:
                    return line.split(" VERSION ")[1].split()[0]
    except OSError:
        pass
    return ""


def canvas():
    logo = {
        "name": "logo",
        "position": LOGO_AT + [0],
        "components": {"ui_rect": {"size": [460, 200], "anchor": [0.5, 1.0]}, "ui_image": {"sprite": "logo"}},
    }
    # main_scene_scr pulses this; it is only a picture (the whole screen is the button).
    badge = {
        "name": "tap_to_continue_image",
        "position": BADGE_AT + [0],
        "components": {"ui_rect": {"size": [300, 84], "anchor": [0.5, 0.0]}, "ui_image": {"sprite": "tap_prompt"}},
        "children": [{
            "name": "tap_to_start_text",
            "position": [37, 2, 0],
            "components": {"ui_rect": {"size": [196, 60]},
                           "ui_text": {"text": "Tap to start", "font_size": 28, "color": NAVY}},
        }],
    }
    children = [logo, badge]
    v = version()
    if v:
        children.append({
            "name": "version_text",
            "position": [-14, 16, 0],
            "components": {"ui_rect": {"size": [120, 24], "anchor": [1.0, 0.0], "pivot": [1.0, 0.5]},
                           "ui_text": {"text": "v" + v, "font_size": 16, "color": [1, 1, 1, 0.8], "align": "right",
                                       "outline": 2, "outline_color": NAVY}},
        })
    # Last, so it is on top for presses; it has no image and draws nothing.
    children.append({
        "name": "start_button",
        "components": {
            "ui_rect": {"size": COVER, "raycast": True},
            "ui_button": {"target": "Main Camera", "component": "main_scene_scr", "op": "start_click"},
        },
    })
    return {"name": "Canvas", "components": {"canvas": {"reference_size": [540, 960]}}, "children": children}


def scene():
    return {
        "scene": "Title",
        "objects": [camera(),
                    {"name": "sea", "components": {"water": {"size": WATER_SIZE, "shores": SHORES}}},
                    {"include": "first_island_scenery.json"}] + boats() + [canvas()],
    }


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "assets", "scenes"), help="folder to write title.json into")
    args = ap.parse_args()
    with open(os.path.join(args.out, "title.json"), "w") as f:
        json.dump(scene(), f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
