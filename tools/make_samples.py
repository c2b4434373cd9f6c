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

FULL, UPPER, LOWER = 0xDB, 0xDF, 0xDC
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


def shade_sky(canvas, r0, r1, bands, seed, downwards=True):
    """Fills whole cell rows with a dithered gradient. bands lists (fg, bg) pairs from the top;
    each pair runs from plain bg through the light, medium and dark shades towards fg (or
    back from fg to plain bg when not downwards)."""
    steps = []
    for fg, bg in bands:
        steps += [(32, GREY, bg), (LIGHT, fg, bg), (MEDIUM, fg, bg), (DARK, fg, bg)]
    if not downwards:
        steps.reverse()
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
        steps = []
        if r < self.row:
            steps.append((n(self.row - r), 'A'))
        elif r > self.row:
            steps.append((n(r - self.row), 'B'))
        if c > self.col:
            steps.append((n(c - self.col), 'C'))
        elif c < self.col:
            steps.append((n(self.col - c), 'D'))
        options.append(('rel', ''.join('\x1b[' + p + k for p, k in steps)))
        options.append(('abs', '\x1b[' + (str(r) if c == 1 else f'{r};{c}') + 'H'))
        if r > self.row and r - self.row <= 2:
            crlf = '\r\n' * (r - self.row) + ('\x1b[' + n(c - 1) + 'C' if c > 1 else '')
            options.append(('crlf', crlf))
        if style == 'short':
            data = min(options, key=lambda o: len(o[1]))[1]
        else:
            data = next(o for o in options if o[0] == style)[1]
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
    def canvas(self, canvas):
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


def check(name, store, canvas):
    """Stops when the viewer would store something other than the picture (which it keeps
    only down to row 1000)."""
    for r in range(min(canvas.rows, 1000)):
        for c in range(80):
            want = visual(canvas.cells[r][c])
            got = visual(store.cells.get((r + 1, c + 1), EMPTY))
            if want != got:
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
        # The moon stands to the right, so slopes facing right catch its light.
        lit = far[x] > far[x - 1] if x > 0 else False
        for y in range(round(far[x]), water):
            snow = y < far[x] + 1.5 + 1.5 * noise(x, y, 2, 6) and far[x] < 28
            px.set(x, y, WHITE if snow else (LBLUE if lit and y < far[x] + 6 else BLUE))
        for y in range(round(near[x]), water):
            px.set(x, y, GREY if y == round(near[x]) else DGREY)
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



# ---- DEEP.ANS: a dive from the surface to the sea floor, past the 1000th row -----------------

SURFACE = 30
METRES_PER_ROW = 2

SHARK = ['               #               ', '              ##               ',
         '             ###             ## ', '    ##############          ### ',
         '  ####################     ###  ', ' #o########################     ',
         '  wwwwwwwwwwwwwwwwww######  ### ', '    wwwwwwwwwwwww   #      # ## ',
         '                             ## ']
TURTLE = ['     #####       ', '   #########  ## ', '  ###########oooo', '   #########  oo ',
          '   o        o    ']
FISH = ['   ##     ', ' ######  #', '#o######## ', ' ######  #', '   ##     ']
JELLY = ['   ####   ', '  ######  ', ' ######## ', '##########', ' t  t  t t', ' t  t t  t',
         '  t t t t ', '  t  t  t ', ' t   t  t ', '  t   t   ']
SQUID = ['                        #    ', '              ############## ',
         't   t  tttt##################', ' tttttttttoo################ ',
         't   t  tttt##################', '              ############## ',
         '                        #    ']
WHALE = [' ######################                  ', '##########################               ',
         '##o##########################          ##', '################################     ### ',
         '#####################################    ', 'w####################################    ',
         ' www#########################      ###   ', '   ww    ###############             ##  ']
ANGLER = ['            l   ', '          ##    ', '     #######    ', '   ###########  ',
          '  ####o######## ', ' #ww########### ', '##w#w########   ', ' ww ########    ',
          '     ######     ']
EEL = ['  ###                                   ', ' #o#####                                ',
       '##########                         #   ', ' wwwwww  #########          #########  ',
       '  www        ###########################', '                    ########     ##   ']
