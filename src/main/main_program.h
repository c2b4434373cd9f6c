// The entry point and the program-wide state it owns, with the small hardware
// routines the viewers share (retrace wait, tick count, cursor shape, the
// Windows check).
#pragma once

#include <cstdint>

#include "platform/text.h"

extern bool UnderWindows;       // enhanced-mode Windows answered 3 or more
extern uint8_t VideoMode;       // 1 text, 2 320x200, 3 640x480; changed by the browser
extern Text<255> StartDir;      // drive and directory current at start, "C:\ART"
extern int16_t ListCursor;      // highlighted listing entry
extern int16_t ListTop;         // listing entry shown on the first list row
extern Text<255> Selection;     // the browser's answer
extern Text<3> SelectionExt;    // the extension that picks the loader

void RunMain();
// The at most three characters after the first "." of a name, or its first
// three when it holds no "."; they choose the loader.
Text<3> ExtensionOf(const Text<255>& name);
// Loads a file into the store with the loader its extension picks: PCB to the
// PCBoard interpreter, everything else to the ANSI one.
void LoadSelected(const Text<255>& name);
bool DetectWindows();
void HideCursor();
void RestoreCursor();
void WaitRetrace();
// The BIOS tick count at 0040:006C.
uint32_t TickCount();
// The time release of the viewers' page-key latch: stamp + 3 is less than the
// tick count, both compared as the program's signed 32-bit integers.
bool TicksPassed(uint32_t stamp);
