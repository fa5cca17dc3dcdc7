"""The lane boats' models: one template per lane and income level (the
entries of the lanes' level_bots), each a hull in the lane's livery with its
fixed fittings and the people on board, and boats_colors_scr with the palette
it repaints them from.

Layout of a model (src/game/scene_roles.hpp):

    boat_model_L_K            boats_colors_scr
      levelK                  the hull (boat_L_K): its name tells the level
        crew                  the people on board
          skipper             child 0: keeps its colours
          passenger           child 1: repainted (head and arms keep theirs)
        fittings              ship_K_fittings: wood, glass, metal keep theirs

The revised dinghy ("level1Revize", the level-1 model of lanes 2 and 4)
carries one rower at child 0 of its crew, the figure that is repainted there.
"""
import copy

LANES = (1, 2, 3, 4)
LEVELS = range(1, 11)
REVISED_HULL = "level1Revize"
REVISED_LANES = (2, 4)

# Ten colours in the game's bright, sunny look: paints for hulls, cabins,
# crates and clothes alike.
PALETTE = ["#ffffff", "#ff5c5c", "#ff9f43", "#ffd93d", "#7ed957", "#2ec4b6",
           "#4da3ff", "#7c6cf2", "#ff77b7", "#2b3a67"]

# Shoulders and neck of each pose, in the figure's own frame (figure_body,
# figure_seated).
POSES = {
    "standing": {"mesh": "figure_body", "neck": [0, 0.47, 0], "shoulder": [0.115, 0.46, 0]},
    "seated": {"mesh": "figure_seated", "neck": [0, 0.28, 0], "shoulder": [0.115, 0.27, 0]},
}
# People are a few pixels tall in play: their shadows would not show, and
# leaving them out of the shadow map keeps a lane of crews cheap to draw.
NO_SHADOW = {"cast_shadow": False}
SKIPPER_MESH = {"standing": "figure_skipper", "seated": "figure_skipper_seated"}

# Where the people stand on each level's deck: (pose, position, heading in
# degrees about y; 0 faces the bow). Positions are the figure's feet
# (standing) or seat (seated) in the model's frame.
CREW = {
    1: {"skipper": ("seated", [0, 0.3, -0.88], 0), "passenger": ("seated", [0, 0.3, 0.4], 0)},
    2: {"skipper": ("standing", [0.2, 0.14, -0.2], 0), "passenger": ("standing", [-0.22, 0.14, -0.45], 0)},
    3: {"skipper": ("standing", [-0.2, 0.22, -0.85], 180), "passenger": ("standing", [0, 0.22, 0.2], 0)},
    4: {"skipper": ("standing", [-0.3, 0.22, -0.72], 0), "passenger": ("standing", [0, 0.3, 0.72], 0)},
    5: {"skipper": ("seated", [0.2, 0.3, -0.17], 0), "passenger": ("seated", [-0.2, 0.3, -0.61], 0)},
    6: {"skipper": ("seated", [-0.25, 0.32, 0.25], 0), "passenger": ("standing", [0, 0.26, 0.9], 0)},
    7: {"skipper": ("standing", [-0.25, 0.63, 0.1], 0), "passenger": ("standing", [-0.25, 0.63, -0.7], 0)},
    8: {"skipper": ("standing", [-0.25, 0.26, -1.0], 0), "passenger": ("seated", [0, 0.34, 0.95], 0)},
    9: {"skipper": ("standing", [0.45, 0.785, -0.8], 0), "passenger": ("standing", [-0.25, 0.3, 1.05], 0)},
    10: {"skipper": ("standing", [0.3, 0.89, 0.5], 0), "passenger": ("standing", [-0.3, 0.655, -1.25], 0)},
}
ROWER = ("seated", [0, 0.28, -0.2], 180)  # on the middle thwart, facing the stern as rowers do


def r3(v):
    return [round(x, 4) for x in v]


def add(a, b):
    return r3([x + y for x, y in zip(a, b)])


def track(path, channel, keys):
    return {"path": path, "channel": channel, "keys": [[round(t, 3), r3(v)] for t, v in keys]}


