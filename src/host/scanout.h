// The shared scan-out: turns the VGA state into the picture a monitor would
// show, and the final text screen into lines for a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"

struct Picture {
    int width = 0;   // 720 (mode 03h; 640 with 8-dot cells), 320 (13h) or 640 (12h)
    int height = 0;  // 400, 200 or 480
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row after row
};

// Scans out the current mode at the current display frame (blink and cursor
// phase from DisplayFrame()). Reuses the picture's storage.
void ScanOut(Picture& picture);
// The same at a chosen display frame: frame 0 shows blinking characters and
// the cursor in their visible phase.
void ScanOutAt(Picture& picture, uint64_t frame);

// What decided the pixels of the last text picture scanned with
// ScanOutRepeats, so that the next one can tell which of its 25 rows of 16
// pixel rows show again what a row of that one showed.
constexpr int kTextRows = 25, kTextRowHeight = 16;
struct TextRecord {
    bool valid = false;
    uint8_t cells[2 * 2000] = {};  // character and attribute, cell after cell
    uint8_t font[256 * 32] = {};
    uint32_t colour[16] = {};
    uint8_t cell_width = 0, line_graphics = 0, blink_mode = 0, blink_shown = 0;
    int cursor_row = -1, cursor_col = 0, cursor_start = 0, cursor_end = 0;  // row -1: none shown
};
// Per text row of a new picture: the row of the last one whose pixels it
// shows again (its own index when unchanged), or -1 when it was scanned.
struct RowRepeats {
    bool known = false;  // false: every row was scanned, nothing is known
    int8_t from[kTextRows] = {};
};
// ScanOut, but in text mode rows that repeat a row of the picture `record`
// was made for are not scanned: their pixels are left for the caller to copy
// from that picture. Outside text mode, and when the record is not valid or
// something that touches every row changed, all of it is scanned.
void ScanOutRepeats(Picture& picture, TextRecord& record, RowRepeats& repeats);
// The rows of `picture` that `repeats` tells it shows again, copied into it
// from `last`, the picture the record was made for.
void CopyRepeatedRows(const Picture& last, Picture& picture, const RowRepeats& repeats);

// The text screen as attribute colour numbers 0-15, four bits a pixel, the
// leftmost of two in the high nibble (as a 16-colour PNG keeps its rows),
// with the RGB each number shows as: the picture of ScanOutAt before the
// colours are looked up, for writers of palette images.
struct TextPicture {
    int width = 0;  // 720, or 640 with 8-dot cells
    int height = 0;
    int stride = 0;  // bytes a row
    std::vector<uint8_t> pixels;
    uint32_t palette[16] = {};
};
// False (and the picture untouched) when the card is not in a text mode.
bool ScanOutText(TextPicture& picture, uint64_t frame);

// The rows of the text screen from the top down to the cursor's row, trailing
// blanks cut, code page 437 shown as UTF-8; with `colour`, SGR colours for a
// terminal. Used by every host when the program ends.
std::string FinalScreenText(bool colour);
