"""The upgrade panel at the bottom of the screen and the sound toggle, as
Canvas children for tools/make_game_scene.py.

Units are canvas units (540 x 960 reference, y up). The object names marked
"read by ui_scr" are looked up by the game code; the rest are free.

The sprites are rasterised from assets/ui/*.svg at build time
(cmake/ui_sprites.cmake); a sprite name here is the SVG's file name without
the extension.
"""

NAVY = [0.12, 0.20, 0.32, 1]  # the outline colour of all UI art
PRICE_COLOR = [1.0, 0.93, 0.55, 1]

# The ad banner's strip along the bottom edge (the house network's 320 x 50,
# src/platform/backends/house_ads.hpp): every control sits above it.
BANNER_HEIGHT = 50

CARD_SIZE = [118, 150]
# Card centres 132 apart: 14 units of air between cards at rest, and still
# 2 between two neighbours that ui_scr has scaled to 1.1 (affordable).
CARD_PITCH = 132
CARD_Y = 20 + BANNER_HEIGHT / 2  # card centre above the panel's centre

# The tray's lower 30 units hang below the screen so that only its top corners
# show rounded; it reaches down behind the banner, its cards sit above it.
PANEL_SIZE = [540, 224 + BANNER_HEIGHT]
# The panel's centre above the bottom edge.
PANEL_Y = 82 + BANNER_HEIGHT / 2

# Offsets inside a card, from its centre (they follow the card face art,
# assets/ui/card_*.svg: header band 71..43, price well -18..-60 by -52..52).
CAPTION_Y = 57
ICON_Y = 12
ICON_SIZE = 58
BADGE_AT = [30, -12]
PRICE_Y = -39
# The coin sits on the well's left end; the label fills the rest: "999.9K" at
# font 29 (84 units with its outline) fits, "Need Island" at 22 breaks in two.
PRICE_ICON_X = -44
PRICE_ICON_SIZE = 24
PRICE_TEXT_X = 10
PRICE_TEXT_SIZE = [82, 46]  # two lines of a message at 22 fit
LOCK_SIZE = [30, 32]  # the island card's padlock, in the middle of the well
# The card's state, told by more than its colour: a badge at the picture's
# upper right (ui_scr picks state_ready, state_wait, state_need or state_max)
# and, while saving up, a bar under the price well filling towards the price.
STATE_BADGE_AT = [40, 18]  # from the picture's centre
STATE_BADGE_SIZE = [26, 26]
PROGRESS_Y = -28  # from the price holder's centre: between the well and the card's edge
PROGRESS_SIZE = [84, 6]

# (prefix read by ui_scr, caption object, caption text, art name)
UPGRADES = [
    ("add_road", "add_canal_text", "Add Canal", "road"),
    ("add_boat", "add_boat_text", "Add Boat", "boat"),
    ("income", "income_text", "Income", "income"),
    ("add_island", "add_island_text", "New Island", "island"),
]

# Top edge of the tray and the road card's centre, from the bottom centre of the screen.
PANEL_TOP = PANEL_Y + PANEL_SIZE[1] / 2
FIRST_CARD_X = -CARD_PITCH * (len(UPGRADES) - 1) / 2
ROAD_CARD = [FIRST_CARD_X, PANEL_Y + CARD_Y]


def rect(size, **extra):
    r = {"size": list(size)}
    r.update(extra)
    return r


def text(t, size, font, color, outline=2.5, **extra):
    """A label's ui_rect and ui_text, outlined in the UI's navy."""
    c = {"text": t, "font_size": font, "color": color, "outline": outline, "outline_color": NAVY}
    c.update(extra)
    return {"ui_rect": rect(size), "ui_text": c}


def caption(name, text):
    return {
        "name": name,
        "position": [0, CAPTION_Y, 0],
        "components": {
            "ui_rect": rect([112, 28]),
            "ui_text": {"text": text, "font_size": 18, "color": [1, 1, 1, 1], "outline": 2.5,
                        "outline_color": NAVY},
        },
    }


def progress_bar(prefix):
    """The saving-up bar: a dark track and its fill (child 0), which ui_scr
    fills to the balance's share of the price."""
    return {
        "name": f"{prefix}_progress",
        "position": [0, PROGRESS_Y, 0],
        "shown": False,
        "components": {"ui_rect": rect(PROGRESS_SIZE),
                       "ui_image": {"color": [0.04, 0.09, 0.18, 0.85], "corner_radius": PROGRESS_SIZE[1] / 2}},
        "children": [{
            "name": f"{prefix}_progress_fill",
            "components": {"ui_rect": rect(PROGRESS_SIZE),
                           "ui_image": {"color": PRICE_COLOR, "corner_radius": PROGRESS_SIZE[1] / 2,
                                        "fill_method": "horizontal", "fill_amount": 0}},
        }],
    }


