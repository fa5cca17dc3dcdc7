#!/usr/bin/env bash
# The Debian package as a player gets it: made by cpack into a scratch folder,
# unpacked with dpkg-deb into a scratch root (where apt would put it, but under
# another prefix), and the installed program run from there without
# QUILLMOOR_ASSETS: it must find everything from its own folder.
#   tests/package_test.sh CPACK BUILD_DIR SOURCE_DIR APP_ID VERSION
set -euo pipefail
cpack=$1 build=$2 source=$3 app_id=$4 version=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not make the package" >&2
  exit 1
fi
debs=("$work"/out/quillmoor_"$version"_*.deb)
if [ ! -f "${debs[0]}" ]; then
  echo "FAIL: no quillmoor_${version}_ARCH.deb in cpack's output: $(ls "$work/out")" >&2
  exit 1
fi
deb=${debs[0]}

# The control fields. Depends: the libraries' packages as dpkg-shlibdeps
# names them (their names differ between releases, so only their stems), and
# the font, which no library tells.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillmoor ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Description)" == *"lock gate"* ]] || fail "the Description has no long text: $(field Description)"
depends=$(field Depends)
for stem in fonts-comfortaa libsdl2 libopenal libsqlite3 libasound2 libc6; do
  [[ ", $depends" == *", $stem"* ]] || fail "Depends names no $stem: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
share=$usr/share/quillmoor
for f in bin/quillmoor share/quillmoor/scenes/scenes.json share/quillmoor/font/atlas.bin \
         "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$app_id.svg"; do
  [ -s "$usr/$f" ] || fail "the package has no $f"
done
for dir in scenes models; do
  for f in "$source/assets/$dir"/*; do
    cmp -s "$f" "$share/$dir/${f##*/}" || fail "share/quillmoor/$dir/${f##*/} is not the source tree's"
  done
done
for svg in "$source"/assets/ui/*.svg; do
  name=${svg##*/}
  [ -s "$share/ui/${name%.svg}.png" ] || fail "the package has no UI sprite ${name%.svg}.png"
done
while read -r clip; do
  [ -s "$share/sounds/$clip.wav" ] || fail "the package has no sound $clip.wav"
done <"$build/assets/sounds/sounds.txt"
# Each icon is a PNG of its size (the width and height in the IHDR chunk).
for px in 16 22 24 32 48 64 128 256 512; do
  png=$usr/share/icons/hicolor/${px}x$px/apps/$app_id.png
  if [ ! -s "$png" ]; then
    fail "the package has no ${px}x$px icon"
    continue
  fi
  read -r -a b < <(od -An -tu1 -j16 -N8 "$png")
  w=$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3])) h=$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))
  [ "$w" = "$px" ] && [ "$h" = "$px" ] || fail "the ${px}x$px icon is ${w}x$h"
done
# The build tree's note of its folders stays in the build tree.
[ -z "$(find "$root" -name build-tree-assets.txt)" ] || fail "the package holds the build tree's note of its folders"

# The program, started elsewhere, with nothing pointing it at its assets.
unset QUILLMOOR_ASSETS QUILLMOOR_FONT
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
mkdir -p "$HOME"
cd /
out=$("$usr/bin/quillmoor" --version) || fail "--version failed"
[ "$out" = "quillmoor $version" ] || fail "--version says '$out'"

# A mark the source tree's scene does not have: the unpacked copy is what loads.
sed -i 's/"poolSize": 100/"poolSize": 77/' "$share/scenes/game.json"
cat >"$work/script.txt" <<'EOF'
{"do":"get","component":"money_scr","field":"poolSize"}
{"do":"store_set","key":"tutorial","value":1}
{"do":"reload"}
{"do":"frames","count":2}
{"do":"call","component":"ui_scr","op":"add_road_button_click_Up"}
{"do":"wait","seconds":12}
{"do":"store"}
EOF
if "$usr/bin/quillmoor" --headless --script "$work/script.txt" >"$work/answers.txt" 2>"$work/err.txt"; then
  [ "$(grep -c '^{"ok":true' "$work/answers.txt")" = 7 ] || fail "not every command worked: $(cat "$work/answers.txt")"
  grep -q '"value":77' "$work/answers.txt" || fail "the scene did not come from the package: $(head -1 "$work/answers.txt")"
  grep -q '"add_road":2,.*"money":40.0' "$work/answers.txt" || fail "the canal was not bought: $(tail -1 "$work/answers.txt")"
  [ ! -s "$work/err.txt" ] || fail "the scripted session said: $(cat "$work/err.txt")"
else
  fail "the scripted session failed: $(cat "$work/err.txt")"
fi

# The window draws the packaged sprites and the system's font: no line about
# either (the GL driver's own leaks are not ours).
if SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 "$usr/bin/quillmoor" --windowed --frames 5 \
     --data-dir "$work/data" 2>"$work/err.txt"; then
  if grep -v "no sound device" "$work/err.txt" | grep -q .; then fail "the window said: $(cat "$work/err.txt")"; fi
else
  fail "the window failed: $(cat "$work/err.txt")"
fi

# Without its share folder the program finds no assets: it has no way back to
# the source tree it was built from.
mv "$share" "$work/aside"
if "$usr/bin/quillmoor" --headless --script "$work/script.txt" >/dev/null 2>"$work/err.txt"; then
  fail "without share/quillmoor the program still found assets"
elif [ "$(wc -l <"$work/err.txt")" != 1 ] || ! grep -q "cannot find the game's assets" "$work/err.txt"; then
  fail "without share/quillmoor the program said: $(cat "$work/err.txt")"
fi

[ "$failures" = 0 ] || exit 1
echo "package test: $(basename "$deb") ($(stat -c %s "$deb") bytes, Installed-Size $(field Installed-Size) KiB)"
