// Font capture from plane 2 and the ink table of the two overviews.
#include "view/font_density.h"

#include "platform/pc.h"

uint8_t FontCopy[256][16];
uint8_t Density[256][2];

void CaptureFont() {
    for (int g = 0; g < 256; ++g) {
        const uint16_t slot = static_cast<uint16_t>(g * 32);
        // The adapter is out of text addressing only inside this window: an
        // interrupt handler writing to the screen in between would write into
        // the font instead.
        DisableInterrupts();
        PortOutWord(0x3C4, 0x0402);
        PortOutWord(0x3C4, 0x0704);
        PortOutWord(0x3CE, 0x0204);
        PortOutWord(0x3CE, 0x0005);
        PortOutWord(0x3CE, 0x0006);
        MoveFromMemory(FontCopy[g], 0xA000, slot, 16);
        PortOutWord(0x3C4, 0x0302);
        PortOutWord(0x3C4, 0x0304);
        PortOutWord(0x3CE, 0x0004);
        PortOutWord(0x3CE, 0x1005);
        PortOutWord(0x3CE, 0x0E06);
        EnableInterrupts();
    }
}

// Rows are summed by byte value, not by lit pixels, so the left columns of a
// glyph weigh more than the right ones.
void BuildDensity(int16_t InkThreshold) {
    for (int c = 1; c <= 255; ++c) {
        int16_t top = 0, bottom = 0;
        for (int row = 0; row < 8; ++row) top = static_cast<int16_t>(top + FontCopy[c][row]);
        for (int row = 8; row < 16; ++row) bottom = static_cast<int16_t>(bottom + FontCopy[c][row]);
        Density[c][0] = top > InkThreshold ? 1 : 0;
        Density[c][1] = bottom > InkThreshold ? 1 : 0;
    }
}
