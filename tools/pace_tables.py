#!/usr/bin/env python3
"""Writes docs/economy.md's measured pace from autoplay reports, or checks it.

    python3 tools/pace_tables.py --quillmoor build/quillmoor           # play both runs, rewrite the doc
    python3 tools/pace_tables.py --quillmoor build/quillmoor --check   # fail when the doc differs
    python3 tools/pace_tables.py --reports idle.json taps.json decline.json accept.json  # made before

The runs are `quillmoor --headless --autoplay --report FILE`, idle, with
3 taps a second, and idle with `--ads decline` and `--ads accept` (4 hours of
game time, seed 1; about 5 to 15 s each in a release build, all at once).
Only the parts between `<!-- autoplay:NAME -->` and `<!-- /autoplay:NAME -->`
are written; the rest of the doc is prose.
"""
import argparse
import difflib
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, "docs", "economy.md")
TAPS = 3
HOURS = 4
STAGE_NAMES = ["island 1", "island 2", "island 3", "island 4"]
RUNS = {"idle": [], "taps": ["--taps-per-second", str(TAPS)],
        "decline": ["--ads", "decline"], "accept": ["--ads", "accept"]}
# The pace wanted, game minutes: (what, lowest, highest).
GOALS = [("island 2", 8, 12, "about 10 min"), ("island 3", 30, 50, "30 to 50 min"),
         ("island 4", 75, 120, "75 to 120 min"), ("everything bought", 150, 240, "2.5 to 4 h")]


# ---- reading reports ------------------------------------------------------------------

def load(path):
    with open(path) as f:
        r = json.load(f)
    for key in ("settings", "purchases", "islands", "minutes", "longest_wait", "capped_at", "final"):
        if key not in r:
            raise SystemExit(f"{path} is not an autoplay report (no \"{key}\")")
    return r


def island_times(r):
    """Game seconds of the island purchases, by the island reached (2, 3, 4)."""
    return {i["level"]: i["time"] for i in r["islands"]}


def stages(r):
    """(start, end) game seconds of each island stage: a stage ends with its
    last purchase (the island that ends it; for the last stage, the last
    purchase of the run)."""
    times = island_times(r)
    last = r["purchases"][-1]["time"] if r["purchases"] else 0.0
    bounds = [0.0] + [times[level] for level in sorted(times)]
    if last > bounds[-1]:
        bounds.append(last)
    return list(zip(bounds, bounds[1:]))


def waits_by_stage(r):
    """The waits before each purchase (the first counted from the start), by stage."""
    out = [[] for _ in stages(r)]
    last, stage = 0.0, 0
    for p in r["purchases"]:
        out[min(stage, len(out) - 1)].append(p["time"] - last)
        last = p["time"]
        if p["upgrade"] == "island":
            stage += 1
    return out


def minute_at(r, minute):
    """Money earned during game minute `minute` (1 is the first)."""
    return r["minutes"][minute - 1]["earned"]


def mean_earned_after(r, seconds):
    earned = [m["earned"] for m in r["minutes"] if m["time"] > seconds]
    return sum(earned) / len(earned) if earned else None


def estimate_ahead(r):
    """How far the game's per-minute estimate runs ahead of the money earned, by stage."""
    out = []
    for start, end in stages(r):
        ms = [m for m in r["minutes"] if start < m["time"] <= end]
        earned = sum(m["earned"] for m in ms)
        out.append(sum(m["estimate"] for m in ms) / earned - 1 if earned else None)
    return out


# ---- writing ----------------------------------------------------------------------------

def minutes(seconds):
    return f"{seconds / 60:.1f} min"


def money(x):
    """Three significant digits; millions in words."""
    if x >= 1e6:
        return f"{x / 1e6:.1f} million"
    digits = max(0, len(str(int(x))) - 3)
    return f"{round(x, -digits):,.0f}"


def final_levels(r):
    f = r["final"]
    return f"road {f['road']}, boat {f['boat']}, income {f['income']}, island {f['island']}"


