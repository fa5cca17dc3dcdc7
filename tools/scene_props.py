"""Decoration of the game scene that grows in with the upgrades, and the
crescent island south of the main island.

make_game_scene.py appends objects():
  props_2, props_3, props_4  groups of hidden props the game shows one group
                             at a time during stage 1 (after 3, 6 and 9 upgrades)
  hilal_ada                  the crescent island: its mesh's blend shape 0 turns a
                             bare sandbar (0) into a green lagoon island (100);
                             child 0 is a fog bank that drifts away, child 1 a
                             beach resort that grows in
  delete_prop_1..N           flotsam around the sandbar, removed when it changes;
                             DELETE_PROPS lists them

QM_SHOW_ALL=1 writes every hidden prop shown (for looking at the art).
"""
import math
import os

SHOW_ALL = os.environ.get("QM_SHOW_ALL") == "1"

GRASS_Y = 0.6   # main island grass height
ISLET_Y = 0.55  # islet grass height

# One row per prop: (name, recipe, x, y, z, yaw degrees, footprint radius).
# Footprint radii are what clear_of_lanes() keeps off the boat lanes.
# Each group mixes land and water pieces all over the stage-1 view, so that
# every step of growth is seen wherever the player looks.
PROPS = {
    "props_2": [
        ("flowers_plaza_n", "prop_flowerbed", -1.0, GRASS_Y, 4.6, 0, 0.7),
        ("flowers_plaza_s", "prop_flowerbed", 1.0, GRASS_Y, -4.6, 40, 0.7),
        ("bench_east", "prop_bench", 5.0, GRASS_Y, -1.9, 0, 0.8),
        ("bench_west", "prop_bench", -5.0, GRASS_Y, -1.9, 0, 0.8),
        ("bench_north", "prop_bench", 1.0, GRASS_Y, 8.8, -90, 0.7),
        ("flowers_islet_1", "prop_flowerbed", -10.7, ISLET_Y, 9.9, 0, 0.7),
        ("flowers_islet_2", "prop_flowerbed", 11.5, ISLET_Y, 9.6, 0, 0.7),
        ("flowers_islet_3", "prop_flowerbed", -10.8, ISLET_Y, -9.4, 0, 0.7),
        ("flowers_islet_4", "prop_flowerbed", 13.2, ISLET_Y, -14.0, 0, 0.7),
        ("lilies_north", "prop_lilies", -3.4, 0, 27.2, 0, 1.0),
        ("lilies_south", "prop_lilies", 2.7, 0, -25.6, 110, 1.0),
    ],
    "props_3": [
        ("sailboat_east", "prop_sailboat", 18.4, 0, 1.7, 90, 1.0),
        ("sailboat_west", "prop_sailboat", -18.4, 0, -1.7, -90, 1.0),
        ("sailboat_north_w", "prop_sailboat", -7.0, 0, 28.3, 75, 1.0),
        ("sailboat_north_e", "prop_sailboat", 7.5, 0, 28.4, -100, 1.0),
        ("lantern_n_1", "prop_lantern", -1.4, 0, 27.9, 0, 0.35),
        ("lantern_n_2", "prop_lantern", 1.6, 0, 28.3, 30, 0.35),
        ("lantern_s", "prop_lantern", -3.9, 0, -26.0, 0, 0.35),
        ("buoy_nw", "buoy", -14.5, 0, 28.6, 0, 0.4),
        ("buoy_ne", "buoy", 14.5, 0, 28.6, 0, 0.4),
        ("buoy_sw", "buoy", -18.4, 0, -26.2, 0, 0.4),
        ("buoy_se", "buoy", 18.4, 0, -26.2, 0, 0.4),
        ("bench_south", "prop_bench", 0.75, GRASS_Y, -11.0, -90, 0.7),
    ],
    "props_4": [
        ("windmill_islet_1", "prop_windmill", -12.5, ISLET_Y, 13.1, 0, 0.7),
        ("windmill_islet_2", "prop_windmill", 13.5, ISLET_Y, 14.5, 0, 0.7),
        ("windmill_islet_3", "prop_windmill", -13.4, ISLET_Y, -14.3, 0, 0.7),
        ("windmill_islet_4", "prop_windmill", 11.2, ISLET_Y, -18.6, 0, 0.7),
        ("palms_islet_1", "prop_palms", -10.5, ISLET_Y, 18.6, 0, 0.8),
        ("palms_islet_3", "prop_palms", -8.8, ISLET_Y, -13.4, 90, 0.8),
        ("umbrella_islet_2", "prop_umbrella", 11.5, ISLET_Y, 19.0, 20, 0.8),
        ("umbrella_islet_4", "prop_umbrella", 12.2, ISLET_Y, -9.4, -30, 0.8),
        ("umbrella_beach_ne", "prop_umbrella", 15.0, GRASS_Y, 2.0, 0, 0.8),
        ("umbrella_beach_sw", "prop_umbrella", -14.5, GRASS_Y, -2.1, 180, 0.8),
        ("flowers_canal_2", "prop_flowerbed", 10.6, GRASS_Y, 0.9, 0, 0.6),
    ],
}

