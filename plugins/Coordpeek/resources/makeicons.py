#!/usr/bin/env python3
"""Draws the coordinate viewer's tool bar icon (24 x 24 RGBA PNG) with the standard library only.

Run from this folder: python3 makeicons.py. A blue globe with a grid and a red cross-hair dot.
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


def globe(x, y):
    dx, dy = x - 12, y - 12
    r2 = dx * dx + dy * dy
    if (x - 15) ** 2 + (y - 9) ** 2 <= 4:
        return (220, 40, 40, 255)
    if r2 > 100:
        return (0, 0, 0, 0)
    if r2 > 81 or abs(dy) < 0.6 or abs(dx) < 0.6 or abs(abs(dy) - 5) < 0.5:
        return (20, 50, 120, 255)
    return (110, 170, 230, 255)


png("coordpeek.png", globe)
