#!/usr/bin/env python3
"""Writes assets/title/title.ans, the browser's title picture: an 80x23 ANSI screen with the
Tarnwick logo in rows 2-10 and the frame of the file list in rows 10-23.

Usage: tools/make_title.py [OUTPUT]   (default: assets/title/title.ans beside this folder)

The .ans file is the picture's source and can be touched up in any ANSI editor; this script
is how it was first composed. Row 1 and the three list lanes (columns 10-21, 32-47 and
54-67 of rows 11-22) stay blank: the browser writes the directory line and the entries
there, and tools/titlegen refuses a picture that draws on them.
"""

import os
import sys

(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY,
 DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE) = range(16)

ROWS, COLS = 23, 80
BLANK = (0x20, GREY, BLACK)

FULL, UPPER, LOWER, LEFT, RIGHT = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2

LANES = [(10, 21), (32, 47), (54, 67)]  # columns counted from 1
FRAME_LEFT, FRAME_RIGHT = 7, 70
SEPARATORS = [27, 51]

# Picture cells: rows and columns counted from 1, as the browser counts them.
cells = [[BLANK] * (COLS + 1) for _ in range(ROWS + 1)]


def put(row, col, ch, fg, bg=BLACK):
    if 1 <= row <= ROWS and 1 <= col <= COLS:
        cells[row][col] = (ch if isinstance(ch, int) else ch.encode('cp437')[0], fg, bg)


def text(row, col, s, fg, bg=BLACK):
    for i, ch in enumerate(s):
        put(row, col + i, ch, fg, bg)


def is_blank(row, col):
    return cells[row][col][0] == 0x20 and cells[row][col][2] == BLACK


# ---- the logo: block letters with a vertical colour ramp and a dark drop shadow ------------

# '#' full block, '^' upper half, '_' lower half, ' ' nothing.
LETTERS = {
    'T': ["########",
          "   ##   ",
          "   ##   ",
          "   ##   ",
          "   ##   "],
    'A': ["_######_",
          "##    ##",
          "########",
          "##    ##",
          "##    ##"],
    'R': ["#######_",
          "##    ##",
          "#######^",
          "##   ^#_",
          "##    ##"],
    'N': ["##_   ##",
          "###_  ##",
          "## ^#_##",
          "##  ^###",
          "##    ##"],
    'W': ["##      ##",
          "##  ##  ##",
          "##  ##  ##",
          "##  ##  ##",
          "^########^"],
    'I': ["##",
          "##",
          "##",
          "##",
          "##"],
    'C': ["_######_",
          "##      ",
          "##      ",
          "##      ",
          "^######^"],
    'K': ["##   _#^",
          "##  _#^ ",
          "#####   ",
          "##  ^#_ ",
          "##   ^#_"],
}
GLYPH = {'#': FULL, '^': UPPER, '_': LOWER}
# Foreground of each letter row, from the light top to the deep bottom.
RAMP = [WHITE, LCYAN, CYAN, LBLUE, BLUE]

LOGO_ROW = 3


def draw_logo():
    word = "TARNWICK"
    gap = 2
    width = sum(len(LETTERS[c][0]) for c in word) + gap * (len(word) - 1)
    col = (COLS - width) // 2 + 1
    solid = set()
    for c in word:
        glyph = LETTERS[c]
        for r, line in enumerate(glyph):
            for k, g in enumerate(line):
                if g == ' ':
                    continue
                ch = GLYPH[g]
                put(LOGO_ROW + r, col + k, ch, RAMP[r])
                solid.add((LOGO_ROW + r, col + k))
        col += len(glyph[0]) + gap
    # Drop shadow one row down, where the letters leave paper.
    for (r, c) in sorted(solid):
        if (r + 1, c + 1) not in solid and is_blank(r + 1, c + 1):
            put(r + 1, c + 1, LIGHT, BLUE)
    return (COLS - width) // 2 + 1, width