# ---- the crescent ----------------------------------------------------------------------

CRESCENT_POS = (0.0, 0.0, -29.0)

# Flotsam on and around the bare sandbar, in hilal_ada's frame (x, y, z, yaw):
# removed when the lagoon island forms.
DELETE = [
    ("drift_log", -2.98, 0.26, -0.86, 30),
    ("drift_dead_tree", 1.78, 0.26, -1.49, 0),
    ("drift_crates", -0.45, 0.26, -1.78, 15),
    ("wreck_rowboat", 3.3, 0.0, 1.0, -35),
    ("drift_log", 1.2, -0.06, 1.5, 110),
    ("drift_crates", -4.4, 0.18, 0.75, 200),
    ("wreck_rowboat", -2.2, 0.0, -2.9, 150),
]
DELETE_PROPS = [f"delete_prop_{i + 1}" for i in range(len(DELETE))]


def r3(v):
    return [round(x, 3) for x in v]


def prop(name, mesh, x, y, z, yaw):
    # Scale stays 1: the game grows each prop in from nothing to its own scale.
    return {
        "name": name,
        "shown": SHOW_ALL,
        "position": r3([x, y, z]),
        "rotation": [0, yaw, 0],
        "components": {"mesh_renderer": {"mesh": mesh}},
    }


def prop_groups():
    return [{"name": group, "children": [prop(n, m, x, y, z, yaw) for n, m, x, y, z, yaw, _ in rows]}
            for group, rows in PROPS.items()]


def crescent():
    weight = float(os.environ.get("QM_CRESCENT_WEIGHT", "100" if SHOW_ALL else "0"))
    return {
        "name": "hilal_ada",
        "position": list(CRESCENT_POS),
        "components": {"mesh_renderer": {"mesh": "crescent_island", "blend_weights": [weight]}},
        "children": [
            # Slides 15.4 south (local -z), out of the picture, and is destroyed.
            {"name": "fog", "components": {"mesh_renderer": {"mesh": "crescent_fog"}}},
            # Grows in from scale 0 on the lagoon island's broad middle.
            {"name": "resort", "shown": SHOW_ALL, "position": [0.0, 0.55, -1.85],
             "components": {"mesh_renderer": {"mesh": "crescent_resort"}}},
        ],
    }


def delete_props():
    cx, cy, cz = CRESCENT_POS
    out = []
    for i, (mesh, x, y, z, yaw) in enumerate(DELETE):
        out.append({
            "name": DELETE_PROPS[i],
            "position": r3([cx + x, cy + y, cz + z]),
            "rotation": [0, yaw, 0],
            "components": {"mesh_renderer": {"mesh": mesh}},
        })
    return out


def objects():
    """Scene objects of the props and the crescent, in scene-file form."""
    return prop_groups() + [crescent()] + delete_props()


# ---- layout check ----------------------------------------------------------------------

def lane_loops():
    """Sample points of every boat route (both route sets), as make_game_scene.py lays them."""
    lanes = {1: (-1, 1), 2: (1, 1), 3: (-1, -1), 4: (1, -1)}
    pts = []
    for sx, sz in lanes.values():
        start = -math.pi / 2 if sz > 0 else math.pi / 2
        for grow in (0.0, 0.9, -0.6, 1.5, 1.6, 2.5, 1.0, 3.1):
            for i in range(240):
                phi = 2 * math.pi * i / 240
                far = (1 - math.cos(phi)) / 2
                th = start + phi
                pts.append((11 * sx + (7 + grow * far) * math.cos(th), 14 * sz + (9 + grow * far) * math.sin(th)))
    return pts


def clear_of_lanes(ribbon=1.5):
    """Names of props whose footprint comes within `ribbon` of a lane or into a canal strait."""
    loops = lane_loops()
    bad = []
    for rows in PROPS.values():
        for name, _, x, _, z, _, r in rows:
            gap = min(math.hypot(x - a, z - b) for a, b in loops) - r
            in_strait = abs(abs(x) - 11) < 3 + r and abs(abs(z) - 5) < 1.75 + r
            if gap < ribbon or in_strait:
                bad.append(f"{name} ({gap:.2f})")
    return bad


if __name__ == "__main__":
    problems = clear_of_lanes()
    print("props clear of the lanes" if not problems else "too close to a lane: " + ", ".join(problems))
