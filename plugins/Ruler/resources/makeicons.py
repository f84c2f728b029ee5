#!/usr/bin/env python3
"""Draws the ruler's tool bar icon (24 x 24 RGBA PNG) with the standard library only.

Run from this folder: python3 makeicons.py. A slanted yellow ruler with dark ticks.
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


def ruler(x, y):
    # Coordinates along (u) and across (v) the diagonal from bottom left to top right.
    u = (x + (N - y)) / 2 ** 0.5
    v = (x - (N - y)) / 2 ** 0.5
    if abs(v) > 4.5 or u < 3 or u > 31:
        return (0, 0, 0, 0)
    if v < -1.5 and int(u) % 4 == 0:
        return (40, 40, 40, 255)
    if abs(abs(v) - 4.5) < 0.8:
        return (90, 70, 0, 255)
    return (240, 200, 40, 255)


png("ruler.png", ruler)
