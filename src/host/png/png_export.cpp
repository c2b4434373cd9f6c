// Drawing a whole piece: the store keeps a thousand rows at a time, so a long
// piece is loaded once per window of rows, and every window is drawn in bands
// of a screen (or an overview's 99 lines), which never cross a window or a
// block seam: 1000 and 250 are whole multiples of 25.
#include "host/png/png_export.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/line_store.h"
#include "host/png/png_stream.h"
#include "host/scanout.h"
#include "main/main_program.h"
#include "platform/pc.h"
#include "view/font_density.h"
#include "view/overview.h"
#include "view/text_viewer.h"

namespace {

constexpr int kWindowRows = 1000;
constexpr int kScreenRows = 25;
constexpr int kOverviewLines = 99;  // window lines of the 320x200 overview
constexpr int kOverviewX = 120;     // its first pixel column

// Blinking characters are drawn as the first frames after a mode set show
// them.
constexpr uint64_t kVisibleFrame = 0;

// The window's rows put back for the viewer whatever way the export ends.
struct FirstRowGuard {
    ~FirstRowGuard() { StoreFirstRow = 1; }
};

void LoadWindow(const Text<255>& name, int firstRow) {
    StoreFirstRow = static_cast<int16_t>(firstRow);
    LoadSelected(name);
}

}  // namespace

void PrepareExport(const ExportOptions& options) {
    HideCursor();
    if (options.ice) {
        Regs r;
        r.ax = 0x1003;
        r.bx = 0x0000;
        Interrupt(0x10, r);
    }
    // Sequencer clocking mode, bit 0: 8-dot character clock.
    if (options.eight_dot) PortOutWord(0x3C4, 0x0101);
    if (options.overview) {
        CaptureFont();
        BuildDensity(400);
        AllocOffscreen();
    }
    AllocStore();
}

bool ExportPiece(const Text<255>& dosName, const ExportOptions& options, FILE* out, ExportResult& result) {
    FirstRowGuard guard;
    LoadWindow(dosName, 1);
    const int rows = std::max<int>(LineCount, 1);
    result.rows = rows;

    // The first band gives the picture's width and colours.
    TextPicture screen;
    ShowLines(0);
    ScanOutText(screen, kVisibleFrame);
    PngShape shape;
    if (options.overview) {
        shape.width = 80;
        shape.height = rows * 2;
    } else {
        shape.width = screen.width;
        shape.height = rows * 16;
    }
    shape.scale = options.scale;
    if (options.aspect) {
        // 400 rows on 540 for the text mode; the 320x200 overview's 200 on 240.
        shape.aspect_num = options.overview ? 6 : 27;
        shape.aspect_den = options.overview ? 5 : 20;
    }
    PngPicture png;
    PngBegin(png, shape, screen.palette);
    std::vector<uint8_t> band;
    for (int first = 1; first <= rows; first += kWindowRows) {
        if (first > 1) LoadWindow(dosName, first);
        const int inWindow = std::min(kWindowRows, rows - first + 1);
        if (!options.overview) {
            for (int line = 0; line < inWindow; line += kScreenRows) {
                if (first > 1 || line > 0) {
                    ShowLines(static_cast<int16_t>(line));
                    ScanOutText(screen, kVisibleFrame);
                }
                PngRows(png, screen.pixels.data(), static_cast<size_t>(screen.stride),
                        std::min(kScreenRows, inWindow - line) * 16);
            }
            continue;
        }
        for (int line = 0; line < inWindow; line += kOverviewLines) {
            const int lines = std::min(kOverviewLines, inWindow - line);
            for (int k = 1; k <= lines; ++k) PaintLine320(static_cast<int16_t>(k), static_cast<int16_t>(line + k - 1));
            band.resize(static_cast<size_t>(lines) * 2 * 40);
            for (int y = 0; y < lines * 2; ++y) {
                const uint8_t* from = OffscreenBuffer + (y + 2) * 320 + kOverviewX;
                for (int x = 0; x < 40; ++x)
                    band[static_cast<size_t>(y * 40 + x)] = static_cast<uint8_t>(from[2 * x] << 4 | (from[2 * x + 1] & 15));
            }
            PngRows(png, band.data(), 40, lines * 2);
        }
    }
    // LineCount stops at the last row a 16-bit row number reaches; the rows
    // after it wrap to -32768 on, where a window can still catch them.
    if (rows == ExportLastRow) {
        LoadWindow(dosName, -32768);
        for (int b = 1; b <= 4 && !result.cut; ++b)
            result.cut = std::any_of(LineStore[b], LineStore[b] + StoreLinesPerBlock * StoreLineBytes,
                                     [](uint8_t byte) { return byte != 0; });
    }
    return PngWrite(png, out, result.error);
}
