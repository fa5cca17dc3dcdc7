"""The world of stages 2 to 4: the harbour island (island_3, north), the oil island
(island_4, south), the big resort island (island_5, far north), their docks and pipes,
the stage cameras and the sea's second size. The special ships: scene_ships.py; the
vessels that call at the docks and platforms, with their routes: scene_life.py.

make_game_scene.py appends objects() and templates() to the scene and SHORES to the
sea's shores. Units are metres, y up, +z north (up the screen).

QM_SHOW_ALL=1 in the environment generates every hidden object shown, the covers hidden
and the islands in their final colours: for looking at the art, never for the game.
"""
import math
import os

SHOW_ALL = os.environ.get("QM_SHOW_ALL") == "1"

# Island centres (x, z). island_3 stands clear of lanes 1/2 (their far loops reach
# z = 24.6, plus a 1.5 ribbon); island_4 south of the crescent island (z >= -32).
ISLAND_3 = (0.0, 47.0)
ISLAND_4 = (0.0, -45.0)
ISLAND_5 = (0.0, 82.0)

# Colour of an island's slot 0 while it waits under its cover; the game tweens it to white.
DIM = [0.55, 0.6, 0.7, 1]

# The sea needs no more than its stage-1 size at scale 1: the stage-1 view ends at z ~ 55.
WATER_SIZE = [220, 260]
# What the sea takes from stage 2 on: its centre moves north and it grows to cover the
# stage-4 view (x within +-75, z from -75 to 185 at the horizon's edge of the frame).
WATER_SECOND_POSITION = [0, 0, 25]
WATER_SECOND_SCALE = [1.8, 1, 1.8]

# Foam ellipses [cx, cz, rx, rz] inside each island's waterline.
SHORES = [
    [ISLAND_3[0], ISLAND_3[1] + 0.6, 14.2, 8.0],
    [ISLAND_4[0], ISLAND_4[1], 10.8, 7.8],
    [ISLAND_5[0], ISLAND_5[1], 15.8, 9.4],
]

# Stage cameras look north, tilting down from 58 to 46 degrees as the stages grow
# longer. Where each stands is worked out by the game from the stage's world box and the
# screen it is on (stage_view_scr); the box holds what make_game_scene.py lists per stage:
# the routes sailed then and the islands' shores, plus a boat's half width.
STAGE_PITCH = [58.0, 50.0, 48.0, 46.0]
STAGE_ISLANDS = [[], [ISLAND_3], [ISLAND_4], [ISLAND_5]]  # added at each stage
STAGE_HEIGHT = [0.0, 3.0]  # decks, quays and roofs that must not leave the frame
BOAT_HALF_WIDTH = 1.5


def r3(v):
    return [round(float(x), 3) for x in v]


def shown(flag):
    return True if SHOW_ALL else flag


def mesh(name, materials=None, cast_shadow=None):
    c = {"mesh": name}
    if materials:
        c["materials"] = materials
    if cast_shadow is not None:
        c["cast_shadow"] = cast_shadow
    return {"mesh_renderer": c}


def prop(name, model, x, y, z, yaw=0, scale=None, materials=None, show=True):
    o = {"name": name, "position": r3([x, y, z]), "rotation": [0, yaw, 0], "components": mesh(model, materials)}
    if scale is not None:
        o["scale"] = scale
    if not show:
        o["shown"] = shown(False)
    return o


def group(name, children, position=(0, 0, 0), yaw=0, show=True):
    o = {"name": name, "position": r3(position), "rotation": [0, yaw, 0], "children": children}
    if not show:
        o["shown"] = shown(False)
    return o


# The docks of island_3 (their boats: scene_life.py).
I3x, I3z = ISLAND_3
QUAY_FRONT = I3z - 8.1             # the quay's south face (world z)
DOCK_X = [-7.0, 0.0, 7.0]          # dock 1 (always there), dock 2, dock 3
DOCK_SCALE = [0.75, 1, 0.7]        # 4.3 long, deck level with the quay
DOCK_TIP = QUAY_FRONT - 6.16 * DOCK_SCALE[2]


# ---- island_3: the harbour island --------------------------------------------------

