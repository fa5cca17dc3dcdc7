"""Life on the water and the islands: the routes of the island vessels with their stop
markers, the strollers on promenades and piers (walkers), the cars, and animated props
that move out of step (flags, harbour cranes).

make_game_scene.py appends objects() to the scene and runs animate(objects) over the
whole object list, which gives named props of the other modules their animations.
Units are metres, y up, +z north.

A vessel's route is a closed loop that leaves from its stop point (point 0 of its path,
where the route marker calls its stop operation), runs out of view and comes back. How
long a lap takes is an economic choice as much as a visual one: a lap that includes the
stop decides how often the vessel pays, and the game's per-minute estimate counts
exactly that (MoneyContributionCalculation). The island-3 boats take longer than the
31 s their walkers stay ashore, so the walkers go before the boat is back; three
cruisers docking every six minutes each, each paying about a minute of income, make
half of the last stage's estimate (PerminCalculator caps that part at 0.9).
"""
import math

import game_rules as rules
import scene_islands as islands

CRUISE = rules.CRUISE_SPEED
APPROACH = 12.0  # metres of route a vessel sails in view before its first stop


def r3(v):
    return [round(float(x), 3) for x in v]


# ---- vessel routes -----------------------------------------------------------------

def rounded_route(corners, radius, step):
    """Closed route through `corners` (x, z) with each corner rounded to `radius` (less
    where the legs are short) and points at most `step` apart on the straights; the
    route starts at corners[0], which is not rounded (the stop: a straight passes it)."""
    n = len(corners)
    pts = []
    for i in range(n):
        p = corners[i]
        a, b = corners[i - 1], corners[(i + 1) % n]
        if i == 0:
            pts.append(p)
        else:
            d1 = _unit(p, a)
            d2 = _unit(b, p)
            turn = math.acos(max(-1.0, min(1.0, d1[0] * d2[0] + d1[1] * d2[1])))
            r = min(radius, 0.45 * min(_len(p, a), _len(b, p)) / max(math.tan(turn / 2), 1e-6))
            t = r * math.tan(turn / 2)
            s = (p[0] - d1[0] * t, p[1] - d1[1] * t)
            e = (p[0] + d2[0] * t, p[1] + d2[1] * t)
            # Centre of the fillet: from s, a radius to the inside of the turn.
            side = 1 if d1[0] * d2[1] - d1[1] * d2[0] > 0 else -1
            c = (s[0] - side * d1[1] * r, s[1] + side * d1[0] * r)
            a0 = math.atan2(s[1] - c[1], s[0] - c[0])
            steps = max(2, int(math.degrees(turn) / 30) + 1)
            for k in range(steps + 1):
                ang = a0 + side * turn * k / steps
                pts.append((c[0] + r * math.cos(ang), c[1] + r * math.sin(ang)))
            assert abs(pts[-1][0] - e[0]) < 1e-6 and abs(pts[-1][1] - e[1]) < 1e-6
    # Fill the straights.
    out = []
    for i in range(len(pts)):
        p, q = pts[i], pts[(i + 1) % len(pts)]
        out.append(p)
        gap = _len(q, p)
        for k in range(1, int(gap / step) + 1):
            f = k / (int(gap / step) + 1)
            out.append((p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f))
    return out


def _len(p, q):
    return math.hypot(p[0] - q[0], p[1] - q[1])


def _unit(p, q):
    d = _len(p, q)
    return ((p[0] - q[0]) / d, (p[1] - q[1]) / d)


def route_length(pts):
    return sum(_len(pts[i], pts[(i + 1) % len(pts)]) for i in range(len(pts)))


I3x, I3z = islands.ISLAND_3
BERTH_Z = round(islands.DOCK_TIP - 0.9, 3)  # the island-3 boats lie across their dock's T head
I4x, I4z = islands.ISLAND_4
I5x, I5z = islands.ISLAND_5
CRUISER_BERTH_Z = I5z + islands.MOLE_FRONT - 6.0  # off the marina piers' heads (6 long at scale 0.8, and air)
FAR_3 = 260.0    # the island-3 boats turn 260 m out: about 37 s a lap with the stop
FAR_4 = 250.0    # the tankers: about 34 s
FAR_5 = 2600.0   # the cruisers: about 6 minutes

