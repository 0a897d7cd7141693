#!/usr/bin/env python3
"""Writes the shop's pictures: the card backgrounds by rarity (data/resources/UI/Shop/Card<Rarity>),
the chosen and not-chosen kind tabs (TabOn, TabOff), the legendary cards' glow (Glow) and the
premium coin (data/resources/ZumCoin, the sprite the price captions name: <sprite name=ZumCoin>).
Colours are the house palette's rarity colours. Run it again after changing one
(python3 tools/items/make_shop_pictures.py) and commit the pictures with it.
Plain Python: PNGs are written with zlib, no imaging library needed."""
import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parents[2] / "data" / "resources"

RARITY = {
    "Common": (0.62, 0.62, 0.62),
    "Uncommon": (0.30, 0.75, 0.35),
    "Rare": (0.25, 0.55, 0.95),
    "Epic": (0.65, 0.35, 0.90),
    "Legendary": (1.0, 0.72, 0.15),
}


def write_png(path, width, height, rgba):
    """rgba: width * height * 4 bytes, rows from the top."""
    raw = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                     chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def rounded(width, height, radius, top, bottom, edge=None, edge_width=0):
    """A rounded rectangle shaded from `top` to `bottom`, with an optional edge colour."""
    pixels = bytearray(width * height * 4)
    for y in range(height):
        f = y / (height - 1)
        shade = [top[i] * (1 - f) + bottom[i] * f for i in range(3)]
        for x in range(width):
            dx = max(radius - x, 0, x - (width - 1 - radius))
            dy = max(radius - y, 0, y - (height - 1 - radius))
            d = math.hypot(dx, dy)
            corner = dx > 0 and dy > 0
            alpha = max(0.0, min(1.0, radius - d + 0.5)) if corner else 1.0
            on_edge = edge and (x < edge_width or y < edge_width or x >= width - edge_width or
                                y >= height - edge_width or (corner and d > radius - edge_width))
            colour = edge if on_edge else shade
            i = (y * width + x) * 4
            pixels[i:i + 4] = bytes([int(colour[0] * 255), int(colour[1] * 255),
                                     int(colour[2] * 255), int(alpha * 255)])
    return pixels


def glow(width, height):
    """Soft rays from behind the icon, for legendary cards."""
    pixels = bytearray(width * height * 4)
    for y in range(height):
        for x in range(width):
            dx = (x - width / 2) / (width / 2)
            dy = (y - height * 0.36) / (height / 2)
            d = math.hypot(dx, dy)
            a = max(0, 1 - d) * (0.55 + 0.45 * math.cos(math.atan2(dy, dx) * 10)) * 0.85
            i = (y * width + x) * 4
            pixels[i:i + 4] = bytes([255, 240, 170, int(max(0, min(1, a)) * 255)])
    return pixels


def coin(size):
    pixels = bytearray(size * size * 4)
    c = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - c, y - c)
            alpha = max(0, min(1, c - 1 - d))
            ring = d > size * 0.36
            colour = (1.0, 0.72, 0.15) if ring else (1.0, 0.85, 0.35)
            if not ring and abs(x - c) < size / 16 and abs(y - c) < size * 0.22:
                colour = (0.85, 0.55, 0.05)
            i = (y * size + x) * 4
            pixels[i:i + 4] = bytes([int(colour[0] * 255), int(colour[1] * 255),
                                     int(colour[2] * 255), int(alpha * 255)])
    return pixels


def main():
    shop = ROOT / "UI" / "Shop"
    for name, colour in RARITY.items():
        top = [min(1, v * 1.15 + 0.05) for v in colour]
        bottom = [v * 0.55 for v in colour]
        edge = [min(1, v * 1.3 + 0.15) for v in colour]
        write_png(shop / ("Card" + name + ".png"), 125, 165, rounded(125, 165, 14, top, bottom, edge, 3))
    write_png(shop / "TabOn.png", 150, 48, rounded(150, 48, 14, [0.98, 0.32, 0.55], [0.80, 0.15, 0.38]))
    write_png(shop / "TabOff.png", 150, 48, rounded(150, 48, 14, [0.30, 0.24, 0.50], [0.22, 0.17, 0.38]))
    write_png(shop / "Glow.png", 125, 165, glow(125, 165))
    write_png(ROOT / "ZumCoin.png", 64, 64, coin(64))


if __name__ == "__main__":
    main()
