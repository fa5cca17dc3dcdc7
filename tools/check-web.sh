#!/usr/bin/env bash
# The web build and its browser tests:
#   tools/check-web.sh               build build-web/ with Emscripten, then run tests/web in Chromium
#   tools/check-web.sh --build-only  only the build (make web)
# WEB_BUILD names the build folder, JOBS the parallel jobs; QM_WEB_FIGURES, a
# file, collects the tests' measured figures.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WEB_BUILD:-build-web}
jobs=${JOBS:-$(nproc)}

if ! command -v em++ >/dev/null 2>&1; then
  echo "check-web: em++ not found (Debian package emscripten; make setup installs it)" >&2
  exit 1
fi
# Debian's Emscripten runs its optimiser on node with the JavaScript
# libraries Debian packages there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLMOOR_WERROR=ON \
  -DQUILLMOOR_TESTS=OFF -DQUILLMOOR_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

size() { gzip -9c "$1" | wc -c; }
total=0
for f in quillmoor.js quillmoor.wasm quillmoor.data; do total=$((total + $(size "$build/$f"))); done
echo "check-web: download $((total / 1024)) KiB gzip-compressed (js + wasm + data; budget 3072 KiB)"
if [ "$total" -gt $((3 * 1024 * 1024)) ]; then
  echo "check-web: the download is over its 3 MiB budget" >&2
  exit 1
fi
[ "${1:-}" = "--build-only" ] && exit 0

if [ ! -d tests/web/node_modules/playwright-core ]; then
  echo "check-web: tests/web has no playwright-core (make setup runs npm ci there)" >&2
  exit 1
fi
QM_WEB_BUILD="$(cd "$build" && pwd)" node --test --test-concurrency=1 tests/web/