def draw_subtitle(left, width):
    row = LOGO_ROW + 6
    word = "A N S I   V I E W E R"
    start = left + (width - len(word)) // 2
    # Light in the middle of the word, deeper towards its ends.
    ramp = [MAGENTA, LMAGENTA, LMAGENTA, WHITE, LMAGENTA, LMAGENTA, MAGENTA]
    for i, ch in enumerate(word):
        put(row, start + i, ch, ramp[i * len(ramp) // len(word)])
    # Thin rules on both sides, brightening towards the word.
    fade = [DGREY, BLUE, LBLUE, LCYAN]
    left_end, right_start, right = start - 2, start + len(word) + 1, left + width - 1
    for i in range(left, left_end + 1):
        put(row, i, '─', fade[(i - left) * len(fade) // (left_end - left + 1)])
    for i in range(right_start, right + 1):
        put(row, i, '─', fade[(right - i) * len(fade) // (right - right_start + 1)])
    put(row, left_end + 1, '·', WHITE)
    put(row, right_start - 1, '·', WHITE)


def draw_accents():
    # A few glints around the logo, the way period art dusted its logos.
    for row, col, ch, fg in [
        (2, 14, '∙', DGREY), (2, 22, '·', GREY), (2, 61, '∙', DGREY), (2, 67, '+', WHITE),
        (3, 8, '·', DGREY), (4, 74, '∙', GREY), (6, 6, '+', LCYAN), (7, 75, '·', DGREY),
        (8, 4, '∙', DGREY), (2, 41, '·', DGREY), (9, 77, '∙', DGREY),
    ]:
        if is_blank(row, col):
            put(row, col, ch, fg)


# ---- the frame of the list ------------------------------------------------------------------

def frame_colour(row):
    """The frame darkens from its top edge down to its bottom edge."""
    return [LCYAN, CYAN, CYAN, CYAN, LBLUE, LBLUE, LBLUE, LBLUE, BLUE, BLUE, BLUE, BLUE, BLUE, BLUE][row - 10]


def draw_frame():
    top, bottom = 10, 23
    for row in range(top, bottom + 1):
        fg = frame_colour(row)
        for col in range(FRAME_LEFT, FRAME_RIGHT + 1):
            edge = col in (FRAME_LEFT, FRAME_RIGHT)
            sep = col in SEPARATORS
            if row == top:
                ch = '╔' if col == FRAME_LEFT else '╗' if col == FRAME_RIGHT else '╤' if sep else '═'
            elif row == bottom:
                ch = '╚' if col == FRAME_LEFT else '╝' if col == FRAME_RIGHT else '╧' if sep else '═'
            elif edge:
                ch = '║'
            elif sep:
                ch = '│'
            else:
                continue
            put(row, col, ch, DGREY if sep and top < row < bottom else fg)
    # Column headings set into the top edge, centred over their lanes.
    for (first, last), name in zip(LANES, ["Name", "Title", "Author"]):
        label = "[ " + name + " ]"
        col = first + (last - first + 1 - len(label)) // 2
        text(10, col, "[", CYAN)
        text(10, col + 1, " " + name + " ", WHITE)
        text(10, col + len(label) - 1, "]", CYAN)
    # A shadow on the right of the frame.
    for row in range(top + 1, bottom + 1):
        put(row, FRAME_RIGHT + 1, LIGHT, DGREY)


# ---- encoding -------------------------------------------------------------------------------

PC_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def sgr(fg, bg):
    parts = ["0"]
    if fg >= 8:
        parts.append("1")
    parts.append(str(30 + PC_ANSI[fg & 7]))
    if bg:
        parts.append(str(40 + PC_ANSI[bg]))
    return b"\x1b[" + ";".join(parts).encode() + b"m"


def encode():
    out = bytearray()
    pen = (GREY, BLACK)
    for row in range(1, ROWS + 1):
        last = COLS
        while last >= 1 and is_blank(row, last):
            last -= 1
        for col in range(1, last + 1):
            ch, fg, bg = cells[row][col]
            if (fg, bg) != pen:
                out += sgr(fg, bg)
                pen = (fg, bg)
            out.append(ch)
        if last < COLS:  # a full row already wraps to the next one
            out += b"\x1b[0m\r\n" if pen != (GREY, BLACK) else b"\r\n"
            pen = (GREY, BLACK)
    out += b"\x1b[0m"
    return bytes(out)


def sauce(length):
    def field(s, n):
        return s.encode('cp437').ljust(n, b' ')
    rec = (b"SAUCE00" + field("Tarnwick title picture", 35) + field("Tarnwick Team", 20)
           + field("Tarnwick", 20) + b"20261222" + length.to_bytes(4, 'little')
           + bytes([1, 1]) + (80).to_bytes(2, 'little') + (23).to_bytes(2, 'little')
           + bytes(4) + bytes([0, 0]) + bytes(22))
    assert len(rec) == 128
    return rec


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "title", "title.ans")
    left, width = draw_logo()
    draw_subtitle(left, width)
    draw_accents()
    draw_frame()
    for row in range(11, 23):
        for first, last in LANES:
            for col in range(first, last + 1):
                assert cells[row][col] == BLANK, (row, col)
    assert all(cells[1][c] == BLANK for c in range(1, COLS + 1))
    body = encode()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(body + b"\x1a" + sauce(len(body)))


if __name__ == "__main__":
    main()
