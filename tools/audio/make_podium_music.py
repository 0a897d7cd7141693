#!/usr/bin/env python3
"""Writes the podium music, data/audio/PodiumMusic.wav: 16-bit mono PCM at 22050 Hz, a bright
fanfare over a bouncing bass and a drum groove, four bars at 120 beats a minute (8 s) that loop
without a seam. Made from additive tones and shaped noise, so it is ours to ship.
Run: python3 tools/audio/make_podium_music.py (the same bytes every run)."""
import math
import pathlib
import random
from wavfile import RATE, write

BEAT = 0.5  # seconds
BARS = 4
LENGTH = int(RATE * BEAT * 4 * BARS)


def note(name):
    """Frequency of a note name such as "C5" or "F#4" (A4 = 440 Hz)."""
    steps = {"C": -9, "C#": -8, "D": -7, "D#": -6, "E": -5, "F": -4, "F#": -3, "G": -2, "G#": -1,
             "A": 0, "A#": 1, "B": 2}
    pitch, octave = name[:-1], int(name[-1])
    return 440.0 * 2 ** ((steps[pitch] + 12 * (octave - 4)) / 12)


def add(track, start, samples):
    """Mixes samples into the track from a start time, wrapping round so the loop has no seam."""
    first = int(start * RATE)
    for i, s in enumerate(samples):
        track[(first + i) % LENGTH] += s


def brass(freq, seconds, level):
    """A bright horn: odd and even harmonics that open up after the attack, a slight vibrato."""
    n = int(seconds * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        attack = min(1.0, t / 0.03)
        release = min(1.0, (seconds - t) / 0.06)
        bright = 0.35 + 0.65 * min(1.0, t / 0.08)
        phase += 2 * math.pi * freq * (1 + 0.004 * math.sin(2 * math.pi * 5.5 * t)) / RATE
        tone = sum(math.sin(k * phase) * (bright ** (k - 1)) / k for k in range(1, 7))
        out.append(level * attack * release * tone)
    return out


def bass(freq, seconds, level):
    n = int(seconds * RATE)
    return [level * math.exp(-3.0 * i / RATE) * math.sin(2 * math.pi * freq * i / RATE) *
            min(1.0, (n - i) / 200) for i in range(n)]


def kick(level):
    n = int(0.25 * RATE)
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        phase += 2 * math.pi * (45 + 110 * math.exp(-t * 30)) / RATE
        out.append(level * math.exp(-t * 14) * math.sin(phase))
    return out


def snare(rng, level):
    n = int(0.18 * RATE)
    return [level * math.exp(-i / RATE * 22) *
            (0.8 * rng.uniform(-1, 1) + 0.3 * math.sin(2 * math.pi * 190 * i / RATE))
            for i in range(n)]


def hat(rng, level):
    n = int(0.05 * RATE)
    out, last = [], 0.0
    for i in range(n):
        white = rng.uniform(-1, 1)
        out.append(level * math.exp(-i / RATE * 80) * (white - last))
        last = white
    return out


def music():
    rng = random.Random(23)
    track = [0.0] * LENGTH
    # The fanfare: a rising call, an answer, then the held chord of the crown.
    melody = [("C5", 0, 0.5), ("E5", 0.5, 0.5), ("G5", 1, 0.5), ("C6", 1.5, 1.5),
              ("G5", 3.25, 0.25), ("C6", 3.5, 0.5), ("A5", 4, 0.5), ("F5", 4.5, 0.5),
              ("A5", 5, 0.5), ("C6", 5.5, 1.5), ("D6", 7.25, 0.25), ("E6", 7.5, 0.5),
              ("D6", 8, 0.5), ("B5", 8.5, 0.5), ("G5", 9, 0.5), ("D6", 9.5, 1.5),
              ("B5", 11.25, 0.25), ("D6", 11.5, 0.5), ("C6", 12, 2.5), ("G5", 14.5, 0.5),
              ("E5", 15, 0.5), ("G5", 15.5, 0.5)]
    for name, beat, beats in melody:
        add(track, beat * BEAT, brass(note(name), beats * BEAT * 0.95, 0.16))
    # Harmony a third below on the long notes.
    for name, beat, beats in [("G4", 1.5, 1.5), ("F4", 5.5, 1.5), ("G4", 9.5, 1.5),
                              ("E4", 12, 2.5)]:
        add(track, beat * BEAT, brass(note(name), beats * BEAT * 0.95, 0.09))
    roots = ["C3", "F3", "G3", "C3"]
    for bar, root in enumerate(roots):
        for beat in range(4):
            freq = note(root) * (1.5 if beat % 2 else 1.0)
            add(track, (bar * 4 + beat) * BEAT, bass(freq, BEAT * 0.9, 0.32))
    for beat in range(4 * BARS):
        start = beat * BEAT
        if beat % 2 == 0:
            add(track, start, kick(0.55))
        else:
            add(track, start, snare(rng, 0.28))
        add(track, start + BEAT / 2, hat(rng, 0.18))
    peak = max(abs(s) for s in track)
    return [s * 0.85 / peak for s in track]


if __name__ == "__main__":
    write("PodiumMusic", music())
