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