# Corner lists, the stop first. The island-3 boats share the water between the quay and
# lanes 1/2 (north of z = 27.6) in bands 1.8 apart: boats 1 and 3 west and east in the
# upper band, boat 2 west in the lower one. The tankers leave their platforms west,
# east and south-east. The cruisers share one westward track past the three pier heads
# and come back on nested tracks below it, each turning up just east of its own berth.
ROUTES = {
    "ada_3_boat_1": ([(-7.0, BERTH_Z), (-FAR_3, BERTH_Z), (-FAR_3, BERTH_Z - 1.8), (-3.8, BERTH_Z - 1.8),
                      (-3.8, BERTH_Z)], 0.8),
    "ada_3_boat_2": ([(0.0, BERTH_Z), (-2.0, BERTH_Z), (-2.0, BERTH_Z - 3.6), (-FAR_3, BERTH_Z - 3.6),
                      (-FAR_3, BERTH_Z - 5.2), (2.0, BERTH_Z - 5.2), (2.0, BERTH_Z)], 0.7),
    "ada_3_boat_3": ([(7.0, BERTH_Z), (FAR_3, BERTH_Z), (FAR_3, BERTH_Z - 1.8), (3.8, BERTH_Z - 1.8),
                      (3.8, BERTH_Z)], 0.8),
    "ada_4_ship_1": ([(-18.6, I4z - 3.0), (-18.6, I4z), (-FAR_4, I4z), (-FAR_4, I4z - 6.6), (-18.6, I4z - 6.6)], 2.0),
    "ada_4_ship_2": ([(18.6, I4z - 3.0), (18.6, I4z), (FAR_4, I4z), (FAR_4, I4z - 6.6), (18.6, I4z - 6.6)], 2.0),
    "ada_4_ship_3": ([(2.6, I4z - 12.6), (2.6, I4z - 18.0), (160.0, I4z - 85.0), (162.0, I4z - 80.0),
                      (8.0, I4z - 9.6), (2.6, I4z - 9.6)], 2.0),
    "big_cruzer_1": ([(-7.2, CRUISER_BERTH_Z), (-FAR_5, CRUISER_BERTH_Z), (-FAR_5, CRUISER_BERTH_Z - 2.5),
                      (-3.7, CRUISER_BERTH_Z - 2.5), (-3.7, CRUISER_BERTH_Z)], 1.2),
    "big_cruzer_2": ([(0.0, CRUISER_BERTH_Z), (-FAR_5 - 5, CRUISER_BERTH_Z), (-FAR_5 - 5, CRUISER_BERTH_Z - 4.7),
                      (3.5, CRUISER_BERTH_Z - 4.7), (3.5, CRUISER_BERTH_Z)], 1.2),
    "big_cruzer_3": ([(7.2, CRUISER_BERTH_Z), (-FAR_5 - 10, CRUISER_BERTH_Z), (-FAR_5 - 10, CRUISER_BERTH_Z - 6.9),
                      (10.7, CRUISER_BERTH_Z - 6.9), (10.7, CRUISER_BERTH_Z)], 1.6),
}
STOP = {"ada_3_boat": ("ada_3_boat", "drop_point"), "ada_4_ship": ("oil_island_boats_scr", "drop_point"),
        "big_cruzer": ("big_cruzer_scr", "dock_stop")}
MODELS = {"ada_3_boat": "dockboat", "ada_4_ship": "tanker", "big_cruzer": "cruiser"}


def route_points(name):
    corners, radius = ROUTES[name]
    return rounded_route(corners, radius, 6.0 if name.startswith("ada") else 25.0)


def vessel(name):
    kind, k = name.rsplit("_", 1)
    pts = route_points(name)
    start = 1 - APPROACH / route_length(pts)
    x, z = _point_at(pts, start)
    comps = {
        "path_follower": {"path": name + "_path", "speed": CRUISE, "end_action": "loop", "face_path": True,
                          "following": True, "position": round(start, 6)},
        "MoneyContributionCalculation": {},
        STOP[kind][0]: {"Bungalov_1": f"Bungalov_{k}"} if kind == "ada_3_boat" else {},
    }
    return {
        "name": name,
        "shown": islands.shown(False),
        "position": r3([x, 0, z]),
        "components": comps,
        "children": [{"name": "model", "components": {"mesh_renderer": {"mesh": f"{MODELS[kind]}_{k}"}}}],
    }


