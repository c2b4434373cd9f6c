// The video BIOS's fonts, generated at build time from the PC ROM fonts of
// Debian's fonts-pc package (see tools/fontgen.cpp and assets/font).
#pragma once

#include <cstdint>

// The 8x16 font, one byte per row, top row first, bit 7 the leftmost dot.
extern const uint8_t BiosFont[256][16];

// The glyphs the 9-dot text mode shows differently, as the BIOS loads them
// over the 8x16 font after a text mode set.
struct BiosGlyph {
    uint8_t code;
    uint8_t rows[16];
};
extern const BiosGlyph BiosNineDotAlternates[];
extern const int BiosNineDotAlternateCount;
