#!/usr/bin/env python3
"""Makes assets/font/font.hex, the 8x16 code page 437 font of the video BIOS.

Letters, signs and pictures come from GNU Unifont (Debian package unifont,
/usr/share/unifont/unifont.hex). The shades, blocks and box-drawing glyphs
B0h-DFh are drawn here so that they tile without gaps: box lines run through
rows 7-8 and columns 3-4, the two strokes of a double line lie either side of
that core (rows 5-6 and 9-10, columns 1-2 and 5-6), and every line reaches the
cell edge it points to.

    tools/make_font_hex.py [UNIFONT_HEX] > assets/font/font.hex
"""
import sys

# Pictures shown for the control codes 01h-1Fh and for 7Fh.
CONTROL_PICTURES = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def cp437_to_unicode():
    table = [0x20] + [ord(c) for c in CONTROL_PICTURES]
    table += list(range(0x20, 0x7F)) + [ord("⌂")]
    table += [ord(c) for c in bytes(range(0x80, 0x100)).decode("cp437")]
    assert len(table) == 256
    return table


def load_unifont(path):
    glyphs = {}
    with open(path) as f:
        for line in f:
            code, bits = line.strip().split(":")
            glyphs[int(code, 16)] = bits
    return glyphs


# ---- drawn glyphs ---------------------------------------------------------

def blank():
    return [[0] * 8 for _ in range(16)]


def fill(g, rows, cols):
    for r in rows:
        for c in cols:
            g[r][c] = 1


def span(a, b):
    return range(a, b + 1)


H_SINGLE = span(7, 8)
H_DOUBLE = (span(5, 6), span(9, 10))
V_SINGLE = span(3, 4)
V_DOUBLE = (span(1, 2), span(5, 6))

# Arms of each box-drawing glyph: up, down, left, right; 0 none, 1 single,
# 2 double.
BOX_ARMS = {
    0xB3: (1, 1, 0, 0), 0xB4: (1, 1, 1, 0), 0xB5: (1, 1, 2, 0), 0xB6: (2, 2, 1, 0),
    0xB7: (0, 2, 1, 0), 0xB8: (0, 1, 2, 0), 0xB9: (2, 2, 2, 0), 0xBA: (2, 2, 0, 0),
    0xBB: (0, 2, 2, 0), 0xBC: (2, 0, 2, 0), 0xBD: (2, 0, 1, 0), 0xBE: (1, 0, 2, 0),
    0xBF: (0, 1, 1, 0), 0xC0: (1, 0, 0, 1), 0xC1: (1, 0, 1, 1), 0xC2: (0, 1, 1, 1),
    0xC3: (1, 1, 0, 1), 0xC4: (0, 0, 1, 1), 0xC5: (1, 1, 1, 1), 0xC6: (1, 1, 0, 2),
    0xC7: (2, 2, 0, 1), 0xC8: (2, 0, 0, 2), 0xC9: (0, 2, 0, 2), 0xCA: (2, 0, 2, 2),
    0xCB: (0, 2, 2, 2), 0xCC: (2, 2, 0, 2), 0xCD: (0, 0, 2, 2), 0xCE: (2, 2, 2, 2),
    0xCF: (1, 0, 2, 2), 0xD0: (2, 0, 1, 1), 0xD1: (0, 1, 2, 2), 0xD2: (0, 2, 1, 1),
    0xD3: (2, 0, 0, 1), 0xD4: (1, 0, 0, 2), 0xD5: (0, 1, 0, 2), 0xD6: (0, 2, 0, 1),
    0xD7: (2, 2, 1, 1), 0xD8: (1, 1, 2, 2), 0xD9: (1, 0, 1, 0), 0xDA: (0, 1, 0, 1),
}


def box_single(up, down, left, right):
    # Each arm runs from its edge through the 2x2 centre.
    g = blank()
    if up: fill(g, span(0, 8), V_SINGLE)
    if down: fill(g, span(7, 15), V_SINGLE)
    if left: fill(g, H_SINGLE, span(0, 4))
    if right: fill(g, H_SINGLE, span(3, 7))
    return g


