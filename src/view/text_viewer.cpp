// The text-mode viewer.
#include "view/text_viewer.h"

#include <cstring>

#include "document/line_store.h"
#include "keyboard/key_hook.h"
#include "main/main_program.h"
#include "platform/console.h"
#include "platform/pc.h"

// Polls the held keys in a loop: each pass copies 25 stored lines to text memory, moves and clamps
// ScrollPos, then waits before the next.
int16_t ScrollPos = -25;
bool PageLatch = false;
uint32_t PageStamp = 0;

namespace {

// 250 lines of 160 bytes, so the bridged lines directly follow a block's last line.
constexpr uint16_t OverlapOffset = 40000;
constexpr uint16_t ScreenBytes = 4000;

}  // namespace

void BridgeSeams() {
    // With the first 25 lines of the next block behind each of blocks 1 to 3,
    // a screen that starts anywhere is one straight copy from its first block.
    for (int i = 1; i <= 3; ++i) std::memcpy(LineStore[i] + OverlapOffset, LineStore[i + 1], ScreenBytes);
}

void ShowLines(int16_t first) { MoveToMemory(0xB800, 0, StoreLine(first), ScreenBytes); }

void ViewText() {
    // With 25 lines both scroll limits are -25; with 10 the upper one would be -40 and the first
    // line shown -15.
    if (LineCount < 25) LineCount = 25;
    BridgeSeams();

    for (;;) {
        ShowLines(Wrap16(ScrollPos + 25));

        if (KeyDown[ScanUp]) ScrollPos = Wrap16(ScrollPos - 1);
        if (KeyDown[ScanDown]) ScrollPos = Wrap16(ScrollPos + 1);
        if (KeyDown[ScanPgDn] && !PageLatch) {
            ScrollPos = Wrap16(ScrollPos + 25);
            PageLatch = true;
            PageStamp = TickCount();
        }
        // Overshoots on purpose; the clamp below makes it LineCount - 50, so 200 lines give 150.
        if (KeyDown[ScanEnd]) ScrollPos = 1000;
        if (KeyDown[ScanHome]) ScrollPos = -25;
        if (KeyDown[ScanPgUp] && !PageLatch) {
            ScrollPos = Wrap16(ScrollPos - 25);
            PageLatch = true;
            PageStamp = TickCount();
        }

        if (ScrollPos < -25) ScrollPos = -25;
        if (ScrollPos > LineCount - 50) ScrollPos = Wrap16(LineCount - 50);

        // Also paces scrolling, as a held arrow moves one line per pass.
        if (UnderWindows)
            WaitMs(20);
        else
            WaitRetrace();

        if (!KeyDown[ScanPgDn] && !KeyDown[ScanPgUp]) PageLatch = false;
        // Lets a page key that stays down page again.
        if (TicksPassed(PageStamp)) PageLatch = false;

        if (KeyDown[ScanEsc]) return;
    }
}
