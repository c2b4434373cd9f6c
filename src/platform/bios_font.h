// The 8x16 font the video BIOS loads into plane 2 at every text mode set,
// generated at build time from assets/font (see tools/fontgen.cpp).
#pragma once

#include <cstdint>

extern const uint8_t BiosFont[256][16];
