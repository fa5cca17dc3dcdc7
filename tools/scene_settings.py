"""The settings panel and its gear button, as Canvas children for
tools/make_game_scene.py.

The panel is a table of rows (ROWS): each row is one settings_row_scr of a
kind the component handles (toggle, choice, steps, action), so a new setting
is one line here. settings_panel_scr (on the main camera) opens and closes the
panel and stacks the rows the program offers from the top of the card.

Units are canvas units (540 x 960 reference, y up); every control is at least
48 units tall, a finger's width on a phone.
"""

import scene_panel as panel

NAVY = panel.NAVY
CARD_COLOR = [0.10, 0.23, 0.42, 0.97]  # the upgrade tray's blue, opaque enough to read on
ROW_COLOR = [1, 1, 1, 0.09]
PILL_COLOR = [0.25, 0.55, 0.85, 1]
GOLD = [1.0, 0.80, 0.18, 1]  # the coin's

CARD_SIZE = [500, 790]
ROW_SIZE = [460, 50]
ROW_TOP = 300    # the first row's centre above the card's
ROW_PITCH = 56
CONTROL_H = 48
TITLE_Y = 357
STATUS_Y = -362

# (kind, setting key or action, label, extra fields of settings_row_scr)
ROWS = [
    ("toggle", "sound", "Sound", {}),
    ("steps", "volume", "Volume", {"lo": 0, "hi": 1, "step": 0.1, "shown_scale": 100, "unit": " %"}),
    ("toggle", "vibration", "Vibration", {}),
    ("toggle", "fullscreen", "Fullscreen", {"needs": "fullscreen"}),
    ("choice", "quality", "Graphics", {"texts": ["auto", "low", "medium", "high"],
                                       "labels": ["Auto", "Low", "Medium", "High"]}),
    ("choice", "max_fps", "Frame cap", {"numbers": [0, 30, 60, 120], "labels": ["Display", "30", "60", "120"]}),
    ("toggle", "welcome_back", "Welcome back", {}),
    ("choice", "text_size", "Text size", {"numbers": [100, 125, 150], "labels": ["100 %", "125 %", "150 %"]}),
    ("toggle", "reduced_motion", "Reduced motion", {}),
    ("toggle", "captions", "Captions", {}),
    ("action", "export_progress", "Export progress", {}),
    ("action", "import_progress", "Import progress", {}),
]


def text(value, size, font, color=(1, 1, 1, 1), outline=2.5, align="center"):
    t = {"text": value, "font_size": font, "color": list(color), "align": align}
    if outline:
        t.update({"outline": outline, "outline_color": NAVY})
    return {"ui_rect": panel.rect(size), "ui_text": t}


def pill(name, row, op, size, x, color, label=None, label_name=None, font=22):
    """A rounded button that calls settings_row_scr.`op` of its row."""
    comps = {
        "ui_rect": panel.rect(size),
        "ui_image": {"color": list(color), "corner_radius": size[1] / 2, "bevel": True},
        "ui_button": {"target": row, "component": "settings_row_scr", "op": op},
    }
    o = {"name": name, "position": [x, 0, 0], "components": comps}
    if label is not None:
        o["children"] = [{"name": label_name or f"{name}_text", "position": [0, 2, 0],
                          "components": text(label, [size[0] - 8, CONTROL_H - 8], font)}]
    return o


def row(kind, key, label, extra):
    name = f"settings_row_{key}"
    fields = {"kind": kind, "key": key}
    fields.update(extra)
    children = []
    if kind == "action":
        ctrl = pill(f"settings_{key}_control", name, "press", [ROW_SIZE[0], CONTROL_H], 0, GOLD, label,
                    f"settings_{key}_value")
        ctrl["children"][0]["components"]["ui_text"]["color"] = NAVY
        ctrl["children"][0]["components"]["ui_text"].pop("outline")
        children.append(ctrl)
        fields.update({"control": ctrl["name"], "value_text": f"settings_{key}_value"})
        band = {}
    else:
        children.append({"name": f"settings_{key}_label", "position": [-100, 1, 0],
                         "components": text(label, [240, 40], 24, align="left")})
        if kind == "steps":
            children.append(pill(f"settings_{key}_less", name, "less", [56, CONTROL_H], 66, PILL_COLOR, "-", font=30))
            children.append({"name": f"settings_{key}_value", "position": [136, 1, 0],
                             "components": text("", [80, 40], 24, color=panel.PRICE_COLOR)})
            children.append(pill(f"settings_{key}_more", name, "more", [56, CONTROL_H], 202, PILL_COLOR, "+", font=30))
            fields["value_text"] = f"settings_{key}_value"
        else:
            width = 108 if kind == "toggle" else 164
            ctrl = pill(f"settings_{key}_control", name, "press", [width, CONTROL_H], 226 - width / 2, PILL_COLOR,
                        "", f"settings_{key}_value")
            children.append(ctrl)
            fields.update({"control": ctrl["name"], "value_text": f"settings_{key}_value"})
        band = {"ui_image": {"color": ROW_COLOR, "corner_radius": 16}}
    comps = {"ui_rect": panel.rect(ROW_SIZE), "settings_row_scr": fields}
    comps.update(band)
    return {"name": name, "components": comps, "children": children}


def settings_panel():
    """The modal layer: a dimmed backdrop over the whole screen (a press on it
    closes the panel) holding the card; hidden until the gear is pressed."""
    card = {
        "name": "settings_card",
        "components": {
            # raycast: a press on the card between controls stays on the card.
            "ui_rect": panel.rect(CARD_SIZE, raycast=True),
            "ui_image": {"color": CARD_COLOR, "corner_radius": 30, "shadow": True},
        },
        "children": [
            {"name": "settings_title", "position": [-30, TITLE_Y, 0],
             "components": text("Settings", [300, 50], 34, outline=3, align="center")},
            {"name": "settings_close", "position": [CARD_SIZE[0] / 2 - 44, TITLE_Y, 0],
             "components": {"ui_rect": panel.rect([56, 56], raycast=True), "ui_image": {"sprite": "button_close"},
                            "ui_button": {"target": "Main Camera", "component": "settings_panel_scr",
                                          "op": "close_click"}}},
            {"name": "settings_rows", "children": [row(*r) for r in ROWS]},
            {"name": "settings_status", "position": [0, STATUS_Y, 0],
             "components": text("", [460, 36], 19, color=panel.PRICE_COLOR, outline=2)},
        ],
    }
    return {
        "name": "settings_panel",
        "shown": False,
        "components": {
            "ui_rect": panel.rect([4000, 4000], raycast=True),
            "ui_image": {"color": [0.02, 0.06, 0.14, 0.55], "corner_radius": 0},
            "ui_button": {"target": "Main Camera", "component": "settings_panel_scr", "op": "close_click"},
        },
        "children": [card],
    }


def gear_button():
    """Under the speaker in the top-right corner (beside it the money bar would
    cover it), in its size and style."""
    return {
        "name": "settings_button",
        "position": [-44, -118, 0],
        "components": {
            "ui_rect": panel.rect([64, 64], anchor=[1.0, 1.0]),
            "ui_image": {"sprite": "gear"},
            "ui_button": {"target": "Main Camera", "component": "settings_panel_scr", "op": "open_click"},
        },
    }


def panel_fields():
    """settings_panel_scr's fields on the main camera."""
    return {"panel": "settings_panel", "rows": "settings_rows", "status_text": "settings_status",
            "row_top": ROW_TOP, "row_pitch": ROW_PITCH}
