#!/usr/bin/env python3
"""A quick model of Quillmoor's economy: boats x lap time x gate payment.

    python3 tools/economy_model.py              # pace of the tables in tools/economy.py
    python3 tools/economy_model.py --taps 3     # the same with 3 taps a second
    python3 tools/economy_model.py --derive     # price lists from the target schedule below

The player of the model buys like the autoplay player of the game
(`quillmoor --headless --autoplay`): every 0.25 s of game time the cheapest
upgrade whose button is active, except that once the next island's needs are
met it saves for the island. The lane, cap and boat-placement rules are the
upgrade panel's; the pass rates are measured in the game scene (see
docs/economy.md), so the model is good to a few per cent and the autoplay run
of the real game has the last word.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import economy  # noqa: E402
import game_rules as rules  # noqa: E402

ROAD, BOAT, INCOME_UP, ISLAND = "road", "boat", "income", "island"
KINDS = (ROAD, BOAT, INCOME_UP, ISLAND)

# ---- the game's rules -----------------------------------------------------------------

# The island stages and speeds come from src/game/rules.json (tools/game_rules.py),
# the prices from tools/economy.py: the same files the game is built from.
# What the next island asks for, by island level: road level, counted boats, income level.
ISLAND_NEEDS = {i: (s["road"], s["boats"], s["income"]) for i, s in rules.STAGES.items() if i < rules.LAST_ISLAND}
# Counted boats at which the boat button says "Need Island" / "MAX", by island level
# (the first island's boats stop lane by lane, at the canals).
BOAT_STAGE_CAP = {i: s["boats"] for i, s in rules.STAGES.items() if i > 1}
# Income level at which the income button stops, by island level.
INCOME_STAGE_CAP = {i: s["income"] for i, s in rules.STAGES.items()}
# Road level at which the road button says "Need Island" (last island: the list's end).
ROAD_STAGE_CAP = {i: s["road"] for i, s in rules.STAGES.items() if i < rules.LAST_ISLAND}
# Length of each price list (entry 0 unused): under list pricing the level
# that equals the length shows "MAX". --derive keeps today's lengths.
LIST_LENGTH = {ROAD: len(economy.ROAD_PRICES), BOAT: len(economy.BOAT_PRICES),
               INCOME_UP: len(economy.INCOME_PRICES), ISLAND: len(economy.ISLAND_PRICES)}
BOATS_PER_LANE_UNTIL_NEXT_CANAL = rules.BOATS_PER_LANE_UNTIL_NEXT_CANAL

# Gate passes per second of one boat at the cruising speed (15 units/s), measured over 10 minutes in
# the game scene: the first island's loops (about 51.7 units on average) and the
# longer routes from the second island on (about 56.8 units). Boats on one lane
# lose a little to the look-ahead spacing: `LOSS` per extra boat on the lane.
PASS_RATE = {False: 0.2875, True: 0.2630}
LOSS = {False: 0.0045, True: 0.0060}
# A tap sends one boat at the boost speed (40 units/s) for about a second: about 0.55 extra laps
# for a boat alone on its lane, less behind other boats (measured).
TAP_EXTRA_LAPS = 0.55
TAP_CROWDING = 5.0
DECISION_STEP = 0.25  # seconds of game time between two looks at the panel


def lane_rate(n, far):
    """Gate passes per second of a lane with `n` boats."""
    if n <= 0:
        return 0.0
    return n * PASS_RATE[far] * max(0.0, 1 - LOSS[far] * (n - 1))


def tap_rate(n, far, taps_on_lane):
    """Extra passes per second from `taps_on_lane` taps a second on a lane of `n` boats."""
    if n <= 0 or taps_on_lane <= 0:
        return 0.0
    extra = taps_on_lane * TAP_EXTRA_LAPS * math.exp(-(n - 1) / TAP_CROWDING) * (PASS_RATE[far] / PASS_RATE[False])
    # A boat boosted all the time runs at boost/cruise times its speed, no faster.
    return min(extra, lane_rate(n, far) * (rules.BOOST_SPEED / rules.CRUISE_SPEED - 1))


class state:
    def __init__(self, tables):
        self.t = tables
        self.money = float(rules.TUTORIAL_GIFT) - tables["ROAD_PRICES"][1]
        self.road, self.boat, self.income, self.island = 2, 1, 1, 1
        self.open = 1  # canals open
        self.counts = [0, 0, 0, 0]  # counted boats by lane
        self.uncounted = 1  # the tutorial's boat on lane 1, later an ordinary one
        self.time = 0.0

    def level(self, kind):
        return {ROAD: self.road, BOAT: self.boat, INCOME_UP: self.income, ISLAND: self.island}[kind]

    def price_list(self, kind):
        return self.t[{ROAD: "ROAD_PRICES", BOAT: "BOAT_PRICES", INCOME_UP: "INCOME_PRICES",
                       ISLAND: "ISLAND_PRICES"}[kind]]

    def price(self, kind):
        lst = self.price_list(kind)
        lv = self.level(kind)
        return lst[lv] if 0 <= lv < len(lst) else None

    def pay(self):
        inc = self.t["INCOME"]
        p = inc[min(self.income, len(inc) - 1)]
        bonus = rules.INCOME_BONUS
        if self.island >= bonus["from_island"] and self.income == bonus["income_level"]:
            p += bonus["amount"]
        return p

    def boats_on(self, lane):
        return self.counts[lane] + (self.uncounted if lane == 0 else 0)

    def passes_per_second(self, taps=0.0):
        far = self.island >= 2
        total_boats = sum(self.boats_on(i) for i in range(4))
        r = 0.0
        for lane in range(4):
            n = self.boats_on(lane)
            r += lane_rate(n, far)
            if taps > 0 and total_boats:
                r += tap_rate(n, far, taps * n / total_boats)
        return r

    def rate(self, taps=0.0):
        return self.passes_per_second(taps) * self.pay()

    def blocked(self, kind):
        """The button's message, when it shows one instead of a price."""
        p1, p2, p3, p4 = self.counts
        total = sum(self.counts)
        isl = self.island
        if kind == BOAT:
            full = BOATS_PER_LANE_UNTIL_NEXT_CANAL
            if (p1 == full and self.open == 1) or (p2 == full and self.open == 2) or (
                    p3 == full and self.open == 3) or (p4 == full and self.open == 4 and isl == 1):
                return "Need Canal"
            if isl in BOAT_STAGE_CAP and total >= BOAT_STAGE_CAP[isl]:
                return "Need Island" if isl < rules.LAST_ISLAND else "MAX"
        elif kind == INCOME_UP:
            if self.income >= INCOME_STAGE_CAP[isl]:
                return "Need Island" if isl < rules.LAST_ISLAND else "MAX"
        elif kind == ISLAND:
            if isl >= rules.LAST_ISLAND:
                return "MAX"
            r, b, i = ISLAND_NEEDS[isl]
            if not (self.road >= r and total >= b and self.income >= i):
                return "Need Canal"
        elif kind == ROAD:
            if ROAD_STAGE_CAP.get(isl) == self.road:
                return "Need Island"
        return None

    def island_ready(self):
        return self.island < rules.LAST_ISLAND and self.blocked(ISLAND) is None

    def active(self, kind):
        p = self.price(kind)
        return p is not None and self.blocked(kind) is None and self.money > p - 0.1

    def buy(self, kind):
        self.money -= self.price(kind)
        if kind == ROAD:
            self.road += 1
            self.open = min(4, self.open + 1)
        elif kind == BOAT:
            self.boat += 1
            self.add_boat()
        elif kind == INCOME_UP:
            self.income += 1
        else:
            self.island += 1

    def add_boat(self):
        c = self.counts
        lane = min(range(self.open), key=lambda i: (c[i], i))
        c[lane] += 1

    def done(self):
        return all(self.blocked(k) is not None or self.price(k) is None for k in KINDS)

    def levels(self):
        return {ROAD: self.road, BOAT: self.boat, INCOME_UP: self.income, ISLAND: self.island}