def _point_at(pts, fraction):
    total = route_length(pts)
    left = fraction * total
    for i in range(len(pts)):
        p, q = pts[i], pts[(i + 1) % len(pts)]
        d = _len(p, q)
        if left <= d:
            f = left / d if d else 0
            return (p[0] + (q[0] - p[0]) * f, p[1] + (q[1] - p[1]) * f)
        left -= d
    return pts[0]


def routes():
    out = []
    for name in ROUTES:
        kind = name.rsplit("_", 1)[0]
        comp, op = STOP[kind]
        out.append({
            "name": name + "_path",
            "components": {"spline_path": {"points": [r3([x, 0, z]) for x, z in route_points(name)], "closed": True}},
            # The stop is point 0: passed at the end of every lap.
            "children": [{"name": "stop", "components": {"route_marker": {"at": 0, "component": comp, "op": op}}}],
        })
    return {"name": "island_routes", "children": out}


# ---- people ------------------------------------------------------------------------

SHIRTS = ["#ff6b5b", "#4d8fe0", "#ffd34d", "#3fbf8f", "#b07ce8", "#ffffff", "#ff9f40", "#5ad1e6"]
TROUSERS = ["#2f3d5a", "#6b5a45", "#3a3f47", "#eae2cf"]
HAIR = ["#5a3a22", "#2a211c", "#d9b26f", "#a8502e"]
SKIN = ["#f2c29b", "#d9a27a", "#a8714f", "#f7d7b8"]

STRIDE = 0.5  # seconds a step


def figure_animator():
    swing = 28
    leg = lambda path, sign: {"path": path, "channel": "rotation", "keys": [
        [0, [sign * swing, 0, 0]], [STRIDE / 2, [-sign * swing, 0, 0]], [STRIDE, [sign * swing, 0, 0]]]}
    still = lambda path: {"path": path, "channel": "rotation", "keys": [[0, [0, 0, 0]]]}
    return {"animator": {
        "entry": "walk",
        "parameters": {"to_walk": True, "to_zip": False},
        "states": [
            {"name": "walk", "length": STRIDE, "loop": True, "tracks": [leg("leg_l", 1), leg("leg_r", -1)]},
            {"name": "zip", "length": 1, "loop": True, "tracks": [still("leg_l"), still("leg_r")]},
        ],
        "transitions": [{"to": "zip", "when": "to_zip"}, {"to": "walk", "when": "to_walk"}],
    }}


def figure(seed):
    """A 0.6 tall stroller (drawn at PEOPLE_SCALE): the walker's first child, whose
    animator swings the legs ("to_walk") or stands them still ("to_zip"). Three parts
    only (a walker's every move re-places them): body and head in one, and the legs."""
    shirt, trousers = SHIRTS[seed % len(SHIRTS)], TROUSERS[(seed * 3 + 1) % len(TROUSERS)]
    skin, hair = SKIN[(seed * 5 + 2) % len(SKIN)], HAIR[(seed * 7 + 1) % len(HAIR)]
    legs = [{"name": n, "position": [x, 0.24, 0], "components": {"mesh_renderer": {
        "mesh": "walker_leg", "materials": [trousers, "#3a2a20"], "cast_shadow": False}}}
        for n, x in (("leg_l", -0.04), ("leg_r", 0.04))]
    upper = {"name": "upper", "components": {"mesh_renderer": {
        "mesh": "walker_upper", "materials": [shirt, skin, hair], "cast_shadow": False}}}
    return {"name": "figure", "components": figure_animator(), "children": [upper] + legs}


def walker(name, kind, at, waypoints, seed, scale=1.0):
    o = {"name": name, "position": r3(at), "components": {kind: {"poslar": waypoints}},
         "children": [figure(seed)]}
    if scale != 1.0:
        o["scale"] = scale
    return o


