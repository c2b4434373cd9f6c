// Test screens in the three display modes written as PNG under the build
// folder (screenshots/), to look at: all 256 glyphs in all 16 colours, box
// drawing, shades and blocks tiling, and the palettes.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>

#include "host/png_file.h"
#include "platform/bios_font.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace fs = std::filesystem;

namespace {

void SetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
}

// Box drawing samples, one string per row: a double frame with tees, a single
// frame with a cross, the mixed junctions, then shades and blocks in runs.
const char* const kBoxRows[] = {
    "\xC9\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB  \xDA\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xBF",
    "\xBA   \xB3   \xBA   \xBA  \xB3   \xB3   \xB3",
    "\xC7\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xD7\xC4\xC4\xC4\xB6  \xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4",
    "\xBA   \xB3   \xBA   \xBA  \xB3   \xB3   \xB3",
    "\xCC\xCD\xCD\xCD\xD8\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB9  \xC6\xCD\xCD\xCD\xD8\xCD\xCD\xCD\xB5",
    "\xBA   \xB3   \xBA   \xBA  \xB3   \xB3   \xB3",
    "\xC8\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xBC  \xC0\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xD9",
    "\xD5\xCD\xB8 \xD6\xC4\xB7 \xD2 \xD0 \xD3\xC4\xBD \xD4\xCD\xBE \xD1 \xCF",
    "\xB0\xB0\xB0\xB0\xB1\xB1\xB1\xB1\xB2\xB2\xB2\xB2\xDB\xDB\xDB\xDB \xDC\xDC\xDF\xDF \xDD\xDE\xDD\xDE",
    "\xB0\xB0\xB0\xB0\xB1\xB1\xB1\xB1\xB2\xB2\xB2\xB2\xDB\xDB\xDB\xDB \xDF\xDF\xDC\xDC \xDD\xDE\xDD\xDE",
};

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
    const uint16_t off = static_cast<uint16_t>((row * 80 + col) * 2);
    WriteByte(0xB800, off, ch);
    WriteByte(0xB800, static_cast<uint16_t>(off + 1), attr);
}

void PutText(int row, int col, const char* s, uint8_t attr) {
    for (; *s; ++s, ++col) PutCell(row, col, static_cast<uint8_t>(*s), attr);
}

// A glyph's colour on the test screens: row r of the 16 x 16 table in colour
// r, colour 0 on light grey so that it shows.
uint8_t GlyphFg(int code) { return static_cast<uint8_t>(code / 16); }
uint8_t GlyphBg(int code) { return code < 16 ? 7 : 0; }

void TextScreen() {
    SetMode(0x03);
    PutText(0, 1, "Mode 03h: 256 glyphs in 16 colours, spaced and packed; box lines and shades", 0x0F);
    for (int code = 0; code < 256; ++code) {
        const uint8_t attr = static_cast<uint8_t>(GlyphBg(code) << 4 | GlyphFg(code));
        PutCell(2 + code / 16, 1 + 2 * (code % 16), static_cast<uint8_t>(code), attr);
        PutCell(2 + code / 16, 36 + code % 16, static_cast<uint8_t>(code), attr);
    }
    for (int r = 0; r < 10; ++r) PutText(2 + r, 54, kBoxRows[r], r < 8 ? 0x0B : 0x0E);
    for (int r = 0; r < 10; ++r) PutText(13 + r, 54, kBoxRows[r], r < 8 ? 0x1F : 0x4E);
    // Every foreground on every background.
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 16; ++fg) {
            const char s[2] = {"0123456789ABCDEF"[fg], 0};
            PutText(19 + bg / 3, 1 + (bg % 3) * 17 + fg, s, static_cast<uint8_t>(bg << 4 | fg));
        }
    PutText(24, 1, "blink:", 0x07);
    PutText(24, 8, "BLINKING", 0x8C);
}

void PixelLine13(int x, int y, uint8_t bits, uint8_t fg, uint8_t bg) {
    for (int i = 0; i < 8; ++i)
        WriteByte(0xA000, static_cast<uint16_t>(y * 320 + x + i), (bits >> (7 - i) & 1) ? fg : bg);
}

