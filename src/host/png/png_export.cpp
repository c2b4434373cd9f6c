// Drawing a whole piece: the store keeps a thousand rows at a time, so a long
// piece is loaded once per window of rows, and every window is drawn in bands
// of a screen (or an overview's 99 lines), which never cross a window or a
// block seam: 1000 and 250 are whole multiples of 25.
#include "host/png/png_export.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/line_store.h"
#include "host/png/gif_stream.h"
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
// them; the blink counter hides them for the next 16 frames, 0.23 s.
constexpr uint64_t kVisibleFrame = 0;
constexpr uint64_t kHiddenFrame = 16;
constexpr int kBlinkPhaseCs = 23;

// The window's rows put back for the viewer whatever way the export ends.
struct FirstRowGuard {
    ~FirstRowGuard() { StoreFirstRow = 1; }
};

void LoadWindow(const Text<255>& name, int firstRow) {
    StoreFirstRow = static_cast<int16_t>(firstRow);
    LoadSelected(name);
}

// Draws the whole piece at one display frame, band after band, into `sink`
// (rows of 4-bit colour numbers: pointer, stride, count). The store holds
// window 1 when it is called, and may hold any window after.
template <typename Sink>
bool DrawPiece(const Text<255>& dosName, int rows, const ExportOptions& options, uint64_t frame, Sink sink) {
    TextPicture screen;
    std::vector<uint8_t> band;
    for (int first = 1; first <= rows; first += kWindowRows) {
        if (StoreFirstRow != first) LoadWindow(dosName, first);
        const int inWindow = std::min(kWindowRows, rows - first + 1);
        if (!options.overview) {
            for (int line = 0; line < inWindow; line += kScreenRows) {
                ShowLines(static_cast<int16_t>(line));
                ScanOutText(screen, frame);
                if (!sink(screen.pixels.data(), static_cast<size_t>(screen.stride),
                          std::min(kScreenRows, inWindow - line) * 16))
                    return false;
            }
            continue;
        }
        for (int line = 0; line < inWindow; line += kOverviewLines) {
            const int lines = std::min(kOverviewLines, inWindow - line);
            for (int k = 1; k <= lines; ++k)
                PaintLine320(static_cast<int16_t>(k), static_cast<int16_t>(line + k - 1));
            band.resize(static_cast<size_t>(lines) * 2 * 40);
            for (int y = 0; y < lines * 2; ++y) {
                const uint8_t* from = OffscreenBuffer + (y + 2) * 320 + kOverviewX;
                for (int x = 0; x < 40; ++x)
                    band[static_cast<size_t>(y * 40 + x)] =
                        static_cast<uint8_t>(from[2 * x] << 4 | (from[2 * x + 1] & 15));
            }
            if (!sink(band.data(), 40, lines * 2)) return false;
        }
    }
    return true;
}

// LineCount stops at the last row a 16-bit row number reaches; the rows after
// it wrap to -32768 on, where a window can still catch them.
bool RowsPastTheLast(const Text<255>& dosName) {
    LoadWindow(dosName, -32768);
    for (int b = 1; b <= 4; ++b)
        if (std::any_of(LineStore[b], LineStore[b] + StoreLinesPerBlock * StoreLineBytes,
                        [](uint8_t byte) { return byte != 0; }))
            return true;
    return false;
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
    // The colours and the width, from the card as the piece is drawn.
    TextPicture screen;
    ScanOutText(screen, kVisibleFrame);
    const int width = options.overview ? 80 : screen.width;
    const int height = options.overview ? rows * 2 : rows * 16;

    bool ok;
    if (options.blink) {
        GifMovie gif;
        ok = GifBegin(gif, out, width, height, options.scale, screen.palette);
        const auto rowsToGif = [&](const uint8_t* r, size_t stride, int n) {
            return GifRows(gif, r, stride, n);
        };
        for (const uint64_t frame : {kVisibleFrame, kHiddenFrame})
            ok = ok && GifFrame(gif, kBlinkPhaseCs) && DrawPiece(dosName, rows, options, frame, rowsToGif);
        ok = GifEnd(gif) && ok;
        if (!ok) result.error = gif.error;
    } else {
        PngShape shape;
        shape.width = width;
        shape.height = height;
        shape.scale = options.scale;
        if (options.aspect) {
            // 400 rows on 540 for the text mode; the 320x200 overview's 200 on 240.
            shape.aspect_num = options.overview ? 6 : 27;
            shape.aspect_den = options.overview ? 5 : 20;
        }
        PngPicture png;
        PngBegin(png, shape, screen.palette);
        DrawPiece(dosName, rows, options, kVisibleFrame, [&](const uint8_t* r, size_t stride, int n) {
            PngRows(png, r, stride, n);
            return true;
        });
        ok = PngWrite(png, out, result.error);
    }
    if (rows == ExportLastRow) result.cut = RowsPastTheLast(dosName);
    return ok;
}
