// The shared scan-out: the VGA's three display paths (9-dot text, chain-4
// 256 colours, 16-colour planar) from its registers and planes, and the final
// text screen for a terminal.
#include "host/scanout.h"

#include <cstring>

#include "platform/vga_state.h"

namespace {

// A DAC entry as 0x00RRGGBB; the six DAC bits widen to eight by repeating the
// top bits so that 3Fh becomes FFh.
uint32_t DacRgb(const VgaState& v, uint8_t index) {
    auto widen = [](uint8_t x) {
        x &= 0x3F;
        return static_cast<uint32_t>(x << 2 | x >> 4);
    };
    return widen(v.dac[index][0]) << 16 | widen(v.dac[index][1]) << 8 | widen(v.dac[index][2]);
}

// A 4-bit text or planar colour through the attribute controller's palette and
// colour select (AC 14h; AC 10h bit 7 takes bits 5-4 from it too) to the DAC.
uint8_t AcColour(const VgaState& v, uint8_t index) {
    const uint8_t palette = v.ac[index & 0x0F] & 0x3F;
    const uint8_t select = v.ac[0x14];
    const uint8_t high = static_cast<uint8_t>((select & 0x0C) << 4);
    if (v.ac[0x10] & 0x80) return static_cast<uint8_t>(high | (select & 0x03) << 4 | (palette & 0x0F));
    return static_cast<uint8_t>(high | palette);
}

void Colours16(const VgaState& v, uint32_t out[16]) {
    for (uint8_t i = 0; i < 16; ++i) out[i] = DacRgb(v, AcColour(v, i));
}

bool IsText(const VgaState& v) { return (v.gc[6] & 0x01) == 0; }

constexpr int kColumns = 80, kRows = 25;

// The blink counter: the foreground of blinking characters shows in the first
// 16 of every 32 frames, the cursor in the first 8 of every 16.
bool BlinkShown(uint64_t frame) { return (frame & 16) == 0; }
bool CursorShown(uint64_t frame) { return (frame & 8) == 0; }

// Each glyph row byte as eight all-ones or all-zero masks, the leftmost dot
// first: a row of dots becomes pixels by selecting without a branch.
struct DotMasks {
    uint32_t of[256][8];
    constexpr DotMasks() : of() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k) of[b][k] = (b >> (7 - k) & 1) ? 0xFFFFFFFFu : 0u;
    }
};
constexpr DotMasks kDots;

// One cell row: the glyph's eight dots and, in 9-dot mode, the ninth column's.
inline void CellDots(uint32_t* out, uint8_t glyphRow, int width, bool ninth, uint32_t fg, uint32_t bg) {
    const uint32_t diff = fg ^ bg;
    const uint32_t* mask = kDots.of[glyphRow];
    for (int k = 0; k < 8; ++k) out[k] = bg ^ (diff & mask[k]);
    if (width == 9) out[8] = ninth ? fg : bg;
}

// Eight dots as colour numbers, four bits each, the leftmost dot in the
// highest bits: 1 for ink.
struct NibbleDotMasks {
    uint32_t of[256];
    constexpr NibbleDotMasks() : of() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (b >> (7 - k) & 1) of[b] |= 0xFu << (28 - 4 * k);
    }
};
constexpr NibbleDotMasks kNibbleDots;

inline uint64_t LoadBigEndian(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return __builtin_bswap64(w);
}

inline void StoreBigEndian(uint8_t* p, uint64_t w) {
    w = __builtin_bswap64(w);
    std::memcpy(p, &w, 8);
}

// One cell row into a row of 4-bit pixels, the leftmost of a byte in its high
// nibble. Read as a big-endian word the row is a plain stream of nibbles, so
// a cell that starts half way into a byte is its field shifted by four bits,
// merged into the bytes it shares with its neighbours.
template <int Width>
inline void CellNibbles(uint8_t* row, int col, uint8_t glyphRow, bool ninth, uint8_t fg, uint8_t bg) {
    constexpr uint32_t kEvery = 0x11111111u;
    uint64_t dots = bg * kEvery ^ ((fg ^ bg) * kEvery & kNibbleDots.of[glyphRow]);
    if constexpr (Width == 9) dots = dots << 4 | (ninth ? fg : bg);
    const int first = col * Width;
    uint8_t* at = row + (first >> 1);
    const int shift = 64 - 4 * Width - (first & 1) * 4;
    const uint64_t field = ((uint64_t{1} << (4 * Width)) - 1) << shift;
    StoreBigEndian(at, (LoadBigEndian(at) & ~field) | dots << shift);
}

