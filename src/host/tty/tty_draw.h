// The emulated screen in a terminal's cells: the text screen cell for cell,
// the graphics modes as half blocks or as one image (kitty graphics or
// sixel), and the bytes that bring the terminal from what it shows to a new
// frame: only changed cells, a scrolled screen as a scroll, all inside
// synchronized-output brackets.
#pragma once

#include <cstdint>
#include <string>

#include "host/scanout.h"
#include "platform/vga_state.h"

// What the terminal can do, from the start-up queries.
struct TermCaps {
    bool true_colour = false;     // 24-bit SGR colours; otherwise the 16 ANSI colours
    bool kitty_graphics = false;  // images through the kitty graphics protocol
    bool sixel = false;           // images as sixels (used only with the cell size known)
    int cell_w = 0, cell_h = 0;   // pixels of one cell, 0 when unknown
};

// One terminal cell: a Unicode character and its colours as 0x00RRGGBB.
struct TermCell {
    uint32_t ch = 0;
    uint32_t fg = 0;
    uint32_t bg = 0;
    friend bool operator==(const TermCell&, const TermCell&) = default;
};

constexpr int AreaColumns = 80;
constexpr int TextRows = 25;
constexpr int MaxAreaRows = 240;  // half blocks of the 480 rows of mode 12h

// What the terminal should show.
struct TermFrame {
    enum Kind : uint8_t { Cells, Image } kind = Cells;
    int rows = 0;  // rows of cells (Cells)
    TermCell cells[MaxAreaRows][AreaColumns];
    bool cursor = false;  // the hardware cursor is on, at this cell, in this shape
    int cursor_row = 0, cursor_col = 0;
    bool cursor_block = false;
    Picture picture;  // the graphics mode's picture (Image)
};

// The text screen of the card as it shows at display frame `frame` (the
// blink phase of blinking characters).
void TextFrame(const VgaState& v, uint64_t frame, TermFrame& out);
// The 80-pixel band in the middle of a graphics picture as half blocks, each
// cell one pixel wide, in at most `rows` rows: each half cell stands for the
// pixel rows it covers (two when there is room for the picture's height, more
// when it is shrunk), in the colour that keeps large areas and thin lines.
void HalfBlockFrame(const Picture& picture, int rows, TermFrame& out);
// The whole picture, for a terminal that shows images.
void ImageFrame(const Picture& picture, TermFrame& out);

// What the terminal shows, as far as the bytes sent so far tell.
struct TermScreen {
    int cols = 0, rows = 0;  // the terminal's size in cells
    bool known = false;      // false: unknown (start, resize), the next draw starts afresh
    enum Shows : uint8_t { Nothing, Cells, Image, Request } shows = Nothing;
    int top = 0, left = 0;  // the area's first row and column, from 0
    int area_rows = 0;
    TermCell cells[MaxAreaRows][AreaColumns];
    uint32_t fg = 0, bg = 0;  // the current SGR colours (DefaultColour after a reset)
    int cur_row = -1, cur_col = -1;  // the terminal's cursor, -1 when unknown
    bool cursor_shown = false;
    int cursor_style = -1;  // the DECSCUSR style last set, -1 none
    Picture image;          // the image last sent
    bool kitty_image = false;  // an image of the graphics protocol is up
};

// Appends to `out` the bytes that change what `s` shows into `f`, and updates
// `s`. Nothing is appended when the terminal already shows `f`.
void DrawFrame(TermScreen& s, const TermFrame& f, const TermCaps& caps, std::string& out);

// The glyph bytes that the terminal gets for a code page 437 character.
void AppendGlyph(std::string& out, uint8_t cp437);
