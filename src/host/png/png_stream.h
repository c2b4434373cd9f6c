// A PNG written row by row as the picture is drawn, so that a piece of any
// length needs memory for one band only: 16 colours at 4 bits a pixel, or,
// with the monitor's aspect, the smoothed rows as 8-bit RGB.
#pragma once

#include <png.h>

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

struct PngStream {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngShape shape;
    int out_width = 0, out_height = 0;
    uint32_t palette[16] = {};
    int rows_in = 0;   // native rows taken so far
    int rows_out = 0;  // rows written
    int prescale = 1;
    std::vector<uint8_t> packed;        // one output row as the file stores it
    // Native rows rows_in - 2 and rows_in - 1 widened to RGB, and a mixed row;
    // members, as libpng's error jump must pass no destructors.
    std::vector<uint32_t> rgb[3];
    bool failed = false;
    std::string error;
};

// The size of the written picture for a shape.
void PngOutputSize(const PngShape& shape, int& width, int& height);

// Starts a PNG on an open file; false with the reason in s.error.
bool PngBegin(PngStream& s, FILE* file, const PngShape& shape, const uint32_t palette[16]);
// `count` native rows of colour numbers 0-15, shape.width bytes each.
bool PngRows(PngStream& s, const uint8_t* rows, int count);
// Ends the file after all native rows; false with the reason in s.error.
bool PngEnd(PngStream& s);
// Frees what a stream holds; safe after a failure at any point.
void PngDiscard(PngStream& s);
