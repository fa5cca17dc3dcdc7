#!/usr/bin/env python3
"""Synthesises the game's sound effects into WAV files (44.1 kHz, 16-bit mono).

The build runs it into the build tree (cmake/sounds.cmake); nothing it makes
is committed. Standard library only:

    python3 tools/make_sounds.py OUT_DIR

Every clip is brought to the same RMS level (LEVEL_DB) before the game's
per-sound volumes, peaks stay at or below PEAK_DB, and every clip starts and
ends with a short fade so that no sound begins or stops with a click. The
scene generator reads the clip names from TAP and MONEY below.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 44100
LEVEL_DB = -20.0  # RMS of every clip, dBFS
PEAK_DB = -1.5    # ceiling of every clip's peak, dBFS (a margin below -1)
FADE_IN = 0.002   # seconds
FADE_OUT = 0.012  # seconds

TAP = [f"boat_tap_{i}" for i in range(1, 5)]
MONEY = [f"coin_{i}" for i in range(1, 5)]
ADVERT = "offer_jingle"
BUTTON = "button_click"


# ---- building blocks -----------------------------------------------------------

def silence(seconds):
    return [0.0] * int(seconds * RATE)


def mix_into(out, sound, at=0.0, gain=1.0):
    start = int(at * RATE)
    if len(out) < start + len(sound):
        out.extend([0.0] * (start + len(sound) - len(out)))
    for i, v in enumerate(sound):
        out[start + i] += v * gain
    return out


def decaying_partials(partials, seconds, attack=0.001):
    """Sum of sines [(freq Hz, amplitude, decay time s)], each decaying exponentially."""
    n = int(seconds * RATE)
    out = [0.0] * n
    for freq, amp, tau in partials:
        w = 2 * math.pi * freq / RATE
        k = math.exp(-1.0 / (tau * RATE))
        env = amp
        for i in range(n):
            out[i] += env * math.sin(w * i)
            env *= k
    a = max(1, int(attack * RATE))
    for i in range(min(a, n)):
        out[i] *= i / a
    return out


def noise(seconds, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(int(seconds * RATE))]


def bandpass(x, centre, q):
    """RBJ biquad band-pass (0 dB peak gain)."""
    w0 = 2 * math.pi * centre / RATE
    alpha = math.sin(w0) / (2 * q)
    b0, b2 = alpha, -alpha
    a0, a1, a2 = 1 + alpha, -2 * math.cos(w0), 1 - alpha
    b0, b2, a1, a2 = b0 / a0, b2 / a0, a1 / a0, a2 / a0
    y = []
    x1 = x2 = y1 = y2 = 0.0
    for v in x:
        out = b0 * v + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, v, y1, out
        y.append(out)
    return y


def lowpass(x, cutoff):
    k = 1 - math.exp(-2 * math.pi * cutoff / RATE)
    y, s = [], 0.0
    for v in x:
        s += k * (v - s)
        y.append(s)
    return y


def envelope(x, attack, tau):
    """Linear attack, then exponential decay with time constant tau."""
    a = max(1, int(attack * RATE))
    return [v * (i / a if i < a else math.exp(-(i - a) / (tau * RATE))) for i, v in enumerate(x)]


# ---- the clips -------------------------------------------------------------------

def boat_tap(variant):
    """A knock on a wooden hull, then a small splash of water."""
    rng = random.Random(100 + variant)
    base = [190.0, 215.0, 240.0, 170.0][variant]
    # Wood: a few inharmonic modes that die fast, the low one a little slower.
    knock = decaying_partials([(base, 1.0, 0.045), (base * 2.31, 0.55, 0.025),
                               (base * 3.93, 0.3, 0.014), (base * 6.1, 0.15, 0.008)], 0.25)
    # The strike itself: a very short band of noise.
    strike = envelope(bandpass(noise(0.03, rng), 2400, 1.2), 0.0005, 0.004)
    # Water: noise swept down in pitch, soft and a touch later.
    splash_len = 0.32
    raw = noise(splash_len, rng)
    sweep = []
    low, high = 900.0 + 150 * variant, 3200.0
    # A few band-passed slices at falling centres give the "shh" its motion.
    slices = 6
    step = len(raw) // slices
    for j in range(slices):
        centre = high * (low / high) ** (j / (slices - 1))
        part = bandpass(raw[j * step:(j + 1) * step + 400], centre, 0.9)
        sweep = mix_into(sweep, [v * math.sin(math.pi * min(1.0, i / len(part))) for i, v in enumerate(part)],
                         j * step / RATE)
    splash = envelope(lowpass(sweep, 5000), 0.03, 0.12)
    out = mix_into([], knock)
    mix_into(out, strike, 0.0, 0.6)
    mix_into(out, splash, 0.035, 3.2)
    return out


def coin(variant):
    """Two or three bright metallic pings, as coins dropping on each other."""
    rng = random.Random(200 + variant)
    tones = [1568.0, 1760.0, 1661.0, 1865.0]  # G6, A6, G#6, A#6
    f = tones[variant]
    out = []
    strikes = [0.0, 0.07 + 0.01 * variant] + ([0.15] if variant % 2 else [])
    for k, at in enumerate(strikes):
        g = f * (1.0 if k % 2 == 0 else 1.335)  # a fourth above on the second ping
        ping = decaying_partials([(g, 1.0, 0.12), (g * 2.76, 0.35, 0.05), (g * 5.40, 0.18, 0.025),
                                  (g * 1.003, 0.4, 0.12)], 0.45)
        chink = envelope(bandpass(noise(0.01, rng), 6000, 2.0), 0.0003, 0.002)
        mix_into(ping, chink, 0.0, 0.4)
        mix_into(out, ping, at, 1.0 if k == 0 else 0.7)
    return out


def offer_jingle():
    """A bright rising two-note call: E6 then B6, bell-like, with a soft octave."""
    out = []
    for at, f in ((0.0, 1318.5), (0.14, 1975.5)):
        note = decaying_partials([(f, 1.0, 0.28), (f * 2, 0.3, 0.15), (f * 3, 0.12, 0.08),
                                  (f / 2, 0.25, 0.3), (f * 1.002, 0.5, 0.28)], 0.7, attack=0.004)
        mix_into(out, note, at, 1.0)
    return out


def button_click():
    """A soft, short tick: a damped low blip under a whisper of noise."""
    rng = random.Random(300)
    blip = decaying_partials([(820.0, 1.0, 0.012), (1640.0, 0.25, 0.006)], 0.07, attack=0.0015)
    tick = envelope(lowpass(bandpass(noise(0.02, rng), 3000, 1.0), 6000), 0.0005, 0.003)
    return mix_into(blip, tick, 0.0, 0.5)


# ---- finishing -------------------------------------------------------------------

def trim(x, floor_db=-60.0):
    """Drops the tail that has decayed below floor_db of the peak."""
    peak = max(abs(v) for v in x)
    limit = peak * 10 ** (floor_db / 20)
    end = len(x)
    while end > 1 and abs(x[end - 1]) < limit:
        end -= 1
    return x[:end + int(FADE_OUT * RATE)]


def fade(x):
    a, b = int(FADE_IN * RATE), int(FADE_OUT * RATE)
    n = len(x)
    for i in range(min(a, n)):
        x[i] *= i / a
    for i in range(min(b, n)):
        # A raised cosine down to exactly zero on the last sample.
        x[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / b)
    return x


def rms(x):
    return math.sqrt(sum(v * v for v in x) / len(x))


def normalise(x):
    """To LEVEL_DB RMS, with peaks folded in softly where they would pass PEAK_DB."""
    gain = 10 ** (LEVEL_DB / 20) / rms(x)
    ceiling = 10 ** (PEAK_DB / 20)
    y = [v * gain for v in x]
    for _ in range(4):
        peak = max(abs(v) for v in y)
        if peak <= ceiling:
            break
        # A gentle limiter: only the part above the knee is bent, then the
        # level is brought back to the RMS target.
        knee = ceiling * 0.7
        y = [v if abs(v) <= knee else math.copysign(knee + (ceiling - knee) *
                                                        math.tanh((abs(v) - knee) / (ceiling - knee)), v)
             for v in y]
        y = [v * 10 ** (LEVEL_DB / 20) / rms(y) for v in y]
    peak = max(abs(v) for v in y)
    if peak > ceiling:
        y = [v * ceiling / peak for v in y]
    return y


def write_wav(path, x):
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(v * 32767))))) for v in x)
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(RATE)
        f.writeframes(frames)


def clips():
    out = {name: boat_tap(i) for i, name in enumerate(TAP)}
    out.update({name: coin(i) for i, name in enumerate(MONEY)})
    out[ADVERT] = offer_jingle()
    out[BUTTON] = button_click()
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_sounds.py OUT_DIR\n")
        return 2
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    names = []
    for name, samples in clips().items():
        finished = fade(normalise(fade(trim(samples))))
        write_wav(os.path.join(out_dir, name + ".wav"), finished)
        names.append(name)
    # The list of clips, written last: the build's sign that all are there.
    with open(os.path.join(out_dir, "sounds.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
