"""The first-run tutorial's screen layer, as Canvas children for
tools/make_game_scene.py (appended after the upgrade panel and the money bar,
so everything here draws above them), and the flying-coin template.

Units are canvas units (540 x 960 reference, origin bottom-left, y up). The
object names are looked up by tutorial_scr, tutorial_arrow and
clicker_panel_scr, so they stay exactly as they are, misspellings included.

Only direct children of a canvas follow their anchors, so "tutorial_ui"
carries a canvas of its own: its groups below are anchored to a corner, an
edge or the middle of the screen and their contents keep their places next to
the guide, the upgrade panel or the balance whatever the window's shape.

Environment switches (all off by default):
  QM_NO_TUTORIAL_SCR=1  leave out the tutorial's own components
                        (tutorial_arrow, clicker_panel_scr, ui_follow)
  QM_SHOW_ALL=1         show every hidden part, with sample text, to look at
                        the layout in a screenshot
"""
import os

from scene_panel import BANNER_HEIGHT, NAVY, PANEL_TOP, ROAD_CARD, rect

GOLD = [1.0, 0.86, 0.30, 1]

SHOW_ALL = os.environ.get("QM_SHOW_ALL") == "1"
NO_SCRIPTS = os.environ.get("QM_NO_TUTORIAL_SCR") == "1"
UI_FOLLOW = not NO_SCRIPTS  # the hand keeps to the first boat

# Big enough to cover any window: the canvas is 540 x 960 at the reference
# shape and grows only along the window's longer side.
COVER = [8000, 8000]

# The guide: its group is anchored bottom-right, away from the road card at
# the lower left that the arrow points at (positions here are from the
# screen's lower right corner). The sprite is 260 x 340 and drawn a little
# smaller; it slides in from car_pos_2 (just off the right edge) to car_pos
# (lower right, its feet on the upgrade panel's top edge).
GUIDE_SIZE = [228, 298]
CAR_POS = [-118, PANEL_TOP + 156]
CAR_POS_2 = [170, PANEL_TOP + 156]
# The bubble sits above the guide's left shoulder; its tail (lower right of
# bubble.svg) points at the guide's cap. The text goes in the body, the
# bubble's upper 192 of 230 units.
BUBBLE_AT = [-322, 598 + BANNER_HEIGHT]
BUBBLE_SIZE = [400, 230]
TEXT_AT = [0, 19]
TEXT_SIZE = [360, 160]
TEXT_FONT = 28
# The tap prompt under the bubble's left half, beside the guide; its words
# fill the pill right of the hand disc (x 84..290 of tap_prompt.svg's 300,
# drawn at 0.88). It breathes up to PROMPT_MAX_SCALE: at that size it keeps
# PROMPT_MARGIN from the screen's left edge on the narrowest screen (540
# wide) and stays clear of the guide's rect.
PROMPT_SIZE = [264, 74]
PROMPT_MAX_SCALE = 1.1
PROMPT_MARGIN = 16
PROMPT_AT = [-(540 - PROMPT_MARGIN - PROMPT_SIZE[0] * PROMPT_MAX_SCALE / 2), 438 + BANNER_HEIGHT]
PROMPT_TEXT_AT = [33, 2]
PROMPT_TEXT_SIZE = [190, 54]
PROMPT_FONT = 21

# ROAD_CARD: the road card of the upgrade panel, relative to the bottom
# centre of the screen (tools/scene_panel.py).
FRAME_SIZE = [128, 160]  # the highlight's inside: 5 units of air round the card
ARROW_SIZE = [72, 88]
# The arrow's tip is 5 units above its rect's bottom; at arrow_pos_1 it sits
# just above the frame's halo, at arrow_pos_2 25 higher.
ARROW_POS_1 = [ROAD_CARD[0], ROAD_CARD[1] + FRAME_SIZE[1] / 2 + 20 + ARROW_SIZE[1] / 2 - 5 + 4]
ARROW_POS_2 = [ARROW_POS_1[0], ARROW_POS_1[1] + 25]

# The tapping hand: ui_follow keeps click_hand_image 60 above the first
# boat's screen point; the fingertip hangs 40 below it and the flash is on
# the boat. hand.svg's fingertip is at (47, 126) of 100 x 130.
HAND_SIZE = [100, 130]
HAND_AT = [3, 21]
TIK_AT = [0, -58]
TIK_SIZE = [96, 96]
# Where the hand waits before ui_follow moves it (the first boat's lane is
# the upper left one), relative to the middle of the screen.
HAND_DEFAULT = [-120, 200]

