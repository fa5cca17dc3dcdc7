"""Canal pieces of the game scene, one set per lane: the log boom that closes the
canal, the rock pile in the strait, the drill boat that clears it, its route,
and the fisherman's hut that appears once the canal is open.

make_game_scene.py calls canal_objects(lane) for lanes 1..4 and appends
templates(). The lock gate itself stays in the generator.

Environment switches for looking at the art (both off by default):
  QM_SHOW_ALL=1       every hidden object is written shown
  QM_NO_DRILL_SCR=1   the drill boats get no diril_scr (for builds without it)
"""
import math
import os

import game_rules as rules

# Must match make_game_scene.py.
LANES = {1: (-1, 1), 2: (1, 1), 3: (-1, -1), 4: (1, -1)}
CANAL_X = 11.0   # strait centre, |x|
CANAL_Z = 5.0    # strait centre, |z|
GATE_DX = -1.6   # gate offset from the strait centre, towards the main island's middle
ROCKS_DX = 1.4   # rock pile offset from the strait centre, towards the open sea

SMASH_FX = "rock_smash_fx"

# Drill run, world units per second. The follower drives at FAST (the cruising
# speed, which the drill takes up again after the rocks) and the drill's
# behaviour slows it to BREAK between the two route markers.
FAST = float(rules.CRUISE_SPEED)
BREAK = 2.0
# Distance from the drill boat's origin (its path point) to the tip of its
# drill head, which is what meets the rocks.
DRILL_REACH = 2.45
# The pile reaches this far either side of its centre along the strait.
PILE_HALF = 1.5

# Rock pieces of a pile, in the order the drill meets them (from the sea side
# inwards): (dx, dz, recipe, scale, yaw). dx is measured towards the sea, so
# it is mirrored with the lane; dz across the strait (about +-1.75 wide).
ROCKS = [
    (1.15, 0.55, "canal_rock_3", 0.95, 20),
    (1.05, -0.8, "canal_rock_1", 0.9, 130),
    (0.55, 1.2, "rock_3", 0.9, 75),
    (0.35, -0.1, "canal_rock_2", 1.05, 200),
    (-0.1, -1.15, "rock_2", 0.85, 310),
    (-0.35, 0.7, "canal_rock_1", 1.0, 15),
    (-0.75, -0.45, "canal_rock_3", 0.9, 250),
    (-1.05, 0.95, "rock_4", 0.8, 160),
    (-1.2, -1.1, "canal_rock_2", 0.8, 95),
]


def show_all():
    return os.environ.get("QM_SHOW_ALL") == "1"


def _hidden():
    """The 'shown' value of things the game reveals later."""
    return show_all()


def r3(v):
    return [round(x, 3) for x in v]


def strait(lane):
    sx, sz = LANES[lane]
    return sx, sz, CANAL_X * sx, CANAL_Z * sz


# ---- drill route -----------------------------------------------------------------------

def _knot(a, b):
    d = math.dist(a, b)
    return 1.0 if d < 1e-6 else math.sqrt(d)


def spline_length(points, upto=None, steps=64):
    """Length of the open centripetal Catmull-Rom curve the engine's spline_path
    builds through `points` (end points extrapolated the same way), from the
    first point to point index `upto` (default: the last)."""
    n = len(points)

    def pt(i):
        if i < 0:
            return [2 * points[0][k] - points[1][k] for k in range(3)]
        if i >= n:
            return [2 * points[-1][k] - points[-2][k] for k in range(3)]
        return points[i]

    total = 0.0
    last = n - 1 if upto is None else upto
    for i in range(last):
        p0, p1, p2, p3 = pt(i - 1), pt(i), pt(i + 1), pt(i + 2)
        t01, t12, t23 = _knot(p0, p1), _knot(p1, p2), _knot(p2, p3)
        m1 = [((p1[k] - p0[k]) / t01 - (p2[k] - p0[k]) / (t01 + t12) + (p2[k] - p1[k]) / t12) * t12 for k in range(3)]
        m2 = [((p2[k] - p1[k]) / t12 - (p3[k] - p1[k]) / (t12 + t23) + (p3[k] - p2[k]) / t23) * t12 for k in range(3)]
        a = [2 * p1[k] - 2 * p2[k] + m1[k] + m2[k] for k in range(3)]
        b = [-3 * p1[k] + 3 * p2[k] - 2 * m1[k] - m2[k] for k in range(3)]
        prev = p1
        for j in range(1, steps + 1):
            s = j / steps
            cur = [((a[k] * s + b[k]) * s + m1[k]) * s + p1[k] for k in range(3)]
            total += math.dist(prev, cur)
            prev = cur
    return total


def drill_route(lane):
    """Control points of the drill's route and the indices of the points where
    its drill tip meets the pile and where it has come through it.

    The boat comes in from the open sea beyond the pile, drills through it
    towards the island's middle, slips under the shut gate boom (its top is
    below y = 0.95) and parks in the sheltered corner between the island's arms,
    clear of the lane."""
    sx, sz, cx, cz = strait(lane)
    rocks_x = cx + ROCKS_DX * sx
    start_x = rocks_x + (PILE_HALF + DRILL_REACH) * sx   # drill tip at the pile's sea side
    end_x = rocks_x + (DRILL_REACH - PILE_HALF) * sx     # drill tip through the pile's inner side
    pts = [
        [cx + 9.0 * sx, 0, cz + 1.6 * sz],
        [cx + 6.8 * sx, 0, cz + 0.35 * sz],
        [start_x, 0, cz],
        [end_x, 0, cz],
        [cx + GATE_DX * sx, 0, cz],
        [cx - 4.1 * sx, 0, cz - 0.25 * sz],
        [cx - 5.6 * sx, 0, cz - 0.75 * sz],
    ]
    return [r3(p) for p in pts], 2, 3


