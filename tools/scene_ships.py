"""The two special ships: the fishing boat with its three routes (one per island
stage), fishing spot and fish, the oil ship with its route, deck rig and oil
strike, and their screen parts -- the offer cards, the floating ad badges, the
tap hand and the work rings -- for tools/make_game_scene.py.

World units are metres, y up, +z north (up the screen); canvas units as in
scene_panel.py. Each route is a loop with three route markers: the offer point,
the work point (fishing or oil) and the rest point. An island purchase puts the
fishing boat at 0.26 of its new route, so every fishing route's offer point
lies beyond 0.26; the oil ship starts just short of its offer point.

QM_SHOW_ALL=1 shows the hidden parts (ships, spots, cards, badges) to look at
them in a screenshot.
"""
import math
import os

from scene_panel import rect, text

SHOW_ALL = os.environ.get("QM_SHOW_ALL") == "1"

GOLD = [1.0, 0.86, 0.30, 1]
SPEED = 15  # the ships' cruising speed (the code's own constant)
# Seconds each ship rests at its rest point before its next lap. A bonus is about
# a minute of income, so the rest sets how much an accepting player gains: with
# about 6 minutes a lap for the fishing boat and 15.5 for the oil ship (rest,
# sailing, the ad and the work together) the bonuses are a little over a
# quarter of the money earned (docs/economy.md).
FISH_REST = 330
OIL_REST = 900

# The route markers' places along each route (fractions of its length).
FISH_STOPS = {"offer": 0.35, "fishing": 0.6, "rest": 0.85}
OIL_STOPS = {"offer": 0.06, "oil": 0.75, "rest": 0.9}
ISLAND_JUMP = 0.26  # where an island purchase puts the fishing boat

# Loops (cx, cz, rx, rz, start degrees): counter-clockwise seen from above,
# starting at `start`. Each keeps to open water in the view of its stage:
#   stage 1: the band north of the lanes' loops (z 25 and less) and south of
#            the second island's cover;
#   stage 2: west of the second island, north of its dock boats' loops;
#   stage 3 and 4: east of the lanes, north of the oil island's tankers.
FISH_ROUTES = [
    ("fisherman_first_road", (0.0, 30.6, 19.0, 3.2, 90.0)),
    ("fisherman_second_road", (-27.0, 41.0, 5.5, 6.5, 270.0)),
    ("third_second_road", (31.0, -20.0, 6.0, 10.0, 90.0)),
]
# The oil ship's loop: west of the lanes, north of the oil island's west tanker.
OIL_ROUTE = ("oil_ship_road", (-27.0, -31.0, 5.0, 8.0, 0.0))
ROUTE_POINTS = 28
SPOT_INSET = 3.2  # a spot's centre lies this far inside its loop from the work point


def r3(v):
    return [round(float(x), 3) for x in v]


def shown(flag):
    return True if SHOW_ALL else flag


def mesh(name):
    return {"mesh_renderer": {"mesh": name}}


# ---- routes --------------------------------------------------------------------------

def loop_points(cx, cz, rx, rz, start):
    pts = []
    for i in range(ROUTE_POINTS):
        a = math.radians(start) + 2 * math.pi * i / ROUTE_POINTS
        pts.append([cx + rx * math.cos(a), 0.0, cz + rz * math.sin(a)])
    return pts


def point_at(loop, t):
    """The point at fraction t of the loop's length (the closed polyline through
    its points, close enough to the spline through them)."""
    cx, cz, rx, rz, start = loop
    fine = [(cx + rx * math.cos(a), cz + rz * math.sin(a))
            for a in (math.radians(start) + 2 * math.pi * i / 720 for i in range(721))]
    seg = [math.dist(fine[i], fine[i + 1]) for i in range(720)]
    goal, run = t * sum(seg), 0.0
    for i, s in enumerate(seg):
        if run + s >= goal:
            f = (goal - run) / s if s else 0
            return (fine[i][0] + f * (fine[i + 1][0] - fine[i][0]), fine[i][1] + f * (fine[i + 1][1] - fine[i][1]))
        run += s
    return fine[-1]


def inside_of(loop, t, inset):
    """A point `inset` inside the loop from its point at t, towards the centre."""
    cx, cz = loop[0], loop[1]
    x, z = point_at(loop, t)
    d = math.hypot(cx - x, cz - z) or 1
    return [x + (cx - x) * inset / d, 0.0, z + (cz - z) * inset / d]


