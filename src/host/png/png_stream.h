// A PNG built from the rows of a picture as they are drawn, then compressed
// in one piece: 16 colours at 4 bits a pixel, or, with the monitor's aspect,
// the smoothed rows as 8-bit RGB. One picture at a time: its rows live in a
// buffer that the next picture reuses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PngShape {
    int width = 0, height = 0;  // the native picture, in pixels of colour numbers
    int scale = 1;              // whole multiple in both directions
    // Rows stretched by aspect_num / aspect_den after the whole multiple (0:
    // none), smoothly as the window does.
    int aspect_num = 0, aspect_den = 1;
};

struct PngPicture {
    PngShape shape;
    int out_width = 0, out_height = 0;
    uint32_t palette[16] = {};
    int rows_in = 0;   // native rows taken so far
    int rows_out = 0;  // rows made
    int prescale = 1;
    size_t stride = 0;              // bytes of one stored row, its filter byte first
    uint8_t* rows = nullptr;        // the stored rows, as the image data holds them
    std::vector<uint8_t> unpacked;  // a native row a byte a pixel, to scale
    std::vector<uint32_t> rgb[3];   // native rows rows_in - 2 and - 1 as RGB, and a mixed row
};

// The size of the written picture for a shape.
void PngOutputSize(const PngShape& shape, int& width, int& height);

void PngBegin(PngPicture& p, const PngShape& shape, const uint32_t palette[16]);
// `count` native rows of colour numbers 0-15, four bits a pixel with the
// leftmost in the high nibble, `stride` bytes apart.
void PngRows(PngPicture& p, const uint8_t* rows, size_t stride, int count);
// Compresses the picture and writes the file; false with the reason.
bool PngWrite(const PngPicture& p, FILE* file, std::string& error);