def waypoints(prefix, points):
    return [{"name": f"{prefix}_{i}", "position": r3(p)} for i, p in enumerate(points)]


# The figures are drawn half as large again as life beside the houses, so that they
# still read as people from the farthest stage camera.
PEOPLE_SCALE = 1.5
CAR_SCALE = 1.3


def stroll(name, points, walkers, kind="walk_car_scr", seed=0, show=True, scale=PEOPLE_SCALE):
    """A group of `walkers` strollers over the waypoints `points` (world positions): the
    walkers are children 0.. of the group, their waypoints follow in a holder."""
    way = waypoints(f"{name}_way", points)
    refs = [w["name"] for w in way]
    need = 8 if kind == "walk_car_scr" else 3
    refs = (refs * need)[:max(need, len(refs))]
    people = [walker(f"{name}_{k}", kind, points[(k * 3) % len(points)], refs, seed + k, scale)
              for k in range(walkers)]
    o = {"name": name, "children": people + [{"name": f"{name}_ways", "children": way}]}
    if not show:
        o["shown"] = islands.shown(False)
    return o


MAIN_Y = 0.6  # the first island's grass
# The first island's paths: along the east-west arm between the houses, north to the
# lighthouse, and out on the piers (deck at 0.38).
MAIN_EAST = [(3.0, MAIN_Y, 0.1), (6.0, MAIN_Y, -0.2), (9.0, MAIN_Y, 0.2), (12.0, MAIN_Y, -0.1),
             (14.6, MAIN_Y, 0.3), (11.0, MAIN_Y, 0.25), (7.5, MAIN_Y, -0.25), (4.5, MAIN_Y, 0.3)]
MAIN_WEST = [(-x, y, -z) for x, y, z in MAIN_EAST]
MAIN_NORTH = [(0.0, MAIN_Y, 4.6), (0.1, MAIN_Y, 8.0), (-0.1, MAIN_Y, 11.8), (0.1, MAIN_Y, 15.0),
              (-0.1, MAIN_Y, 18.4), (0.0, MAIN_Y, 20.2), (0.1, MAIN_Y, 12.6), (-0.1, MAIN_Y, 6.2)]
PIER_DECK = 0.38
PIER_EAST = [(16.9, PIER_DECK, -0.9), (18.6, PIER_DECK, -0.9), (19.6, PIER_DECK, -0.9)]  # along +x from the shore end
PIER_SOUTH = [(0.55, PIER_DECK, -24.0), (0.55, PIER_DECK, -25.6), (0.55, PIER_DECK, -26.8)]

# Island 3: its quay (top 0.65) runs along the south shore, front face at z = QUAY.
QUAY = islands.QUAY_FRONT
Q_Y = 0.65


def quay_points(x0, x1):
    """Eight waypoints on the island-3 quay between x0 and x1, near and back of the quay."""
    xs = [x0 + (x1 - x0) * f for f in (0.0, 0.3, 0.65, 1.0, 0.85, 0.5, 0.15, 0.45)]
    zs = [QUAY + 0.7, QUAY + 1.5, QUAY + 0.9, QUAY + 1.4, QUAY + 0.6, QUAY + 1.6, QUAY + 1.1, QUAY + 0.7]
    return [(x, Q_Y, z) for x, z in zip(xs, zs)]


def dock_walk(dock_x):
    """The walkers a boat puts ashore: off the T head, along the jetty and the quay."""
    tip = islands.DOCK_TIP
    pts = [(dock_x, Q_Y, tip + 0.6), (dock_x + 0.25, Q_Y, tip + 2.0), (dock_x - 0.2, Q_Y, tip + 3.3)]
    return pts + quay_points(dock_x - 3.2, dock_x + 3.2)[:5]


I5_MOLE_Y = 0.6
I5_MOLE = I5z + islands.MOLE_FRONT  # world z of the mole's south face
I5_PROM_Y = 1.0  # the town terrace