def island_3():
    # The holder is turned half round, so that the cover's slide to local z = -33 carries
    # it north, away from the main island; the mesh and props turn back to face north.
    fixed = [
        prop("dock_1", "dock_harbour", DOCK_X[0], 0, -8.1, 180, DOCK_SCALE),
        prop("harbour_light", "lighthouse", -12.0, 0.6, -4.4, 200, 0.65),
        prop("palm_1", "tree_palm", -13.2, 0.6, -1.4, 30),
        prop("palm_2", "tree_palm", 13.0, 0.6, -3.2, 250),
        prop("palm_3", "tree_palm", 12.2, 0.6, 1.0, 140),
        prop("palm_4", "tree_palm", -2.6, 0.6, -3.0, 80, 0.9),
        prop("pine_1", "tree_pine", 4.2, 0.6, 7.4, 0),
        prop("pine_2", "tree_pine", 10.8, 0.6, 6.2, 30),
        prop("pine_3", "tree_pine", -5.0, 0.6, 6.8, 10),
        prop("tree_1", "tree_round", -11.6, 0.6, 2.8, 0),
        prop("tree_2", "tree_round", -9.4, 0.6, 7.6, 90),
        prop("tree_3", "tree_round", 1.6, 0.6, 6.4, 40),
        prop("tree_4", "tree_round", 8.2, 2.0, 4.8, 0, 0.9),
        prop("bush_1", "bush", -1.7, 0.6, 0.6, 0),
        prop("bush_2", "bush", 1.8, 0.6, 0.6, 120),
        prop("bush_3", "bush", -8.0, 1.5, 5.2, 40),
        prop("rock_1", "rock_2", 14.6, 0.0, 3.8, 20),
        prop("rock_2", "rock_4", -15.2, 0.0, 2.2, 100),
        prop("buoy_1", "buoy", -12.8, 0, -11.0),
        prop("buoy_2", "buoy", 12.8, 0, -11.0),
    ]
    children = [
        {"name": "island_3_land", "rotation": [0, 180, 0],
         "components": mesh("island3_land", None if SHOW_ALL else [DIM])},
        group("island_3_fixed", fixed, yaw=180),
        {"name": "island_3_cover", "shown": not SHOW_ALL, "position": [0, 0.2, 1.5], "scale": [1.0, 1.0, 1.25],
         "components": mesh("cover_cloud", cast_shadow=False)},
    ]
    return group("island_3", children, (I3x, 0, I3z), yaw=180)


def island_3_props():
    old = [
        prop("tent_1", "harbour_tent", -3.4, 0.65, -5.6, 180),
        prop("tent_2", "harbour_tent", 3.6, 0.65, -5.4, 180, materials=[[1, 1, 1], [0.3, 0.7, 0.95]]),
        prop("crates_1", "harbour_crates", -9.6, 0.65, -5.2, 20),
        prop("crates_2", "harbour_crates", 9.2, 0.65, -5.0, 200),
        prop("crates_3", "harbour_crates", -1.0, 0.65, -6.2, 90),
        prop("shack_1", "harbour_shack", -4.4, 0.6, 3.0, 180),
        prop("shack_2", "harbour_shack", 4.6, 0.6, -2.2, 200),
        prop("shack_3", "harbour_shack", -10.4, 0.6, -0.8, 160),
    ]
    new = [
        prop("warehouse_1", "harbour_warehouse", -4.4, 0.65, -5.4, 180, show=False),
        prop("warehouse_2", "harbour_warehouse", 4.0, 0.65, -5.4, 180, show=False,
             materials=[[0.3, 0.72, 0.95], [1, 1, 1]]),
        prop("crane_1", "harbour_crane", -10.0, 0.65, -6.6, 180, show=False),
        prop("crane_2", "harbour_crane", 10.0, 0.65, -6.6, 180, show=False),
        prop("crane_3", "harbour_crane", 3.5, 0.65, -7.0, 180, 0.8, show=False),
        prop("house_1", "house_1", -4.4, 0.6, 3.0, 180, show=False),
        prop("house_2", "house_2", 4.6, 0.6, -2.2, 200, show=False),
        prop("house_3", "house_3", -10.4, 0.6, -0.8, 160, show=False),
        prop("house_4", "house_4", 2.4, 0.6, 3.2, 180, show=False, materials=[[0.8, 0.96, 0.86], [0.93, 0.45, 0.35]]),
        prop("house_5", "house_1", -2.2, 0.6, 4.6, 180, show=False, materials=[[0.88, 0.84, 1.0], [0.55, 0.42, 0.85]]),
        prop("house_6", "house_2", 13.0, 0.6, -0.9, 250, show=False, materials=[[1.0, 0.93, 0.62], [1.0, 0.42, 0.36]]),
    ]
    docks = [
        prop("iskele_set_1", "dock_harbour", I3x + DOCK_X[1], 0, QUAY_FRONT, 180, DOCK_SCALE, show=False),
        prop("iskele_set_2", "dock_harbour", I3x + DOCK_X[2], 0, QUAY_FRONT, 180, DOCK_SCALE, show=False),
    ]
    return [group("ada_3_props", old, (I3x, 0, I3z)), group("ada_3_second_props", new, (I3x, 0, I3z))] + docks


