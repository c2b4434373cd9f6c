#!/usr/bin/env python3
"""Draws the desktop icon, assets/desktop/tarnview.png: a small VGA monitor
showing a block letter T in the title picture's colours, with a shaded drop
shadow, on a 32 x 32 grid of 2 x 2 pixel dots (64 x 64 RGBA)."""
import struct
import sys
import zlib

# The VGA text colours the icon uses.
BLACK, BLUE, LIGHT_GREY, DARK_GREY = (0, 0, 0), (0, 0, 170), (170, 170, 170), (85, 85, 85)
CYAN, LIGHT_BLUE, LIGHT_CYAN = (0, 170, 170), (85, 85, 255), (85, 255, 255)
LIGHT_MAGENTA, WHITE = (255, 85, 255), (255, 255, 255)

GRID, DOT = 32, 2


def draw():
    dots = [[None] * GRID for _ in range(GRID)]  # None: transparent

    def rect(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                dots[y][x] = colour

    # Bezel, screen, stand.
    rect(2, 2, 29, 24, DARK_GREY)
    rect(3, 2, 28, 2, LIGHT_GREY)
    rect(2, 3, 2, 23, LIGHT_GREY)
    rect(4, 4, 27, 22, BLACK)
    rect(12, 25, 19, 26, DARK_GREY)
    rect(8, 27, 23, 28, LIGHT_GREY)

    # The letter T, its rows coloured from white down to blue.
    shade = {6: WHITE, 7: WHITE, 8: LIGHT_CYAN, 9: LIGHT_CYAN, 10: CYAN, 11: CYAN, 12: CYAN,
             13: LIGHT_BLUE, 14: LIGHT_BLUE, 15: LIGHT_BLUE, 16: BLUE, 17: BLUE, 18: BLUE}
    letter = set()
    for y in range(6, 10):
        for x in range(7, 25):
            letter.add((x, y))
    for y in range(10, 19):
        for x in range(13, 19):
            letter.add((x, y))
    # Drop shadow: a medium shade of blue one dot right and down.
    for (x, y) in letter:
        sx, sy = x + 1, y + 1
        if (sx, sy) not in letter and (sx + sy) % 2 == 0:
            dots[sy][sx] = BLUE
    for (x, y) in letter:
        dots[y][x] = shade[y]

    # A highlighted listing row under it.
    for x in range(7, 25):
        if x % 3 != 0:
            dots[21][x] = LIGHT_MAGENTA
    return dots


def png(dots):
    size = GRID * DOT
    rows = bytearray()
    for py in range(size):
        rows.append(0)
        for px in range(size):
            c = dots[py // DOT][px // DOT]
            rows.extend((0, 0, 0, 0) if c is None else (*c, 255))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "assets/desktop/tarnview.png"
    with open(out, "wb") as f:
        f.write(png(draw()))