def drill_timing(lane=1):
    """(seconds to the rocks, seconds breaking, seconds after) of a drill run."""
    pts, a, b = drill_route(lane)
    la, lb, total = spline_length(pts, a), spline_length(pts, b), spline_length(pts)
    return la / FAST, (lb - la) / BREAK, (total - lb) / FAST


def drill_path(lane):
    pts, a, b = drill_route(lane)
    total = spline_length(pts)
    at_start = spline_length(pts, a) / total
    at_end = spline_length(pts, b) / total
    return {
        "name": f"drill_path_{lane}",
        "components": {"spline_path": {"points": pts, "closed": False}},
        "children": [
            {"name": "rocks_start",
             "components": {"route_marker": {"at": round(at_start, 4), "component": "diril_scr", "op": "diril_start"}}},
            {"name": "rocks_end",
             "components": {"route_marker": {"at": round(at_end, 4), "component": "diril_scr", "op": "diril_finish"}}},
        ],
    }


# ---- objects ---------------------------------------------------------------------------

def blocker(lane):
    """Log boom across the strait between the gate and the rock pile. The drill
    hides it at diril_finish, just before its tip would reach it."""
    sx, sz, cx, cz = strait(lane)
    return {
        "name": f"yol_{lane}",
        "position": r3([cx + (GATE_DX + 0.85) * sx, 0, cz]),
        "rotation": [0, 8 * sx * sz, 0],
        "components": {"mesh_renderer": {"mesh": "boom_logs"}},
    }


def rock_pile(lane):
    sx, sz, cx, cz = strait(lane)
    children = []
    for i, (dx, dz, mesh, s, yaw) in enumerate(ROCKS):
        children.append({
            "name": f"rock_{i + 1}",
            "position": r3([dx * sx, 0, dz * sz]),
            "rotation": [0, yaw, 0],
            "scale": s,
            "components": {"mesh_renderer": {"mesh": mesh}},
        })
    # Last child: the shoal that stays when the rest is drilled away.
    children.append({"name": "base", "components": {"mesh_renderer": {"mesh": "canal_rock_base"}}})
    return {
        "name": f"canal_{lane}_rock_parrent",
        "position": r3([cx + ROCKS_DX * sx, 0, cz]),
        "children": children,
    }


def pier_hut(lane):
    """On the main island's bank of the strait, opposite the old rock pile,
    its jetty facing the water and ending short of the lane."""
    sx, sz, cx, _ = strait(lane)
    return {
        "name": f"iskeleli_kulube_{lane}",
        "shown": _hidden(),
        "position": r3([cx + 0.35 * sx, 0, 2.35 * sz]),
        "rotation": [0, 0 if sz > 0 else 180, 0],
        "scale": 0.7,
        "components": {"mesh_renderer": {"mesh": "hut_pier"}},
    }


def drill_boat(lane):
    sx, sz, _, _ = strait(lane)
    pts, _, _ = drill_route(lane)
    comps = {
        "path_follower": {"path": f"drill_path_{lane}", "speed": FAST, "end_action": "stop",
                          "face_path": True, "following": True},
    }
    if os.environ.get("QM_NO_DRILL_SCR") != "1":
        comps["diril_scr"] = {
            "drill": f"yol_{lane}_diril/drill",
            "turn_speed": 600,
            "smash_fx": SMASH_FX,
            "road_no": lane,
            "yol_1": "yol_1", "yol_2": "yol_2", "yol_3": "yol_3", "yol_4": "yol_4",
            "player_1": "player_1_first",
            "yol_parrent": f"canal_{lane}_rock_parrent",
            "iskeleli_kulube": f"iskeleli_kulube_{lane}",
        }
    return {
        "name": f"yol_{lane}_diril",
        "shown": _hidden(),
        "position": pts[0],
        "components": comps,
        "children": [
            {"name": "model", "components": {"mesh_renderer": {"mesh": "drill_boat"}}},
            # Local +x of the head is the boat's +z, so spinning it about its own
            # x axis turns the auger about the direction of travel.
            {"name": "drill", "position": [0, 0.5, 1.2], "rotation": [0, -90, 0],
             "components": {"mesh_renderer": {"mesh": "drill_head"}}},
        ],
    }


def canal_objects(lane):
    """Scene objects of one lane's canal (lane 1..4), gate excluded."""
    if lane not in LANES:
        raise ValueError(f"canal_objects: lane {lane} is not 1..4")
    return [blocker(lane), rock_pile(lane), pier_hut(lane), drill_boat(lane), drill_path(lane)]


def templates():
    """The burst played where a rock piece breaks: stone dust, spray and flying chips."""
    return [{
        "name": SMASH_FX,
        "position": [0, 0.5, 0],
        "components": {"particle_effect": {"preset": "smoke", "duration": 0.35, "play_on_start": True}},
        "children": [
            {"name": "spray", "scale": 1.2,
             "components": {"particle_effect": {"preset": "splash", "duration": 0.2, "play_on_start": True}}},
            {"name": "chips", "position": [0, 0.3, 0],
             "components": {"particle_effect": {"preset": "debris", "duration": 0.2, "play_on_start": True}}},
        ],
    }]


if __name__ == "__main__":
    to_rocks, breaking, after = drill_timing()
    print(f"drill run: {to_rocks:.2f} s to the rocks, {breaking:.2f} s breaking, {after:.2f} s after, "
          f"{to_rocks + breaking + after:.2f} s in all")
