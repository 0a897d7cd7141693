"""Writes the game's sounds: 16-bit mono WAV under data/audio, samples in -1..1 (clipped)."""
import pathlib
import struct
import wave

RATE = 22050
AUDIO_DIR = pathlib.Path(__file__).resolve().parents[2] / "data" / "audio"


def write(name, samples, rate=RATE):
    AUDIO_DIR.mkdir(parents=True, exist_ok=True)
    path = AUDIO_DIR / (name + ".wav")
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", round(max(-1, min(1, s)) * 32000)) for s in samples))
    return path