def price_holder(prefix):
    """The coin, the price label and the saving-up bar; ui_scr reads the coin
    as child 0 and the bar as child 2 (src/game/scene_roles.hpp)."""
    return {
        "name": f"{prefix}_price",
        "position": [0, PRICE_Y, 0],
        "components": {"ui_rect": rect([104, 42])},
        "children": [
            {
                "name": f"{prefix}_price_icon",
                "position": [PRICE_ICON_X, 0, 0],
                "components": {"ui_rect": rect([PRICE_ICON_SIZE, PRICE_ICON_SIZE]), "ui_image": {"sprite": "coin"}},
            },
            {
                "name": f"{prefix}_money_text",  # read by ui_scr
                "position": [PRICE_TEXT_X, 0, 0],
                "components": {
                    "ui_rect": rect(PRICE_TEXT_SIZE),
                    # ui_scr writes prices at 29 and messages ("Need Canal") at 22.
                    "ui_text": {"text": "0", "font_size": 29, "color": PRICE_COLOR, "outline": 2.5,
                                "outline_color": [0.04, 0.09, 0.18, 1], "wrap": True},
                },
            },
            progress_bar(prefix),
        ],
    }


def card(prefix, caption_name, caption_text, art, x):
    badge = {
        "name": f"{prefix}_money_icon",  # read by ui_scr
        "position": BADGE_AT + [0],
        "components": {"ui_rect": rect([30, 30]), "ui_image": {"sprite": "coin_badge"}},
    }
    price = price_holder(prefix)
    lower = [badge, price]
    components = {
        "ui_rect": rect(CARD_SIZE),
        # ui_scr tints this white (affordable) or grey half-transparent.
        "ui_image": {"sprite": f"card_{art}", "corner_radius": 21, "shadow": True},
        "ui_button": {"target": "Main Camera", "component": "ui_scr",
                      "down_op": f"{prefix}_button_click_down", "op": f"{prefix}_button_click_Up"},
    }
    if prefix == "add_island":
        # ui_scr hides the price group (and the "Need Canal" it writes into
        # it) while the next island is out of reach; a padlock stands in the
        # empty well meanwhile, greyed with the card.
        lower = [badge, {"name": "add_island_price_group", "children": [price]},
                 {"name": "add_island_lock", "position": [0, PRICE_Y, 0], "shown": False,
                  "components": {"ui_rect": rect(LOCK_SIZE),
                                 "ui_image": {"sprite": "padlock", "tint_with_parent": True}}}]
        components["ui_stand_in"] = {"stands_for": "add_island_price_group", "stand_in": "add_island_lock"}
    return {
        "name": f"{prefix}_cerceve",  # read by ui_scr
        "position": [x, CARD_Y, 0],
        "components": components,
        "children": [
            caption(caption_name, caption_text),
            {
                "name": f"{prefix}_icon",  # read by ui_scr
                "position": [0, ICON_Y, 0],
                "components": {"ui_rect": rect([ICON_SIZE, ICON_SIZE]), "ui_image": {"sprite": f"icon_{art}"}},
                # ui_scr reads the state badge as the picture's child 0.
                "children": [{
                    "name": f"{prefix}_state",
                    "position": STATE_BADGE_AT + [0],
                    "components": {"ui_rect": rect(STATE_BADGE_SIZE), "ui_image": {"sprite": "state_wait"}},
                }],
            },
        ] + lower,
    }


def panel():
    """The upgrade panel: a tray at the bottom centre of the screen holding
    the road, boat, income and island cards, left to right."""
    first = FIRST_CARD_X
    cards = [card(p, cn, ct, art, first + i * CARD_PITCH) for i, (p, cn, ct, art) in enumerate(UPGRADES)]
    return {
        "name": "ui_panel",
        "position": [0, PANEL_Y, 0],
        "components": {
            # raycast: a press in the gaps between cards stays off the boats behind.
            "ui_rect": rect(PANEL_SIZE, anchor=[0.5, 0.0], raycast=True),
            "ui_image": {"color": [0.10, 0.23, 0.42, 0.72], "corner_radius": 30, "shadow": True},
        },
        "children": cards,
    }


def sound_button(name, sprite, op, shown):
    o = {
        "name": name,
        "position": [-44, -44, 0],
        "components": {
            "ui_rect": rect([64, 64], anchor=[1.0, 1.0]),
            "ui_image": {"sprite": sprite},
            "ui_button": {"target": "Main Camera", "component": "ui_scr", "op": op},
        },
    }
    if not shown:
        o["shown"] = False
    return o


def sound_buttons():
    """The sound toggle in the top-right corner: two buttons in one place,
    of which ui_scr shows the one for the current setting."""
    return [
        sound_button("sound_on_img", "sound_on", "sound_off_click", True),
        sound_button("sound_off_img", "sound_off", "sound_on_click", False),
    ]


# The caption of a sound cue (caption_scr): a strip just above the tray.
CAPTION_BAR_SIZE = [400, 48]
CAPTION_BAR_Y = PANEL_TOP + 34  # its centre above the bottom edge


def caption_bar():
    """Where caption_scr writes the caption of a meaningful sound cue (the
    captions setting on); hidden while none is up."""
    return {
        "name": "caption_panel",
        "position": [0, CAPTION_BAR_Y, 0],
        "shown": False,
        "components": {
            "ui_rect": rect(CAPTION_BAR_SIZE, anchor=[0.5, 0.0]),
            "ui_image": {"color": [0.04, 0.09, 0.18, 0.86], "corner_radius": CAPTION_BAR_SIZE[1] / 2, "shadow": True},
        },
        "children": [{
            "name": "caption_text",
            "components": {
                "ui_rect": rect([CAPTION_BAR_SIZE[0] - 28, CAPTION_BAR_SIZE[1] - 8]),
                "ui_text": {"text": "", "font_size": 24, "color": [1, 1, 1, 1]},
            },
        }],
    }
