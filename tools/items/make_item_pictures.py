#!/usr/bin/env python3
"""Writes the pictures of the item catalogue: the skin patterns under
data/resources/Textures/Items and one icon per record under data/resources/Icons/<Kind>, and the master client's logo
(Icons/MasterLogo).

The records themselves are authored by hand; this only draws what they name. Run it again after
adding a record (python3 tools/items/make_item_pictures.py) and commit the pictures with it.
Plain Python: PNGs are written with zlib, no imaging library needed."""
import json
import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2] / "data" / "resources"
SIZE = 64


def write_png(path, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    height, width = len(pixels), len(pixels[0])
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png)


def picture(shade):
    """shade(u, v) -> (r, g, b, a) in 0..1 over the unit square, v from the top."""
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            c = shade((x + 0.5) / SIZE, (y + 0.5) / SIZE)
            row.append(tuple(max(0, min(255, round(v * 255))) for v in c))
        rows.append(row)
    return rows


DARK = (0.12, 0.1, 0.1, 1)
LIGHT = (1, 1, 1, 1)


def two(dark):
    return DARK if dark else LIGHT


# Patterns are white with a dark figure: the skin's main colour tints the white.
PATTERNS = {
    "Stripes": lambda u, v: two(math.sin((v + 0.15 * math.sin(u * 6.283)) * 6.283 * 3) > 0.45),
    "Dots": lambda u, v: two((u % 0.5 - 0.25) ** 2 + (v % 0.5 - 0.25) ** 2 < 0.012),
    "Checks": lambda u, v: (0.55, 0.55, 0.6, 1) if (int(u * 4) + int(v * 4)) % 2 else LIGHT,
    "Zigzag": lambda u, v: two(abs(((v * 4 + abs((u * 4) % 2 - 1)) % 1) - 0.5) < 0.2),
    "Spots": lambda u, v: two(math.sin(u * 19) * math.sin(v * 17) + 0.4 * math.sin(u * 41 + v * 9) > 0.75),
    "Scales": lambda u, v: (0.7, 0.7, 0.75, 1) if ((u * 4 + 0.5 * (int(v * 4) % 2)) % 1 - 0.5) ** 2 + (v * 4 % 1) ** 2 > 0.3 else LIGHT,
    "Stars": lambda u, v: (1, 0.85, 0.2, 1) if star(u, v) else LIGHT,
    "Camo": lambda u, v: camo(u, v),
    "Plaid": lambda u, v: (0.75, 0.45, 0.3, 1) if (u * 4 % 1 < 0.2) or (v * 4 % 1 < 0.2) else LIGHT,
}


def star(u, v):
    for cx, cy in ((0.25, 0.25), (0.75, 0.7), (0.7, 0.2), (0.2, 0.75)):
        dx, dy = u - cx, v - cy
        r = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        if r < 0.09 * (0.55 + 0.45 * math.cos(5 * a)):
            return True
    return False


def camo(u, v):
    n = math.sin(u * 13 + math.sin(v * 7)) + math.sin(v * 11 + math.sin(u * 5))
    if n > 0.8:
        return (0.35, 0.3, 0.2, 1)
    if n < -0.6:
        return (0.6, 0.7, 0.45, 1)
    return LIGHT


RARITY = {
    "Common": (0.62, 0.66, 0.7),
    "Uncommon": (0.35, 0.75, 0.35),
    "Rare": (0.25, 0.5, 0.95),
    "Epic": (0.65, 0.3, 0.9),
    "Legendary": (1.0, 0.7, 0.15),
}


def icon(background, colour, figure):
    def shade(u, v):
        dx, dy = u - 0.5, v - 0.5
        if figure(dx, dy):
            return colour
        edge = max(abs(dx), abs(dy))
        k = 0.75 if edge > 0.45 else 1.0
        return tuple(c * k for c in background) + (1,)
    return picture(shade)


FIGURES = {
    "Skin": lambda dx, dy: dx * dx + (dy + 0.12) ** 2 < 0.03 or (abs(dx) < 0.16 and 0.05 < dy < 0.38),
    "Accessory": lambda dx, dy: (abs(dx) < 0.32 and 0.05 < dy < 0.12) or (abs(dx) < 0.16 and -0.2 < dy < 0.06),
    "Emote": lambda dx, dy: 0.06 < dx * dx + dy * dy < 0.1 or (dy < -0.05 and abs(dx) in (0.1,)),
    "Animation": lambda dx, dy: abs(dx) < 0.08 and abs(dy) < 0.3 or abs(dy + 0.1 - abs(dx)) < 0.05,
    "Effect": lambda dx, dy: any((dx - x) ** 2 + (dy - y) ** 2 < r for x, y, r in
                                 ((-0.15, 0.1, 0.012), (0.12, -0.05, 0.02), (0.05, 0.2, 0.008), (-0.05, -0.2, 0.01))),
}


def item_colour(kind, record):
    if kind == "Skin":
        material = json.loads((ROOT / (record["mainMaterial"] + ".json")).read_text())
        return tuple(material["color"][:3]) + (1,)
    h = zlib.crc32(record["property"]["itemName"].encode()) / 0xFFFFFFFF
    return (0.5 + 0.5 * math.sin(h * 6.283), 0.5 + 0.5 * math.sin(h * 6.283 + 2.1),
            0.5 + 0.5 * math.sin(h * 6.283 + 4.2), 1)


def crown(u, v):
    """The master client's logo over its player's name tag: a gold crown on a clear ground."""
    gold = (1, 0.8, 0.15, 1)
    if 0.62 < v < 0.85 and 0.15 < u < 0.85:
        return gold
    for cx in (0.2, 0.5, 0.8):
        if v <= 0.62 and abs(u - cx) < (v - 0.2) * 0.35 and v > 0.2:
            return gold
    return (0, 0, 0, 0)


def main():
    write_png(ROOT / "Icons" / "MasterLogo.png", picture(crown))
    for name, shade in PATTERNS.items():
        write_png(ROOT / "Textures" / "Items" / (name + ".png"), picture(shade))
    for kind in FIGURES:
        for file in sorted((ROOT / "DATA" / (kind + " Data")).glob("*.json")):
            record = json.loads(file.read_text())
            prop = record["property"]
            pixels = icon(RARITY[prop["itemRarity"]], item_colour(kind, record), FIGURES[kind])
            write_png(ROOT / (prop["itemIcon"] + ".png"), pixels)
            if kind == "Emote" and record["icon"] != prop["itemIcon"]:
                write_png(ROOT / (record["icon"] + ".png"), pixels)


if __name__ == "__main__":
    main()
