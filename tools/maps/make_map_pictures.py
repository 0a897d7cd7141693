#!/usr/bin/env python3
"""Writes the pictures of the map catalogue and of the loading view:
  - one round label icon per map record, data/resources/Maps/Labels/<mapName>.png: a badge in the
    house palette with the sign of the map's round kind (a chequered flag for a race, a shield for
    a Survival round, a star for any other kind);
  - with --shots DIR, one thumbnail per map record, data/resources/Maps/Thumbnails/<mapName>.png,
    scaled down from the picture of the course DIR/<mapName>.png that the game's renderer took
    (tools/screenshot/thumbnails.sh runs both);
  - the loading view's moving stripes and its working dot under data/resources/UI/Loading.
Run it again after adding a map record and commit the pictures with it. Plain Python: PNGs are read
and written with zlib, no imaging library needed."""
import argparse
import json
import math
import pathlib
import struct
import zlib

DATA = pathlib.Path(__file__).resolve().parents[2] / "data"
RESOURCES = DATA / "resources"
THUMB_W, THUMB_H = 640, 360
ICON = 256

PINK = (0.93, 0.20, 0.45)
VIOLET = (0.16, 0.12, 0.30)
EDGE = (0.36, 0.30, 0.58)
GOLD = (1.00, 0.72, 0.15)
WHITE = (1.0, 1.0, 1.0)
DARK = (0.13, 0.11, 0.22)


def write_png(path, width, height, rgba):
    """rgba: bytes, rows from the top, four per pixel."""
    stride = width * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png)


def read_png(path):
    """8-bit RGB or RGBA, not interlaced (what the game's screenshots are): (w, h, RGBA bytes)."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA pictures without interlacing are read")
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(idat)
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        if channels == 4:
            out += line
        else:
            for x in range(width):
                out += line[x * 3:x * 3 + 3] + b"\xff"
    return width, height, bytes(out)


def scale_down(width, height, rgba, to_w, to_h):
    """Box filter over the source pixels that fall into each target pixel."""
    out = bytearray()
    for ty in range(to_h):
        y0, y1 = ty * height // to_h, max(ty * height // to_h + 1, (ty + 1) * height // to_h)
        for tx in range(to_w):
            x0, x1 = tx * width // to_w, max(tx * width // to_w + 1, (tx + 1) * width // to_w)
            sums = [0, 0, 0]
            for y in range(y0, y1):
                row = y * width * 4
                for x in range(x0, x1):
                    i = row + x * 4
                    sums[0] += rgba[i]
                    sums[1] += rgba[i + 1]
                    sums[2] += rgba[i + 2]
            n = (y1 - y0) * (x1 - x0)
            out += bytes((sums[0] // n, sums[1] // n, sums[2] // n, 255))
    return bytes(out)


def draw(width, height, shade, samples=3):
    """shade(u, v) -> (r, g, b, a) in 0..1, v from the top; supersampled for smooth edges."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    r, g, b, a = shade((x + (sx + 0.5) / samples) / width,
                                       (y + (sy + 0.5) / samples) / height)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = samples * samples
            alpha = acc[3] / n
            colour = [c / acc[3] if acc[3] > 0 else 0.0 for c in acc[:3]]
            out += bytes(max(0, min(255, round(v * 255))) for v in (*colour, alpha))
    return bytes(out)


def over(top, bottom):
    """Paints an (r, g, b, a) over another."""
    a = top[3] + bottom[3] * (1 - top[3])
    if a <= 0:
        return (0, 0, 0, 0)
    return tuple((top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a for i in range(3)) + (a,)


def rounded_square(u, v, half, radius):
    """Inside a square of half-size `half` round (0.5, 0.5) with rounded corners."""
    dx = max(abs(u - 0.5) - (half - radius), 0)
    dy = max(abs(v - 0.5) - (half - radius), 0)
    return dx * dx + dy * dy <= radius * radius


def flag(u, v):
    """A chequered flag on a pole."""
    if 0.30 <= u <= 0.345 and 0.22 <= v <= 0.80:
        return WHITE
    if 0.345 <= u <= 0.72 and 0.24 <= v <= 0.50:
        wave = 0.02 * math.sin((u - 0.345) * 14)
        if 0.24 + wave <= v <= 0.50 + wave:
            cell = int((u - 0.345) / 0.075) + int((v - 0.24 - wave) / 0.065)
            return WHITE if cell % 2 == 0 else DARK
    return None


def shield(u, v):
    x, y = u - 0.5, v - 0.24
    if 0 <= y <= 0.56:
        width = 0.24 if y < 0.28 else 0.24 * math.sqrt(max(0.0, 1 - ((y - 0.28) / 0.28) ** 2))
        if abs(x) <= width:
            return WHITE if abs(x) > width - 0.045 or y < 0.045 else PINK
    return None


def star(u, v):
    x, y = u - 0.5, v - 0.52
    r = math.hypot(x, y)
    angle = math.atan2(y, x) + math.pi / 2
    edge = 0.28 * (0.55 + 0.45 * math.cos(5 * angle)) ** 0.6
    return GOLD if r <= edge else None


SIGNS = {"FinishLine": flag, "Survival": shield}


def label_icon(kind):
    sign = SIGNS.get(kind, star)

    def shade(u, v):
        colour = (0, 0, 0, 0)
        if rounded_square(u, v, 0.48, 0.14):
            colour = EDGE + (1,)
        if rounded_square(u, v, 0.455, 0.12):
            glow = 1 - 0.35 * v
            colour = tuple(c * glow for c in VIOLET) + (1,)
            ring = math.hypot(u - 0.5, v - 0.5)
            if 0.36 <= ring <= 0.39:
                colour = over(PINK + (0.9,), colour)
            mark = sign(u, v)
            if mark:
                colour = mark + (1,)
        return colour

    return draw(ICON, ICON, shade)


def stripes():
    """Wide soft diagonal stripes, white on clear: the view tints and slides them."""
    width, height = 960, 270

    def shade(u, v):
        x, y = u * width, v * height
        t = ((x + y) % 64) / 64
        return (1, 1, 1, 1.0 if t < 0.5 else 0.0)

    return width, height, draw(width, height, shade, samples=2)


def dot():
    def shade(u, v):
        r = math.hypot(u - 0.5, v - 0.5)
        return (1, 1, 1, 1.0 if r <= 0.46 else 0.0)

    return draw(64, 64, shade, samples=4)


def records():
    folder = DATA / "resources" / "DATA" / "Map Data"
    for file in sorted(folder.glob("*.json")):
        yield json.loads(file.read_text())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shots", type=pathlib.Path,
                        help="folder with a course picture <mapName>.png per map, for the thumbnails")
    args = parser.parse_args()
    for record in records():
        name = record["mapName"]
        write_png(RESOURCES / "Maps" / "Labels" / f"{name}.png", ICON, ICON,
                  label_icon(record.get("mapType", "FinishLine")))
        if args.shots:
            shot = args.shots / f"{name}.png"
            width, height, rgba = read_png(shot)
            write_png(RESOURCES / "Maps" / "Thumbnails" / f"{name}.png", THUMB_W, THUMB_H,
                      scale_down(width, height, rgba, THUMB_W, THUMB_H))
    width, height, rgba = stripes()
    write_png(RESOURCES / "UI" / "Loading" / "Stripes.png", width, height, rgba)
    write_png(RESOURCES / "UI" / "Loading" / "Dot.png", 64, 64, dot())


if __name__ == "__main__":
    main()