def wave(at, heading):
    """A passenger waving with the right arm and bobbing on the swell."""
    return {"entry": "wave", "states": [{"name": "wave", "length": 1.6, "loop": True, "tracks": [
        track("", "position", [(0, at), (0.8, add(at, [0, 0.018, 0])), (1.6, at)]),
        track("", "rotation", [(0, [0, heading, 0]), (0.8, [0, heading, 3]), (1.6, [0, heading, 0])]),
        track("arm_r", "rotation", [(0, [0, 0, -150]), (0.4, [0, 0, -122]), (0.8, [0, 0, -150]),
                                    (1.2, [0, 0, -122]), (1.6, [0, 0, -150])]),
        track("arm_l", "rotation", [(0, [0, 0, 6]), (0.8, [-8, 0, 8]), (1.6, [0, 0, 6])]),
    ]}]}


def row(at, heading):
    """A rower leaning into each stroke: reach forward, pull back."""
    def lean(deg):
        return [deg, heading, 0]
    reach, pull = [-85, 0, 0], [-25, 0, 0]
    return {"entry": "row", "states": [{"name": "row", "length": 1.5, "loop": True, "tracks": [
        track("", "position", [(0, at), (0.6, add(at, [0, 0.01, 0])), (1.5, at)]),
        track("", "rotation", [(0, lean(14)), (0.6, lean(-12)), (1.5, lean(14))]),
        track("arm_r", "rotation", [(0, reach), (0.6, pull), (1.5, reach)]),
        track("arm_l", "rotation", [(0, reach), (0.6, pull), (1.5, reach)]),
    ]}]}


def bob(at, heading):
    """The skipper riding the swell."""
    return {"entry": "bob", "states": [{"name": "bob", "length": 2.2, "loop": True, "tracks": [
        track("", "position", [(0, at), (1.1, add(at, [0, 0.012, 0])), (2.2, at)]),
        track("", "rotation", [(0, [0, heading, -2]), (1.1, [0, heading, 2]), (2.2, [0, heading, -2])]),
    ]}]}


def person(name, pose, at, heading, moves):
    """A figure whose own mesh is its clothes; head and arms are children,
    so the clothes can be repainted without colouring the skin."""
    p = POSES[pose]
    sx, sy, sz = p["shoulder"]
    return {
        "name": name, "position": r3(at), "rotation": [0, heading, 0],
        "components": {"mesh_renderer": {"mesh": p["mesh"], **NO_SHADOW}, "animator": moves(at, heading)},
        "children": [
            {"name": "head", "position": p["neck"], "components": {"mesh_renderer": {"mesh": "figure_head", **NO_SHADOW}}},
            {"name": "arm_r", "position": [-sx, sy, sz], "components": {"mesh_renderer": {"mesh": "figure_arm", **NO_SHADOW}}},
            {"name": "arm_l", "position": [sx, sy, sz], "components": {"mesh_renderer": {"mesh": "figure_arm", **NO_SHADOW}}},
        ],
    }


def skipper(pose, at, heading):
    """The skipper is one mesh in fixed colours: one draw."""
    return {"name": "skipper", "position": r3(at), "rotation": [0, heading, 0],
            "components": {"mesh_renderer": {"mesh": SKIPPER_MESH[pose], **NO_SHADOW}, "animator": bob(at, heading)}}


def crew(level, revised):
    if revised:
        return [person("rower", *ROWER, row)]
    c = CREW[level]
    return [skipper(*c["skipper"]), person("passenger", *c["passenger"], wave)]


def model_template(lane, level):
    revised = level == 1 and lane in REVISED_LANES
    hull = {
        "name": REVISED_HULL if revised else f"level{level}",
        "components": {"mesh_renderer": {"mesh": f"boat_{lane}_{level}"}},
        "children": [
            {"name": "crew", "children": crew(level, revised)},
            {"name": "fittings", "components": {"mesh_renderer": {"mesh": f"ship_{level}_fittings"}}},
        ],
    }
    return {
        "name": f"boat_model_{lane}_{level}",
        "components": {"boats_colors_scr": {"set_materyals_2": list(PALETTE)}},
        "children": [hull],
    }


def templates():
    return [model_template(lane, level) for lane in LANES for level in LEVELS]


def showcase(lane=1, spacing=4.0):
    """Every level of a lane in a row along x, for looking at the models."""
    out = []
    for i, level in enumerate(LEVELS):
        m = copy.deepcopy(model_template(lane, level))
        m["name"] = f"show_{level}"
        m["position"] = [round((i - 4.5) * spacing, 3), 0, 0]
        out.append(m)
    return out
