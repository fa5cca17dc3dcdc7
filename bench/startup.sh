#!/usr/bin/env bash
# Time from starting the game to its first frame on screen (the title), over
# several runs: from the process's start as the kernel counts it (10 ms
# steps), from the start of the game's main loop set-up, and the whole run
# as the shell sees it, start to exit after that frame. Runs under Xvfb when
# it is there, else with SDL's offscreen video driver.
#   bench/startup.sh [build dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-9}
exe="$build/quillmoor"
[ -x "$exe" ] || { echo "startup: no $exe (build first)" >&2; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
launch=(env SDL_VIDEODRIVER=offscreen)
if command -v xvfb-run >/dev/null 2>&1; then launch=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
inner=() proc=() whole=()
for ((i = 0; i < runs; i++)); do
  t0=$(date +%s%N)
  out=$("${launch[@]}" "$exe" --windowed --frames 1 --verbose --data-dir "$data" 2>&1 || true)
  t1=$(date +%s%N)
  ms=$(sed -n 's/.*first frame on screen \([0-9]*\) ms after start.*/\1/p' <<<"$out")
  [ -n "$ms" ] || { echo "startup: no first frame: $out" >&2; exit 1; }
  pms=$(sed -n 's/.*first frame on screen .*, \([0-9]*\) ms after the process started.*/\1/p' <<<"$out")
  inner+=("$ms")
  proc+=("${pms:-?}")
  whole+=($(( (t1 - t0) / 1000000 )))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "first frame: median $(median "${proc[@]}") ms after the process started (runs: ${proc[*]})"
echo "             median $(median "${inner[@]}") ms after the main loop's set-up began (runs: ${inner[*]})"
echo "whole process to exit after it: median $(median "${whole[@]}") ms (runs: ${whole[*]})"
echo "(${launch[0]}; the whole run includes the X server start when under xvfb-run)"