// Clocking mode bit 0 gives 8-dot character cells (640 dots a row), else 9.
int CellWidth(const VgaState& v) { return v.seq[1] & 0x01 ? 8 : 9; }

// The text screen with `colour` giving each of the 16 attribute colours as a
// pixel: RGB for a monitor's picture, or the colour number for an exporter's.
// `put(y, col, glyphRow, ninth, fg, bg)` lays one cell row at pixel row y.
// Only the text rows whose bit is set in `rows` are scanned.
template <typename Pixel, typename PutCell>
void ScanText(const VgaState& v, uint64_t frame, const Pixel colour[16], PutCell put, uint32_t rows = ~0u) {
    const bool lineGraphics = v.ac[0x10] & 0x04;
    const bool blinkMode = v.ac[0x10] & 0x08;
    const bool blinkShown = BlinkShown(frame);
    const uint8_t cursorStart = v.crtc_cursor_start & 0x1F, cursorEnd = v.crtc_cursor_end & 0x1F;
    // A start line past the end line shows no cursor on a VGA.
    const bool cursorOn = !(v.crtc_cursor_start & 0x20) && CursorShown(frame) && cursorStart <= cursorEnd;
    const uint8_t* chars = v.planes[0];
    const uint8_t* attrs = v.planes[1];
    const uint8_t* font = v.planes[2];

    for (int row = 0; row < kRows; ++row) {
        if ((rows >> row & 1) == 0) continue;
        for (int col = 0; col < kColumns; ++col) {
            const int cell = row * kColumns + col;
            const uint8_t ch = chars[2 * cell];
            const uint8_t attr = attrs[2 * cell];
            const Pixel fg = colour[attr & 0x0F];
            uint8_t bgIndex = attr >> 4;
            bool glyphShown = true;
            if (blinkMode) {
                bgIndex &= 0x07;
                glyphShown = !(attr & 0x80) || blinkShown;
            }
            const Pixel bg = colour[bgIndex];
            const bool ninth = lineGraphics && ch >= 0xC0 && ch <= 0xDF;
            const bool cursorHere = cursorOn && cell == v.cursor_address;
            const uint8_t* glyph = font + ch * 32;
            const int y = row * 16;
            if (glyphShown && !cursorHere) {
                // The common cell, without the tests of the rare ones.
                for (int line = 0; line < 16; ++line) put(y + line, col, glyph[line], ninth && (glyph[line] & 1), fg, bg);
                continue;
            }
            for (int line = 0; line < 16; ++line) {
                uint8_t g = glyphShown ? glyph[line] : 0;
                bool dot9 = ninth && (g & 1);
                if (cursorHere && line >= cursorStart && line <= cursorEnd) {
                    g = 0xFF;
                    dot9 = true;
                }
                put(y + line, col, g, dot9, fg, bg);
            }
        }
    }
}

// Chain-4: linear address a lives in plane a & 3 at offset a with its two low
// bits cleared, as the CPU path stores it.
void Scan13(const VgaState& v, Picture& pic) {
    pic.width = 320;
    pic.height = 200;
    pic.pixels.resize(320 * 200);
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i) colour[i] = DacRgb(v, static_cast<uint8_t>(i));
    for (uint32_t a = 0; a < 320 * 200; ++a) pic.pixels[a] = colour[v.planes[a & 3][a & ~3u]];
}

// Byte b of one plane spread to eight 4-bit fields, pixel k (the leftmost
// first) in bits 4k, so that four planes combine with shifts and ors.
struct PlaneSpread {
    uint32_t of[256];
    constexpr PlaneSpread() : of() {
        for (int b = 0; b < 256; ++b)
            for (int k = 0; k < 8; ++k)
                if (b >> (7 - k) & 1) of[b] |= 1u << (4 * k);
    }
};
constexpr PlaneSpread kSpread;

void Scan12(const VgaState& v, Picture& pic) {
    pic.width = 640;
    pic.height = 480;
    pic.pixels.resize(640 * 480);
    uint32_t colour[16];
    Colours16(v, colour);
    uint32_t* out = pic.pixels.data();
    for (uint32_t byte = 0; byte < 80 * 480; ++byte, out += 8) {
        const uint32_t nibbles = kSpread.of[v.planes[0][byte]] | kSpread.of[v.planes[1][byte]] << 1 |
                                 kSpread.of[v.planes[2][byte]] << 2 | kSpread.of[v.planes[3][byte]] << 3;
        for (int k = 0; k < 8; ++k) out[k] = colour[nibbles >> (4 * k) & 15];
    }
}

