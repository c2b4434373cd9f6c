#!/usr/bin/env python3
"""Writes the sample art in samples/: ANSI, PCBoard, plain-text and ASCII pieces made for the
viewer, each ending with a SAUCE record. Every run writes the same bytes.

Usage: tools/make_samples.py [OUTPUT_DIR]   (default: samples/ beside this folder)

Each picture is composed on a grid of 80-column cells (often through a layer of half-block
"pixels", two to a cell), then encoded. The encoded bytes are read back by a model of the
viewer's loaders, and the script stops if what the viewer would store differs from the picture.
"""

import math
import os
import sys

DATE = '20261222'
AUTHOR = 'Tarnwick Team'
GROUP = 'Tarnwick'

(BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY,
 DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE) = range(16)

# PC colour number <-> ANSI colour number; the permutation is its own inverse.
PC_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]
# The dark colour a bright one falls back to where a cell cannot hold two bright colours.
DARKER = {DGREY: BLACK, LBLUE: BLUE, LGREEN: GREEN, LCYAN: CYAN, LRED: RED,
          LMAGENTA: MAGENTA, YELLOW: BROWN, WHITE: GREY}

FULL, UPPER, LOWER, LEFT, RIGHT = 0xDB, 0xDF, 0xDC, 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2

# Glyphs of code page 437 below 80h that Python's cp437 codec leaves as control codes.
LOW_GLYPHS = {'☺': 1, '☻': 2, '♥': 3, '♦': 4, '♣': 5, '♠': 6, '•': 7, '◘': 8, '○': 9,
              '♂': 11, '♀': 12, '♫': 14, '☼': 15, '►': 16, '◄': 17, '↕': 18, '‼': 19,
              '¶': 20, '§': 21, '▬': 22, '↨': 23, '↑': 24, '↓': 25, '∟': 28, '↔': 29,
              '▲': 30, '▼': 31, '⌂': 127}


def cp(text):
    """Text to code page 437 bytes; the loaders' control bytes never come out of it."""
    out = bytearray()
    for ch in text:
        out += bytes([LOW_GLYPHS[ch]]) if ch in LOW_GLYPHS else ch.encode('cp437')
    assert not set(out) & {10, 13, 26, 27}, text
    return bytes(out)


def attr(fg, bg=BLACK, blink=False):
    return (bg << 4) | fg | (0x80 if blink else 0)


EMPTY = (0, 0)


# ---- small deterministic noise ---------------------------------------------------------------

def hash01(x, y, seed):
    h = (x * 374761393 + y * 668265263 + seed * 2246822519 + 0x9E3779B9) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return h / 4294967296.0


def noise(x, y, scale, seed):
    """Smooth value noise in 0..1."""
    xs, ys = x / scale, y / scale
    x0, y0 = math.floor(xs), math.floor(ys)
    fx, fy = xs - x0, ys - y0
    fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = hash01(x0, y0, seed) + (hash01(x0 + 1, y0, seed) - hash01(x0, y0, seed)) * fx
    b = hash01(x0, y0 + 1, seed) + (hash01(x0 + 1, y0 + 1, seed) - hash01(x0, y0 + 1, seed)) * fx
    return a + (b - a) * fy


# ---- the picture: cells and half-block pixels ------------------------------------------------

