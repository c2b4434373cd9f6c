// The text font read back from plane 2 and, per character, whether the upper
// and the lower half of its glyph hold enough ink to show the foreground.
#pragma once

#include <cstdint>

extern uint8_t FontCopy[256][16];
// Entries 1..255: top flag, bottom flag (1 ink, 0 paper). Entry 0 is never
// written; character 0 is paper in both halves.
extern uint8_t Density[256][2];

void CaptureFont();
void BuildDensity(int16_t InkThreshold);