def route(name, loop, component, stops):
    children = [{"name": f"{name}_{stop}", "components": {"route_marker": {"at": at, "component": component, "op": op}}}
                for stop, (at, op) in stops.items()]
    return {"name": name,
            "components": {"spline_path": {"points": [r3(p) for p in loop_points(*loop)], "closed": True}},
            "children": children}


def fish_route(name, loop):
    stops = {"offer": (FISH_STOPS["offer"], "fish_first_stop"),
             "fishing": (FISH_STOPS["fishing"], "fisherman_second_stop"),
             "rest": (FISH_STOPS["rest"], "fish_finish")}
    return route(name, loop, "fisherman_boat_scr", stops)


def oil_route():
    name, loop = OIL_ROUTE
    stops = {"offer": (OIL_STOPS["offer"], "oil_first_stop"),
             "oil": (OIL_STOPS["oil"], "oil_second_stop"),
             "rest": (OIL_STOPS["rest"], "oil_finish_stop")}
    return route(name, loop, "oil_ship_scr", stops)


# ---- the fishing boat ----------------------------------------------------------------

ANCHORS = ["first_fish_point_pos", "second_fish_point_pos", "third_fish_point_pos"]
# Five fish leaping out of the spot: (x, y, z, pitch, yaw), local to the spot;
# drawn large enough to read from the stage cameras.
FISH = [(-0.9, 0.7, 0.3, -38, 20), (0.8, 0.9, -0.6, 30, 140), (0.2, 0.6, 1.0, -20, 260),
        (-0.5, 1.0, -1.0, 42, 80), (1.1, 0.5, 0.7, -28, 300)]
FISH_SCALE = 2.2


def fish_ship():
    name, loop = FISH_ROUTES[0]
    x, z = point_at(loop, 0)
    return {
        "name": "fish_ship",
        "shown": shown(False),
        "position": r3([x, 0, z]),
        "components": {
            "path_follower": {"path": name, "speed": SPEED, "end_action": "loop", "face_path": True, "position": 0},
            "fisherman_boat_scr": {
                "uitransform": "fish_ship/ui_point",
                "video_uiuse": "fish_video_uiuse",
                "fisherman_option_ui": "fish_offer",
                "fish_image": "fish_image",
                "fishs": [f"fish_{k + 1}" for k in range(len(FISH))],
                "wait_time": FISH_REST,
                "fish_point": "fish_point",
                "first_fish_point_pos": ANCHORS[0],
                "second_fish_point_pos": ANCHORS[1],
                "third_fish_point_pos": ANCHORS[2],
                "fisherman_first_road": FISH_ROUTES[0][0],
                "fisherman_second_road": FISH_ROUTES[1][0],
                "third_second_road": FISH_ROUTES[2][0],
                "click_2": "fish_click_2",
                "oil_ship": "oil_ship",
            },
        },
        "children": [
            # Child 0 turns while the boat fishes: the net crane, over the deck amidships.
            {"name": "net_crane", "position": [0, 0.39, -0.55], "scale": 1.3, "components": mesh("trawler_crane")},
            {"name": "model", "scale": 1.3, "components": mesh("trawler_1")},
            {"name": "ui_point", "position": [0, 7.0, 0]},
        ],
    }


def fish_spot():
    """The spot (moved onto the current route's anchor) with its fish, and the anchors."""
    fish = [{"name": f"fish_{k + 1}", "shown": shown(False), "position": [x, y, z], "rotation": [p, yaw, 0],
             "scale": FISH_SCALE, "components": mesh("fish_jump")} for k, (x, y, z, p, yaw) in enumerate(FISH)]
    first = inside_of(FISH_ROUTES[0][1], FISH_STOPS["fishing"], SPOT_INSET)
    spot = {"name": "fish_point", "shown": shown(False), "position": r3(first),
            "components": mesh("fish_spot"), "children": fish}
    anchors = [{"name": a, "position": r3(inside_of(loop, FISH_STOPS["fishing"], SPOT_INSET))}
               for a, (_, loop) in zip(ANCHORS, FISH_ROUTES)]
    return [spot, {"name": "fish_spot_anchors", "children": anchors}]


# ---- the oil ship --------------------------------------------------------------------

WORK_SECONDS = 2.4  # one loop of the work animation