DUMBO = ['  ee  ######  ee ', ' eee########eee ', '  ee##o####o##ee', '    ##########  ',
         '    # # # # # # ', '   #  #  #  #  #']
SUB = ['        ####          ', '     ##########       ', '   ##cc##########pp   ',
       '  ###cc###########p   ', '   ##############pp   ', '     gg      gg       ']
CHEST = ['  yyyyyyyyyy  ', ' ybbbbbbbbbby ', 'yyyyyyggyyyyyy', 'ybbbbbggbbbbby',
         'ybbbbbbbbbbbby', 'yyyyyyyyyyyyyy']


def wreck(px, x0, y0):
    """A sailing ship on its side in the mud: a tilted hull, broken masts, a torn sail."""
    tilt = 0.14
    for i in range(46):
        depth = 9 - int(abs(i - 23) ** 2 / 70)
        for j in range(depth):
            colour = YELLOW if j == 0 else (BROWN if (i + j) % 7 else RED)
            if j == 3 and i % 6 == 2 and 6 < i < 40:
                colour = BLACK
            px.set(x0 + i, int(y0 + j + i * tilt), colour)
    for mx, length, lean in ((12, 16, -0.35), (28, 11, -0.28)):
        base = y0 + mx * tilt
        for k in range(length):
            px.set(int(x0 + mx + k * lean * -1.2), int(base - k), BROWN)
        top = base - length
        for k in range(8):
            px.set(int(x0 + mx + 4 + k), int(top + 3 + k * 0.4), GREY)
    for k in range(9):
        for j in range(6 - k // 2):
            px.set(x0 + 14 + k, int(y0 - 9 + j + k * 0.5), GREY if (k + j) % 3 else None)


def cliff_x(y):
    return 64 + 6 * noise(0, y, 9, 61) + 3 * math.sin(y / 37.0)


def piece_deep():
    rows = 1050
    seabed = 985
    canvas = Canvas(rows)
    shade_sky(canvas, 0, SURFACE, [(BLUE, BLACK), (CYAN, BLUE), (LCYAN, CYAN)], 62)
    canvas.fill(SURFACE, 330, 0, 80, 32, GREY, BLUE)
    shade_sky(canvas, 330, 520, [(BLUE, BLACK)], 63, downwards=False)
    # Sunlight reaches down in slanting shafts that fade with the depth.
    for r in range(SURFACE + 1, 200):
        for c in range(80):
            shaft = (c + r * 0.45 + 6 * noise(c, r, 20, 64)) % 23
            fade = (r - SURFACE) / 170
            if shaft < 4 and hash01(c, r, 65) > fade:
                canvas.put(r, c, LIGHT if shaft > 1 or fade > 0.4 else MEDIUM, CYAN, BLUE)
    px = Pixels(rows, None)
    # Clouds, and the dive boat on the surface.
    for cx, cy, size in ((10, 22, 5), (34, 28, 4), (64, 19, 6), (52, 36, 3)):
        for i in range(size):
            px.disc(cx + i * 2.2, cy - (i % 2) * 1.5, 2.2 + (i % 3) * 0.6, WHITE)
    px.sprite(18, SURFACE * 2 - 8, ['          >>   ', '          |    ', '          |    ',
                                      '    ccccc |    ', '   ccwwwwwwww  ', 'hhhhhhhhhhhhhhhhh',
                                      ' hhhhhhhhhhhhhhh ', '  hhhhhhhhhhhhh  '],
              {'>': LRED, '|': GREY, 'c': LCYAN, 'w': WHITE, 'h': RED})
    for x in range(80):
        y = SURFACE * 2 - 1 + int(1.5 * math.sin(x / 3.0))
        px.set(x, y, WHITE if hash01(x, 0, 66) < 0.3 else LCYAN)
        px.set(x, y + 1, LCYAN)
    # The cliff on the right, rock with coral in the light and bare below.
    for y in range(SURFACE * 2, seabed * 2):
        edge = cliff_x(y / 2)
        for x in range(int(edge), 80):
            n, light = noise(x, y, 3, 67), max(0.0, 1 - y / 1100)
            colour = GREY if n < 0.4 * light else (DGREY if n < 0.35 + 0.5 * light else BLACK)
            px.set(x, y, colour)
        if y < 260 and hash01(0, y, 68) < 0.16:
            px.disc(edge - 0.5, y, 1.6 + hash01(1, y, 69), [LRED, LMAGENTA, YELLOW, LGREEN][int(hash01(2, y, 70) * 4)])
        elif y < 900 and hash01(0, y, 71) < 0.05:
            px.disc(edge, y, 1.2, [BROWN, RED, MAGENTA][int(hash01(2, y, 72) * 3)])
    # The ledge the wreck rests on.
    ledge = 292 * 2
    for y in range(ledge, ledge + 10):
        for x in range(26 + (y - ledge) * 2, 80):
            px.set(x, y, DGREY if noise(x, y, 3, 73) < 0.5 else GREY)
    wreck(px, 28, ledge - 8)
    # Creatures from the light into the dark.
    px.sprite(8, 220, SHARK, {'#': DGREY, 'o': BLACK, 'w': GREY})
    px.sprite(30, 142, TURTLE, {'#': GREEN, 'o': BROWN})
    for i, (fx, fy) in enumerate(((6, 330), (20, 340), (12, 352), (40, 384), (30, 396), (8, 430),
                                  (26, 446), (44, 470))):
        px.sprite(fx, fy, FISH, {'#': [LBLUE, LGREEN, YELLOW, LRED][i % 4], 'o': BLACK})
    for jx, jy, colour in ((8, 290, LMAGENTA), (44, 272, LMAGENTA), (22, 258, MAGENTA), (50, 760, LCYAN),
                           (12, 820, LCYAN), (40, 1030, LMAGENTA), (8, 1300, LCYAN), (46, 1390, CYAN)):
        px.sprite(jx, jy, JELLY, {'#': colour, 't': colour if colour < 8 else DARKER[colour]})
    px.sprite(14, 700, SQUID, {'#': LRED, 't': RED, 'o': YELLOW})
    px.sprite(4, 1150, WHALE, {'#': DGREY, 'o': BLACK, 'w': GREY})
    px.sprite(20, 1230, SQUID, {'#': RED, 't': RED, 'o': YELLOW})
    px.sprite(30, 1480, ANGLER, {'#': DGREY, 'o': WHITE, 'w': WHITE, 'l': YELLOW})
    px.sprite(4, 1620, EEL, {'#': DGREY, 'o': LRED, 'w': WHITE})
    px.sprite(40, 1930, DUMBO, {'#': LMAGENTA, 'e': MAGENTA, 'o': BLACK})
    # A submersible working near the floor, its lamps throwing light ahead of it.
    sub_x, sub_y = 40, 1800
    px.sprite(sub_x, sub_y, SUB, {'#': YELLOW, 'c': LCYAN, 'p': GREY, 'g': DGREY})
    # A chain of glowing beads drifting in the dark.
    for i in range(60):
        px.set(12 + int(4 * math.sin(i / 5.0)) + i // 6, 1320 + i, LCYAN if i % 3 else WHITE)
    # The diver and the bubbles rising from the diver to the light.
    px.sprite(44, 88, ['   yy   ', '  ####  ', ' ##cc## ', '  ####  ', '  #  #  ', ' ##  ## ',
                       '##    ##'], {'#': BLACK, 'y': YELLOW, 'c': LCYAN})
    # The floor: mud, smoking vents and tube worms around them.
    floor = [seabed * 2 + int(4 * noise(x, 0, 6, 74)) for x in range(80)]
    for x in range(80):
        for y in range(floor[x], rows * 2):
            px.set(x, y, BROWN if noise(x, y, 3, 75) < 0.5 else DGREY)
    for vx, height in ((22, 14), (31, 9), (50, 18)):
        for y in range(floor[vx] - height, floor[vx] + 1):
            px.rect(vx - 1 - (y > floor[vx] - 4), y, vx + 2 + (y > floor[vx] - 4), y + 1, DGREY)
        px.set(vx, floor[vx] - height - 1, LRED)
        px.set(vx, floor[vx] - height, YELLOW)
        for i in range(1, 22):
            px.set(vx + int(3 * math.sin(i / 3.0)), floor[vx] - height - 1 - i,
                   DGREY if hash01(vx, i, 76) < 0.6 else None)
    for i in range(24):
        wx = 10 + int(hash01(i, 0, 77) * 54)
        for y in range(floor[wx] - 3 - int(3 * hash01(i, 1, 78)), floor[wx]):
            px.set(wx, y, WHITE)
        px.set(wx, floor[wx] - 4 - int(3 * hash01(i, 1, 78)), LRED)
    px.sprite(40, (rows - 14) * 2, CHEST, {'y': YELLOW, 'b': BROWN, 'g': WHITE})
    px.to_canvas(canvas)
    # Characters over the picture: bubbles, small fish, lights that blink, the snow of the deep.
    for i in range(26):
        r = 44 - int(i * 0.55)
        canvas.text(r, 47 + int(1.5 * math.sin(i / 2.0)), ['o', '°', '∙'][i % 3], WHITE)
    for i in range(40):
        r, c = 36 + int(hash01(i, 0, 79) * 14), 4 + int(hash01(i, 1, 80) * 30)
        canvas.text(r, c, '><>' if i % 5 else '<><', [YELLOW, LCYAN, WHITE][i % 3])
    for i in range(30):
        r, c = 420 + int(hash01(i, 0, 81) * 140), 2 + int(hash01(i, 1, 82) * 55)
        canvas.put(r, c, cp('•')[0], YELLOW, BLACK, blink=i % 2 == 0)
        canvas.put(r, c + 1, cp('►')[0], DGREY, BLACK)
    canvas.put(1480 // 2, 30 + 12, cp('•')[0], YELLOW, BLACK, blink=True)
    for c in range(sub_x + 1, -1, -1):
        dist = sub_x + 1 - c
        middle, half = sub_y / 2 + 1.5 + dist * 0.3, 0.6 + dist * 0.16
        for r in range(int(middle - half), int(middle + half) + 1):
            if dist < 36 and canvas.cells[r][c] == EMPTY:
                ch = MEDIUM if dist < 8 else LIGHT
                canvas.put(r, c, ch, YELLOW if dist < 24 else BROWN, BLACK)
    texture(canvas, 420, seabed, {BLACK: [(0.012, '∙', DGREY), (0.004, '·', GREY)]}, 83)
    # Depth marks down the left edge, and the names of the zones.
    for r in range(SURFACE + 25, seabed, 25):
        depth = (r - SURFACE) * METRES_PER_ROW
        ink = LCYAN if depth < 200 else (CYAN if depth < 1000 else DGREY)
        canvas.text(r, 0, f'{depth:>5} m ─', ink)
    for r, words, ink in ((SURFACE + 3, 'the sunlit zone', LCYAN), (SURFACE + 100, 'the twilight zone', CYAN),
                          (SURFACE + 500, 'the midnight zone', DGREY)):
        canvas.text(r, 10, words, ink)
    title = Pixels(5, None)
    font5(title, (80 - font5_width('INTO THE DEEP')) // 2, 2, 'INTO THE DEEP', WHITE, shadow=BLUE)
    title.to_canvas(canvas)
    depth = (seabed - SURFACE) * METRES_PER_ROW
    canvas.centre(996, f' the sea floor, {depth} m down ', WHITE, BROWN)
    canvas.centre(998, ' row 1000: the last row the viewer keeps ', YELLOW, BROWN)
    canvas.centre(1008, ' fifty more rows lie below row 1000 ', WHITE, BROWN)
    canvas.centre(1010, ' the viewer counts them and leaves them out ', WHITE, BROWN)
    return canvas



# ---- MAINMENU.PCB and PCBCHART.PCB: PCBoard colour codes -------------------------------------

def box(canvas, r0, c0, r1, c1, ink, paper=BLACK, double=False):
    """A frame with its corners at (r0, c0) and (r1, c1)."""
    h, v, tl, tr, bl, br = ('═', '║', '╔', '╗', '╚', '╝') if double else ('─', '│', '┌', '┐', '└', '┘')
    canvas.text(r0, c0, tl + h * (c1 - c0 - 1) + tr, ink, paper)
    canvas.text(r1, c0, bl + h * (c1 - c0 - 1) + br, ink, paper)
    for r in range(r0 + 1, r1):
        canvas.text(r, c0, v, ink, paper)
        canvas.text(r, c1, v, ink, paper)


def piece_menu():
    canvas = Canvas(24)
    px = Pixels(5)
    fire = [YELLOW, YELLOW, LRED, LRED, LRED, RED, RED]
    x = (80 - font5_width('TARNWICK BBS')) // 2
    font5(px, x, 1, 'TARNWICK', lambda i, j: fire[j])
    font5(px, x + font5_width('TARNWICK ') + 1, 1, 'BBS', lambda i, j: [WHITE, WHITE, LCYAN, LCYAN,
                                                                           LCYAN, CYAN, CYAN][j])
    px.to_canvas(canvas)
    canvas.text(5, 0, '▄' * 80, BLUE)
    canvas.centre(5, ' node 1 · open all night · 14400 bps ', LCYAN, BLUE)
    box(canvas, 7, 2, 18, 77, BLUE, double=True)
    canvas.text(7, 6, ' Main menu ', WHITE, BLUE)
    left = [('M', 'Message areas'), ('F', 'File libraries'), ('B', 'Bulletins'),
            ('N', 'New files since last call'), ('D', 'Door games'), ('W', 'Who is on line')]
    right = [('A', 'ANSI art gallery'), ('C', 'Chat with the sysop'), ('U', 'Your settings'),
             ('S', 'System statistics'), ('V', 'Vote on the poll'), ('G', 'Goodbye')]
    for i, ((lk, lw), (rk, rw)) in enumerate(zip(left, right)):
        for col, key, words in ((6, lk, lw), (42, rk, rw)):
            r = 9 + i + i // 3
            canvas.text(r, col, '[', BLUE)
            canvas.text(r, col + 1, key, WHITE)
            canvas.text(r, col + 2, ']', BLUE)
            canvas.text(r, col + 4, words, LCYAN if key != 'G' else LRED)
    canvas.text(9, 42 + 4 + len(right[0][1]) + 1, ' NEW ', YELLOW, RED, blink=True)
    canvas.text(20, 3, 'Time left:', CYAN)
    canvas.text(20, 14, '59 min', WHITE)
    canvas.text(20, 28, 'Mail waiting:', CYAN)
    canvas.text(20, 42, '3', WHITE)
    canvas.text(20, 52, 'Callers today:', CYAN)
    canvas.text(20, 67, '127', WHITE)
    canvas.text(22, 3, 'Main menu', YELLOW)
    canvas.text(22, 13, '(M,F,B,N,D,W,A,C,U,S,V,G)', DGREY)
    canvas.text(22, 39, '>', WHITE)
    canvas.text(22, 41, '▄', GREY, blink=True)
    return canvas


def piece_chart():
    canvas = Canvas(24)
    canvas.fill(0, 1, 0, 80, 32, GREY, BLUE)
    canvas.centre(0, 'PCBoard colour codes', WHITE, BLUE)
    canvas.text(2, 2, 'A code is an at-sign, an X, then two hex digits: the paper, then the ink.', GREY)
    canvas.text(3, 2, 'Each sample below is shown in its own code, without the at-sign.', GREY)
    for ink in range(16):
        canvas.text(5, 12 + ink * 4, f'{ink:X}', WHITE)
    canvas.text(5, 2, 'ink:', DGREY)
    for paper in range(16):
        r = 6 + paper
        canvas.text(r, 1, f'paper {paper:X}', WHITE if paper < 8 else YELLOW)
        for ink in range(16):
            canvas.text(r, 10 + ink * 4, f'X{paper:X}{ink:X} ', ink, paper & 7, blink=paper >= 8)
    canvas.text(22, 2, 'Papers 8 to F set the blink bit: on this screen their cells blink.', YELLOW)
    canvas.text(23, 2, 'Tarnwick ANSI Viewer reads every .PCB file this way.', DGREY)
    return canvas



# ---- ABOUT.TXT and LIGHTHSE.ASC: plain code page 437 -----------------------------------------

def framed(title, lines, width=76):
    assert all(len(line) <= width - 2 for line in lines)
    out = [' ┌─ ' + title + ' ' + '─' * (width - len(title) - 4) + '┐']
    out += [' │ ' + line.ljust(width - 2) + '│' for line in lines]
    out.append(' └' + '─' * (width - 1) + '┘')
    return out


def piece_about():
    heading = '╔' + '═' * 76 + '╗'
    lines = [heading,
             '║' + 'T A R N W I C K   A N S I   V I E W E R'.center(76) + '║',
             '║' + 'a full-screen viewer for the art of the text screen'.center(76) + '║',
             '╚' + '═' * 76 + '╝',
             '',
             ' This folder holds a few pieces made for the viewer, to show what it does.',
             ' Walk the list with the cursor keys; Enter opens the highlighted file, and',
             ' Esc brings you back to the same place in the list.',
             '']
    lines += framed('The files', [
        'TARNWICK.ANS   the welcome screen: one page, with the keys at its foot',
        'COLOURS.ANS    bold, blink, reverse and conceal, each beside its codes',
        'SKYLINE.ANS    a night city drawn by cursor moves alone',
        'RIVER.ANS      300 rows, from the mountains down to the sea',
        'DEEP.ANS       1050 rows of ocean; the viewer keeps the first 1000',
        'MAINMENU.PCB   a bulletin board menu in PCBoard colour codes',
        'PCBCHART.PCB   all 256 PCBoard colour codes',
        'LIGHTHSE.ASC   block art in a single colour',
        'ABOUT.TXT      this text'])
    lines.append('')
    lines += framed('Keys', [
        'In the list      Up Down PgUp PgDn Home End    move the highlight',
        '                 + and -                       choose the view mode',
        '                 Enter                         open',
        '                 Esc                           quit',
        'In a picture     Up Down                       scroll',
        '                 PgUp PgDn                     a page at a time',
        '                 Home End                      top, bottom',
        '                 Esc                           back to the list'])
    lines.append('')
    lines += framed('View modes', [
        'Text      80 x 25 colour text, the picture as it was drawn',
        '320x200   the whole picture shrunk: a character becomes one pixel wide',
        '          and two tall, and 99 rows of the art fit on the screen',
        '640x480   the same shrinking at 640 x 480, with 239 rows on the screen'])
    lines += ['',
              ' Files named *.ANS, *.ASC, *.TXT, *.PCX and *.PCB are listed, each with the',
              ' title and the author from the SAUCE record at its end. A .PCB file is read',
              ' for PCBoard colour codes, every other file for ANSI escape sequences.']
    return lines


def grey_cell(top, bottom):
    """A cell for two stacked grey levels (0 black to 4 full) in one colour."""
    shades = ' ░▒▓█'
    if top == bottom:
        return shades[top]
    if {top, bottom} <= {0, 4}:
        return '▀' if top == 4 else '▄'
    if max(top, bottom) >= 3 and min(top, bottom) <= 1:
        return '▀' if top > bottom else '▄'
    return shades[round((top + bottom) / 2)]


def piece_lighthouse():
    rows, width = 40, 79
    g = [[0] * width for _ in range(rows * 2)]

    def put(x, y, level):
        if 0 <= x < width and 0 <= y < rows * 2:
            g[y][x] = level

    horizon = 60
    tx, lamp = 50, 14
    # Two narrow beams from the lantern, fading with the distance.
    for x in range(width):
        dist = abs(x - tx)
        if dist < 4:
            continue
        rise = -dist * 0.12
        spread = 0.6 + dist * 0.09
        for y in range(int(lamp + 1 + rise - spread), int(lamp + 2 + rise + spread)):
            put(x, y, 2 if dist < 10 else 1)
    # The tower, tapering, in white and dark bands.
    for y in range(lamp + 6, horizon - 3):
        half = 2.5 + (y - lamp - 6) * 0.075
        band = ((y - lamp - 6) // 6) % 2
        for x in range(round(tx - half), round(tx + half) + 1):
            edge = x in (round(tx - half), round(tx + half))
            put(x, y, 3 if edge and band == 0 else (4 if band == 0 else 2))
        if band == 1 and (y - lamp) % 6 == 3:
            put(tx, y, 0)
    # The moon, a crescent.
    for y in range(2, 16):
        for x in range(4, 22):
            inside = ((x - 12) * 9 / 8) ** 2 + (y - 8) ** 2 <= 30
            bite = ((x - 14.5) * 9 / 8) ** 2 + (y - 6.5) ** 2 <= 26
            if inside and not bite:
                put(x, y, 4)
    # Gallery, lantern room and dome.
    for x in range(tx - 5, tx + 6):
        put(x, lamp + 5, 4)
        put(x, lamp + 4, 4 if x in (tx - 5, tx - 3, tx - 1, tx + 1, tx + 3, tx + 5) else 0)
    for y in range(lamp, lamp + 4):
        for x in range(tx - 3, tx + 4):
            put(x, y, 4 if x in (tx - 3, tx + 3) else 3)
    for x in range(tx - 3, tx + 4):
        put(x, lamp - 1, 4)
    for x in range(tx - 2, tx + 3):
        put(x, lamp - 2, 4)
    put(tx, lamp - 3, 4)
    put(tx, lamp - 4, 4)
    # Rocks under tower and cottage, sloping into the water.
    for x in range(26, width):
        height = 7 * math.exp(-((x - 56) / 16.0) ** 2) + 1.5 * noise(x, 0, 3, 93)
        for y in range(int(horizon - height), horizon + 3):
            if y >= horizon - 3 or g[y][x] == 0 or g[y][x] == 1:
                put(x, y, 3 if noise(x, y, 2, 94) < 0.55 else 2)
    # The keeper's cottage beside the tower.
    for y in range(horizon - 9, horizon - 3):
        for x in range(58, 71):
            put(x, y, 4 if y == horizon - 9 else 3)
        put(57 + (horizon - 3 - y) // 3, y, 4)
    for x, y in ((61, horizon - 6), (62, horizon - 6), (66, horizon - 6), (67, horizon - 6)):
        put(x, y, 0)
    # A boat under sail.
    for j, line in enumerate(['    #    ', '    ##   ', '    ###  ', '    #### ', '    #####',
                              '#########', ' ####### ']):
        for i, ch in enumerate(line):
            if ch == '#':
                put(12 + i, horizon - 5 + j, 4 if j < 5 else 3)
    lines = [[grey_cell(g[2 * r][x], g[2 * r + 1][x]) for x in range(width)] for r in range(rows)]
    # Stars between the beams, and the sea in wave characters with the light on it.
    for r in range(horizon // 2):
        for x in range(width):
            h = hash01(x, r, 91)
            if lines[r][x] == ' ' and h < 0.035:
                lines[r][x] = '·' if h < 0.02 else ('.' if h < 0.03 else '*')
    for r in range(horizon // 2 + 1, rows):
        for x in range(width):
            if lines[r][x] != ' ':
                continue
            h = hash01(x, r, 95)
            near = r - horizon // 2
            if abs(x - tx) < 1 + near // 3 and h < 0.5:
                lines[r][x] = '▒' if near < 3 else '░'
            elif abs(x - 13) < 6 - near // 2 and h < 0.4:
                lines[r][x] = '─'
            elif h < 0.10 + 0.03 * near:
                lines[r][x] = '~' if h < 0.06 else '-'
    return [''.join(line).rstrip() for line in lines]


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


def write_pcb(out_dir, name, title, canvas):
    body = pcb_encode(canvas)
    store = load_pcb(body)
    check(name, store, canvas)
    write(out_dir, name, body, title, PCBOARD, store.line_count, 0)


def write_plain(out_dir, name, title, lines):
    body = plain_encode(lines)
    store = load_ansi(body)
    canvas = Canvas(len(lines))
    for r, line in enumerate(lines):
        canvas.text(r, 0, line, GREY, BLACK)
    check(name, store, canvas)
    write(out_dir, name, body, title, ASCII, store.line_count, VGA_FLAGS)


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
    write_ansi(out_dir, 'DEEP.ANS', 'Into the Deep', piece_deep())
    write_pcb(out_dir, 'MAINMENU.PCB', 'Tarnwick BBS', piece_menu())
    write_pcb(out_dir, 'PCBCHART.PCB', 'PCBoard Colours', piece_chart())
    write_plain(out_dir, 'ABOUT.TXT', 'About Tarnwick', piece_about())
    write_plain(out_dir, 'LIGHTHSE.ASC', 'The Lighthouse', piece_lighthouse())


if __name__ == '__main__':
    main()