# The spotlight of the last stage (spotlight.svg: a clear middle out to 50
# units, dark from 112 to its edges) and where it waits before ui_follow puts
# it on the first boat, relative to the middle of the screen. Centred on the
# boat it still covers a screen 3000 units wide (a 960 x 540 window is 1707).
SPOT_SIZE = 6000
SPOT_DEFAULT = [HAND_DEFAULT[0], HAND_DEFAULT[1] - 60]

COIN_SIZE = [44, 44]


def hidden(o, shown=False):
    """Marks `o` hidden at start (unless QM_SHOW_ALL)."""
    if not shown and not SHOW_ALL:
        o["shown"] = False
    return o


def tab_button():
    return {"target": "Main Camera", "component": "tutorial_scr", "op": "tab_click"}


def group(name, anchor, children):
    """An invisible element pinned to `anchor` of the screen holding `children`."""
    return {"name": name, "position": [0, 0, 0],
            "components": {"ui_rect": rect([10, 10], anchor=list(anchor))}, "children": children}


def overlays():
    dim = {
        "name": "caracter_panel",
        "components": {
            "ui_rect": rect(COVER, raycast=False),
            # tutorial_scr fades the alpha in; it starts clear.
            "ui_image": {"color": [94 / 255, 94 / 255, 94 / 255, 0.35 if SHOW_ALL else 0], "corner_radius": 0},
        },
    }
    # The last darkening leaves the boat to tap lit: a dark square with a soft
    # round hole, kept on the first boat; tutorial_scr fades its colour in.
    components = {
        "ui_rect": rect([SPOT_SIZE, SPOT_SIZE], raycast=False),
        "ui_image": {"sprite": "spotlight", "color": [0, 0, 0, 0]},
    }
    if UI_FOLLOW:
        components["ui_follow"] = {"target": "player_1_first"}
    dark = hidden({
        "name": "sprite_obj",
        "position": SPOT_DEFAULT + [0],
        "components": components,
    })
    return [dim, dark]


def label(name, sample=""):
    return {
        "name": name,
        "position": TEXT_AT + [0],
        "components": {
            "ui_rect": rect(TEXT_SIZE),
            # tutorial_scr types the lines in one after another, hiding each in turn.
            "ui_text": {"text": sample if SHOW_ALL else "", "font_size": TEXT_FONT, "color": NAVY, "wrap": True},
        },
    }


def guide_group():
    longest = "These boats will pay you! You can make them move faster by tapping on them"
    bubble = hidden({
        "name": "bobble",
        "position": BUBBLE_AT + [0],
        "scale": 1,
        "components": {
            "ui_rect": rect(BUBBLE_SIZE),
            "ui_image": {"sprite": "bubble"},
            "ui_button": tab_button(),
        },
        "children": [label("first_text_ui", longest), label("second_text_ui"), label("third_text_ui"),
                     label("fourth_text_ui"), label("fifth_text_ui")],
    })
    prompt = hidden({
        "name": "tap_to_continue_image",
        "position": PROMPT_AT + [0],
        "components": {
            "ui_rect": rect(PROMPT_SIZE),
            "ui_image": {"sprite": "tap_prompt"},
            "ui_button": tab_button(),
        },
        "children": [{
            "name": "tap_to_continue_text",
            "position": PROMPT_TEXT_AT + [0],
            "components": {
                "ui_rect": rect(PROMPT_TEXT_SIZE),
                "ui_text": {"text": "Tap to continue", "font_size": PROMPT_FONT, "color": NAVY},
            },
        }],
    })
    guide = {
        "name": "caracter_image",
        "position": (CAR_POS if SHOW_ALL else CAR_POS_2) + [0],
        "components": {"ui_rect": rect(GUIDE_SIZE), "ui_image": {"sprite": "guide"}},
    }
    return group("guide_group", [1, 0], [
        {"name": "car_pos", "position": CAR_POS + [0]},
        {"name": "car_pos_2", "position": CAR_POS_2 + [0]},
        guide, bubble, prompt,
    ])


def frame(name, size, width, color):
    """A hollow rectangle of four rounded bars, `width` thick, just outside
    a rect of `size`, centred on its parent."""
    w, h = size
    half = width / 2
    bars = [("top", [0, h / 2 + half], [w + 2 * width, width]), ("bottom", [0, -h / 2 - half], [w + 2 * width, width]),
            ("left", [-w / 2 - half, 0], [width, h]), ("right", [w / 2 + half, 0], [width, h])]
    return [{"name": f"{name}_{side}", "position": at + [0],
             "components": {"ui_rect": rect(bar), "ui_image": {"color": color, "corner_radius": half}}}
            for side, at, bar in bars]


