// The title picture: rows 1 to 23 of the colour text screen, character and
// attribute byte per cell, generated at build time from assets/title/title.ans
// (see tools/titlegen.cpp).
#pragma once

#include <cstdint>

extern const uint8_t TitleScreen[3680];