def work_animation():
    """The oil ship's controller: one looping state in which the pump jack nods
    twice, the drill string turns once and the flare flickers. The ship pauses
    it (speed 0) except while it works."""
    half = WORK_SECONDS / 4
    nod = [[round(k * half, 3), [18 if k % 2 == 0 else -18, 0, 0]] for k in range(5)]
    turn = [[round(k * WORK_SECONDS / 3, 3), [0, 120 * k, 0]] for k in range(4)]
    flicker = [[round(k * WORK_SECONDS / 8, 3), [f, f * 1.2, f]]
               for k, f in enumerate([1.0, 1.18, 0.9, 1.12, 0.95, 1.2, 0.88, 1.1, 1.0])]
    return {"entry": "work", "speed": 0, "states": [{
        "name": "work", "length": WORK_SECONDS, "loop": True, "tracks": [
            {"path": "pump_beam", "channel": "rotation", "keys": nod},
            {"path": "drill", "channel": "rotation", "keys": turn},
            {"path": "flame", "channel": "scale", "keys": flicker},
        ]}]}


def oil_ship():
    name, loop = OIL_ROUTE
    x, z = point_at(loop, 0)
    return {
        "name": "oil_ship",
        "shown": shown(False),
        "position": r3([x, 0, z]),
        "components": {
            "path_follower": {"path": name, "speed": SPEED, "end_action": "loop", "face_path": True, "position": 0},
            "oil_ship_scr": {
                "uitransform": "oil_ship/ui_point",
                "video_uiuse": "oil_video_uiuse",
                "oil_ship_option_ui": "oil_offer",
                "oil_image": "oil_image",
                "OilPoint": "OilPoint",
                "wait_time": OIL_REST,
                "fisher_boat": "fish_ship",
            },
            "animator": work_animation(),
        },
        "children": [
            {"name": "model", "components": mesh("oilship_1")},
            {"name": "rig", "components": mesh("oilship_rig")},
            {"name": "pump_beam", "position": [0, 1.42, -0.6], "components": mesh("oilship_beam")},
            {"name": "drill", "position": [0, 0.77, 1.1], "components": mesh("oilship_drill")},
            {"name": "flame", "position": [0.62, 2.0, 1.9], "components": mesh("oil_flame")},
            {"name": "ui_point", "position": [0, 9.0, 0]},
        ],
    }


def oil_spot():
    x, _, z = inside_of(OIL_ROUTE[1], OIL_STOPS["oil"], SPOT_INSET + 0.4)
    return {"name": "OilPoint", "shown": shown(False), "position": r3([x, 0, z]), "components": mesh("oil_spot")}


# ---- screen parts --------------------------------------------------------------------

CARD_SIZE = [380, 360]
CARD_AT = [0, 40]  # from the middle of the screen
BADGE_SIZE = [64, 64]
RING_SIZE = [72, 72]   # round the badge
HAND_SIZE = [50, 65]   # hand.svg at 0.5; its fingertip is the bottom centre
HAND_AT = [-46, -46]   # below left of the badge, turned to point at its corner
BOB_REST = [0, -28]    # the oil badge bobs from here 56 up, through its ring
# Where the holders wait until their ship first places them: mid-screen, well
# clear of the banner strip and the upgrade panel.
HOLDER_AT = [270, 480, 0]


def offer_card(name, ship, component, sprite, art, title, amount_font, onay, red):
    """An offer card: child 2 is the amount label (the ships write it)."""
    button = {"target": ship, "component": component}
    return {
        "name": name,
        "shown": shown(False),
        "position": CARD_AT + [0],
        "components": {"ui_rect": rect(CARD_SIZE, raycast=True), "ui_image": {"sprite": sprite, "shadow": True}},
        "children": [
            {"name": f"{name}_title", "position": [0, 146, 0],
             "components": text(title, [264, 44], 30, [1, 1, 1, 1], 3)},  # clear of the close button
            {"name": f"{name}_art", "position": [0, 68, 0],
             "components": {"ui_rect": rect([130, 95]), "ui_image": {"sprite": art}}},
            {"name": f"{name}_amount", "position": [0, -44, 0],
             "components": text("0$", [300, 66], amount_font, GOLD, 3, shadow=True)},
            {"name": f"{name}_onay", "position": [0, -126, 0],
             "components": {"ui_rect": rect([240, 76], raycast=True), "ui_image": {"sprite": "button_watch"},
                            "ui_button": dict(button, op=onay)},
             "children": [{"name": f"{name}_onay_text", "position": [30, 4, 0],
                           "components": text("Collect", [150, 50], 32, [1, 1, 1, 1], 3)}]},
            {"name": f"{name}_red", "position": [168, 158, 0],
             "components": {"ui_rect": rect([64, 64], raycast=True), "ui_image": {"sprite": "button_close"},
                            "ui_button": dict(button, op=red)}},
            {"name": f"{name}_caption", "position": [0, 3, 0],
             "components": text("Watch a video for this bonus", [320, 28], 19, [0.2, 0.3, 0.45, 1], 0)},
        ],
    }