def choose(s):
    """The autoplay player's choice, or None to wait."""
    if s.island_ready():
        return ISLAND if s.active(ISLAND) else None
    options = [k for k in (ROAD, BOAT, INCOME_UP) if s.active(k)]
    return min(options, key=lambda k: s.price(k)) if options else None


def simulate(tables, taps=0.0, hours=4.0):
    s = state(tables)
    events = []
    end = hours * 3600
    while s.time < end and not s.done():
        k = choose(s)
        while k is not None:
            price = s.price(k)
            s.buy(k)
            events.append((s.time, k, s.level(k), price, s.money))
            k = choose(s)
        s.money += s.rate(taps) * DECISION_STEP
        s.time += DECISION_STEP
    return s, events


def summary(tables, taps=0.0, quiet=False):
    s, events = simulate(tables, taps)
    islands = {lv: t for t, k, lv, _, _ in events if k == ISLAND}
    waits = [(events[0][0], 0.0)] + [(b[0] - a[0], a[0]) for a, b in zip(events, events[1:])]
    longest = max(waits)
    if not quiet:
        for t, k, lv, price, after in events:
            print(f"{t / 60:7.2f} min  {k:7s} -> {lv:2d}  price {price:>12,.0f}  left {after:>12,.0f}")
    finish = events[-1][0] if s.done() else None
    print(f"taps/s {taps:g}: island 2 at {islands.get(2, 0) / 60:.1f} min, island 3 at {islands.get(3, 0) / 60:.1f} min, "
          f"island 4 at {islands.get(4, 0) / 60:.1f} min; everything capped at "
          f"{(finish / 60) if finish else float('nan'):.1f} min; longest wait {longest[0] / 60:.1f} min "
          f"(from {longest[1] / 60:.1f} min); final {s.levels()}")
    return islands, finish, longest