# ---- island_4: the oil island ------------------------------------------------------

I4x, I4z = ISLAND_4
PAD = 0.62  # top of the concrete pad


def island_4():
    fixed = [
        prop("palm_1", "tree_palm", -9.6, 0.5, -2.2, 60),
        prop("palm_2", "tree_palm", 9.2, 0.5, 1.4, 200),
        prop("palm_3", "tree_palm", -3.2, 0.5, 7.2, 300),
        prop("palm_4", "tree_palm", 6.2, 0.5, -7.0, 120, 0.9),
        prop("bush_1", "bush", -8.8, 0.5, 5.8, 0),
        prop("bush_2", "bush", 8.6, 0.5, 5.4, 80),
        prop("bush_3", "bush", -6.0, 0.5, -7.0, 150),
        prop("tree_1", "tree_round", 3.4, 0.5, 7.4, 0),
        prop("barrels_1", "harbour_crates", -1.8, PAD, 3.6, 30),
        prop("barrels_2", "harbour_crates", 7.4, PAD, -1.8, 250),
        prop("buoy_1", "buoy", -11.0, 0, -9.6),
        prop("buoy_2", "buoy", 11.4, 0, 9.0),
    ]
    children = [
        {"name": "island_4_land", "components": mesh("island4_land", None if SHOW_ALL else [DIM])},
        group("island_4_fixed", fixed),
        {"name": "island_4_cover", "shown": not SHOW_ALL, "position": [0, 0.2, -1.0], "scale": [0.78, 1.0, 1.1],
         "components": mesh("cover_cloud", cast_shadow=False)},
        prop("control_office", "oil_office", 4.6, PAD, 3.4, 180),
        prop("flare_stack", "oil_flare", 6.9, PAD, -4.3, 0),
        prop("small_tanks", "oil_tanks", 4.8, PAD, -0.6, 90, 0.6),
        # Shown one by one with the pipes (children 6, 7, 8).
        prop("oil_derrick", "oil_derrick", -3.4, PAD, -1.8, 20, show=False),
        prop("oil_tanks", "oil_tanks", -1.0, PAD, 1.9, 0, show=False),
        prop("oil_pumpjack", "oil_pumpjack", 0.6, PAD, -3.9, 0, show=False),
    ]
    return group("island_4", children, (I4x, 0, I4z))


# Each pipe grows from its island end (the root) towards its platform.
PIPES = [
    # name, start (x, z), yaw, length to the platform's near edge
    ("ada_4_pipe_1", (I4x - 8.5, I4z - 3.0), -90, 6.1),
    ("ada_4_pipe_2", (I4x + 8.5, I4z - 3.0), 90, 6.1),
    ("ada_4_pipe_3", (I4x, I4z - 5.9), 180, 5.3),
]


def pipes():
    out = []
    for name, (x, z), yaw, length in PIPES:
        out.append({
            "name": name, "shown": shown(False), "position": r3([x, 0, z]), "rotation": [0, yaw, 0],
            "children": [
                {"name": "pipe", "scale": [1, 1, round(length / 6.0, 3)], "components": mesh("pipe_run")},
                {"name": "platform", "position": [0, 0, round(length + 1.4, 3)], "rotation": [0, 90, 0],
                 "components": mesh("oil_platform")},
            ],
        })
    return out


# ---- island_5: the big island ------------------------------------------------------

I5x, I5z = ISLAND_5
MOLE_FRONT = -9.7  # local z of the harbour mole's south face


