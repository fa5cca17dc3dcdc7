#!/usr/bin/env python3
"""Writes the lane boats' model recipes: boat_L_K.json (lane L, level K), the
paintable hull, and ship_K_fittings.json, the parts of level K that keep
their colours (wood, windows, glass, metal, rubber, the flag's pole).

Both take their geometry from ship_K.json and split it by material slot. A
lane boat's hull lists only slots that look right in any colour of the
boats' palette: the livery, its trim and underwater band, the white
superstructure and the accent colours (crates, containers, life rings). The
livery sits at the slot that boats_colors_scr keeps for the level, so every
boat of a lane shows its lane colour whatever else is repainted.

    python3 tools/make_boat_recipes.py
"""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODELS = os.path.join(ROOT, "assets", "models")

# Slots of ship_K: 0 livery, 1 livery trim, 2 wood, 3 dark, 4 glass, 5 metal,
# 6 livery dark, 7 red, 8 gold, 9 orange, 10 teal, 11 purple, 12 rubber, 13 white,
# 14 livery on deck and superstructure (the roofs and canopies seen from above).
LIVERY, TRIM, DARK_LIVERY, ACCENT = 0, 1, 6, 14
FIXED = [2, 3, 4, 5, 12]  # fittings slots 0..4 in this order
SHIP_SLOTS = 15

# Per level: the ship slots that make up the hull, in hull slot order. The
# livery's place is the slot kept for that level (level1 0, level2 1, level3 2,
# level7 5, level8 2, level9 7, the others 0). The livery of the roofs comes
# last: painted apart from the hull sides, it is what tells boats apart from
# above.
HULL_SLOTS = {
    1: [LIVERY, TRIM, DARK_LIVERY, 13, 8],
    2: [TRIM, LIVERY, DARK_LIVERY, 13],
    3: [TRIM, DARK_LIVERY, LIVERY, 13, 7, 8, 9, 10],
    4: [LIVERY, TRIM, DARK_LIVERY, 13, 8],
    5: [LIVERY, TRIM, DARK_LIVERY, 13],
    6: [LIVERY, TRIM, DARK_LIVERY, 13, 8, 7],
    7: [TRIM, DARK_LIVERY, 13, 8, 7, LIVERY],
    8: [TRIM, DARK_LIVERY, LIVERY, 13],
    9: [TRIM, DARK_LIVERY, 13, 9, 10, 11, 7, LIVERY, 8],
    10: [LIVERY, TRIM, DARK_LIVERY, 13, 9, 8],
}
for _order in HULL_SLOTS.values():
    _order.append(ACCENT)

# Lane liveries: livery, trim, underwater band.
LIVERIES = {
    1: ("coral red and white", "#ff6b5b", "#ffffff", "#c8473f"),
    2: ("sky blue and white", "#4db4ff", "#ffffff", "#2f80c8"),
    3: ("sunflower yellow and navy", "#ffc93c", "#2b3a67", "#d9971c"),
    4: ("mint green and white", "#4fd6a4", "#ffffff", "#2ea87c"),
}

# Where each level carries its stern flag (the base of the pole).
FLAG_AT = {1: [0, 0.29, -0.95], 2: [-0.36, 0.32, -0.82], 3: [0.3, 0.73, -0.64], 4: [-0.3, 0.895, -0.14],
           5: [-0.36, 0.25, -0.95], 6: [0.4, 0.815, -1.0], 7: [0, 0.63, -1.12], 8: [0, 0.34, -1.2],
           9: [0.3, 0.98, -0.95], 10: [0, 0.72, -1.22]}

KINDS = {1: "rowing dinghy", 2: "small motorboat", 3: "fishing launch", 4: "tug", 5: "speedboat",
         6: "water taxi", 7: "two-deck ferry", 8: "motor yacht", 9: "cargo coaster", 10: "small cruise liner"}


def hull_recipe(lane, level):
    order = HULL_SLOTS[level]
    name, livery, trim, dark = LIVERIES[lane]
    ship_map = [order.index(s) if s in order else None for s in range(SHIP_SLOTS)]
    colours = [None] * len(order)
    colours[order.index(LIVERY)] = livery
    colours[order.index(TRIM)] = trim
    colours[order.index(DARK_LIVERY)] = dark
    colours[order.index(ACCENT)] = livery
    return {
        "comment": f"Lane {lane}, level {level}: {KINDS[level]} in {name}, the paintable part of ship_{level} "
                   f"(livery in slot {order.index(LIVERY)}) and the lane's flag; the fixed parts are "
                   f"ship_{level}_fittings. Written by tools/make_boat_recipes.py.",
        "materials": colours,
        "parts": [
            {"include": f"ship_{level}", "material_map": ship_map},
            {"include": f"flag_{lane}", "material_map": [order.index(LIVERY), order.index(TRIM), None],
             "position": FLAG_AT[level]},
        ],
    }


def fittings_recipe(level):
    ship_map = [FIXED.index(s) if s in FIXED else None for s in range(SHIP_SLOTS)]
    return {
        "comment": f"Level {level}: the parts of ship_{level} that keep their colours on every boat. Slots: 0 wood, "
                   "1 dark, 2 glass, 3 metal, 4 rubber. Written by tools/make_boat_recipes.py.",
        "parts": [
            {"include": f"ship_{level}", "material_map": ship_map},
            {"include": "flag_1", "material_map": [None, None, FIXED.index(5)], "position": FLAG_AT[level]},
        ],
    }


def write(name, recipe):
    # One part a line, like the hand-written recipes.
    head = {k: v for k, v in recipe.items() if k != "parts"}
    lines = ["{" + ",\n ".join(f"{json.dumps(k)}: {json.dumps(v)}" for k, v in head.items()) + ","]
    lines.append(' "parts": [')
    lines.append(",\n".join("  " + json.dumps(p) for p in recipe["parts"]))
    lines.append(" ]}")
    with open(os.path.join(MODELS, name + ".json"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    for level in HULL_SLOTS:
        write(f"ship_{level}_fittings", fittings_recipe(level))
        for lane in LIVERIES:
            write(f"boat_{lane}_{level}", hull_recipe(lane, level))


if __name__ == "__main__":
    main()
