// The shared scan-out: turns the VGA state into the picture a monitor would
// show, and the final text screen into lines for a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp437.h"

struct Picture {
    int width = 0;   // 720 (mode 03h), 320 (13h) or 640 (12h)
    int height = 0;  // 400, 200 or 480
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row after row
};

// Scans out the current mode at the current display frame (blink and cursor
// phase from DisplayFrame()). Reuses the picture's storage.
void ScanOut(Picture& picture);

// The rows of the text screen from the top down to the cursor's row, trailing
// blanks cut, code page 437 shown as UTF-8; with `colour`, SGR colours for a
// terminal. Used by every host when the program ends.
std::string FinalScreenText(bool colour);