void Glyph13(int x, int y, uint8_t code, uint8_t fg, uint8_t bg) {
    for (int line = 0; line < 16; ++line) PixelLine13(x, y + line, BiosFont[code][line], fg, bg);
}

void Screen13() {
    SetMode(0x13);
    for (int code = 0; code < 256; ++code)
        Glyph13(8 + (code % 32) * 9, 2 + (code / 32) * 17, static_cast<uint8_t>(code), GlyphFg(code),
                GlyphBg(code));
    // The whole default DAC: 64 columns of 5 x 8 dots, four rows.
    for (int c = 0; c < 256; ++c)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 5; ++x)
                WriteByte(0xA000, static_cast<uint16_t>((142 + (c / 64) * 8 + y) * 320 + (c % 64) * 5 + x),
                          static_cast<uint8_t>(c));
    // Box lines and shades packed at 8 dots: no ninth column in this mode.
    for (int i = 0; kBoxRows[0][i]; ++i) Glyph13(8 + i * 8, 176, static_cast<uint8_t>(kBoxRows[0][i]), 11, 0);
    for (int i = 0; i < 13; ++i) Glyph13(208 + i * 8, 176, static_cast<uint8_t>(kBoxRows[8][i]), 10, 1);
}

void SetMapMask(uint8_t mask) { PortOutWord(0x3C4, static_cast<uint16_t>(mask << 8 | 0x02)); }

// A glyph at byte column xb (8-dot steps) in mode 12h: each plane gets the
// glyph's dots where the foreground has that bit and the other dots where the
// background has it.
void Glyph12(int xb, int y, uint8_t code, uint8_t fg, uint8_t bg) {
    for (int plane = 0; plane < 4; ++plane) {
        SetMapMask(static_cast<uint8_t>(1 << plane));
        for (int line = 0; line < 16; ++line) {
            const uint8_t g = BiosFont[code][line];
            const uint8_t v = static_cast<uint8_t>(((fg >> plane & 1) ? g : 0) | ((bg >> plane & 1) ? ~g : 0));
            WriteByte(0xA000, static_cast<uint16_t>((y + line) * 80 + xb), v);
        }
    }
    SetMapMask(0x0F);
}

void Screen12() {
    SetMode(0x12);
    for (int code = 0; code < 256; ++code)
        Glyph12(2 + (code % 32) * 2, 8 + (code / 32) * 20, static_cast<uint8_t>(code), GlyphFg(code), GlyphBg(code));
    for (int r = 0; r < 10; ++r)
        for (int i = 0; kBoxRows[r][i]; ++i)
            Glyph12(2 + i, 180 + r * 16, static_cast<uint8_t>(kBoxRows[r][i]), r < 8 ? 11 : 14, r < 8 ? 0 : 1);
    // Sixteen colour bars.
    for (int c = 0; c < 16; ++c)
        for (int plane = 0; plane < 4; ++plane) {
            SetMapMask(static_cast<uint8_t>(1 << plane));
            for (int y = 360; y < 470; ++y)
                for (int xb = 0; xb < 5; ++xb)
                    WriteByte(0xA000, static_cast<uint16_t>(y * 80 + c * 5 + xb), (c >> plane & 1) ? 0xFF : 0x00);
        }
    SetMapMask(0x0F);
}

TEST(Screenshots, TestScreensInTheThreeModes) {
    const fs::path dir = fs::path(TARN_BINARY_DIR) / "screenshots";
    fs::create_directories(dir);
    struct Shot {
        const char* name;
        void (*draw)();
        int width, height;
    };
    const Shot shots[] = {{"mode03.png", TextScreen, 720, 400},
                          {"mode13.png", Screen13, 320, 200},
                          {"mode12.png", Screen12, 640, 480}};
    for (const Shot& s : shots) {
        PcReset();
        s.draw();
        Picture p;
        ScanOut(p);
        EXPECT_EQ(p.width, s.width) << s.name;
        EXPECT_EQ(p.height, s.height) << s.name;
        EXPECT_TRUE(WritePng((dir / s.name).string(), p)) << s.name;
    }
}

}  // namespace
