#!/usr/bin/env python3
"""Makes the README's pictures of the desktop game from driver scripts.

    python3 tools/screenshots.py [--quillmoor build/quillmoor] [--only NAME ...] [--out DIR]
    python3 tools/screenshots.py --check     # validate the scripts, render nothing

Each picture NAME has its script tools/screenshots/NAME.jsonl: one driver
command a line (docs/scripting.md), with exactly one
`{"do":"screenshot","path":"NAME.png"}`. It runs as

    quillmoor --headless --script NAME.jsonl --seed N [--size WxH]

with the seed and size from the script's header comments:

    # seed: 4             the random numbers (required: the same seed, the same picture)
    # size: 1080x2340     the window, in pixels (540x960 when left out)
    # crop: X Y W H       keep only this rectangle of the shot (pixels, from the top left)

Scripts step fixed frame counts, so a picture changes only when the game's
look or play does. Every answer must be ok; a failed command stops that
picture with its line number and the error. The shot goes through pngquant
(quality 80-95) when it is installed and gets smaller; otherwise the PNG is
kept as it is. The rewarded ad's house card is drawn only in a window on
the house ad network, which a headless script does not have: that picture
comes from the window test that plays an offer through it (FROM_TESTS).
Pictures the README shows that come from the browser tests are in ELSEWHERE.
"""
import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRIPTS = os.path.join(ROOT, "tools", "screenshots")
IMAGES = os.path.join(ROOT, "docs", "images")
README = os.path.join(ROOT, "README.md")
# Shown in the README but made by the browser tests (tests/web), not here.
ELSEWHERE = {"web_title", "web_tutorial"}
# Pictures a test program beside quillmoor writes into $QM_RENDER_SHOT_DIR: name -> (program, gtest filter).
FROM_TESTS = {"rewarded_ad": ("qm_tests", "house_ads_window.*")}
HEADER_KEYS = {"seed", "size", "crop"}
PNGQUANT_QUALITY = "80-95"
TIMEOUT_SECONDS = 600


class ScriptError(Exception):
    pass


# ---- scripts ----------------------------------------------------------------------------

def parse_script(path):
    """The script's header values and its commands as (line number, text, json)."""
    name = os.path.splitext(os.path.basename(path))[0]
    header, commands = {}, []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines, 1):
        text = line.strip()
        if not text:
            continue
        if text.startswith("#"):
            m = re.match(r"#\s*([a-z_]+):\s*(.*)$", text)
            if m and m.group(1) in HEADER_KEYS:
                if m.group(1) in header:
                    raise ScriptError(f"{name}.jsonl line {number}: a second '{m.group(1)}'")
                header[m.group(1)] = (number, m.group(2).strip())
            continue
        try:
            cmd = json.loads(text)
        except json.JSONDecodeError as e:
            raise ScriptError(f"{name}.jsonl line {number}: not JSON ({e.msg})")
        if not isinstance(cmd, dict) or not isinstance(cmd.get("do"), str):
            raise ScriptError(f'{name}.jsonl line {number}: not a command (an object with "do")')
        commands.append((number, text, cmd))
    return name, read_header(name, header), commands


def read_header(name, header):
    out = {"size": None, "crop": None}
    if "seed" not in header:
        raise ScriptError(f"{name}.jsonl: no '# seed: N' line")
    number, value = header["seed"]
    if not re.fullmatch(r"\d+", value):
        raise ScriptError(f"{name}.jsonl line {number}: the seed is a whole number, not '{value}'")
    out["seed"] = int(value)
    if "size" in header:
        number, value = header["size"]
        m = re.fullmatch(r"(\d+)x(\d+)", value)
        if not m or int(m.group(1)) == 0 or int(m.group(2)) == 0:
            raise ScriptError(f"{name}.jsonl line {number}: the size is WxH, not '{value}'")
        out["size"] = (int(m.group(1)), int(m.group(2)))
    if "crop" in header:
        number, value = header["crop"]
        parts = value.split()
        if len(parts) != 4 or not all(re.fullmatch(r"\d+", p) for p in parts) or int(parts[2]) == 0 \
                or int(parts[3]) == 0:
            raise ScriptError(f"{name}.jsonl line {number}: the crop is X Y W H, not '{value}'")
        x, y, w, h = map(int, parts)
        sw, sh = out["size"] or (540, 960)
        if x + w > sw or y + h > sh:
            raise ScriptError(f"{name}.jsonl line {number}: the crop runs past the {sw}x{sh} shot")
        out["crop"] = (x, y, w, h)
    return out


