"""The game's fixed rules, read from their one home, src/game/rules.json (the
C++ build makes its constants from the same file): the boats' speeds, where
each island stage stops the upgrades, the tutorial's gift and the income
bonus."""
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

with open(os.path.join(ROOT, "src", "game", "rules.json")) as _f:
    RULES = json.load(_f)

CRUISE_SPEED = RULES["cruise_speed"]  # world units per second
BOOST_SPEED = RULES["boost_speed"]
BOATS_PER_LANE_UNTIL_NEXT_CANAL = RULES["boats_per_lane_until_next_canal"]
TUTORIAL_GIFT = RULES["tutorial_gift"]  # money for the first canal
INCOME_BONUS = RULES["income_bonus"]  # income_level, from_island, amount

# By island level: {"island", "road" (absent on the last), "boats", "income"}.
STAGES = {s["island"]: s for s in RULES["stages"]}
LAST_ISLAND = max(STAGES)
