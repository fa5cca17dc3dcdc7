#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, test and play, when
# they are missing, and the browser tests' one npm package (playwright-core,
# pinned in tests/web/package-lock.json; it drives Debian's chromium, no
# browser is downloaded). Safe to run again: it does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git python3
  libsdl2-dev libsqlite3-dev libopenal-dev libasound2-dev libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libglm-dev nlohmann-json3-dev libcli11-dev libstb-dev libgtest-dev libbenchmark-dev
  fonts-comfortaa librsvg2-bin xvfb xauth emscripten
  dpkg-dev desktop-file-utils appstream  # make package and its tests: dpkg-shlibdeps, the menu entry's and metainfo's validators
  clang libclang-rt-dev  # make fuzz: libFuzzer and the sanitizers' runtime for clang
  chromium
)
# Node and npm: Debian's, unless the machine has its own (a newer Node brings
# its npm, and Debian's npm package would conflict with it).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The browser tests' package, once per change of the lock file.
npm_packages() {
  local dir stamp
  dir="$(dirname "$0")/../tests/web"
  stamp="$dir/node_modules/.package-lock.json"
  if [ ! -d "$dir/node_modules/playwright-core" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    echo "setup: npm ci in tests/web"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  npm_packages
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: these packages are missing and I am not root: ${missing[*]}" >&2
  echo "setup: install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
npm_packages
