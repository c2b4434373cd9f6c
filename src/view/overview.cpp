// The frame loop and the line painting of the two overviews, with the values
// that set them apart in one table.
#include "view/overview.h"

#include <cstring>

#include "document/line_store.h"
#include "keyboard/key_hook.h"
#include "main/main_program.h"
#include "platform/pc.h"
#include "view/font_density.h"

uint8_t* OffscreenBuffer = nullptr;

namespace {

constexpr uint32_t OffscreenBytes = 64000;

void SetMode(uint16_t ax) {
    Regs r;
    r.ax = ax;
    Interrupt(0x10, r);
}

void SetMode12h() { SetMode(0x0012); }

bool TopInk(uint8_t c) { return c != 0 && Density[c][0] == 1; }
bool BottomInk(uint8_t c) { return c != 0 && Density[c][1] == 1; }

// The blink bit counts as the high bit of the background: a blinking cell
// shows a background of 8 to 15.
template <typename PutPixel>
void PaintLine(int16_t k, int16_t L, int16_t x0, PutPixel put) {
    uint8_t cells[StoreLineBytes];
    std::memcpy(cells, StoreLine(L), StoreLineBytes);
    const int16_t y = static_cast<int16_t>(2 * k);
    for (int i = 0; i < 80; ++i) {
        const uint8_t c = cells[i * 2];
        const uint8_t a = cells[i * 2 + 1];
        const uint8_t fore = a & 0x0F;
        const uint8_t back = a >> 4;
        const int16_t x = static_cast<int16_t>(x0 + i);
        put(x, y, TopInk(c) ? fore : back);
        put(x, static_cast<int16_t>(y + 1), BottomInk(c) ? fore : back);
    }
}

// One column per overview. The 320x200 one paints off screen and shows the
// picture by one copy at the retrace, so it obtains its buffer right after
// the mode set and gives it back after the return to text mode.
struct OverviewShape {
    void (*setMode)();
    bool offscreen;
    int16_t leastLines;    // LineCount raised to at least this
    int16_t windowLines;   // window lines k = 1 to this
    int16_t lineStep;      // Up and Down
    int16_t pageStep;      // PgUp and PgDn
    int16_t hiddenLines;   // highest OverviewPos = LineCount - this
    void (*paintLine)(int16_t k, int16_t L);
};

constexpr OverviewShape Overview320 = {SetMode13h, true, 100, 99, 3, 25, 125, PaintLine320};
constexpr OverviewShape Overview640 = {SetMode12h, false, 240, 239, 10, 80, 265, PaintLine640};

void RunOverview(const OverviewShape& shape) {
    if (shape.offscreen) {
        shape.setMode();
        AllocOffscreen();
        if (LineCount < shape.leastLines) LineCount = shape.leastLines;
    } else {
        if (LineCount < shape.leastLines) LineCount = shape.leastLines;
        shape.setMode();
    }
    int16_t DrawnPos = 0;
    int16_t OverviewPos = -25;
    bool OverviewLatch = false;
    uint32_t OverviewStamp = 0;

    for (;;) {
        if (OverviewPos != DrawnPos) {
            DrawnPos = OverviewPos;
            for (int16_t k = 1; k <= shape.windowLines; ++k) shape.paintLine(k, Wrap16(OverviewPos + 24 + k));
            if (shape.offscreen) {
                WaitRetrace();
                CopyToScreen(OffscreenBuffer, 0xA000);
            }
        }

        if (KeyDown[ScanUp]) OverviewPos = Wrap16(OverviewPos - shape.lineStep);
        if (KeyDown[ScanDown]) OverviewPos = Wrap16(OverviewPos + shape.lineStep);
        if (KeyDown[ScanPgDn] && !OverviewLatch) {
            OverviewPos = Wrap16(OverviewPos + shape.pageStep);
            OverviewLatch = true;
            OverviewStamp = TickCount();
        }
        if (KeyDown[ScanEnd]) OverviewPos = 1000;
        if (KeyDown[ScanHome]) OverviewPos = -25;
        if (KeyDown[ScanPgUp] && !OverviewLatch) {
            OverviewPos = Wrap16(OverviewPos - shape.pageStep);
            OverviewLatch = true;
            OverviewStamp = TickCount();
        }

        if (OverviewPos < -25) OverviewPos = -25;
        if (OverviewPos > LineCount - shape.hiddenLines) OverviewPos = Wrap16(LineCount - shape.hiddenLines);

        if (!KeyDown[ScanPgDn] && !KeyDown[ScanPgUp]) OverviewLatch = false;
        if (TicksPassed(OverviewStamp)) OverviewLatch = false;

        if (KeyDown[ScanEsc]) break;
    }

    SetMode3();
    if (shape.offscreen) FreeOffscreen();
}

}  // namespace

void ViewOverview320() { RunOverview(Overview320); }

void ViewOverview640() { RunOverview(Overview640); }

void PutPixel320(uint8_t* picture, int16_t x, int16_t y, uint8_t colour) {
    picture[static_cast<uint16_t>(y * 320 + x)] = colour;
}

void PaintLine320(int16_t k, int16_t L) {
    PaintLine(k, L, 120, [](int16_t x, int16_t y, uint8_t colour) { PutPixel320(OffscreenBuffer, x, y, colour); });
}

void PutPixel640(int16_t x, int16_t y, uint8_t colour) {
    PortOutWord(0x3CE, static_cast<uint16_t>(colour << 8 | 0x00));
    PortOutWord(0x3CE, 0x0F01);
    const uint16_t offset = static_cast<uint16_t>(y * 80 + x / 8);
    PortOutWord(0x3CE, static_cast<uint16_t>((0x80 >> (x & 7)) << 8 | 0x08));
    // The read loads the latches; with Set/Reset on every plane the value
    // written back only matters through the bit mask, which keeps the other
    // seven pixels from the latches.
    WriteByte(0xA000, offset, ReadByte(0xA000, offset));
}

void PaintLine640(int16_t k, int16_t L) { PaintLine(k, L, 280, PutPixel640); }

void AllocOffscreen() {
    OffscreenBuffer = static_cast<uint8_t*>(HeapAlloc(OffscreenBytes));
    ClearOffscreen();
}

void ClearOffscreen() { std::memset(OffscreenBuffer, 0, OffscreenBytes); }

void FreeOffscreen() { HeapFree(OffscreenBuffer, OffscreenBytes); }

void CopyToScreen(const uint8_t* source, uint16_t targetSegment) {
    MoveDwordsToMemory(targetSegment, 0, source, OffscreenBytes / 4);
}

void SetMode13h() { SetMode(0x0013); }

void SetMode3() { SetMode(0x0003); }