def people():
    out = [
        stroll("main_walkers_east", MAIN_EAST, 3, seed=0),
        stroll("main_walkers_west", MAIN_WEST, 3, seed=3),
        stroll("main_walkers_north", MAIN_NORTH, 2, seed=6),
        stroll("main_pier_east", PIER_EAST, 1, kind="barmen_car", seed=8),
        stroll("main_pier_south", PIER_SOUTH, 1, kind="barmen_car", seed=9),
        stroll("island_3_quay_walkers", quay_points(-10.0, 10.0), 3, seed=10),
        stroll("island_3_dock_hand", [(-7.0, Q_Y, islands.DOCK_TIP + 0.5), (-7.3, Q_Y, islands.DOCK_TIP + 2.4),
                                      (-6.6, Q_Y, QUAY + 0.6)], 1, kind="barmen_car", seed=13),
        stroll("island_4_workers", [(I4x - 5.5, islands.PAD, I4z - 1.0), (I4x - 2.0, islands.PAD, I4z - 3.2),
                                    (I4x + 2.6, islands.PAD, I4z - 2.4)], 2, kind="barmen_car", seed=14),
        stroll("island_4_office", [(I4x + 3.0, islands.PAD, I4z + 2.2), (I4x + 5.8, islands.PAD, I4z + 1.6),
                                   (I4x + 6.4, islands.PAD, I4z - 2.6)], 1, kind="barmen_car", seed=16),
        stroll("island_5_mole_walkers", [(I5x + x, I5_MOLE_Y, I5_MOLE + z) for x, z in (
            (-7.5, 0.5), (-3.0, 0.9), (2.0, 0.6), (7.5, 0.8), (5.0, 1.2), (-0.5, 1.3), (-5.0, 1.1), (3.5, 0.4))],
            3, seed=17),
        stroll("island_5_promenade", [(I5x + x, I5_PROM_Y, I5z + z) for x, z in (
            (-12.0, -4.6), (-8.0, -4.9), (-4.0, -4.4), (0.0, -4.8), (4.0, -4.5), (8.0, -4.8), (12.0, -4.4),
            (1.5, -4.6))], 3, seed=20),
    ]
    # The walkers each island-3 boat puts ashore at its pier (Bungalov_k of ada_3_boat_k).
    for k, x in enumerate(islands.DOCK_X, start=1):
        out.append(stroll(f"Bungalov_{k}", dock_walk(x), 3, seed=23 + 3 * k, show=False))
    return out


# ---- cars --------------------------------------------------------------------------

def car_motion(points, speed):
    """The "carmotion" state: a closed drive through `points` (local x, z) at `speed` m/s,
    heading along each leg; the turn at each point takes 0.3 s."""
    keys_p, keys_r, t = [], [], 0.0
    n = len(points)
    for i in range(n):
        p, q = points[i], points[(i + 1) % n]
        yaw = math.degrees(math.atan2(q[0] - p[0], q[1] - p[1]))
        keys_p.append([round(t, 3), [p[0], 0, p[1]]])
        keys_r.append([round(t, 3), [0, round(yaw, 2), 0]])
        leg = _len(p, q) / speed
        keys_r.append([round(t + max(leg - 0.3, 0.01), 3), [0, round(yaw, 2), 0]])
        t += leg
    keys_p.append([round(t, 3), [points[0][0], 0, points[0][1]]])
    first_yaw = keys_r[0][1][1]
    keys_r.append([round(t, 3), [0, first_yaw, 0]])
    return {"animator": {"states": [{"name": "carmotion", "length": round(t, 3), "loop": True, "tracks": [
        {"path": "", "channel": "position", "keys": keys_p},
        {"path": "", "channel": "rotation", "keys": keys_r}]}]}}


CAR_PAINT = ["#ff6b5b", "#4d8fe0", "#ffd34d", "#3fbf8f", "#ffffff", "#b07ce8"]


def cars(name, origin, points, count, speed, seed):
    out = []
    for k in range(count):
        comps = car_motion(points, speed)
        comps["carDistributor"] = {}
        out.append({"name": f"{name}_{k + 1}", "scale": CAR_SCALE, "components": comps, "children": [
            {"name": "model", "components": {"mesh_renderer": {
                "mesh": "island_car", "materials": [CAR_PAINT[(seed + k) % len(CAR_PAINT)]]}}}]})
    return {"name": name, "position": r3(origin), "children": out}