def check_script(path):
    """Parses the script and checks its one screenshot; returns (name, header, commands)."""
    name, header, commands = parse_script(path)
    if not re.fullmatch(r"[a-z0-9_]+", name):
        raise ScriptError(f"{name}.jsonl: a picture's name is lowercase letters, digits and _")
    shots = [(n, c) for n, _, c in commands if c["do"] == "screenshot"]
    if len(shots) != 1:
        raise ScriptError(f"{name}.jsonl: {len(shots)} screenshot commands, one wanted")
    number, shot = shots[0]
    if shot.get("path") != name + ".png":
        raise ScriptError(f'{name}.jsonl line {number}: the screenshot\'s path is "{name}.png"')
    if commands[-1][2]["do"] != "screenshot":
        raise ScriptError(f"{name}.jsonl: commands after the screenshot change nothing in it")
    return name, header, commands


def all_scripts():
    if not os.path.isdir(SCRIPTS):
        return []
    return sorted(os.path.join(SCRIPTS, f) for f in os.listdir(SCRIPTS) if f.endswith(".jsonl"))


def readme_pictures():
    with open(README, encoding="utf-8") as f:
        text = f.read()
    names = []
    for m in re.finditer(r"docs/images/([a-z_0-9]+)\.png", text):
        if m.group(1) not in names:
            names.append(m.group(1))
    return names


def check():
    problems = []
    have = set()
    for path in all_scripts():
        try:
            name, _, _ = check_script(path)
            have.add(name)
        except ScriptError as e:
            problems.append(str(e))
            have.add(os.path.splitext(os.path.basename(path))[0])
    for name in readme_pictures():
        if name not in have and name not in ELSEWHERE and name not in FROM_TESTS:
            problems.append(f"README shows docs/images/{name}.png, but tools/screenshots/{name}.jsonl is missing")
    for p in problems:
        print(p, file=sys.stderr)
    if not problems:
        print(f"{len(have)} scripts check out; every desktop picture the README shows has one"
              f" (or comes from {', '.join(sorted(FROM_TESTS))}'s test)")
    return 0 if not problems else 1


# ---- PNG cropping (8-bit RGB/RGBA, not interlaced: what the game writes) ------------------

def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ScriptError(f"{path}: not a PNG")
    pos, idat, ihdr = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = ihdr
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ScriptError(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing can be cropped")
    return width, height, 4 if colour == 6 else 3, zlib.decompress(b"".join(idat))


def unfilter_rows(raw, width, height, bpp, rows):
    """The first `rows` rows of pixels, undoing each row's PNG filter."""
    stride = width * bpp
    prev = bytearray(stride)
    out = []
    for y in range(rows):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 255
        elif kind == 2:
            row = bytearray((a + b) & 255 for a, b in zip(row, prev))
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif kind != 0:
            raise ScriptError(f"unknown PNG filter {kind}")
        out.append(row)
        prev = row
    return out


def crop_png(path, box):
    x, y, w, h = box
    width, height, bpp, raw = read_png(path)
    if x + w > width or y + h > height:
        raise ScriptError(f"the crop {box} runs past the {width}x{height} shot")
    rows = unfilter_rows(raw, width, height, bpp, y + h)[y:]
    body = b"".join(b"\x00" + bytes(r[x * bpp:(x + w) * bpp]) for r in rows)

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    header = struct.pack(">IIBBBBB", w, h, 8, 6 if bpp == 4 else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(body, 9))
                + chunk(b"IEND", b""))


# ---- making the pictures ----------------------------------------------------------------

