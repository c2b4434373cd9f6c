// Code page 437, the PC's OEM code page: its 256 characters as Unicode. The
// hosts draw the VGA font's glyphs with it; DOS turns Unicode host names into
// short names with it.
#pragma once

// All 256 glyphs, the control range as its pictures.
extern const char32_t Cp437ToUnicode[256];