class Canvas:
    """Rows of 80 cells, each (character, attribute); rows and columns counted from 0."""

    def __init__(self, rows):
        self.rows = rows
        self.cells = [[EMPTY] * 80 for _ in range(rows)]

    def put(self, r, c, ch, fg, bg=BLACK, blink=False):
        if 0 <= r < self.rows and 0 <= c < 80:
            self.cells[r][c] = (ch, attr(fg, bg, blink))

    def paper(self, r, c):
        """The colour a character written here should stand on to keep the picture."""
        ch, a = self.cells[r][c]
        if ch == FULL:
            return (a & 15) if (a & 15) < 8 else DARKER[a & 15]
        return (a >> 4) & 7

    def text(self, r, c, s, fg, bg=None, blink=False):
        for i, ch in enumerate(cp(s)):
            if 0 <= c + i < 80 and 0 <= r < self.rows:
                self.put(r, c + i, ch, fg, self.paper(r, c + i) if bg is None else bg, blink)

    def centre(self, r, s, fg, bg=None, blink=False):
        self.text(r, (80 - len(s)) // 2, s, fg, bg, blink)

    def fill(self, r0, r1, c0, c1, ch, fg, bg=BLACK):
        for r in range(r0, r1):
            for c in range(c0, c1):
                self.put(r, c, ch, fg, bg)


def half_cell(top, bottom):
    """The cell that shows two stacked pixels of the given colours."""
    if top == bottom:
        if top == BLACK:
            return EMPTY
        return (32, attr(GREY, top)) if top < 8 else (FULL, attr(top))
    if bottom < 8:
        return (UPPER, attr(top, bottom))
    if top < 8:
        return (LOWER, attr(bottom, top))
    return (UPPER, attr(top, DARKER[bottom]))


class Pixels:
    """80 columns of pixels, two to a cell row: pixel (x, y) is the upper (y even) or lower
    half of cell (y // 2, x). A pixel is about as wide as it is tall on the screen."""

    def __init__(self, rows, fill=BLACK):
        self.h = rows * 2
        self.p = [[fill] * 80 for _ in range(self.h)]

    def set(self, x, y, colour):
        if 0 <= x < 80 and 0 <= y < self.h and colour is not None:
            self.p[y][x] = colour

    def get(self, x, y):
        return self.p[y][x] if 0 <= x < 80 and 0 <= y < self.h else None

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(80, x1)):
                self.p[y][x] = colour

    def disc(self, cx, cy, radius, colour):
        """A round disc on the screen (pixels are 9 wide and 8 tall)."""
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                if ((x - cx) * 9 / 8) ** 2 + (y - cy) ** 2 <= radius * radius:
                    self.set(x, y, colour)

    def sprite(self, x, y, rows, colours):
        """Draws a picture given as strings; each character is looked up in colours, and
        characters not in it leave the pixel as it is."""
        for j, line in enumerate(rows):
            for i, ch in enumerate(line):
                if ch in colours:
                    self.set(x + i, y + j, colours[ch])

    def to_canvas(self, canvas, top=0):
        """Puts the pixels on the canvas from cell row top; a pixel left as None lets the
        canvas show through in the colour of its cell's paper."""
        for r in range(self.h // 2):
            for c in range(80):
                upper, lower = self.p[2 * r][c], self.p[2 * r + 1][c]
                if upper is None and lower is None:
                    continue
                if upper is None or lower is None:
                    paper = canvas.paper(top + r, c)
                    upper, lower = (paper if upper is None else upper), (paper if lower is None else lower)
                canvas.cells[top + r][c] = half_cell(upper, lower)


def shade_sky(canvas, r0, r1, bands, seed):
    """Fills whole cell rows with a dithered gradient. bands lists (fg, bg) pairs from the top;
    each pair runs from plain bg through the light, medium and dark shades towards fg."""
    steps = []
    for fg, bg in bands:
        steps += [(32, GREY, bg), (LIGHT, fg, bg), (MEDIUM, fg, bg), (DARK, fg, bg)]
    n = r1 - r0
    for r in range(r0, r1):
        for c in range(80):
            t = (r - r0 + hash01(c, r, seed) * 0.9 - 0.45) / max(1, n - 1) * (len(steps) - 1)
            ch, fg, bg = steps[max(0, min(len(steps) - 1, round(t)))]
            canvas.put(r, c, ch, fg, bg)


# ---- fonts -----------------------------------------------------------------------------------

FONT5 = {
    'A': [' ### ', '#   #', '#   #', '#####', '#   #', '#   #', '#   #'],
    'B': ['#### ', '#   #', '#   #', '#### ', '#   #', '#   #', '#### '],
    'C': [' ### ', '#   #', '#    ', '#    ', '#    ', '#   #', ' ### '],
    'D': ['#### ', '#   #', '#   #', '#   #', '#   #', '#   #', '#### '],
    'E': ['#####', '#    ', '#    ', '#### ', '#    ', '#    ', '#####'],
    'F': ['#####', '#    ', '#    ', '#### ', '#    ', '#    ', '#    '],
    'G': [' ### ', '#   #', '#    ', '# ###', '#   #', '#   #', ' ####'],
    'H': ['#   #', '#   #', '#   #', '#####', '#   #', '#   #', '#   #'],
    'I': ['###', ' # ', ' # ', ' # ', ' # ', ' # ', '###'],
    'J': ['  ###', '   # ', '   # ', '   # ', '   # ', '#  # ', ' ##  '],
    'K': ['#   #', '#  # ', '# #  ', '##   ', '# #  ', '#  # ', '#   #'],
    'L': ['#    ', '#    ', '#    ', '#    ', '#    ', '#    ', '#####'],
    'M': ['#   #', '## ##', '# # #', '# # #', '#   #', '#   #', '#   #'],
    'N': ['#   #', '#   #', '##  #', '# # #', '#  ##', '#   #', '#   #'],
    'O': [' ### ', '#   #', '#   #', '#   #', '#   #', '#   #', ' ### '],
    'P': ['#### ', '#   #', '#   #', '#### ', '#    ', '#    ', '#    '],
    'Q': [' ### ', '#   #', '#   #', '#   #', '# # #', '#  # ', ' ## #'],
    'R': ['#### ', '#   #', '#   #', '#### ', '# #  ', '#  # ', '#   #'],
    'S': [' ####', '#    ', '#    ', ' ### ', '    #', '    #', '#### '],
    'T': ['#####', '  #  ', '  #  ', '  #  ', '  #  ', '  #  ', '  #  '],
    'U': ['#   #', '#   #', '#   #', '#   #', '#   #', '#   #', ' ### '],
    'V': ['#   #', '#   #', '#   #', '#   #', '#   #', ' # # ', '  #  '],
    'W': ['#   #', '#   #', '#   #', '# # #', '# # #', '# # #', ' # # '],
    'X': ['#   #', '#   #', ' # # ', '  #  ', ' # # ', '#   #', '#   #'],
    'Y': ['#   #', '#   #', ' # # ', '  #  ', '  #  ', '  #  ', '  #  '],
    'Z': ['#####', '    #', '   # ', '  #  ', ' #   ', '#    ', '#####'],
    '0': [' ### ', '#   #', '#  ##', '# # #', '##  #', '#   #', ' ### '],
    '1': ['  #  ', ' ##  ', '  #  ', '  #  ', '  #  ', '  #  ', ' ### '],
    '2': [' ### ', '#   #', '    #', '   # ', '  #  ', ' #   ', '#####'],
    '3': ['#####', '   # ', '  #  ', '   # ', '    #', '#   #', ' ### '],
    '4': ['   # ', '  ## ', ' # # ', '#  # ', '#####', '   # ', '   # '],
    '5': ['#####', '#    ', '#### ', '    #', '    #', '#   #', ' ### '],
    '6': ['  ## ', ' #   ', '#    ', '#### ', '#   #', '#   #', ' ### '],
    '7': ['#####', '    #', '   # ', '  #  ', ' #   ', ' #   ', ' #   '],
    '8': [' ### ', '#   #', '#   #', ' ### ', '#   #', '#   #', ' ### '],
    '9': [' ### ', '#   #', '#   #', ' ####', '    #', '   # ', ' ##  '],
    ' ': ['   '] * 7,
    '!': ['#', '#', '#', '#', '#', ' ', '#'],
    '.': [' ', ' ', ' ', ' ', ' ', ' ', '#'],
    '-': ['    ', '    ', '    ', '####', '    ', '    ', '    '],
    "'": ['#', '#', ' ', ' ', ' ', ' ', ' '],
}


def font5_width(text, gap=1):
    return sum(len(FONT5[ch][0]) + gap for ch in text) - gap


def font5(px, x, y, text, colour, gap=1, shadow=None):
    """Writes text in the 5x7 pixel font; colour is a colour or a function of (x, y) within
    the text. shadow, when given, is drawn one pixel down and to the right first."""
    for pass_colour in ([shadow] if shadow is not None else []) + [None]:
        cx = x
        for ch in text:
            glyph = FONT5[ch]
            for j, line in enumerate(glyph):
                for i, bit in enumerate(line):
                    if bit == '#':
                        if pass_colour is not None:
                            px.set(cx + i + 1, y + j + 1, pass_colour)
                        else:
                            px.set(cx + i, y + j, colour(cx + i - x, j) if callable(colour) else colour)
            cx += len(glyph[0]) + gap


# ---- ANSI encoding ---------------------------------------------------------------------------

def equivalents(cell):
    """Ways to write a cell that look the same on the screen: (character, fg, bg, blink, which of
    fg/bg/blink matter). A full block hides its paper, a blank hides its ink, and a half block
    can be written as the other half with ink and paper exchanged."""
    ch, a = cell
    fg, bg, blink = a & 15, (a >> 4) & 7, bool(a & 0x80)
    if ch in (0, 32):
        alts = [(32, None, bg, None)]
        if bg != BLACK:
            alts.append((FULL, bg, None, False))
        return alts
    if ch == FULL and not blink:
        alts = [(FULL, fg, None, False)]
        if fg < 8:
            alts.append((32, None, fg, None))
        return alts
    if ch in (UPPER, LOWER) and not blink:
        other = LOWER if ch == UPPER else UPPER
        alts = [(ch, fg, bg, False)]
        if fg < 8:
            alts.append((other, bg, fg, False))
        return alts
    return [(ch, fg, bg, blink)]


def visual(cell):
    """What a cell looks like, so that cells written in different ways compare equal."""
    ch, a = cell
    fg, bg, blink = a & 15, (a >> 4) & 7, bool(a & 0x80)
    if ch in (0, 32):
        return ('solid', bg)
    if ch == FULL and not blink:
        return ('solid', fg)
    if ch in (UPPER, LOWER) and not blink:
        top, bottom = (fg, bg) if ch == UPPER else (bg, fg)
        return ('solid', top) if top == bottom else ('halves', top, bottom)
    return ('cell', ch, a)


class AnsiWriter:
    """Writes ANSI bytes while following the viewer's cursor and colour rules, so it always
    knows where the cursor stands and which attribute the next character gets."""

    def __init__(self):
        self.out = bytearray()
        self.row, self.col = 1, 1
        self.fg, self.bg, self.bold, self.blink = GREY, BLACK, False, False
        self.saved = (1, 1)
        self.placed = {}

    # colour ---------------------------------------------------------------------------------
    def sgr(self, *params):
        self.out += b'\x1b[' + ';'.join(str(p) for p in params).encode() + b'm'
        for v in params or (0,):
            if v == 0:
                self.fg, self.bg, self.bold, self.blink = GREY, BLACK, False, False
            elif v == 1:
                self.bold = True
            elif v in (4, 7):
                self.fg, self.bg = self.bg, self.fg
            elif v == 5:
                self.blink = True
            elif v == 8:
                self.fg = self.bg
            elif 30 <= v <= 37:
                self.fg = PC_ANSI[v - 30]
            elif 40 <= v <= 47:
                self.bg = PC_ANSI[v - 40]
            if self.bold:
                self.fg |= 8

    def attribute(self):
        return (self.bg * 16 + self.fg + (128 if self.blink else 0)) & 0xFF

    def colour_params(self, fg, bg, blink):
        """The shortest parameter list that gives the wanted colours; None means any."""
        odd = self.bg > 7 or self.fg > 15
        reset = odd or (fg is not None and fg < 8 and self.bold) or (blink is False and self.blink)
        cur_fg, cur_bg, bold, blinking = (GREY, BLACK, False, False) if reset else \
            (self.fg, self.bg, self.bold, self.blink)
        params = [0] if reset else []
        if fg is not None:
            if fg >= 8 and not bold:
                params.append(1)
            if (cur_fg & 7) != (fg & 7):
                params.append(30 + PC_ANSI[fg & 7])
        if blink and not blinking:
            params.append(5)
        if bg is not None and cur_bg != bg:
            params.append(40 + PC_ANSI[bg])
        return params

    def colour(self, fg, bg, blink):
        params = self.colour_params(fg, bg, blink)
        if params:
            self.sgr(*params)
        a = self.attribute()
        assert (fg is None or a & 15 == fg) and (bg is None or (a >> 4) & 7 == bg) \
            and (blink is None or bool(a & 0x80) == blink)

    # characters -----------------------------------------------------------------------------
    def raw_char(self, ch):
        assert ch not in (10, 13, 26, 27)
        self.out.append(ch)
        self.placed[(self.row, self.col)] = (ch, self.attribute())
        self.col += 1
        if self.col > 80:
            self.row, self.col = self.row + 1, 1

    def cell(self, cell):
        """Writes one picture cell in whichever equivalent form costs the fewest colour codes."""
        best = min(equivalents(cell), key=lambda e: len(self.colour_params(e[1], e[2], e[3])))
        self.colour(best[1], best[2], best[3])
        self.raw_char(best[0])

    def text(self, s):
        for ch in cp(s):
            self.raw_char(ch)

    # cursor ---------------------------------------------------------------------------------
    def seq(self, params, command):
        self.out += b'\x1b[' + params.encode() + command.encode()

    def new_line(self):
        self.out += b'\r\n'
        self.row, self.col = self.row + 1, 1

    def move(self, r, c, style='short'):
        """Moves the cursor to row r, column c (from 1). style 'short' picks the fewest bytes;
        'rel' prefers relative moves, 'abs' the cursor-position command."""
        if (r, c) == (self.row, self.col):
            return
        options = []
        n = lambda k: '' if k == 1 else str(k)
        rel = ''
        steps = []
        if r < self.row:
            steps.append((n(self.row - r), 'A'))
        elif r > self.row:
            steps.append((n(r - self.row), 'B'))
        if c > self.col:
            steps.append((n(c - self.col), 'C'))
        elif c < self.col:
            steps.append((n(self.col - c), 'D'))
        rel = ''.join('\x1b[' + p + k for p, k in steps)
        options.append(('rel', rel, steps))
        absolute = '\x1b[' + (str(r) if c == 1 else f'{r};{c}') + 'H'
        options.append(('abs', absolute, None))
        if r > self.row and r - self.row <= 2:
            crlf = '\r\n' * (r - self.row) + ('\x1b[' + n(c - 1) + 'C' if c > 1 else '')
            options.append(('crlf', crlf, None))
        if style == 'short':
            kind, data, steps = min(options, key=lambda o: len(o[1]))
        else:
            kind, data, steps = next(o for o in options if o[0] == style)
        self.out += data.encode()
        self.row, self.col = r, c

    def save(self):
        self.seq('', 's')
        self.saved = (self.row, self.col)

    def restore(self):
        self.seq('', 'u')
        self.row, self.col = self.saved

    def home(self):
        self.seq('2', 'J')
        self.row, self.col = 1, 1

    # whole pictures -------------------------------------------------------------------------
    def canvas(self, canvas, first_row=1):
        """Writes a picture row by row from the cursor's row, which must be at column 1.
        Black stretches inside a row are skipped with cursor moves, black ends of rows with
        the line end; a row filled to column 80 runs on to the next without one."""
        assert self.col == 1
        for r in range(canvas.rows):
            row = canvas.cells[r]
            last = max((c for c in range(80) if visual(row[c]) != ('solid', BLACK)), default=-1)
            c = 0
            while c <= last:
                if visual(row[c]) == ('solid', BLACK):
                    run = c
                    while visual(row[run]) == ('solid', BLACK):
                        run += 1
                    gap = run - c
                    if self.bg == BLACK and gap <= 3 + len(str(gap)):
                        for _ in range(gap):
                            self.raw_char(32)
                    else:
                        self.move(self.row, self.col + gap)
                    c = run
                    continue
                self.cell(row[c])
                c += 1
            if last < 79:
                self.new_line()

    def finish(self):
        self.sgr(0)
        return bytes(self.out)


# ---- PCBoard encoding ------------------------------------------------------------------------

def pcb_encode(canvas):
    """Writes a picture with @X colour codes, a code wherever the attribute changes. Black ends
    of rows are left out; a row filled to column 80 runs on without a line end."""
    out = bytearray()
    current = attr(GREY)
    for r in range(canvas.rows):
        row = canvas.cells[r]
        last = max((c for c in range(80) if visual(row[c]) != ('solid', BLACK)), default=-1)
        for c in range(last + 1):
            ch, a = row[c]
            if ch == 0:
                ch = 32
            if ch == 32 and (a & 0x70) == (current & 0x70):
                a = current
            if a != current:
                out += b'@X%X%X' % (a >> 4, a & 15)
                current = a
            assert ch not in (10, 13, 26, 27, ord('@'))
            out.append(ch)
        if last < 79:
            out += b'\r\n'
    return bytes(out) + b'@X07'


def plain_encode(lines):
    """Plain CP437 text, one line per entry, each ended with CR LF."""
    for line in lines:
        assert len(line) < 80, line
    return b''.join(cp(line) + b'\r\n' for line in lines)


# ---- what the viewer makes of the bytes ------------------------------------------------------

ENDERS = set(b'\x0e@ABCDHJKfhlmpsu')


class Store:
    def __init__(self):
        self.cells = {}
        self.line_count = 0
        self.row, self.col = 1, 1

    def place(self, ch, a):
        if 1 <= self.row <= 1000 and 1 <= self.col <= 80:
            self.cells[(self.row, self.col)] = (ch, a & 0xFF)
        self.col += 1
        if self.col > 80:
            self.row, self.col = self.row + 1, 1

    def count(self):
        if self.row > self.line_count and self.col > 1:
            self.line_count = self.row


def load_ansi(data):
    s = Store()
    fg, bg, bold, blink, a = GREY, BLACK, False, False, 7
    seq = None
    saved = (1, 1)
    for c in data:
        if c == 13:
            s.row, s.col = s.row + 1, 1
            continue
        if c == 10:
            continue
        if c == 26:
            break
        if c == 27:
            seq = bytearray()
        if seq is not None:
            seq.append(c)
        else:
            s.place(c, a)
        s.count()
        if seq is not None and c in ENDERS:
            body, seq = bytes(seq), None
            if len(body) < 2 or body[1] != ord('[') or len(body) > 255:
                continue
            command, params = chr(body[-1]), body[2:-1].decode('latin-1')
            one = (int(params) if params else 1) if command in 'ABCD' else 0
            if command in 'Hf':
                row, _, col = params.partition(';')
                s.row, s.col = int(row or 1), int(col or 1)
            elif command == 'A':
                s.row = max(1, s.row - one)
            elif command == 'B':
                s.row += one
            elif command == 'C':
                s.col = min(80, s.col + one)
            elif command == 'D':
                s.col = max(1, s.col - one)
            elif command == 'J':
                s.row, s.col = 1, 1
            elif command == 's':
                saved = (s.row, s.col)
            elif command == 'u':
                s.row, s.col = saved
            elif command == 'm':
                for p in params.split(';'):
                    v = int(p) if p else 0
                    if v == 0:
                        fg, bg, bold, blink = GREY, BLACK, False, False
                    elif v == 1:
                        bold = True
                    elif v in (4, 7):
                        fg, bg = bg, fg
                    elif v == 5:
                        blink = True
                    elif v == 8:
                        fg = bg
                    elif 30 <= v <= 37:
                        fg = PC_ANSI[v - 30]
                    elif 40 <= v <= 47:
                        bg = PC_ANSI[v - 40]
                    if bold:
                        fg |= 8
                    a = bg * 16 + fg + (128 if blink else 0)
    return s


def load_pcb(data):
    s = Store()
    a = 7
    code = None
    for c in data:
        if c == ord('@') and code is None:
            code = bytearray()
        if code is not None:
            code.append(c)
        if c == 13:
            s.row, s.col = s.row + 1, 1
            continue
        if c == 10:
            continue
        if c == 26:
            break
        if code is None:
            s.place(c, a)
        if code is not None and len(code) >= 4:
            digit = lambda d: (d - 55 if d >= 65 else d - 48) & 0xFF
            a = digit(code[2]) * 16 + digit(code[3])
            code = None
        s.count()
    return s


def check(name, store, canvas, top=0):
    """Stops when the viewer would store something other than the picture."""
    for r in range(canvas.rows):
        for c in range(80):
            want = visual(canvas.cells[r][c])
            got = visual(store.cells.get((top + r + 1, c + 1), EMPTY))
            if r + top < 1000 and want != got:
                sys.exit(f'{name}: row {r + 1} column {c + 1} would show {got}, not {want}')


# ---- SAUCE -----------------------------------------------------------------------------------

def sauce(body, title, file_type, lines, ansi_flags):
    """The file: its text, the end-of-file byte and the 128-byte record."""
    assert len(title) <= 16 and len(AUTHOR) <= 14
    field = lambda text, size: text.encode('cp437').ljust(size, b' ')
    record = (b'SAUCE00' + field(title, 35) + field(AUTHOR, 20) + field(GROUP, 20)
              + DATE.encode() + len(body).to_bytes(4, 'little') + bytes([1, file_type])
              + (80).to_bytes(2, 'little') + lines.to_bytes(2, 'little') + bytes(4)
              + bytes([0, ansi_flags]) + (b'IBM VGA' if ansi_flags else b'').ljust(22, b'\0'))
    assert len(record) == 128
    return body + b'\x1a' + record


ANSI, PCBOARD, ASCII = 1, 4, 0
# 9-pixel letter spacing and the aspect of a 4:3 screen, as the text mode shows them.
VGA_FLAGS = 0x0C


# ---- TARNWICK.ANS: the welcome screen --------------------------------------------------------

LOGO = {
    'T': ['########', '########', '   ##   ', '   ##   ', '   ##   ', '   ##   ', '   ##   ',
          '   ##   ', '   ##   ', '   ##   ', '   ##   ', '   ##   ', '   ##   ', '   ##   '],
    'A': [' ###### ', '########', '##    ##', '##    ##', '##    ##', '##    ##', '########',
          '########', '##    ##', '##    ##', '##    ##', '##    ##', '##    ##', '##    ##'],
    'R': ['####### ', '########', '##    ##', '##    ##', '##    ##', '########', '####### ',
          '##  ##  ', '##   ## ', '##   ## ', '##    ##', '##    ##', '##    ##', '##    ##'],
    'N': ['####### ', '########', '##    ##', '##    ##', '##    ##', '##    ##', '##    ##',
          '##    ##', '##    ##', '##    ##', '##    ##', '##    ##', '##    ##', '##    ##'],
    'W': ['##      ##', '##      ##', '##      ##', '##      ##', '##      ##', '##  ##  ##',
          '##  ##  ##', '##  ##  ##', '##  ##  ##', '##  ##  ##', '##  ##  ##', '##  ##  ##',
          '##########', ' ######## '],
    'I': ['##'] * 14,
    'C': [' #######', '########', '##      ', '##      ', '##      ', '##      ', '##      ',
          '##      ', '##      ', '##      ', '##      ', '##      ', '########', ' #######'],
    'K': ['##    ##', '##    ##', '##    ##', '##   ## ', '##  ##  ', '######  ', '#####   ',
          '######  ', '##  ##  ', '##   ## ', '##    ##', '##    ##', '##    ##', '##    ##'],
}


def logo(px, x, y, word, colour, shadow, gap=2):
    glyphs = [LOGO[ch] for ch in word]
    for layer, dx, dy in ((shadow, 1, 1), (None, 0, 0)):
        cx = x
        for glyph in glyphs:
            for j, line in enumerate(glyph):
                for i, bit in enumerate(line):
                    if bit == '#':
                        px.set(cx + i + dx, y + j + dy, layer if layer is not None else colour(j))
            cx += len(glyph[0]) + gap


def logo_width(word, gap=2):
    return sum(len(LOGO[ch][0]) + gap for ch in word) - gap


def piece_welcome():
    rows = 25
    px = Pixels(rows)
    shore, water, bottom = 35, 37, 42
    shades = [WHITE, WHITE, LCYAN, LCYAN, CYAN, LBLUE, LBLUE]
    logo(px, (80 - logo_width('TARNWICK')) // 2, 2, 'TARNWICK', lambda j: shades[j // 2], BLUE)
    # Stars, kept clear of the letters and thinning towards the mountains.
    for y in range(water):
        for x in range(80):
            h = hash01(x, y, 11)
            clear = all(px.get(x + i, y + j) in (BLACK, None) for i in (-1, 0, 1) for j in (-1, 0, 1))
            if clear and h < 0.035 * (1 - y / water):
                px.set(x, y, WHITE if h < 0.01 else (LBLUE if h < 0.022 else DGREY))
    # The moon, the far range with snow on its peaks, the near hills and the shore woods.
    px.disc(73, 26, 2.6, YELLOW)
    px.disc(74, 25.4, 0.8, BROWN)
    peaks = [(3, 29), (13, 25), (24, 29), (34, 26), (47, 28), (58, 24), (76, 32)]
    far = [min(shore, min(py + abs(x - pk) * 0.7 for pk, py in peaks)
               + 1.6 * noise(x, 0, 2, 4)) for x in range(80)]
    near = [shore - 2.5 + 2 * noise(x, 0, 6, 5) - 1.5 * math.sin(x / 7 + 1) for x in range(80)]
    for x in range(80):
        for y in range(round(far[x]), water):
            snow = y < far[x] + 1.5 + 1.5 * noise(x, y, 2, 6) and far[x] < 28
            px.set(x, y, WHITE if snow else BLUE)
        for y in range(round(near[x]), water):
            px.set(x, y, DGREY)
        for y in range(shore + (hash01(x, 0, 3) < 0.4), water):
            px.set(x, y, GREEN)
    # The lake holds the mountains upside down, darker, and the moon as broken light.
    for y in range(water, bottom):
        for x in range(80):
            above = px.get(x, water - 1 - 3 * (y - water))
            colour = {GREEN: BLACK, WHITE: GREY, BLACK: BLUE, BLUE: BLACK}.get(above, BLUE)
            if colour == BLUE and hash01(x // 4, y, 9) < 0.12:
                colour = LBLUE
            if abs(x - 73) <= (y % 2) and hash01(x, y, 8) < 0.8:
                colour = YELLOW
            px.set(x, y, colour)
    canvas = Canvas(rows)
    px.to_canvas(canvas)
    canvas.centre(9, '────────═════════  A N S I   V I E W E R  ═════════────────', LCYAN, BLACK)
    canvas.centre(11, ' ANSI art · PCBoard colour codes · plain text · SAUCE records ', GREY, BLACK)
    help_rows = [
        ('Up Down PgUp PgDn Home End', 'walk the list and scroll the picture'),
        ('Enter', 'open a file, a directory or a drive'),
        ('+ -', 'choose the view: Text, 320x200 or 640x480'),
        ('Esc', 'back to the list, and from the list: quit'),
    ]
    for i, (keys, words) in enumerate(help_rows):
        canvas.text(21 + i, 4, keys.rjust(26), WHITE, BLACK)
        canvas.text(21 + i, 32, words, GREY, BLACK)
    return canvas



# ---- COLOURS.ANS: bold, blink, reverse, conceal and the shades -------------------------------

def band(w, title, fg, bg):
    """A heading across the whole row, followed by one blank row."""
    w.sgr(0, *([1] if fg >= 8 else []), 30 + PC_ANSI[fg & 7], 40 + PC_ANSI[bg])
    assert len(title) < 78
    w.text((' ' + title).ljust(80))
    w.sgr(0)
    w.new_line()


def ramp_cells(stops):
    """Cells from the first colour to the last: between a dark colour and the next one the
    light, medium and dark shades of the next colour on the dark one."""
    cells = [(32, attr(GREY, stops[0])) if stops[0] < 8 else (FULL, attr(stops[0]))]
    for a, b in zip(stops, stops[1:]):
        paper = a if a < 8 else DARKER[a]
        cells += [(LIGHT, attr(b, paper)), (MEDIUM, attr(b, paper)), (DARK, attr(b, paper))]
        cells.append((32, attr(GREY, b)) if b < 8 else (FULL, attr(b)))
    return cells


def stretch(cells, width):
    return [cells[i * len(cells) // width] for i in range(width)]


def piece_colours():
    w = AnsiWriter()
    # Title in the pixel font, every letter its own colour, on a broken blue line.
    top = Canvas(5)
    px = Pixels(5)
    word = 'COLOUR TRICKS'
    rainbow = [LRED, YELLOW, LGREEN, LCYAN, LBLUE, LMAGENTA]
    cx = (80 - font5_width(word)) // 2
    for i, ch in enumerate(word):
        font5(px, cx, 1, ch, rainbow[i % len(rainbow)])
        cx += len(FONT5[ch][0]) + 1
    for x in range(80):
        px.set(x, 9, BLUE if hash01(x, 9, 2) < 0.6 else BLACK)
    px.to_canvas(top)
    w.canvas(top)
    w.sgr(0)
    w.text('  Eight ANSI colours, bold, blink, reverse and conceal. Each sample is written')
    w.new_line()
    w.text('  with the very codes printed beside it.')
    w.new_line()
    w.new_line()

    band(w, 'Sixteen inks on eight papers', WHITE, BLUE)
    w.text('          ink 30 to 37 ...' + ' ' * 11)
    w.sgr(1)
    w.text('... and with 1 (bold) in front')
    w.sgr(0)
    w.new_line()
    w.text(' paper  ')
    for fg in range(16):
        w.sgr(0, 1) if fg >= 8 else w.sgr(0)
        w.text(f' {30 + fg % 8} ')
    w.sgr(0)
    w.new_line()
    for n in range(8):
        w.sgr(0)
        w.text(f'   {40 + n}   ')
        for fg in range(16):
            w.colour(PC_ANSI[fg % 8] + (8 if fg >= 8 else 0), PC_ANSI[n], False)
            w.text(' Aa ')
        w.sgr(0)
        w.new_line()
    w.new_line()

    band(w, 'Shades: the light, medium and dark shade blocks mix ink into paper', WHITE, GREEN)
    for c in (BLUE, GREEN, CYAN, RED, MAGENTA, BROWN):
        for cell in stretch(ramp_cells([BLACK, c, c + 8]), 80):
            w.cell(cell)
    for cell in stretch(ramp_cells([BLACK, DGREY]) + ramp_cells([GREY, WHITE])[1:], 80):
        w.cell(cell)
    w.new_line()

    band(w, 'Blink: ESC[5m turns the ink into the paper and back, twice a second', WHITE, MAGENTA)
    sign = Canvas(9)
    spx = Pixels(9)
    word = 'OPEN'
    x0 = (80 - font5_width(word, 2) * 2) // 2
    cx = x0
    for ch in word:
        glyph = FONT5[ch]
        for j, line in enumerate(glyph):
            for i, bit in enumerate(line):
                if bit == '#':
                    spx.rect(cx + 2 * i, 2 + 2 * j, cx + 2 * i + 2, 4 + 2 * j, LRED)
        cx += (len(glyph[0]) + 2) * 2
    spx.to_canvas(sign)
    left, right = x0 - 5, x0 + font5_width(word, 2) * 2 + 2
    for c in range(left, right + 1):
        for r in (0, 8):
            if (c - left) % 2 == 0:
                sign.put(r, c, 0xFE, YELLOW, BLACK, blink=(c - left) % 4 == 0)
    for r in range(1, 8):
        for c in (left, right):
            sign.put(r, c, 0xFE, YELLOW, BLACK, blink=r % 2 == 0)
    sign.text(3, 1, 'the word:', GREY, BLACK)
    sign.text(4, 1, 'steady', WHITE, BLACK)
    sign.text(3, right + 3, 'lamps:', GREY, BLACK)
    sign.text(4, right + 3, 'half', WHITE, BLACK)
    sign.text(5, right + 3, 'blink', WHITE, BLACK, blink=True)
    w.canvas(sign)
    w.sgr(0)
    w.text('   ')
    w.sgr(1, 35)
    w.text('ESC[1;35m')
    w.sgr(5)
    w.text(' then ESC[5m ')
    w.sgr(0)
    w.text(' Blinking cells keep time together; the paper stays.')
    w.new_line()
    w.new_line()

    band(w, 'Reverse: ESC[7m swaps ink and paper, and ESC[4m does the same here', WHITE, RED)
    w.text('   ')
    w.sgr(0, 33, 44)
    w.text(' ESC[33;44m: brown on blue ')
    w.sgr(7)
    w.text(' and ESC[7m: blue on brown ')
    w.sgr(0)
    w.text('  ')
    w.sgr(0, 32, 4)
    w.text(' ESC[32;4m ')
    w.sgr(0)
    w.new_line()
    w.text('   ')
    w.sgr(0, 1, 7)
    w.text(' ESC[1;7m ')
    w.sgr(0)
    w.text(' puts the bright bit in the paper, and a bright paper blinks.')
    w.new_line()
    w.new_line()

    band(w, 'Conceal: ESC[8m gives the ink the colour of the paper', WHITE, CYAN)
    w.text('   The password is ')
    w.sgr(0, 33, 46)
    w.text(' ')
    # Bold would brighten the concealed ink again, so the secret is written without it.
    w.sgr(8)
    w.text('tarn and heather')
    w.sgr(0, 33, 46)
    w.text(' ')
    w.sgr(0)
    w.text('  ESC[0m or ESC[m: grey on black again.')
    w.new_line()
    w.new_line()
    for cell in stretch(ramp_cells([BLACK, BLUE, LBLUE]) + ramp_cells([CYAN, LCYAN])[1:]
                        + ramp_cells([GREY, WHITE])[1:], 80):
        w.cell(cell)
    w.sgr(0)
    w.text('  Tarnwick ANSI Viewer'.ljust(44))
    w.sgr(1)
    w.text('+')
    w.sgr(0)
    w.text(' and ')
    w.sgr(1)
    w.text('-')
    w.sgr(0)
    w.text(' in the list: overviews')
    w.new_line()
    return w



# ---- SKYLINE.ANS: a night city put together by cursor moves ----------------------------------

def piece_skyline():
    w = AnsiWriter()
    w.home()
    street = 21
    # Stars, each put in place with the cursor-position command.
    stars = []
    for r in range(0, 14):
        for c in range(80):
            h = hash01(c, r, 21)
            if h < 0.045:
                ch = '·' if h < 0.02 else ('∙' if h < 0.03 else ('+' if h < 0.04 else '*'))
                colour = [GREY, WHITE, LCYAN, DGREY, WHITE][int(h * 1000) % 5]
                stars.append((hash01(r, c, 22), r, c, cp(ch)[0], colour, h < 0.006))
    for _, r, c, ch, colour, twinkle in sorted(stars):
        w.move(r + 1, c + 1, 'abs')
        w.colour(colour, BLACK, twinkle)
        w.raw_char(ch)
    # A crescent moon, row by row.
    moon = Pixels(6)
    moon.disc(68, 5.5, 4.2, YELLOW)
    moon.disc(70.6, 4.8, 3.7, BLACK)
    mc = Canvas(6)
    moon.to_canvas(mc)
    for r in range(6):
        cols = [c for c in range(80) if mc.cells[r][c] != EMPTY]
        if cols:
            w.move(r + 1, cols[0] + 1, 'abs')
            for c in range(cols[0], cols[-1] + 1):
                w.cell(mc.cells[r][c])
    # The far city, a dim band drawn left to right a column at a time, top down.
    for c in range(80):
        height = 4 + int(6 * noise(c, 0, 3, 24)) + (2 if hash01(c // 3, 0, 25) < 0.2 else 0)
        w.move(street - height + 1, c + 1, 'abs' if c == 0 else 'rel')
        for r in range(street - height, street):
            w.cell((MEDIUM, attr(BLUE, BLACK)))
            if r < street - 1:
                w.move(r + 2, c + 1, 'rel')
    # Towers in front: every column from the street up, then the lit windows, each reached
    # from the tower's saved corner.
    towers = [(1, 7, 9, DGREY), (9, 6, 12, BLUE), (16, 5, 6, DGREY), (23, 8, 13, BLUE),
              (33, 6, 8, DGREY), (41, 7, 16, BLUE), (50, 5, 10, DGREY), (57, 9, 7, BLUE),
              (68, 6, 11, DGREY), (75, 4, 8, BLUE)]
    for x, width, height, body in towers:
        top = street - height
        wall = (FULL, attr(BLUE)) if body == BLUE else (DARK, attr(DGREY, BLACK))
        roof = (LOWER, attr(body)) if body == BLUE else (LOWER, attr(DGREY))
        for c in range(x, min(80, x + width)):
            w.move(street, c + 1, 'abs' if c == x else 'rel')
            for r in range(street - 1, top - 1, -1):
                w.cell(roof if r == top else wall)
                if r > top:
                    w.move(r, c + 1, 'rel')
        w.move(top + 2, x + 2, 'abs')
        w.save()
        for r in range(top + 2, street - 1, 2):
            for c in range(x + 1, min(79, x + width - 1), 2):
                h = hash01(c, r, 23)
                if h < 0.55:
                    w.restore()
                    w.move(r + 1, c + 1, 'rel')
                    lit = YELLOW if h < 0.3 else (BROWN if h < 0.45 else LCYAN)
                    w.colour(lit, BLUE if body == BLUE else BLACK, False)
                    w.raw_char(0xFE)
    # The mast on the tallest tower, with a warning light that blinks.
    x, width, height, body = towers[5]
    mast = x + width // 2
    w.move(street - height, mast + 1, 'abs')
    for i in range(3):
        w.colour(GREY, BLACK, False)
        w.raw_char(cp('│')[0])
        w.move(w.row - 1, mast + 1, 'rel')
    w.colour(LRED, BLACK, True)
    w.raw_char(cp('•')[0])
    # The street: kerb, road and the broken centre line, which skips forward four at a time.
    w.move(street + 1, 1, 'abs')
    for c in range(80):
        w.cell((UPPER, attr(DGREY, BLACK)))
    w.move(street + 3, 1, 'abs')
    for c in range(0, 80, 6):
        w.move(street + 3, c + 1, 'rel')
        w.colour(YELLOW, BLACK, False)
        w.text('──')
    w.move(street + 4, 1, 'abs')
    for c in range(79):
        w.cell((LOWER, attr(DGREY, BLACK)))
    # A car with its lights on, drawn as two rows of half blocks.
    car = Pixels(2)
    car.sprite(0, 0, ['  ####    ', ' #cc#c#   ', 'r########y', ' o    o   '],
               {'#': RED, 'c': LCYAN, 'r': LRED, 'y': YELLOW, 'o': DGREY})
    cc = Canvas(2)
    car.to_canvas(cc)
    for r in range(2):
        w.move(street + 3 + r, 31, 'abs')
        for c in range(10):
            kerb = (32, attr(GREY)) if r == 0 else (LOWER, attr(DGREY, BLACK))
            w.cell(cc.cells[r][c] if cc.cells[r][c] != EMPTY else kerb)
    # Last, home again: the title over the sky, drawn in moves from the top left.
    w.home()
    title = Pixels(4)
    font5(title, 0, 0, 'SKYLINE', lambda x, y: [LMAGENTA, LMAGENTA, MAGENTA, LMAGENTA, LRED,
                                                LRED, RED][y])
    tc = Canvas(4)
    title.to_canvas(tc)
    w.move(2, 3, 'rel')
    for r in range(4):
        for c in range(40):
            if tc.cells[r][c] != EMPTY:
                w.move(r + 2, c + 3, 'rel')
                w.cell(tc.cells[r][c])
    w.move(7, 3, 'rel')
    w.colour(DGREY, BLACK, False)
    w.text('every cell of it put in place by a cursor move')
    return w



# ---- RIVER.ANS: from the mountains to the sea, 300 rows --------------------------------------

FALLS_TOP, FALLS_FOOT = 150, 176


def river_x(y):
    # The course stands still down the falls, so the water drops straight.
    if y >= FALLS_TOP:
        y = max(FALLS_TOP, y - (FALLS_FOOT - FALLS_TOP))
    return 40 + 13 * math.sin(y / 52.0) + 6 * math.sin(y / 19.0 + 1.7) + 2 * math.sin(y / 7.3)


def river_half(y):
    return 1.0 + 6.5 * max(0.0, min(1.0, (y - 90) / 470))


def texture(canvas, r0, r1, rules, seed):
    """Sprinkles characters over plain cells: rules maps a plain colour to a list of
    (chance, character, ink) tried in order."""
    for r in range(r0, r1):
        for c in range(80):
            look = visual(canvas.cells[r][c])
            if look[0] != 'solid' or look[1] not in rules:
                continue
            h = hash01(c, r, seed)
            for chance, ch, ink in rules[look[1]]:
                if h < chance:
                    paper = look[1] if look[1] < 8 else DARKER[look[1]]
                    canvas.put(r, c, cp(ch)[0], ink, paper)
                    break
                h -= chance


def signpost(canvas, r, c, words):
    canvas.text(r, c, ' ' + words + ' ', YELLOW, BROWN)
    canvas.text(r + 1, c + 1, '│', BROWN)


HOUSE = ['   r   ', '  rRr  ', ' rRRRr ', 'rrrrrrr', ' wwyww ', ' wwdww ']
HOUSE_COLOURS = {'r': RED, 'R': LRED, 'w': GREY, 'y': YELLOW, 'd': BROWN}


def piece_river():
    rows = 300
    canvas = Canvas(rows)
    shade_sky(canvas, 0, 24, [(BLUE, BLACK), (MAGENTA, BLUE), (RED, MAGENTA), (LRED, RED)], 31)
    px = Pixels(rows, None)
    h = px.h
    # Dawn behind the mountains.
    px.disc(57, 37, 5.5, YELLOW)
    far = [33 + 9 * abs(math.sin(x / 11.0 + 0.6)) + 4 * noise(x, 0, 4, 32) for x in range(80)]
    near = [46 + 5 * abs(math.sin(x / 8.0 + 2.1)) + 3 * noise(x, 0, 3, 33) for x in range(80)]
    for x in range(80):
        for y in range(int(far[x]), 60):
            px.set(x, y, LMAGENTA if y < far[x] + 2 and far[x] < 37 else MAGENTA)
        for y in range(int(near[x]), 64):
            px.set(x, y, LGREEN if y < near[x] + 1 else GREEN)
    # The valley: grass, with the forest, the village, the fields and the marsh in bands.
    for y in range(58, h):
        for x in range(80):
            if px.get(x, y) is not None and y < 64:
                continue
            if y < 190:
                colour = GREEN if noise(x, y, 5, 34) < 0.74 else LGREEN
            elif y < 330:
                colour = BLACK
            elif y < 440:
                colour = GREEN
            elif y < 520:
                fx, fy = (x + int(6 * noise(0, y, 20, 35))) // 11, (y - 440) // 14
                kind = int(hash01(fx, fy, 36) * 4)
                if (x + int(6 * noise(0, y, 20, 35))) % 11 == 0 or (y - 440) % 14 == 0:
                    colour = GREEN
                else:
                    colour = [(YELLOW if y % 2 else BROWN), GREEN,
                              (BROWN if y % 2 else BLACK), LGREEN][kind]
            elif y < 556 + 4 * math.sin(x / 6.0):
                colour = CYAN if noise(x, y, 4, 37) > 0.6 else GREEN
            elif y < 566 + 3 * math.sin(x / 5.0 + 1):
                colour = YELLOW if hash01(x, y, 38) < 0.8 else BROWN
            else:
                colour = BLUE
            px.set(x, y, colour)
    # Snow-fed tarn in the hills, where the river starts.
    for y in range(68, 90):
        for x in range(80):
            if ((x - 38) / 13.0) ** 2 + ((y - 79) / 8.0) ** 2 <= 1:
                px.set(x, y, LBLUE if hash01(x // 3, y, 39) < 0.1 else BLUE)
    # The rock step of the falls.
    for x in range(80):
        foot = FALLS_FOOT - 6 + 4 * noise(x, 0, 3, 53)
        for y in range(FALLS_TOP - 2 - int(3 * noise(x, 1, 4, 54)), int(foot)):
            px.set(x, y, DGREY if noise(x, y, 3, 40) < 0.45 else GREY)
    # The forest: crowns drawn from the back, each with its light side up and to the left.
    trees = []
    for gy in range(186, 334, 4):
        for gx in range(-2, 82, 4):
            jx, jy = gx + 3 * hash01(gx, gy, 41), gy + 3 * hash01(gx, gy, 42)
            if abs(jx - river_x(jy)) > river_half(jy) + 3.5:
                trees.append((jy, jx, 2.2 + 1.4 * hash01(gx, gy, 43)))
    for ty, tx, radius in sorted(trees):
        px.disc(tx, ty, radius, GREEN)
        px.disc(tx - radius * 0.35, ty - radius * 0.35, radius * 0.5, LGREEN)
        if ty + radius + 1 < 328:
            px.set(int(tx), int(ty + radius) + 1, BROWN)
    # The river itself, with a mill race, and the falls over the rock step.
    for y in range(86, 572):
        cx, half = river_x(y), river_half(y)
        if y >= 566 + 3 * math.sin(cx / 5.0 + 1):
            continue
        for x in range(int(cx - half - 2), int(cx + half + 3)):
            d = abs(x + 0.5 - cx)
            if d <= half:
                if FALLS_TOP - 2 <= y < FALLS_FOOT - 4:
                    colour = WHITE if (x + int(3 * hash01(x, 0, 44))) % 2 else LCYAN
                elif hash01(x // 2, y, 45) < 0.08:
                    colour = LBLUE
                else:
                    colour = BLUE
                px.set(x, y, colour)
            elif d <= half + 1 and (y < FALLS_TOP - 5 or y >= FALLS_FOOT):
                px.set(x, y, BROWN if 330 <= y < 560 else px.get(x, y))
    for x in range(int(river_x(FALLS_FOOT)) - 5, int(river_x(FALLS_FOOT)) + 6):
        for y in range(FALLS_FOOT - 4, FALLS_FOOT):
            if hash01(x, y, 46) < 0.5:
                px.set(x, y, WHITE)
    # The village on both banks, the mill with its wheel.
    homes = [(8, 350), (18, 356), (60, 344), (68, 352), (12, 372), (62, 368), (24, 392),
             (70, 388), (6, 404), (58, 410), (16, 420), (66, 424)]
    for hx, hy in homes:
        if abs(hx + 3 - river_x(hy + 3)) > river_half(hy) + 6:
            px.sprite(hx, hy, HOUSE, HOUSE_COLOURS)
    mill_y = 384
    mill_x = int(river_x(mill_y) + river_half(mill_y)) + 1
    px.sprite(mill_x + 2, mill_y - 6, ['    R     ', '   RRR    ', '  RRRRR   ', ' RRRRRRR  ',
                                       'rrrrrrrrr ', ' wwywwyw  ', ' wwwdwww  ', ' wwwdwww  '],
              HOUSE_COLOURS)
    px.disc(mill_x, mill_y, 2.6, BROWN)
    px.disc(mill_x, mill_y, 1.0, YELLOW)
    for y in range(440, 560):
        x = int(river_x(y) - river_half(y)) - 6 - int(4 * math.sin(y / 9.0))
        px.set(x, y, BROWN)
    # The bridge: the road crosses the whole valley, on stone over the water.
    for y in range(496, 506):
        cx, half = river_x(y), river_half(y)
        for x in range(80):
            on_bridge = abs(x + 0.5 - cx) <= half + 2
            if y in (496, 505):
                if on_bridge:
                    px.set(x, y, WHITE if y == 496 else GREY)
            elif y in (497, 504):
                px.set(x, y, GREY if on_bridge else GREEN)
            else:
                px.set(x, y, (DGREY if (x + y) % 5 else GREY) if on_bridge else BROWN)
    for x in range(80):
        if abs(x + 0.5 - river_x(507)) <= river_half(507) - 1:
            px.set(x, 506, BLACK)
    # The sea, with breaking waves and a boat.
    for y in range(566, h):
        for x in range(80):
            if px.get(x, y) == BLUE and hash01(x // 3, y, 47) < 0.12:
                px.set(x, y, WHITE if y < 574 else LBLUE)
    px.sprite(58, 580, ['   #      ', '   ##     ', '   ###    ', '   ####   ', '   #####  ',
                        '   #      ', 'bbbbbbbbb ', ' bbbbbbb  '], {'#': WHITE, 'b': BROWN})
    px.to_canvas(canvas)
    texture(canvas, 29, 95, {GREEN: [(0.10, '"', LGREEN), (0.04, '░', LGREEN), (0.015, '∙', YELLOW),
                                     (0.01, '∙', LMAGENTA)]}, 48)
    texture(canvas, 43, 290, {BLUE: [(0.06, '~', LBLUE), (0.02, '≈', LCYAN)]}, 49)
    texture(canvas, 165, 220, {GREEN: [(0.06, '"', LGREEN), (0.03, '∙', YELLOW), (0.02, '∙', WHITE)]}, 50)
    texture(canvas, 260, 280, {GREEN: [(0.2, '│', LGREEN), (0.1, '¡', GREEN), (0.05, '╥', BROWN)],
                               CYAN: [(0.1, '~', LCYAN)]}, 51)
    texture(canvas, 283, 300, {BLUE: [(0.08, '~', LBLUE), (0.03, '─', WHITE)]}, 52)
    title = Pixels(5, None)
    font5(title, (80 - font5_width('DOWN THE RIVER')) // 2, 2, 'DOWN THE RIVER', WHITE, shadow=BLUE)
    title.to_canvas(canvas)
    signpost(canvas, 36, int(river_x(79)) + 15, 'the tarn')
    signpost(canvas, 70, int(river_x(FALLS_TOP)) + 8, 'the falls')
    signpost(canvas, 126, 3, 'the old wood')
    signpost(canvas, mill_y // 2, int(river_x(mill_y) - river_half(mill_y)) - 13, 'the mill')
    signpost(canvas, 244, 4, 'Tarnwick bridge')
    signpost(canvas, 266, 60, 'the marsh')
    signpost(canvas, 292, 4, 'and the sea')
    return canvas


def write(out_dir, name, body, title, file_type, lines, flags):
    with open(os.path.join(out_dir, name), 'wb') as f:
        f.write(sauce(body, title, file_type, lines, flags))


def write_ansi(out_dir, name, title, canvas):
    w = AnsiWriter()
    w.canvas(canvas)
    body = w.finish()
    store = load_ansi(body)
    check(name, store, canvas)
    write(out_dir, name, body, title, ANSI, store.line_count, VGA_FLAGS)


def write_written(out_dir, name, title, writer):
    """A piece written straight with the writer: the viewer must store what it placed."""
    body = writer.finish()
    store = load_ansi(body)
    for pos in set(store.cells) | set(writer.placed):
        got, want = store.cells.get(pos, EMPTY), writer.placed.get(pos, EMPTY)
        if visual(got) != visual(want):
            sys.exit(f'{name}: row {pos[0]} column {pos[1]} would show {got}, not {want}')
    write(out_dir, name, body, title, ANSI, store.line_count, VGA_FLAGS)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'samples')
    os.makedirs(out_dir, exist_ok=True)
    write_ansi(out_dir, 'TARNWICK.ANS', 'Tarnwick Welcome', piece_welcome())
    write_written(out_dir, 'COLOURS.ANS', 'Colour Tricks', piece_colours())
    write_written(out_dir, 'SKYLINE.ANS', 'Cursor Skyline', piece_skyline())
    write_ansi(out_dir, 'RIVER.ANS', 'Down the River', piece_river())


if __name__ == '__main__':
    main()