def arrow_group():
    # A gold frame hugging the road card (118 x 150) inside a soft halo;
    # drawn over the panel, so it stays hollow and the card shows through.
    effect = hidden({
        "name": "ui_effect",
        "position": ROAD_CARD + [0],
        "components": {"ui_rect": rect(FRAME_SIZE)},
        "children": frame("ui_effect_halo", [FRAME_SIZE[0] + 6, FRAME_SIZE[1] + 6], 12, [1.0, 0.95, 0.62, 0.4])
        + frame("ui_effect_frame", FRAME_SIZE, 7, GOLD),
    })
    arrow_components = {"ui_rect": rect(ARROW_SIZE), "ui_image": {"sprite": "arrow"}}
    if not NO_SCRIPTS:
        arrow_components["tutorial_arrow"] = {"arrow_pos_1": "arrow_pos_1", "arrow_pos_2": "arrow_pos_2"}
    arrow = hidden({"name": "tutoriol_arrow", "position": ARROW_POS_1 + [0], "components": arrow_components})
    return group("arrow_group", [0.5, 0], [
        effect,
        {"name": "arrow_pos_1", "position": ARROW_POS_1 + [0]},
        {"name": "arrow_pos_2", "position": ARROW_POS_2 + [0]},
        arrow,
    ])


def coin_group():
    """The coin shower's spawn point in the middle of the screen; the coins
    (template money_ui) are cloned into this group, after the burst, so they
    fly over it."""
    burst = hidden({
        "name": "money_ui_2",
        "components": {"ui_rect": rect([240, 240])},
        "children": [
            {"name": "money_ui_2_glow",
             "components": {"ui_rect": rect([210, 210]),
                            "ui_image": {"color": [1.0, 0.88, 0.36, 0.35], "corner_radius": 105}}},
            {"name": "money_ui_2_ring",
             "components": {"ui_rect": rect([230, 230]), "ui_image": {"sprite": "ring", "color": GOLD}}},
            {"name": "money_ui_2_halo",
             "components": {"ui_rect": rect([280, 280]),
                            "ui_image": {"sprite": "ring", "color": [1.0, 0.95, 0.62, 0.5]}}},
            {"name": "money_ui_2_text", "position": [0, -138, 0],
             "components": {"ui_rect": rect([220, 64]),
                            "ui_text": {"text": "+100", "font_size": 56, "color": [1.0, 0.86, 0.25, 1],
                                        "outline": 4, "outline_color": NAVY, "shadow": True}}},
        ],
    })
    return group("coin_group", [0.5, 0.5], [burst, {"name": "money_ui_pos", "position": [0, 0, 0]}])


def hand_group():
    components = {"ui_rect": rect(HAND_SIZE, anchor=[0.5, 0.5])}
    if not NO_SCRIPTS:
        components["clicker_panel_scr"] = {"hand": "click_hand_image/hand", "hand_tik": "click_hand_image/tik"}
    if UI_FOLLOW:
        components["ui_follow"] = {"target": "player_1_first", "offset": [0, 60]}
    return hidden({
        "name": "click_hand_image",
        "position": HAND_DEFAULT + [0],
        "components": components,
        "children": [
            hidden({"name": "tik", "position": TIK_AT + [0],
                    "components": {"ui_rect": rect(TIK_SIZE), "ui_image": {"sprite": "tap_mark"}}}),
            {"name": "hand", "position": HAND_AT + [0],
             "components": {"ui_rect": rect(HAND_SIZE), "ui_image": {"sprite": "hand"}}},
        ],
    })


def canvas_objects():
    """The tutorial layer: one Canvas child, "tutorial_ui", drawn in this
    order: the two screen dimmers, the tapping hand, the guide with bubble
    and prompt, the road card's highlight and arrow (at the lower left, across
    the screen from the guide), and the coin shower on top."""
    return [{
        "name": "tutorial_ui",
        "components": {"canvas": {"reference_size": [540, 960]}},
        "children": overlays() + [hand_group(), guide_group(), arrow_group(), coin_group()],
    }]


def templates():
    """money_ui: one flying coin of the tutorial's gift, cloned 20 times
    under money_ui_pos's parent."""
    return [{
        "name": "money_ui",
        "components": {"ui_rect": rect(COIN_SIZE), "ui_image": {"sprite": "coin"}},
    }]