void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendRgb(std::string& s, uint32_t rgb) {
    s += std::to_string(rgb >> 16 & 0xFF) + ';' + std::to_string(rgb >> 8 & 0xFF) + ';' + std::to_string(rgb & 0xFF);
}

bool IsBlank(uint8_t ch) { return ch == 0x00 || ch == 0x20 || ch == 0xFF; }

}  // namespace

void ScanOut(Picture& picture) { ScanOutAt(picture, DisplayFrame()); }

namespace {

void ScanTextRows(const VgaState& v, Picture& picture, uint64_t frame, uint32_t rows) {
    uint32_t colour[16];
    Colours16(v, colour);
    const int cellWidth = CellWidth(v), width = kColumns * cellWidth;
    picture.width = width;
    picture.height = 400;
    picture.pixels.resize(static_cast<size_t>(width) * 400);
    uint32_t* pixels = picture.pixels.data();
    ScanText(
        v, frame, colour,
        [&](int y, int col, uint8_t g, bool ninth, uint32_t fg, uint32_t bg) {
            CellDots(pixels + y * width + col * cellWidth, g, cellWidth, ninth, fg, bg);
        },
        rows);
}

// The record of the text screen as ScanText shows it at `frame`.
void RecordText(const VgaState& v, uint64_t frame, TextRecord& r) {
    r.valid = true;
    for (int i = 0; i < 2000; ++i) {
        r.cells[2 * i] = v.planes[0][2 * i];
        r.cells[2 * i + 1] = v.planes[1][2 * i];
    }
    std::memcpy(r.font, v.planes[2], sizeof r.font);
    Colours16(v, r.colour);
    r.cell_width = static_cast<uint8_t>(CellWidth(v));
    r.line_graphics = (v.ac[0x10] & 0x04) != 0;
    r.blink_mode = (v.ac[0x10] & 0x08) != 0;
    r.blink_shown = BlinkShown(frame);
    r.cursor_start = v.crtc_cursor_start & 0x1F;
    r.cursor_end = v.crtc_cursor_end & 0x1F;
    const bool on = !(v.crtc_cursor_start & 0x20) && CursorShown(frame) && r.cursor_start <= r.cursor_end &&
                    v.cursor_address < 2000;
    r.cursor_row = on ? v.cursor_address / kColumns : -1;
    r.cursor_col = v.cursor_address % kColumns;
}

bool SameRows(const TextRecord& a, const TextRecord& b) {
    return a.cell_width == b.cell_width && a.line_graphics == b.line_graphics && a.blink_mode == b.blink_mode &&
           std::memcmp(a.colour, b.colour, sizeof a.colour) == 0 && std::memcmp(a.font, b.font, sizeof a.font) == 0;
}

bool RowBlinks(const TextRecord& r, int row) {
    if (!r.blink_mode) return false;
    for (int col = 0; col < kColumns; ++col)
        if (r.cells[2 * (row * kColumns + col) + 1] & 0x80) return true;
    return false;
}

// Row `row` of `now` shows what row `was` of `before` showed: the same cells,
// the same blink phase where it blinks, the same cursor or none in both.
bool RepeatsRow(const TextRecord& before, int was, const TextRecord& now, int row) {
    if (std::memcmp(before.cells + 2 * kColumns * was, now.cells + 2 * kColumns * row, 2 * kColumns) != 0)
        return false;
    const bool cursorBefore = before.cursor_row == was, cursorNow = now.cursor_row == row;
    if (cursorBefore != cursorNow) return false;
    if (cursorNow && (before.cursor_col != now.cursor_col || before.cursor_start != now.cursor_start ||
                      before.cursor_end != now.cursor_end))
        return false;
    return before.blink_shown == now.blink_shown || !RowBlinks(now, row);
}

}  // namespace

void CopyRepeatedRows(const Picture& last, Picture& picture, const RowRepeats& repeats) {
    const size_t band = static_cast<size_t>(picture.width) * kTextRowHeight;
    for (int row = 0; row < kTextRows; ++row)
        if (repeats.from[row] >= 0)
            std::memcpy(picture.pixels.data() + band * static_cast<size_t>(row),
                        last.pixels.data() + band * static_cast<size_t>(repeats.from[row]), band * 4);
}

