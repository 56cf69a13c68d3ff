#!/usr/bin/python3
"""Draws the application's logo, src/mods/assets/frame/welcome/mirvo.png: a rounded square with a
blue-to-violet gradient and a white prompt mark (a chevron and a cursor bar), 128 x 128 RGBA.

Only the Python standard library is used (zlib for the PNG stream), so the picture can be made
again on any machine with Debian's python3: tools/gen_welcome_logo.py [output]."""

import math
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges
RADIUS = 30.0
TOP = (0x5B, 0x8D, 0xEF)
BOTTOM = (0x8B, 0x7C, 0xF6)
MARK = (0xFF, 0xFF, 0xFF)
STROKE = 6.5  # half the width of the mark's lines


def inside_rounded_square(x, y):
    # Distance test against the square shrunk by the corner radius.
    qx = max(abs(x - SIZE / 2) - (SIZE / 2 - RADIUS), 0.0)
    qy = max(abs(y - SIZE / 2) - (SIZE / 2 - RADIUS), 0.0)
    return math.hypot(qx, qy) <= RADIUS


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


# The chevron ">" and the cursor bar "_".
SEGMENTS = [(36, 40, 60, 64), (60, 64, 36, 88), (70, 88, 94, 88)]


def on_mark(x, y):
    return any(segment_distance(x, y, *s) <= STROKE for s in SEGMENTS)


def pixel(px, py):
    square = 0
    mark = 0
    n = SAMPLES * SAMPLES
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if inside_rounded_square(x, y):
                square += 1
                if on_mark(x, y):
                    mark += 1
    if square == 0:
        return (0, 0, 0, 0)
    t = py / (SIZE - 1)
    base = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
    share = mark / square
    rgb = [round(base[i] + (MARK[i] - base[i]) * share) for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], round(255 * square / n))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "src/mods/assets/frame/welcome/mirvo.png"
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main()
