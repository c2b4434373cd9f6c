// Code page 437, the PC's OEM code page: its 256 characters as Unicode. The
// hosts draw the VGA font's glyphs with it; DOS turns Unicode host names into
// short names with it.
#pragma once

#include <cstdint>

// All 256 glyphs, the control range as its pictures.
extern const char32_t Cp437ToUnicode[256];
// The code page 437 character of a printable code point (20h-7Eh, or a glyph
// of 80h-FFh), 0 for any other.
uint8_t Cp437Of(char32_t c);