def pace_part(idle, taps):
    s = idle["settings"]
    lines = [
        f"`quillmoor --headless --autoplay` (see docs/scripting.md), {s['hours']:g} hours of game",
        f"time at {s['fps']} frames a second, seed {s['seed']}:",
        "",
        f"| | idle | {taps['settings']['taps_per_second']:g} taps/s |",
        "|---|---|---|",
    ]

    def row(name, value):
        lines.append(f"| {name} | {value(idle)} | {value(taps)} |")

    row("first purchase", lambda r: f"{r['purchases'][0]['time']:.1f} s" if r["purchases"] else "none")
    for level in (2, 3, 4):
        row(f"island {level}", lambda r, n=level: minutes(island_times(r)[n]) if n in island_times(r) else "not reached")
    row("everything bought", lambda r: minutes(r["capped_at"]) if r["capped_at"] is not None else "not in this time")
    row("longest wait",
        lambda r: f"{minutes(r['longest_wait']['seconds'])} (from {minutes(r['longest_wait']['from'])})")
    same = final_levels(idle) == final_levels(taps)
    lines.append(f"| final | {final_levels(idle)} | {'the same' if same else final_levels(taps)} |")

    lines += ["", "Waits by stage, idle:", "", "| stage | purchases | mean wait | longest |", "|---|---|---|---|"]
    bounds = stages(idle)
    for i, waits in enumerate(waits_by_stage(idle)):
        if not waits:
            continue
        start, end = bounds[i]
        span = f"0 to {minutes(end)}" if i == 0 else f"to {minutes(end)}"
        lines.append(f"| {STAGE_NAMES[i]} ({span}) | {len(waits)} | {minutes(sum(waits) / len(waits))} | "
                     f"{minutes(max(waits))} |")

    cap = idle["capped_at"]
    at = [(1, "in the first minute"), (10, "at 10 minutes"), (30, "at 30"), (60, "at 60"), (100, "at 100")]
    said = [f"{money(minute_at(idle, m))} {words}" for m, words in at if m <= len(idle["minutes"])]
    text = "Money earned per minute, idle: " + ", ".join(said)
    if cap is not None and mean_earned_after(idle, cap):
        text += f" and {money(mean_earned_after(idle, cap))} once everything is bought"
    text += "."
    first = minute_at(taps, 1) / minute_at(idle, 1)
    tenth = minute_at(taps, 10) / minute_at(idle, 10)
    text += (f" Tapping {taps['settings']['taps_per_second']:g} times a second earns {first:.1f} times as much in"
             f" the first minute and {tenth:.1f} times at ten minutes (few boats, many taps each, and it is a few"
             " purchases ahead by then)")
    if cap is not None and taps["capped_at"] is not None:
        both = max(cap, taps["capped_at"])
        more = mean_earned_after(taps, both) / mean_earned_after(idle, both) - 1
        text += f", but only {more * 100:.0f} % more once everything is bought, when thirty boats share the taps"
    lines += ["", *wrap(text + ".")]
    return lines


def estimate_part(idle):
    ahead = estimate_ahead(idle)
    pct = [f"{a * 100:.0f} %" if a is not None else "-" for a in ahead]
    text = (f"Over each stage of an idle autoplay run it is {pct[0]} above the money actually earned on the first"
            f" island, {pct[1]} on the second, {pct[2]} on the third and {pct[3]} on the last.")
    return wrap(text)


def wrap(text, width=78):
    out, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > width:
            out.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return out + [line] if line else out


def replace_part(doc, name, lines):
    begin, end = f"<!-- autoplay:{name} -->", f"<!-- /autoplay:{name} -->"
    a, b = doc.find(begin), doc.find(end)
    if a < 0 or b < a:
        raise SystemExit(f"the doc has no {begin} ... {end} part")
    return doc[: a + len(begin)] + "\n" + "\n".join(lines) + "\n" + doc[b:]


def goal_times(r):
    """Game seconds of the goals' moments, or None where the run never got there."""
    times = island_times(r)
    return [times.get(2), times.get(3), times.get(4), r["capped_at"]]


