#!/usr/bin/env python3
"""Writes the results' count-up sound, data/audio/CoinCount.wav: 16-bit mono PCM at 22050 Hz,
a run of bright coin ticks made from sines and envelopes so it is ours to ship.
Run: python3 tools/audio/make_result_sounds.py (the same bytes every run).
The count-up lasts 1 s and fades the sound over its last half, so the clip is a little longer."""
import math
from wavfile import RATE, write


def coin_count(seconds=1.2, ticks_per_second=18):
    """Short two-partial pings, one per tick, rising slowly in pitch as the number grows."""
    n = int(RATE * seconds)
    out = [0.0] * n
    tick = int(RATE / ticks_per_second)
    for k, start in enumerate(range(0, n, tick)):
        base = 1800 + 14 * k
        for i in range(min(int(RATE * 0.05), n - start)):
            env = math.exp(-i / (RATE * 0.012)) * min(1, i / 40)
            t = i / RATE
            out[start + i] += 0.45 * env * (
                math.sin(2 * math.pi * base * t) + 0.5 * math.sin(2 * math.pi * base * 2.76 * t))
    return out


if __name__ == "__main__":
    write("CoinCount", coin_count())
