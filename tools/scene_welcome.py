"""The welcome-back card, for tools/make_game_scene.py: on a start after the
game was closed, welcome_back_scr shows the time away and what the boats
earned meanwhile, with a Collect button.

Canvas units as in scene_panel.py. The card follows the offer cards
(scene_ships.py) and is drawn over everything else, on a dimmed backdrop that
keeps presses off the game behind it. The object names marked "read by
welcome_back_scr" are the component's fields (COMPONENT_FIELDS).

QM_SHOW_ALL=1 shows it, with sample texts, to look at it in a screenshot.
"""
import os

from scene_panel import rect, text

SHOW_ALL = os.environ.get("QM_SHOW_ALL") == "1"

GOLD = [1.0, 0.86, 0.30, 1]
CAPTION = [0.2, 0.3, 0.45, 1]  # the offer cards' caption colour

CARD_SIZE = [380, 400]  # assets/ui/welcome_card.svg
CARD_AT = [0, 40]  # from the middle of the screen, as the offer cards
# Offsets inside the card from its centre (they follow the card art: header
# band 200..136, art circle at 84, amount well -29..-91).
TITLE_Y = 168
ART_Y = 84
AWAY_Y = 14
NOTE_Y = -16
AMOUNT_Y = -60
COLLECT_Y = -146
COLLECT_SIZE = [240, 76]  # assets/ui/button_collect.svg; well over 48 units both ways
# Larger than any window's canvas: the canvas keeps the 960-unit height and
# widens with the window, past 4000 units only beyond a 4:1 screen.
BACKDROP_SIZE = [4000, 4000]


def card():
    """The backdrop and its card (child 0, which pops open)."""
    button = {"target": "Main Camera", "component": "welcome_back_scr", "op": "collect_click"}
    face = {
        "name": "welcome_back_card",
        "position": CARD_AT + [0],
        "components": {"ui_rect": rect(CARD_SIZE, raycast=True),
                       "ui_image": {"sprite": "welcome_card", "shadow": True}},
        "children": [
            {"name": "welcome_back_title", "position": [0, TITLE_Y, 0],
             "components": text("Welcome back!", [320, 44], 30, [1, 1, 1, 1], 3)},
            {"name": "welcome_back_art", "position": [0, ART_Y, 0],
             "components": {"ui_rect": rect([130, 95]), "ui_image": {"sprite": "art_away"}}},
            {"name": "welcome_back_away", "position": [0, AWAY_Y, 0],  # read by welcome_back_scr
             "components": text("You were away 2 h 14 min" if SHOW_ALL else "", [340, 32], 23, CAPTION, 0)},
            {"name": "welcome_back_note", "position": [0, NOTE_Y, 0],  # read by welcome_back_scr
             "components": text("Your boats kept earning" if SHOW_ALL else "", [320, 26], 18,
                                [0.36, 0.47, 0.62, 1], 0)},
            {"name": "welcome_back_amount", "position": [0, AMOUNT_Y, 0],  # read by welcome_back_scr
             "components": text("1.2K" if SHOW_ALL else "0$", [232, 58], 50, GOLD, 3, shadow=True)},
            {"name": "welcome_back_collect", "position": [0, COLLECT_Y, 0],  # read by welcome_back_scr
             "components": {"ui_rect": rect(COLLECT_SIZE, raycast=True), "ui_image": {"sprite": "button_collect"},
                            "ui_button": button},
             "children": [{"name": "welcome_back_collect_text", "position": [30, 4, 0],
                           "components": text("Collect", [150, 50], 32, [1, 1, 1, 1], 3)}]},
        ],
    }
    return {
        "name": "welcome_back",  # read by welcome_back_scr
        "shown": SHOW_ALL,
        "components": {"ui_rect": rect(BACKDROP_SIZE, raycast=True),
                       "ui_image": {"color": [0.04, 0.09, 0.18, 0.55], "corner_radius": 0}},
        "children": [face],
    }


# The main camera's welcome_back_scr: its fields by the objects above.
COMPONENT_FIELDS = {
    "panel": "welcome_back",
    "away_text": "welcome_back_away",
    "note_text": "welcome_back_note",
    "amount_text": "welcome_back_amount",
    "collect_button": "welcome_back_collect",
}