void ScanOutRepeats(Picture& picture, TextRecord& record, RowRepeats& repeats) {
    const VgaState& v = Vga();
    const uint64_t frame = DisplayFrame();
    repeats.known = false;
    if (!IsText(v)) {
        record.valid = false;
        ScanOutAt(picture, frame);
        return;
    }
    TextRecord now;
    RecordText(v, frame, now);
    uint32_t rows = ~0u;
    if (record.valid && SameRows(record, now)) {
        repeats.known = true;
        rows = 0;
        int shift = 0;  // a scroll moves every row by the same distance: tried first
        for (int row = 0; row < kTextRows; ++row) {
            int found = -1;
            if (RepeatsRow(record, row, now, row)) found = row;
            const int guess = row + shift;
            if (found < 0 && guess >= 0 && guess < kTextRows && RepeatsRow(record, guess, now, row)) found = guess;
            for (int was = 0; found < 0 && was < kTextRows; ++was)
                if (RepeatsRow(record, was, now, row)) found = was;
            if (found >= 0 && found != row) shift = found - row;
            repeats.from[row] = static_cast<int8_t>(found);
            if (found < 0) rows |= 1u << row;
        }
    }
    record = now;
    ScanTextRows(v, picture, frame, rows);
}

void ScanOutAt(Picture& picture, uint64_t frame) {
    const VgaState& v = Vga();
    if (IsText(v)) {
        ScanTextRows(v, picture, frame, ~0u);
    } else if (v.seq[4] & 0x08)
        Scan13(v, picture);
    else
        Scan12(v, picture);
}

bool ScanOutText(TextPicture& picture, uint64_t frame) {
    const VgaState& v = Vga();
    if (!IsText(v)) return false;
    Colours16(v, picture.palette);
    const int cellWidth = CellWidth(v);
    picture.width = kColumns * cellWidth;
    picture.height = 400;
    picture.stride = picture.width / 2;
    // Room past the last row for the cells' eight-byte merges.
    picture.pixels.resize(static_cast<size_t>(picture.stride) * 400 + 8);
    uint8_t* pixels = picture.pixels.data();
    const int stride = picture.stride;
    static constexpr uint8_t kNumbers[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    if (cellWidth == 9) {
        ScanText(v, frame, kNumbers, [&](int y, int col, uint8_t g, bool ninth, uint8_t fg, uint8_t bg) {
            CellNibbles<9>(pixels + y * stride, col, g, ninth, fg, bg);
        });
    } else {
        ScanText(v, frame, kNumbers, [&](int y, int col, uint8_t g, bool ninth, uint8_t fg, uint8_t bg) {
            CellNibbles<8>(pixels + y * stride, col, g, ninth, fg, bg);
        });
    }
    return true;
}

std::string FinalScreenText(bool colour) {
    const VgaState& v = Vga();
    std::string text;
    // In a graphics mode the planes hold pixels, not a text screen.
    if (!IsText(v)) return text;
    uint32_t rgb[16];
    Colours16(v, rgb);
    const bool blinkMode = v.ac[0x10] & 0x08;
    const int cursorRow = v.cursor_address < kColumns * kRows ? v.cursor_address / kColumns : kRows - 1;
    for (int row = 0; row <= cursorRow; ++row) {
        const int first = row * kColumns;
        int length = kColumns;
        while (length > 0 && IsBlank(v.planes[0][2 * (first + length - 1)])) --length;
        // The cursor's own row counts only when something stands on it, as the
        // shell's prompt will follow there.
        if (row == cursorRow && length == 0) break;
        int last = -1;
        for (int col = 0; col < length; ++col) {
            const int cell = first + col;
            const uint8_t attr = v.planes[1][2 * cell];
            if (colour) {
                const int pair = blinkMode ? attr & 0x7F : attr;
                if (pair != last) {
                    text += "\x1b[38;2;";
                    AppendRgb(text, rgb[attr & 0x0F]);
                    text += ";48;2;";
                    AppendRgb(text, rgb[(attr >> 4) & (blinkMode ? 0x07 : 0x0F)]);
                    text += 'm';
                    last = pair;
                }
            }
            AppendUtf8(text, Cp437ToUnicode[v.planes[0][2 * cell]]);
        }
        if (colour && length > 0) text += "\x1b[0m";
        text += '\n';
    }
    return text;
}