def shoot(quillmoor, path, work):
    """Runs one script; returns (name, the PNG it wrote)."""
    name, header, commands = check_script(path)
    shot = os.path.join(work, name + ".png")
    lines = []
    for _, text, cmd in commands:
        if cmd["do"] == "screenshot":
            cmd = dict(cmd, path=shot)
            text = json.dumps(cmd)
        lines.append(text)
    args = [quillmoor, "--headless", "--script", "-", "--seed", str(header["seed"])]
    if header["size"]:
        args += ["--size", "%dx%d" % header["size"]]
    env = dict(os.environ)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")  # nothing shows on the screen
    try:
        run = subprocess.run(args, input="\n".join(lines) + "\n", capture_output=True, text=True,
                             cwd=ROOT, env=env, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        raise ScriptError(f"{name}: no answer within {TIMEOUT_SECONDS} s")
    answers = run.stdout.splitlines()
    for i, (number, text, _) in enumerate(commands):
        if i >= len(answers):
            why = run.stderr.strip().splitlines()
            raise ScriptError(f"{name}.jsonl line {number}: no answer (exit status {run.returncode}"
                              + (f": {why[-1]}" if why else "") + ")")
        try:
            answer = json.loads(answers[i])
        except json.JSONDecodeError:
            raise ScriptError(f"{name}.jsonl line {number}: the answer is not JSON: {answers[i][:120]}")
        if answer.get("ok") is not True:
            raise ScriptError(f"{name}.jsonl line {number}: {answer.get('error', answers[i][:120])}")
    if run.returncode != 0:
        raise ScriptError(f"{name}: quillmoor exited with status {run.returncode}")
    if not os.path.isfile(shot):
        raise ScriptError(f"{name}: no screenshot was written")
    if header["crop"]:
        crop_png(shot, header["crop"])
    return name, shot


def shoot_from_test(quillmoor, name, work):
    """Runs the test that draws `name`; returns the PNG it kept."""
    program, test_filter = FROM_TESTS[name]
    path = os.path.join(os.path.dirname(quillmoor), program)
    if not os.access(path, os.X_OK):
        raise ScriptError(f"{name}: {program} is not built beside {os.path.basename(quillmoor)}")
    env = dict(os.environ, QM_RENDER_SHOT_DIR=work)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    try:
        run = subprocess.run([path, "--gtest_filter=" + test_filter], capture_output=True, text=True, cwd=ROOT,
                             env=env, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        raise ScriptError(f"{name}: {program} did not finish within {TIMEOUT_SECONDS} s")
    shot = os.path.join(work, name + ".png")
    if run.returncode != 0 or "[  SKIPPED ]" in run.stdout or not os.path.isfile(shot):
        raise ScriptError(f"{name}: {program} --gtest_filter={test_filter} drew no picture "
                          f"(exit status {run.returncode})")
    return name, shot


def squeeze(png, pngquant):
    """pngquant's smaller version of `png` in place; the PNG stays when it fails or grows."""
    if not pngquant:
        return
    small = png + ".q.png"
    run = subprocess.run([pngquant, "--quality", PNGQUANT_QUALITY, "--speed", "1", "--strip", "--force",
                          "--output", small, png], capture_output=True, text=True)
    if run.returncode == 0 and os.path.isfile(small) and os.path.getsize(small) < os.path.getsize(png):
        os.replace(small, png)
    elif os.path.exists(small):
        os.remove(small)


def make(quillmoor, only, out):
    known = {os.path.splitext(os.path.basename(p))[0]: p for p in all_scripts()}
    names = sorted(set(known) | set(FROM_TESTS))
    if only:
        missing = [n for n in only if n not in names]
        if missing:
            print("no script for " + ", ".join(missing) + " in tools/screenshots/", file=sys.stderr)
            return 1
        names = list(only)
    if not os.access(quillmoor, os.X_OK):
        print(f"{quillmoor} is not a program: build the game first (make build)", file=sys.stderr)
        return 1
    pngquant = shutil.which("pngquant")
    if not pngquant:
        print("pngquant is not installed: the pictures are kept as the game writes them")
    os.makedirs(out, exist_ok=True)
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "tests"))
        for name in names:
            try:
                if name in FROM_TESTS:
                    name, shot = shoot_from_test(quillmoor, name, os.path.join(work, "tests"))
                else:
                    name, shot = shoot(quillmoor, known[name], work)
            except ScriptError as e:
                print(e, file=sys.stderr)
                failed += 1
                continue
            squeeze(shot, pngquant)
            target = os.path.join(out, name + ".png")
            shutil.move(shot, target)
            print(f"{os.path.relpath(target, ROOT)}: {os.path.getsize(target) // 1024} KiB")
    return 1 if failed else 0


def main():
    ap = argparse.ArgumentParser(description="Make the README's pictures of the desktop game.")
    ap.add_argument("--quillmoor", default=os.path.join(ROOT, "build", "quillmoor"),
                    help="the game to run (default: build/quillmoor)")
    ap.add_argument("--only", nargs="+", metavar="NAME", help="only these pictures (names without .png)")
    ap.add_argument("--out", default=IMAGES, help="where the pictures go (default: docs/images)")
    ap.add_argument("--check", action="store_true",
                    help="check the scripts and that each README picture has one; render nothing")
    a = ap.parse_args()
    try:
        if a.check:
            return check()
        return make(os.path.abspath(a.quillmoor), a.only, os.path.abspath(a.out))
    except ScriptError as e:
        print(e, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
