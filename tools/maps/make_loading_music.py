#!/usr/bin/env python3
"""Writes the loading view's music, data/audio/LoadingMusic.wav: 16-bit mono PCM at 22050 Hz, an
eight-bar loop (about 13 s at 148 beats a minute) of a plucked arpeggio over a soft bass and a
light hi-hat, made from sines and noise so it is ours to ship. The loop ends where it began, so
the view can play it round for as long as a map takes to choose.
Run: python3 tools/maps/make_loading_music.py (the same bytes every run)."""
import math
import pathlib
import random
import sys
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "audio"))
from wavfile import RATE, write  # noqa: E402

BPM = 148
BEAT = 60.0 / BPM
BARS = 8

# One chord a bar (I - vi - IV - V, twice), as MIDI notes of the arpeggio; the bass plays the root.
CHORDS = [[60, 64, 67, 72], [57, 60, 64, 69], [53, 57, 60, 65], [55, 59, 62, 67]] * 2
ARPEGGIO = [0, 1, 2, 3, 2, 1, 2, 3]  # eighth notes over a bar of four beats


def freq(note):
    return 440.0 * 2 ** ((note - 69) / 12)


# Every sound writes round the end of the buffer: what rings past the last bar sounds at the start
# of the next pass of the loop, so the loop has no seam.


def pluck(out, start, note, length, gain):
    """A bright pluck: a sine with its octave, quick attack, exponential decay."""
    f = freq(note)
    first = int(start * RATE)
    for i in range(int(length * RATE)):
        t = i / RATE
        env = min(1.0, t / 0.005) * math.exp(-t * 7.0)
        s = math.sin(2 * math.pi * f * t) + 0.35 * math.sin(4 * math.pi * f * t)
        out[(first + i) % len(out)] += gain * env * s


def bass(out, start, note, length, gain):
    """A round bass note with a gentle swell and release."""
    f = freq(note - 24)
    first = int(start * RATE)
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / 0.03) * min(1.0, (n - i) / (0.08 * RATE))
        s = math.sin(2 * math.pi * f * t) + 0.2 * math.sin(6 * math.pi * f * t)
        out[(first + i) % len(out)] += gain * env * s


def hat(out, start, gain, rng):
    """A short tick of high-passed noise."""
    first = int(start * RATE)
    last = 0.0
    for i in range(int(0.04 * RATE)):
        noise = rng.uniform(-1, 1)
        high = noise - last
        last = noise
        out[(first + i) % len(out)] += gain * math.exp(-i / (0.008 * RATE)) * high


def main():
    rng = random.Random(23)
    total = BARS * 4 * BEAT
    out = [0.0] * int(total * RATE)
    for bar, chord in enumerate(CHORDS):
        bar_start = bar * 4 * BEAT
        bass(out, bar_start, chord[0], 4 * BEAT, 0.22)
        for step, index in enumerate(ARPEGGIO):
            pluck(out, bar_start + step * BEAT / 2, chord[index], 0.6, 0.16)
        for beat in range(8):
            hat(out, bar_start + beat * BEAT / 2, 0.05 if beat % 2 else 0.09, rng)
    peak = max(abs(s) for s in out) or 1.0
    scale = 0.8 / peak
    print(write("LoadingMusic", [s * scale for s in out]))


if __name__ == "__main__":
    main()
