#!/usr/bin/env python3
"""Draws the customisation and shop card backgrounds, one per rarity, in the game's rarity
palette: the rarity colour fading darker towards the bottom, with a lighter 2 px edge. Writes
data/resources/UI/Cards/<Rarity>.png (64 x 64 RGBA); run when the palette changes.
    tools/items/make_card_backgrounds.py [DATA_DIR]
"""
import pathlib
import struct
import sys
import zlib

RARITIES = {
    "Common": (0.62, 0.62, 0.62),
    "Uncommon": (0.30, 0.75, 0.35),
    "Rare": (0.25, 0.55, 0.95),
    "Epic": (0.65, 0.35, 0.90),
    "Legendary": (1.00, 0.72, 0.15),
}
SIZE = 64
EDGE = 2


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def card(colour):
    rows = []
    for y in range(SIZE):
        shade = 1.0 - 0.35 * y / (SIZE - 1)
        row = []
        for x in range(SIZE):
            edge = x < EDGE or y < EDGE or x >= SIZE - EDGE or y >= SIZE - EDGE
            c = [min(1.0, v * 0.5 + 0.5) if edge else v * shade for v in colour]
            row += [round(v * 255) for v in c] + [255]
        rows.append(row)
    return png(SIZE, SIZE, rows)


def main():
    root = pathlib.Path(__file__).resolve().parents[2]
    data = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data"
    out = data / "resources" / "UI" / "Cards"
    out.mkdir(parents=True, exist_ok=True)
    for name, colour in RARITIES.items():
        (out / (name + ".png")).write_bytes(card(colour))


if __name__ == "__main__":
    main()
