// The exporter's part on the emulated PC: a piece loaded by the viewer's own
// loaders, window after window of the store, each band put on the text screen
// by the viewer's show step and scanned out, or painted by the overview's line
// painter, and streamed into a PNG.
#pragma once

#include <cstdio>
#include <string>

#include "platform/text.h"

struct ExportOptions {
    bool eight_dot = false;  // 8-dot character cells
    bool ice = false;        // attribute bit 7 as background intensity, not blink
    bool overview = false;   // the overviews' 1x2-dot picture
    bool aspect = false;     // rows stretched to the monitor's 4:3 picture
    bool blink = false;      // an animated GIF of both blink phases instead of a PNG
    int scale = 1;
};

// Rows past this one wrap the loaders' 16-bit row numbers and are not drawn.
constexpr int ExportLastRow = 32767;

// Sets the card up once after power-on: cursor hidden, blink or intensity,
// cell width; the ink table for the overview.
void PrepareExport(const ExportOptions& options);

struct ExportResult {
    int rows = 0;       // rows of the piece drawn
    bool cut = false;   // the piece went on past ExportLastRow
    std::string error;  // why the PNG could not be written
};

// Draws the piece that DOS finds as `dosName` in its current directory into a
// PNG (or, with options.blink, a GIF) on `out`. False with result.error when writing failed. A file DOS
// cannot read ends the program, as it does in the viewer.
bool ExportPiece(const Text<255>& dosName, const ExportOptions& options, FILE* out, ExportResult& result);