def badge(name, ship, component, op, extra=None):
    comps = {"ui_rect": rect(BADGE_SIZE, raycast=True), "ui_image": {"sprite": "ad_badge"},
             "ui_button": {"target": ship, "component": component, "op": op}}
    comps.update(extra or {})
    return comps


def waiting_mark(name):
    """The badge's child 0: a clock at its lower right, shown by the ship while
    the reward of an accepted video is on its way."""
    return {"name": f"{name}_waiting", "position": [24, -24, 0], "shown": False,
            "components": {"ui_rect": rect([26, 26]), "ui_image": {"sprite": "state_wait"}}}


def floating_parts():
    """The badges, the tap hand and the work rings, drawn under the upgrade panel.
    The ships move each holder; the rings follow the ships by themselves."""
    fish_badge = {"name": "fish_video_holder", "position": HOLDER_AT, "children": [
        {"name": "fish_video_uiuse", "shown": shown(False),
         "components": badge("fish_video_uiuse", "fish_ship", "fisherman_boat_scr", "fish_button_click"),
         "children": [waiting_mark("fish_video_uiuse")]}]}
    fish_hand = {"name": "fish_click_holder", "position": HOLDER_AT, "children": [
        {"name": "fish_click_2", "shown": shown(False),
         "components": {"clicker_panel_scr": {"hand": "fish_click_hand"}},
         "children": [{"name": "fish_click_hand", "position": HAND_AT + [0],
                       "rotation": [0, 0, 135],
                       "components": {"ui_rect": rect(HAND_SIZE), "ui_image": {"sprite": "hand"}}}]}]}
    # The ring's holder follows the boat also while the ring is hidden: the tap
    # hand is placed on the ring's screen point from the offer on.
    fish_ring = {"name": "fish_image_holder", "position": HOLDER_AT, "components": {"ui_follow": {"target": "fish_ship/ui_point"}},
                 "children": [{"name": "fish_image", "shown": shown(False),
                               "components": {"ui_rect": rect(RING_SIZE),
                                              "ui_image": {"sprite": "progress_ring", "color": [0.37, 0.88, 0.78, 1],
                                                           "fill_method": "radial", "fill_amount": 1}}}]}
    oil_badge = {"name": "oil_video_holder", "position": HOLDER_AT, "children": [
        {"name": "oil_video_uiuse", "shown": shown(False), "position": BOB_REST + [0],
         "components": badge("oil_video_uiuse", "oil_ship", "oil_ship_scr", "oil_ship_button_click",
                             {"oilship_button_ui_scr_2": {}}),
         "children": [waiting_mark("oil_video_uiuse")]}]}
    # Never hidden: drawn only while its fill is above 0 (from the offer to the end of the work).
    oil_ring = {"name": "oil_image",
                "components": {"ui_rect": rect(RING_SIZE),
                               "ui_image": {"sprite": "progress_ring", "color": [1.0, 0.78, 0.24, 1],
                                            "fill_method": "radial", "fill_amount": 0},
                               "ui_follow": {"target": "oil_ship/ui_point"}}}
    return [fish_ring, oil_ring, fish_badge, oil_badge, fish_hand]


def offer_cards():
    """Drawn over everything else on the screen."""
    return [
        offer_card("fish_offer", "fish_ship", "fisherman_boat_scr", "offer_card_fish", "art_fishing", "Fishing Boat",
                   54, "fish_onay_click", "fish_red_click"),
        offer_card("oil_offer", "oil_ship", "oil_ship_scr", "offer_card_oil", "art_oil", "Oil Ship",
                   44, "oil_ship_onay_click", "oil_ship_red_click"),
    ]


def route_objects():
    """The ships' routes (points in world units)."""
    return [fish_route(n, loop) for n, loop in FISH_ROUTES] + [oil_route()]


def objects():
    """World objects: the routes, both ships, the fishing spot and the oil strike."""
    routes = {"name": "special_ship_routes", "children": route_objects()}
    return [routes, fish_ship(), oil_ship(), oil_spot()] + fish_spot()