def traffic():
    # Island 3: delivery cars along the quay under the cranes, out on the near side and
    # back on the far one.
    quay = [(-8.5, 0.45), (8.5, 0.45), (8.8, 1.45), (-8.8, 1.45)]
    # Island 5: up and down the harbour mole behind the strollers.
    mole = [(-7.8, 1.9), (7.8, 1.9), (8.1, 2.7), (-8.1, 2.7)]
    return [cars("island_3_cars", (I3x, Q_Y, QUAY), quay, 2, 2.2, 0),
            cars("island_5_cars", (I5x, I5_MOLE_Y, I5_MOLE), mole, 3, 2.0, 2)]


# ---- animated props ----------------------------------------------------------------

def flag(name, at, yaw, colours):
    sway = {"path": "cloth", "channel": "rotation", "keys": [[0, [0, -14, 0]], [0.9, [0, 16, 4]], [1.8, [0, -14, 0]]]}
    flutter = {"path": "cloth", "channel": "scale", "keys": [[0, [1, 1, 1]], [0.45, [0.93, 1, 1]], [0.9, [1, 1, 1]],
                                                               [1.35, [0.95, 1, 1]], [1.8, [1, 1, 1]]]}
    return {"name": name, "position": r3(at), "rotation": [0, yaw, 0], "components": {
        "mesh_renderer": {"mesh": "flag_pole"},
        "animator": {"states": [{"name": "wave", "length": 1.8, "loop": True, "tracks": [sway, flutter]}]},
        "RandomizeAnimationStartPoint": {}},
        "children": [{"name": "cloth", "position": [0, 1.55, 0],
                      "components": {"mesh_renderer": {"mesh": "flag_cloth", "materials": colours}}}]}


def flags():
    return {"name": "flags", "children": [
        flag("flag_plaza", (2.6, MAIN_Y, 2.4), 200, ["#ff6b5b", "#ffffff"]),
        flag("flag_lighthouse", (-1.4, MAIN_Y, 20.6), 160, ["#4d8fe0", "#ffffff"]),
        flag("flag_pier_west", (-16.2, MAIN_Y, -1.6), 10, ["#ffd34d", "#ff6b5b"]),
        flag("flag_quay_1", (I3x - 3.6, Q_Y, QUAY + 0.35), 30, ["#3fbf8f", "#ffffff"]),
        flag("flag_quay_2", (I3x + 3.6, Q_Y, QUAY + 0.35), 20, ["#ff6b5b", "#ffffff"]),
        flag("flag_oil", (I4x - 6.6, islands.PAD, I4z + 4.6), 40, ["#ffd34d", "#2a2d33"]),
        flag("flag_mole_1", (I5x - 8.2, I5_MOLE_Y, I5_MOLE + 0.4), 30, ["#5ad1e6", "#ffffff"]),
        flag("flag_mole_2", (I5x + 8.2, I5_MOLE_Y, I5_MOLE + 0.4), 10, ["#b07ce8", "#ffffff"]),
    ]}


# Named props of the other modules that get a looping animation, started out of step:
# the harbour cranes of island 3 slew their jibs (their base turn is kept).
SLEWING = {"crane_1": 180, "crane_2": 180, "crane_3": 180}


def slew(yaw):
    keys = [[0, [0, yaw, 0]], [3, [0, yaw - 35, 0]], [6.5, [0, yaw - 35, 0]], [10, [0, yaw + 25, 0]],
            [13, [0, yaw + 25, 0]], [16, [0, yaw, 0]]]
    return {"states": [{"name": "slew", "length": 16, "loop": True,
                        "tracks": [{"path": "", "channel": "rotation", "keys": keys}]}]}


def animate(objects):
    """Gives the named props of SLEWING their animation and the random start."""
    def walk(o):
        if o.get("name") in SLEWING:
            o.setdefault("components", {})["animator"] = slew(SLEWING[o["name"]])
            o["components"]["RandomizeAnimationStartPoint"] = {}
        for c in o.get("children", []):
            walk(c)
    for o in objects:
        walk(o)


def objects():
    return [vessel(n) for n in ROUTES] + [routes()] + people() + traffic() + [flags()]