# ---- deriving the price lists -----------------------------------------------------------

# The wait before each purchase, seconds, at knots of the purchase count (the
# tutorial's canal is not counted; purchase 23 is island 2, 37 island 3, 57 the
# last); log-linear in between. Chosen so that the islands come at about 10, 45
# and 105 minutes, the last purchase at about 2.5 hours, and no wait is much
# over five minutes, without the island vessels or the special ships; the
# shipped lists raise the third and last islands' prices for those
# (tools/economy.py).
WAIT_KNOTS = [(0, 3.0), (6, 14.0), (23, 60.0), (30, 140.0), (37, 260.0), (45, 320.0), (57, 355.0)]


def wait_at(k):
    for (k0, w0), (k1, w1) in zip(WAIT_KNOTS, WAIT_KNOTS[1:]):
        if k <= k1:
            f = (k - k0) / (k1 - k0)
            return math.exp(math.log(w0) + f * (math.log(w1) - math.log(w0)))
    return WAIT_KNOTS[-1][1]


def stage_plan(s):
    """The purchases of the current island stage in an even mix, island last."""
    isl = s.island
    if isl < rules.LAST_ISLAND:
        road_to, boats_to, income_to = ISLAND_NEEDS[isl]
    else:
        road_to, boats_to, income_to = len(s.t["ROAD_PRICES"]), BOAT_STAGE_CAP[isl], INCOME_STAGE_CAP[isl]
    n = {ROAD: road_to - s.road, BOAT: boats_to - sum(s.counts), INCOME_UP: income_to - s.income}
    slots = []
    for kind, count in n.items():
        slots += [((i + 0.5) / count, kind) for i in range(count)]
    plan = [k for _, k in sorted(slots)]
    return plan + ([ISLAND] if isl < rules.LAST_ISLAND else [])


def nice(v):
    """Rounded to two significant digits (whole numbers below 10)."""
    if v < 10:
        return max(1, round(v))
    e = 10 ** math.floor(math.log10(v) - 1)
    return round(v / e) * e


def derive(income):
    tables = {"INCOME": income, "ROAD_PRICES": [0] * LIST_LENGTH[ROAD], "BOAT_PRICES": [0] * LIST_LENGTH[BOAT],
              "INCOME_PRICES": [0] * LIST_LENGTH[INCOME_UP], "ISLAND_PRICES": [0] * LIST_LENGTH[ISLAND]}
    tables["ROAD_PRICES"][1] = rules.TUTORIAL_GIFT  # the tutorial's canal: the whole gift
    s = state(tables)
    k = 0
    while True:
        plan = stage_plan(s)
        if not plan:
            break
        i = 0
        while i < len(plan):
            if plan[i] == BOAT and s.blocked(BOAT) == "Need Canal":
                plan.insert(i, plan.pop(plan.index(ROAD, i)))  # open the next canal first
            kind = plan[i]
            i += 1
            wait = wait_at(k)
            price = nice(max(wait * s.rate(), 1))
            lst = s.price_list(kind)
            lv = s.level(kind)
            lst[lv] = max(price, lst[lv - 1] if lv > 0 else 0)
            s.money = lst[lv]
            s.time += wait
            s.buy(kind)
            k += 1
        if s.island == rules.LAST_ISLAND and s.done():
            break
    # Levels the stage caps never reach still get a price on the same curve.
    for name in ("ROAD_PRICES", "BOAT_PRICES", "INCOME_PRICES", "ISLAND_PRICES"):
        lst = tables[name]
        for i in range(1, len(lst)):
            if lst[i] == 0:
                lst[i] = nice(lst[i - 1] * (lst[i - 1] / lst[i - 2] if i > 2 and lst[i - 2] else 1.5))
    return tables


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--taps", type=float, default=0.0, help="taps a second on random lane boats")
    ap.add_argument("--derive", action="store_true", help="print price lists from the target schedule")
    ap.add_argument("--quiet", action="store_true", help="only the summary line")
    a = ap.parse_args()
    if a.derive:
        t = derive(economy.INCOME)
        for name in ("ROAD_PRICES", "BOAT_PRICES", "INCOME_PRICES", "ISLAND_PRICES"):
            print(f"{name} = {t[name]}")
        summary(t, 0, quiet=True)
        summary(t, 3, quiet=True)
        return
    tables = {n: getattr(economy, n) for n in ("INCOME", "ROAD_PRICES", "BOAT_PRICES", "INCOME_PRICES",
                                                "ISLAND_PRICES")}
    summary(tables, a.taps, quiet=a.quiet)


if __name__ == "__main__":
    main()
