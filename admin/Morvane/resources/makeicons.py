#!/usr/bin/env python3
"""Draws the log viewer's date button icon (22 x 22 RGBA PNG, like the panel's other icons) with
nothing but the standard library.

Run from this folder: python3 makeicons.py. A calendar leaf: a red header band with two binding
rings over a white page ruled into day cells, one of them marked.
"""
import struct
import zlib

N = 22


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
EDGE = (60, 70, 90, 255)
PAGE = (250, 250, 250, 255)
HEAD = (200, 50, 45, 255)
RING = (90, 90, 100, 255)
CELL = (150, 160, 175, 255)
MARK = (40, 110, 200, 255)


def calendar(x, y):
    # Binding rings above the leaf.
    if y < 6 and (3 <= x <= 5 or 16 <= x <= 18) and y >= 1:
        return RING
    if not (1 <= x <= 21 and 3 <= y <= 21):
        return CLEAR
    if x < 2 or x > 20 or y < 4 or y > 20:
        return EDGE
    if y < 8:
        return HEAD
    # Day cells: a 4 x 3 grid of 3 x 2 squares, the second row's third one marked.
    cx, cy = x - 3, y - 9
    col, row = int(cx // 4.5), int(cy // 4)
    if 0 <= cx and 0 <= col < 4 and 0 <= cy and 0 <= row < 3 and (cx - col * 4.5) < 3 and (cy - row * 4) < 2.5:
        return MARK if (col, row) == (2, 1) else CELL
    return PAGE


png("icons/calendar1.png", calendar)
