#!/usr/bin/env python3
"""Draws the Player's tool bar icons (24 x 24 RGBA PNG) with nothing but the standard library.

Run from this folder: python3 makeicons.py. The shapes are simple geometry: triangles for play,
bars for pause and step, a folder for open, a "P" plate for parking, a dotted line for the view
mode and a two-coloured line for the route colours.
"""
import struct
import zlib

N = 24


def png(name, pixel):
    rows = b""
    for y in range(N):
        rows += b"\0" + b"".join(bytes(pixel(x + 0.5, y + 0.5)) for x in range(N))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    head = struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0)
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)
DARK = (40, 60, 90, 255)
GREEN = (40, 140, 60, 255)


def tri_right(x, y, x0, x1):
    # A triangle pointing right between x0 and x1, full height 4..20.
    if x < x0 or x > x1:
        return False
    half = 8 * (x1 - x) / (x1 - x0)
    return abs(y - 12) <= half


def tri_left(x, y, x0, x1):
    return tri_right(x0 + x1 - x, y, x0, x1)


def bar(x, y, x0, x1):
    return x0 <= x <= x1 and 4 <= y <= 20


def shape(test, colour=DARK):
    return lambda x, y: colour if test(x, y) else CLEAR


png("stepforward-one.png", shape(lambda x, y: tri_right(x, y, 6, 19), GREEN))
png("stepback-one.png", shape(lambda x, y: tri_left(x, y, 5, 18), GREEN))
png("stepforward-stick.png", shape(lambda x, y: tri_right(x, y, 4, 15) or bar(x, y, 17, 20)))
png("stepback-stick.png", shape(lambda x, y: tri_left(x, y, 9, 20) or bar(x, y, 4, 7)))
png("pause.png", shape(lambda x, y: bar(x, y, 6, 10) or bar(x, y, 14, 18)))


def folder(x, y):
    if 3 <= x <= 10 and 5 <= y <= 8:
        return (200, 160, 40, 255)
    if 3 <= x <= 21 and 8 <= y <= 19:
        return (230, 190, 60, 255) if y > 9 else (180, 140, 30, 255)
    return CLEAR


png("open.png", folder)


def parking(x, y):
    inside = 3 <= x <= 21 and 3 <= y <= 21
    if not inside:
        return CLEAR
    letter = (8 <= x <= 10 and 6 <= y <= 18) or (10 <= x <= 15 and (6 <= y <= 7 or 11 <= y <= 12)) or (
        14 <= x <= 16 and 7 <= y <= 11)
    return (255, 255, 255, 255) if letter else (30, 80, 200, 255)


png("parking.png", parking)


def viewmode(x, y):
    # Three dots on a diagonal joined by a thin line.
    for cx, cy in ((5, 19), (12, 12), (19, 5)):
        if (x - cx) ** 2 + (y - cy) ** 2 <= 6:
            return (200, 40, 40, 255)
    return DARK if abs((x + y) - 24) <= 1 else CLEAR


png("viewmode.png", viewmode)


def colours(x, y):
    if abs((x + y) - 24) <= 2 and 3 <= x <= 21:
        return (220, 40, 200, 255) if x < 12 else (40, 160, 220, 255)
    return CLEAR


png("marshrut_colors1.png", colours)
