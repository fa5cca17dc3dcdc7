#!/usr/bin/env bash
# Compiles the engine core and the game with Emscripten's em++ (syntax and
# semantics only, no linking), so nothing native-only slips into them.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v em++ >/dev/null 2>&1; then
  echo "check-web: em++ not found (Debian package emscripten)" >&2
  exit 1
fi

# (Emscripten's clang 14 only has the experimental coroutine header, which it
# calls deprecated.)
# Only the header-only libraries the portable code may use, not the host's
# whole include folder.
inc=$(mktemp -d)
trap 'rm -rf "$inc"' EXIT
ln -s /usr/include/glm "$inc/glm"
ln -s /usr/include/nlohmann "$inc/nlohmann"
ln -s /usr/include/stb "$inc/stb"
# The engine's own include root holds src/platform alone, as in the CMake
# build: an engine source that reaches for a game header fails here too.
mkdir "$inc/engine"
ln -s "$PWD/src/platform" "$inc/engine/platform"
# The game's rule constants, made from src/game/rules.json as the build does.
cmake -DQM_RULES_JSON=src/game/rules.json -DQM_RULES_HEADER="$inc/generated/game/rules_table.hpp" \
  -P cmake/game_rules.cmake

mapfile -t files < <(ls src/platform/*.cpp src/platform/gl/*.cpp 2>/dev/null;
  find src/progress src/economy src/upgrades src/boats src/ships src/tutorial src/ads src/audio src/scenery src/game \
    -name '*.cpp' 2>/dev/null | sort)

jobs=${JOBS:-$(nproc)}
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
  'case "$2" in src/platform/*) root="$1/engine" ;; *) root=src ;; esac
   em++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -Wno-unused-command-line-argument -Wno-deprecated-experimental-coroutine -I"$root" -I"$1/engine" -I"$1/generated" -isystem "$1" -isystem "$1/stb" "$2" || { echo "check-web: $2 does not compile for the web" >&2; exit 255; }' _ "$inc" {}
echo "check-web: ${#files[@]} files compile with em++"