def ads_part(runs):
    none, decline, accept = runs["idle"], runs["decline"], runs["accept"]
    cols = [none, decline, accept]
    lines = [
        "| idle, seed 1 | no ad ever loads | `--ads decline` | `--ads accept` | wanted |",
        "|---|---|---|---|---|",
    ]
    for (name, _, _, wanted), *at in zip(GOALS, *(goal_times(r) for r in cols)):
        cells = [minutes(t) if t is not None else "not reached" for t in at]
        lines.append(f"| {name} | {' | '.join(cells)} | {wanted} |")

    def row(name, value):
        lines.append(f"| {name} | {' | '.join(value(r) for r in cols)} | |")

    def earned(r):
        return sum(m["earned"] for m in r["minutes"])

    row("longest wait", lambda r: minutes(r["longest_wait"]["seconds"]))
    row("offers answered", lambda r: f"{r['ads']['offers']}")
    row("bonuses paid", lambda r: f"{r['ads']['bonuses']}" + (
        f" ({r['ads']['bonus_money'] / earned(r) * 100:.0f} % of the money earned)" if r["ads"]["bonuses"] else ""))
    row("interstitials shown", lambda r: f"{r['ads']['interstitials']}")
    row("behind full-screen ads", lambda r: minutes(r["ads"]["covered_seconds"]))

    misses = []
    for label, r in (("declining", decline), ("accepting", accept)):
        for (name, lo, hi, wanted), t in zip(GOALS, goal_times(r)):
            if t is None:
                misses.append(f"{label}, {name} is not reached ({wanted} wanted)")
            elif t / 60 < lo:
                misses.append(f"{label}, {name} comes at {minutes(t)}, {lo / (t / 60):.1f} times as early as"
                              f" the {lo} min wanted at the earliest")
            elif t / 60 > hi:
                misses.append(f"{label}, {name} comes at {minutes(t)}, {(t / 60 - hi):.1f} min later than"
                              f" the {hi} min wanted at the latest")
    text = ("Every goal is met." if not misses else
            "Missed: " + "; ".join(misses) + ".")
    return lines + ["", *wrap(text)]


def render(doc, runs):
    doc = replace_part(doc, "estimate", estimate_part(runs["idle"]))
    doc = replace_part(doc, "pace", pace_part(runs["idle"], runs["taps"]))
    return replace_part(doc, "ads", ads_part(runs))


# ---- running ---------------------------------------------------------------------------

def play(quillmoor, folder):
    """Every run at once; returns the report paths by run name."""
    procs = {}
    for name, extra in RUNS.items():
        report = os.path.join(folder, f"{name}.json")
        cmd = [quillmoor, "--headless", "--autoplay", "--hours", str(HOURS), *extra, "--report", report]
        procs[name] = (report, subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
    for name, (report, p) in procs.items():
        out, err = p.communicate()
        if p.returncode != 0:
            raise SystemExit(f"the {name} autoplay run failed ({p.returncode}): {err.strip()}")
        print(f"{name}: {out.strip().splitlines()[-1]}")
    return {name: report for name, (report, _) in procs.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    src = ap.add_mutually_exclusive_group(required=True)
    src.add_argument("--quillmoor", help="the game's executable: play both autoplay runs")
    src.add_argument("--reports", nargs=4, metavar=("IDLE", "TAPS", "DECLINE", "ACCEPT"), help="reports made before")
    ap.add_argument("--check", action="store_true", help="change nothing; fail when the doc differs")
    ap.add_argument("--doc", default=DOC, help="the doc to write (default docs/economy.md)")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        paths = play(args.quillmoor, tmp) if args.quillmoor else dict(zip(RUNS, args.reports))
        runs = {name: load(path) for name, path in paths.items()}
    with open(args.doc) as f:
        doc = f.read()
    new = render(doc, runs)
    if new == doc:
        print(f"{os.path.relpath(args.doc)} is current")
        return 0
    if args.check:
        sys.stdout.writelines(difflib.unified_diff(doc.splitlines(True), new.splitlines(True), "committed", "measured"))
        print("docs/economy.md is out of date: run  python3 tools/pace_tables.py --quillmoor build/quillmoor")
        return 1
    with open(args.doc, "w") as f:
        f.write(new)
    print(f"wrote {os.path.relpath(args.doc)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
