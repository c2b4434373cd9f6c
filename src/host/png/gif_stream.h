// An animated GIF of the two blink phases, written row by row as each phase
// is drawn: 16 colours, the whole-multiple scale, looping for ever.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// GIF sizes are 16-bit numbers.
constexpr int GifLargestSide = 65535;

struct GifMovie {
    GifFileType* gif = nullptr;
    FILE* file = nullptr;
    int width = 0, height = 0;  // native
    int scale = 1;
    std::vector<uint8_t> line;  // one output row, a byte a pixel
    std::string error;
};

bool GifBegin(GifMovie& m, FILE* file, int width, int height, int scale, const uint32_t palette[16]);
// Starts a frame of the whole picture, shown for `delayCs` hundredths of a second.
bool GifFrame(GifMovie& m, int delayCs);
// `count` native rows of 4-bit colour numbers (the leftmost in the high
// nibble), `stride` bytes apart.
bool GifRows(GifMovie& m, const uint8_t* rows, size_t stride, int count);
bool GifEnd(GifMovie& m);
