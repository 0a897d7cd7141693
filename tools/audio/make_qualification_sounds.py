#!/usr/bin/env python3
"""Writes the qualification's sounds, data/audio/DrumRoll.wav, Yeay.wav and Fall.wav: 16-bit mono
PCM at 22050 Hz, made from noise, sines and envelopes so they are ours to ship.
Run: python3 tools/audio/make_qualification_sounds.py (the same bytes every run).
The scene waits out the drum roll and the cheer, so their lengths set the show's pace."""
import math
import pathlib
import random
from wavfile import RATE, write



def drum_roll(seconds=2.0):
    """A snare roll swelling for `seconds`, then one cymbal-ish crash: strokes of band-passed noise
    with a low body, ever closer together, louder towards the end."""
    rng = random.Random(5)
    n = int(RATE * seconds)
    out = [0.0] * n
    t = 0.0
    while t < seconds - 0.25:
        progress = t / seconds
        start = int(t * RATE)
        gain = 0.25 + 0.55 * progress
        low, prev = 0.0, 0.0
        for i in range(int(RATE * 0.05)):
            if start + i >= n:
                break
            env = math.exp(-i / (RATE * 0.012))
            noise = rng.uniform(-1, 1)
            low += 0.35 * (noise - low)
            high = noise - prev
            prev = noise
            body = math.sin(2 * math.pi * 190 * i / RATE)
            out[start + i] += gain * env * (0.55 * low + 0.3 * high + 0.35 * body)
        t += 0.055 - 0.02 * progress + rng.uniform(-0.004, 0.004)
    crash_at = int(RATE * (seconds - 0.25))
    prev = 0.0
    for i in range(n - crash_at):
        noise = rng.uniform(-1, 1)
        high = noise - 0.6 * prev
        prev = noise
        env = math.exp(-i / (RATE * 0.12))
        out[crash_at + i] += 0.7 * env * high + 0.4 * env * math.sin(2 * math.pi * 95 * i / RATE)
    return out


def yeay(seconds=1.6):
    """A crowd's cheer: many voices, each a vowel-ish tone gliding up and wobbling, over breathy
    noise, swelling in and fading out."""
    rng = random.Random(11)
    n = int(RATE * seconds)
    voices = []
    for _ in range(14):
        voices.append({"base": rng.uniform(180, 420), "rise": rng.uniform(1.2, 1.6),
                       "wobble": rng.uniform(4, 7), "phase": 0.0, "start": rng.uniform(0, 0.2),
                       "gain": rng.uniform(0.5, 1.0)})
    out, low = [], 0.0
    for i in range(n):
        t = i / RATE
        s = 0.0
        for v in voices:
            if t < v["start"]:
                continue
            k = min(1.0, (t - v["start"]) / 0.35)
            freq = v["base"] * (1 + (v["rise"] - 1) * k) * (1 + 0.03 * math.sin(2 * math.pi * v["wobble"] * t))
            v["phase"] += 2 * math.pi * freq / RATE
            p = v["phase"]
            s += v["gain"] * (math.sin(p) + 0.5 * math.sin(2 * p) + 0.25 * math.sin(3 * p))
        low += 0.2 * (rng.uniform(-1, 1) - low)
        env = min(1.0, t / 0.15) * min(1.0, (seconds - t) / 0.6)
        out.append(env * (0.035 * s + 0.25 * low))
    return out


def fall(seconds=0.55):
    """A crack of the platform, then a falling whistle: a burst of noise and a tone sliding down."""
    rng = random.Random(23)
    n = int(RATE * seconds)
    out, phase = [], 0.0
    for i in range(n):
        t = i / n
        crack = rng.uniform(-1, 1) * math.exp(-i / (RATE * 0.03))
        freq = 900 * (0.25 ** t)
        phase += 2 * math.pi * freq / RATE
        env = min(1, i / 300) * (1 - t) ** 1.2
        out.append(0.7 * crack + 0.45 * env * math.sin(phase))
    return out


if __name__ == "__main__":
    write("DrumRoll", drum_roll())
    write("Yeay", yeay())
    write("Fall", fall())
