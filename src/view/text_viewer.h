// The text-mode viewer: 25 stored lines per frame copied to B800h, scrolled by
// the keys held in KeyDown until Esc.
#pragma once

#include <cstdint>

// First stored line on screen minus 25; the main program sets -25 before a load.
extern int16_t ScrollPos;
// A page key has acted and neither acts again until both are up or four ticks
// have passed; kept from one view to the next.
extern bool PageLatch;
extern uint32_t PageStamp;  // BIOS tick count when PageLatch was last set

void ViewText();
// The viewer's two steps that put the store on the screen: the seams between
// blocks bridged once, then a frame's 25 stored lines from `first` (0..975)
// copied to the text screen.
void BridgeSeams();
void ShowLines(int16_t first);