def box_double(up, down, left, right):
    # The double lines are the outline of the union of thick bands (rows 5-10,
    # columns 1-6) less the union of their cores (rows 7-8, columns 3-4):
    # corners, tees and the cross then join like drawn double lines.
    band, core = blank(), blank()
    if up:
        fill(band, span(0, 10), span(1, 6)); fill(core, span(0, 8), V_SINGLE)
    if down:
        fill(band, span(5, 15), span(1, 6)); fill(core, span(7, 15), V_SINGLE)
    if left:
        fill(band, span(5, 10), span(0, 6)); fill(core, H_SINGLE, span(0, 4))
    if right:
        fill(band, span(5, 10), span(1, 7)); fill(core, H_SINGLE, span(3, 7))
    return [[band[r][c] & (1 - core[r][c]) for c in range(8)] for r in range(16)]


def box_mixed(up, down, left, right):
    g = blank()
    if up == 2 or down == 2:
        # Double vertical, single horizontal. A single arm ends on the near
        # stroke when the double line runs through, on the far stroke at a
        # corner, and crosses the whole cell when both sides have one.
        through = up and down
        rows = span(0 if up else 7, 15 if down else 8)
        for cols in V_DOUBLE:
            fill(g, rows, cols)
        if left and right:
            fill(g, H_SINGLE, span(0, 7))
        elif left:
            fill(g, H_SINGLE, span(0, 2 if through else 6))
        elif right:
            fill(g, H_SINGLE, span(5 if through else 1, 7))
    else:
        # Double horizontal, single vertical: the same rules turned.
        through = left and right
        cols = span(0 if left else 3, 7 if right else 4)
        for rows in H_DOUBLE:
            fill(g, rows, cols)
        if up and down:
            fill(g, span(0, 15), V_SINGLE)
        elif up:
            fill(g, span(0, 6 if through else 10), V_SINGLE)
        elif down:
            fill(g, span(9 if through else 5, 15), V_SINGLE)
    return g


def box(arms):
    kinds = {a for a in arms if a}
    if kinds == {1}:
        return box_single(*arms)
    if kinds == {2}:
        return box_double(*arms)
    return box_mixed(*arms)


def pattern(even_row, odd_row):
    return [even_row if r % 2 == 0 else odd_row for r in range(16)]


def bits_of(rows):
    return [[(row >> (7 - c)) & 1 for c in range(8)] for row in rows]


def drawn_glyphs():
    glyphs = {
        0xB0: bits_of(pattern(0x88, 0x22)),   # 25 %
        0xB1: bits_of(pattern(0xAA, 0x55)),   # 50 %
        0xB2: bits_of(pattern(0x77, 0xDD)),   # 75 %, the 25 % pattern inverted
        0xDB: bits_of([0xFF] * 16),
        0xDC: bits_of([0x00] * 8 + [0xFF] * 8),
        0xDD: bits_of([0xF0] * 16),
        0xDE: bits_of([0x0F] * 16),
        0xDF: bits_of([0xFF] * 8 + [0x00] * 8),
    }
    for code, arms in BOX_ARMS.items():
        glyphs[code] = box(arms)
    assert sorted(glyphs) == list(range(0xB0, 0xE0))
    return glyphs


def hex_rows(g):
    return "".join("%02X" % sum(bit << (7 - c) for c, bit in enumerate(row)) for row in g)


def main():
    unifont = load_unifont(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unifont/unifont.hex")
    drawn = drawn_glyphs()
    out = []
    for code, uni in enumerate(cp437_to_unicode()):
        if code in drawn:
            bits = hex_rows(drawn[code])
        elif code == 0x00:
            bits = "0" * 32
        else:
            bits = unifont[uni]
            if len(bits) != 32:
                sys.exit("U+%04X is not an 8x16 glyph in Unifont" % uni)
        out.append("%02X:%s" % (code, bits.upper()))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
