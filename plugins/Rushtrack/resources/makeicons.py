#!/usr/bin/env python3
# Draws the fast track player's tool bar, panel and flag icons as small RGBA PNGs (plain Python:
# shapes filled on a pixel grid, written with zlib). Run from this folder to remake them.
import math
import os
import struct
import zlib

SIZE = 24


def png(path, pixels, w=SIZE, h=SIZE):
    raw = b"".join(b"\x00" + bytes(c for px in pixels[y * w:(y + 1) * w] for c in px) for y in range(h))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    def __init__(self, w=SIZE, h=SIZE):
        self.w, self.h = w, h
        self.px = [(0, 0, 0, 0)] * (w * h)

    def fill(self, inside, color):
        for y in range(self.h):
            for x in range(self.w):
                if inside(x + 0.5, y + 0.5):
                    self.px[y * self.w + x] = color

    def rect(self, x0, y0, x1, y1, color):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, color)

    def poly(self, pts, color):
        def inside(x, y):
            c = False
            for i in range(len(pts)):
                (xa, ya), (xb, yb) = pts[i], pts[i - 1]
                if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                    c = not c
            return c
        self.fill(inside, color)

    def circle(self, cx, cy, r, color, inner=0):
        self.fill(lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color)

    def line(self, x0, y0, x1, y1, width, color):
        def inside(x, y):
            dx, dy = x1 - x0, y1 - y0
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
            return math.hypot(x - x0 - t * dx, y - y0 - t * dy) <= width / 2
        self.fill(inside, color)

    def save(self, path):
        png(path, self.px, self.w, self.h)


DARK = (40, 60, 90, 255)
GREEN = (30, 140, 60, 255)
RED = (200, 30, 30, 255)
BLUE = (30, 70, 200, 255)
GREY = (110, 110, 110, 255)
WHITE = (255, 255, 255, 255)


def play_icons():
    c = Canvas(); c.rect(3, 4, 6, 20, DARK); c.poly([(20, 4), (20, 20), (8, 12)], DARK); c.save("resources/stepback-stick.png")
    c = Canvas(); c.poly([(18, 4), (18, 20), (6, 12)], GREEN); c.save("resources/stepback-one.png")
    c = Canvas(); c.rect(6, 4, 10, 20, DARK); c.rect(14, 4, 18, 20, DARK); c.save("resources/pause.png")
    c = Canvas(); c.poly([(6, 4), (6, 20), (18, 12)], GREEN); c.save("resources/stepforward-one.png")
    c = Canvas(); c.poly([(4, 4), (4, 20), (16, 12)], DARK); c.rect(18, 4, 21, 20, DARK); c.save("resources/stepforward-stick.png")


def zoom_icons():
    def lens(extra, name):
        c = Canvas(); c.circle(10, 10, 7, DARK, 5); c.line(15, 15, 21, 21, 3, DARK); extra(c); c.save(name)
    lens(lambda c: (c.rect(7, 9, 13, 11, DARK), c.rect(9, 7, 11, 13, DARK)), "resources/zoom_in.png")
    lens(lambda c: c.rect(7, 9, 13, 11, DARK), "resources/zoom_out.png")
    lens(lambda c: c.circle(10, 10, 2, DARK), "resources/zoom_reset.png")
    c = Canvas(); c.rect(2, 4, 4, 20, DARK); c.poly([(6, 12), (14, 5), (14, 19)], DARK); c.rect(14, 10, 22, 14, DARK); c.save("resources/zoom_left.png")
    c = Canvas(); c.rect(20, 4, 22, 20, DARK); c.poly([(18, 12), (10, 5), (10, 19)], DARK); c.rect(2, 10, 10, 14, DARK); c.save("resources/zoom_rigth.png")


def other_icons():
    c = Canvas()
    for y in (5, 11, 17):
        c.rect(4, y, 20, y + 3, DARK)
    c.save("resources/dop_menu.png")
    c = Canvas(); c.rect(2, 2, 22, 22, BLUE); c.rect(8, 5, 11, 19, WHITE); c.rect(8, 5, 16, 8, WHITE)
    c.rect(8, 11, 16, 14, WHITE); c.rect(14, 5, 17, 14, WHITE); c.save("resources/parking.png")
    c = Canvas(); c.rect(3, 5, 21, 21, GREY); c.rect(4, 9, 20, 20, WHITE); c.rect(3, 5, 21, 9, RED)
    for y in (11, 15):
        for x in (6, 10, 14):
            c.rect(x, y, x + 3, y + 3, GREY)
    c.save("resources/calendar1.png")
    c = Canvas(); c.line(4, 13, 10, 19, 3, GREEN); c.line(10, 19, 20, 5, 3, GREEN); c.save("resources/ok.png")
    for color, name in ((RED, "img/flag_red_1.png"), (BLUE, "img/flag_blue_1.png")):
        c = Canvas(); c.rect(5, 3, 7, 22, DARK); c.poly([(7, 3), (20, 7.5), (7, 12)], color); c.save(name)
    c = Canvas(); c.poly([(16, 4), (16, 20), (6, 12)], DARK); c.save("pic/left2.png")
    c = Canvas(); c.poly([(8, 4), (8, 20), (18, 12)], DARK); c.save("pic/right2.png")
    c = Canvas(); c.line(6, 6, 18, 18, 3, RED); c.line(18, 6, 6, 18, 3, RED); c.save("pic/clear2.png")


if __name__ == "__main__":
    play_icons()
    zoom_icons()
    other_icons()