def island_5():
    props = [
        prop("tower_1", "island5_tower", -3.9, 1.5, 2.8, 0),
        prop("tower_2", "island5_tower", 3.9, 1.5, 2.8, 0),
        prop("tower_3", "island5_tower", 0.0, 1.5, 4.0, 0, 1.3),
        prop("hotel_1", "island5_hotel", -5.9, 1.0, -1.3, 10, 0.9),
        prop("hotel_2", "island5_hotel", 5.9, 1.0, -1.3, -10, 0.9, materials=[[0.86, 0.95, 1.0], [0.5, 0.85, 0.98], [0.23, 0.77, 0.77]]),
        prop("wheel", "island5_wheel", 12.6, 0.6, 1.8, -15),
        prop("house_1", "house_1", -13.2, 0.6, 3.2, 170),
        prop("house_2", "house_3", -10.8, 0.6, 5.6, 190, materials=[[0.8, 0.96, 0.86], [0.93, 0.45, 0.35]]),
        prop("house_3", "house_4", 9.6, 0.6, 5.8, 180),
        prop("house_4", "house_2", 15.0, 0.6, -1.6, 220, materials=[[1.0, 0.84, 0.84], [0.3, 0.56, 0.88]]),
        prop("lighthouse", "lighthouse", 8.6, 0.6, -8.6, 180, 0.7),
    ]
    for i, x in enumerate([-14.0, -10.5, -7.0, -3.2, 3.2, 7.0, 10.5, 14.0]):
        props.append(prop(f"palm_{i + 1}", "tree_palm", x, 0.6, -6.0 + (0.5 if i % 2 else 0), (i * 67) % 360, 0.9))
    for i, (x, z) in enumerate([(-8.0, 6.8), (-3.5, 8.2), (3.0, 8.6), (7.4, 7.6), (14.2, 4.4), (-15.5, -0.6)]):
        props.append(prop(f"tree_{i + 1}", "tree_round" if i % 2 else "tree_pine", x, 0.6, z, i * 50))
    covers = [
        {"name": "island_5_cover_1", "shown": not SHOW_ALL, "position": [-10.5, 0.3, 0.8], "scale": [0.62, 1.05, 1.25],
         "components": mesh("cover_cloud", cast_shadow=False)},
        {"name": "island_5_cover_2", "shown": not SHOW_ALL, "position": [0.0, 0.6, -1.4], "scale": [0.6, 1.2, 1.35],
         "rotation": [0, 180, 0], "components": mesh("cover_cloud", cast_shadow=False)},
        {"name": "island_5_cover_3", "shown": not SHOW_ALL, "position": [10.5, 0.3, 0.6], "scale": [0.62, 1.0, 1.25],
         "components": mesh("cover_cloud", cast_shadow=False)},
    ]
    docks = [prop(f"big_island_dock_{k + 1}", "dock_marina", x, 0, MOLE_FRONT, 180, 0.8, show=False)
             for k, x in enumerate([-5.6, 0.0, 5.6])]
    children = covers + [
        {"name": "island_5_land", "components": mesh("island5_land")},
        group("island_5_props", props),
    ] + docks
    return group("island_5", children, (I5x, 0, I5z))


# ---- cameras, sea -------------------------------------------------------------------


def shore_extent(k):
    """x and z ranges of the shores of the islands that stage k adds."""
    out = []
    for (cx, cz) in STAGE_ISLANDS[k]:
        for sx, sz, rx, rz in SHORES:
            if (sx, sz) == (cx, cz) or (sx == cx and abs(sz - cz) < 1):
                out.append((cx - rx, cx + rx, sz - rz, sz + rz))
    return out


def stage_cameras(stage_extents, top_edge, bottom_edge):
    """Stage1Camera .. Stage4Camera; make_game_scene.py places them with the other cameras.
    stage_extents[k]: (x0, x1, z0, z1) of what stage k + 1 adds."""
    out = []
    box = None
    for k, pitch in enumerate(STAGE_PITCH):
        for x0, x1, z0, z1 in list(stage_extents[k]) + shore_extent(k):
            box = [x0, x1, z0, z1] if box is None else [min(box[0], x0), max(box[1], x1), min(box[2], z0),
                                                       max(box[3], z1)]
        lo = [box[0] - BOAT_HALF_WIDTH, STAGE_HEIGHT[0], box[2] - BOAT_HALF_WIDTH]
        hi = [box[1] + BOAT_HALF_WIDTH, STAGE_HEIGHT[1], box[3] + BOAT_HALF_WIDTH]
        # Until the first frame places it: somewhere above the box, looking at it.
        p = math.radians(pitch)
        reach = 1.5 * max(hi[0] - lo[0], hi[2] - lo[2])
        cx, cz = (lo[0] + hi[0]) / 2, (lo[2] + hi[2]) / 2
        out.append({"name": f"Stage{k + 1}Camera",
                    "position": r3([cx, reach * math.sin(p), cz - reach * math.cos(p)]),
                    "rotation": [pitch, 0, 0],
                    "components": {
                        "virtual_camera": {"priority": 2 if k == 0 else 1, "fov": 50},
                        "stage_view_scr": {"bounds_min": r3(lo), "bounds_max": r3(hi),
                                           "top_edge": top_edge, "bottom_edge": bottom_edge}}})
    return out


def objects():
    return ([island_3()] + island_3_props() + [island_4()] + pipes() + [island_5()] +
            [{"name": "water_second_scale", "position": WATER_SECOND_POSITION, "scale": WATER_SECOND_SCALE}])


def templates():
    return []
