#!/usr/bin/env python3
"""Writes the character's jump and dive sounds, data/audio/PlayerJump.wav and PlayerDive.wav:
16-bit mono PCM at 22050 Hz, made from a few sine sweeps and noise so they are ours to ship.
Run: python3 tools/items/make_player_sounds.py (the same bytes every run)."""
import math
import pathlib
import random
import sys
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "audio"))
from wavfile import RATE, write  # noqa: E402



def jump():
    """A springy rising chirp: 220 Hz to 880 Hz over 0.18 s with a quick decay."""
    n = int(RATE * 0.18)
    phase, out = 0.0, []
    for i in range(n):
        t = i / n
        freq = 220 * (4 ** t)
        phase += 2 * math.pi * freq / RATE
        env = min(1, i / 80) * (1 - t) ** 1.5
        out.append(0.55 * env * (math.sin(phase) + 0.3 * math.sin(2 * phase)))
    return out


def dive():
    """A falling whoosh: noise through a sweeping one-pole low-pass, under a falling tone."""
    rng = random.Random(17)
    n = int(RATE * 0.32)
    phase, low, out = 0.0, 0.0, []
    for i in range(n):
        t = i / n
        cutoff = 0.35 * (1 - t) + 0.03
        low += cutoff * (rng.uniform(-1, 1) - low)
        freq = 600 * (0.3 ** t)
        phase += 2 * math.pi * freq / RATE
        env = min(1, i / 200) * (1 - t) ** 2
        out.append(env * (0.9 * low + 0.25 * math.sin(phase)))
    return out


if __name__ == "__main__":
    write("PlayerJump", jump())
    write("PlayerDive", dive())
