#!/usr/bin/env python3
"""Draws docs/images/progression.png from autoplay reports (needs gnuplot).

    quillmoor --headless --autoplay --report idle.json
    quillmoor --headless --autoplay --taps-per-second 3 --report taps.json
    python3 tools/plot_progress.py idle.json taps.json [-o docs/images/progression.png]

Top: money earned per game minute (solid) and the game's own per-minute
estimate (dashed), log scale, with the island purchases marked; each report
is one colour, labelled by its taps per second. Middle: purchases made over
time, per report. Bottom: the four upgrade levels of the first report.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COLOURS = ["#1f5fa8", "#d9622b", "#3b9a4a", "#8a4fb5"]
UPGRADES = ["road", "boat", "income", "island"]
UPGRADE_COLOURS = ["#7a5230", "#1f5fa8", "#2e8b57", "#c0392b"]


def load(path):
    with open(path) as f:
        r = json.load(f)
    for key in ("settings", "purchases", "minutes"):
        if key not in r:
            raise ValueError(f"{path} is not an autoplay report (no \"{key}\")")
    return r


def label(r):
    taps = r["settings"].get("taps_per_second", 0)
    return "idle" if not taps else f"{taps:g} taps/s"


def write_data(tmp, i, r):
    minutes = os.path.join(tmp, f"minutes_{i}.dat")
    with open(minutes, "w") as f:
        for m in r["minutes"]:
            f.write(f"{m['time'] / 60:.3f} {max(m['earned'], 1):.2f} {max(m['estimate'], 1):.2f}\n")
    levels = os.path.join(tmp, f"levels_{i}.dat")
    state = {"road": 2, "boat": 1, "income": 1, "island": 1}
    with open(levels, "w") as f:
        f.write("0 " + " ".join(str(state[u]) for u in UPGRADES) + " 0\n")
        for n, p in enumerate(r["purchases"], start=1):
            state[p["upgrade"]] = p["level"]
            f.write(f"{p['time'] / 60:.3f} " + " ".join(str(state[u]) for u in UPGRADES) + f" {n}\n")
        end = r.get("final", {}).get("time", r["purchases"][-1]["time"] if r["purchases"] else 0)
        f.write(f"{end / 60:.3f} " + " ".join(str(state[u]) for u in UPGRADES) + f" {len(r['purchases'])}\n")
    return minutes, levels


def script(reports, files, out):
    g = [
        f"set terminal pngcairo size 1100,1200 font 'Sans,11'",
        f"set output '{out}'",
        "set multiplot layout 3,1",
        "set grid",
        "set key top left",
        "set xlabel 'game time (min)'",
        "set ylabel 'money per minute'",
        "set logscale y",
        "set format y '10^{%T}'",
        "set title 'Income: earned per minute (solid), the game''s estimate (dashed); islands marked'",
    ]
    xmax = max(r.get("final", {}).get("time", 0) for r in reports) / 60
    g.append(f"set xrange [0:{xmax:.1f}]")
    arrows = 1
    for i, r in enumerate(reports):
        for isl in r.get("islands", []):
            t = isl["time"] / 60
            g.append(f"set arrow {arrows} from {t:.2f}, graph 0 to {t:.2f}, graph 1 nohead "
                     f"lc rgb '{COLOURS[i % len(COLOURS)]}' dt 3")
            g.append(f"set label {arrows} 'island {isl['level']}' at {t:.2f}, graph {0.06 + 0.05 * i:.2f} "
                     f"offset 0.3,0 tc rgb '{COLOURS[i % len(COLOURS)]}' font 'Sans,9'")
            arrows += 1
    plots = []
    for i, (r, (minutes, _)) in enumerate(zip(reports, files)):
        c = COLOURS[i % len(COLOURS)]
        plots.append(f"'{minutes}' using 1:2 with lines lw 2 lc rgb '{c}' title 'earned, {label(r)}'")
        plots.append(f"'{minutes}' using 1:3 with lines lw 1 dt 2 lc rgb '{c}' title 'estimate, {label(r)}'")
    g.append("plot " + ", ".join(plots))
    g += ["unset arrow", "unset label", "unset logscale y", "set format y '%g'", "set yrange [0:*]",
          "set ylabel 'purchases'", "set title 'Purchases made (islands included)'"]
    plots = []
    for i, (r, (_, levels)) in enumerate(zip(reports, files)):
        c = COLOURS[i % len(COLOURS)]
        plots.append(f"'{levels}' using 1:6 with steps lw 2 lc rgb '{c}' title '{label(r)}'")
    g.append("plot " + ", ".join(plots))
    g += ["set ylabel 'level'", "set yrange [0:31]", "set y2range [0:4.5]", "set y2tics 1", "set ytics nomirror",
          "set y2label 'island'", f"set title 'Upgrade levels, {label(reports[0])}'"]
    levels = files[0][1]
    g.append("plot " + ", ".join([
        f"'{levels}' using 1:2 with steps lw 2 lc rgb '{UPGRADE_COLOURS[0]}' title 'road'",
        f"'{levels}' using 1:3 with steps lw 2 lc rgb '{UPGRADE_COLOURS[1]}' title 'boat'",
        f"'{levels}' using 1:4 with steps lw 2 lc rgb '{UPGRADE_COLOURS[2]}' title 'income'",
        f"'{levels}' using 1:5 axes x1y2 with steps lw 3 dt 2 lc rgb '{UPGRADE_COLOURS[3]}' title 'island (right)'",
    ]))
    g.append("unset multiplot")
    return "\n".join(g) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("reports", nargs="+", help="autoplay JSON reports")
    ap.add_argument("-o", "--output", default=os.path.join(ROOT, "docs", "images", "progression.png"))
    a = ap.parse_args()
    if not shutil.which("gnuplot"):
        sys.exit("plot_progress: gnuplot not found (Debian package gnuplot-nox)")
    try:
        reports = [load(p) for p in a.reports]
    except (OSError, ValueError) as e:
        sys.exit(f"plot_progress: {e}")
    with tempfile.TemporaryDirectory() as tmp:
        files = [write_data(tmp, i, r) for i, r in enumerate(reports)]
        result = subprocess.run(["gnuplot"], input=script(reports, files, a.output), text=True, capture_output=True)
        if result.returncode != 0:
            sys.exit("plot_progress: gnuplot failed: " + result.stderr.strip().splitlines()[-1])
    print(f"plot_progress: wrote {os.path.relpath(a.output)}")


if __name__ == "__main__":
    main()
