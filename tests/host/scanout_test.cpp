// The scan-out of known VGA states, set up through the PC as a program would:
// text cells and their colours, the ninth column, blink and cursor phases,
// chain-4 and planar pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/scanout.h"
#include "platform/bios_font.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace {

// The 16 colours of the BIOS palette as 8-bit RGB.
constexpr uint32_t kColour[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

uint32_t Pixel(const Picture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; }

void PutCell(int row, int col, uint8_t ch, uint8_t attr) {
    const uint16_t off = static_cast<uint16_t>((row * 80 + col) * 2);
    WriteByte(0xB800, off, ch);
    WriteByte(0xB800, static_cast<uint16_t>(off + 1), attr);
}

void SetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
}

void SetCursorShape(uint16_t cx) {
    Regs r;
    r.ax = 0x0100;
    r.cx = cx;
    Interrupt(0x10, r);
}

// The 9 x 16 dots of a cell as foreground (true) or background.
std::vector<bool> CellDots(const Picture& p, int row, int col, uint32_t fg, uint32_t bg) {
    std::vector<bool> dots;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint32_t px = Pixel(p, col * 9 + x, row * 16 + y);
            EXPECT_TRUE(px == fg || px == bg) << "cell " << row << "," << col << " dot " << x << "," << y;
            dots.push_back(px == fg);
        }
    return dots;
}

// The dots a cell must show: the glyph's 8 columns and the ninth column rule.
std::vector<bool> ExpectedDots(const uint8_t glyph[16], bool ninthRepeats) {
    std::vector<bool> dots;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 9; ++x) dots.push_back(x < 8 ? (glyph[y] >> (7 - x) & 1) : ninthRepeats && (glyph[y] & 1));
    return dots;
}

class ScanOutTest : public ::testing::Test {
protected:
    void SetUp() override { PcReset(); }
};

TEST_F(ScanOutTest, TextCellsShowTheirGlyphsColoursAndNinthColumn) {
    struct Case {
        uint8_t ch, attr;
        bool ninthRepeats;
    };
    // Only C0h-DFh repeat the eighth column; the shades and the box glyphs
    // B3h-BFh, whose lines never reach the right edge, get background.
    const Case cases[] = {
        {'A', 0x1E, false},  {'g', 0x07, false},  {0xB0, 0x4F, false}, {0xB2, 0x07, false}, {0xBF, 0x3A, false},
        {0xC0, 0x07, true},  {0xC4, 0x5F, true},  {0xCD, 0x2E, true},  {0xDB, 0x70, true},  {0xDF, 0x6B, true},
        {0xE0, 0x07, false}, {0x01, 0x0C, false}, {0xFE, 0x71, false},
    };
    int col = 0;
    for (const Case& c : cases) PutCell(3, col++, c.ch, c.attr);
    Picture p;
    ScanOut(p);
    ASSERT_EQ(p.width, 720);
    ASSERT_EQ(p.height, 400);
    col = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "character " << std::hex << int(c.ch));
        const uint32_t fg = kColour[c.attr & 15], bg = kColour[c.attr >> 4 & 7];
        EXPECT_EQ(CellDots(p, 3, col++, fg, bg), ExpectedDots(BiosFont[c.ch], c.ninthRepeats));
    }
    // The cells around stay blank black.
    EXPECT_EQ(Pixel(p, 0, 3 * 16 - 1), 0u);
    EXPECT_EQ(Pixel(p, 5, 4 * 16), 0u);
}

// Dots as the VGA shows them in the 9-dot cells of mode 03h: the 9-dot M with
// its blank ninth column, and the line C4h carried through the ninth.
TEST_F(ScanOutTest, NineDotCellsOfMAndTheLine) {
    struct Case {
        uint8_t ch;
        const char* dots[16];
    };
    const Case cases[] = {
        {0x4D,
         {".........", ".........", "##....##.", "###..###.", "########.", "########.", "##.##.##.",
          "##....##.", "##....##.", "##....##.", "##....##.", "##....##.", ".........", ".........",
          ".........", "........."}},
        {0xC4,
         {".........", ".........", ".........", ".........", ".........", ".........", ".........",
          "#########", ".........", ".........", ".........", ".........", ".........", ".........",
          ".........", "........."}},
    };
    SetCursorShape(0x2000);
    PutCell(7, 10, cases[0].ch, 0x07);
    PutCell(7, 11, cases[1].ch, 0x07);
    Picture p;
    ScanOut(p);
    for (int i = 0; i < 2; ++i) {
        std::vector<bool> expected;
        for (const char* row : cases[i].dots)
            for (int x = 0; x < 9; ++x) expected.push_back(row[x] == '#');
        EXPECT_EQ(CellDots(p, 7, 10 + i, kColour[7], kColour[0]), expected) << std::hex << int(cases[i].ch);
    }
}

TEST_F(ScanOutTest, EveryForegroundAndBackgroundGoesThroughPaletteAndDac) {
    for (int i = 0; i < 16; ++i) PutCell(0, i, 0xDB, static_cast<uint8_t>(i));
    for (int i = 0; i < 8; ++i) PutCell(1, i, ' ', static_cast<uint8_t>(i << 4));
    Picture p;
    ScanOut(p);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Pixel(p, i * 9 + 4, 8), kColour[i]) << "foreground " << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Pixel(p, i * 9 + 4, 24), kColour[i]) << "background " << i;
}

TEST_F(ScanOutTest, GlyphsComeFromPlaneTwo) {
    // Load a new glyph for 'A' the way a program does: plane 2 alone,
    // sequential addressing at A000h, then text addressing back.
    PortOutWord(0x3C4, 0x0402);
    PortOutWord(0x3C4, 0x0604);
    PortOutWord(0x3CE, 0x0204);
    PortOutWord(0x3CE, 0x0005);
    PortOutWord(0x3CE, 0x0406);
    uint8_t glyph[16];
    for (int y = 0; y < 16; ++y) {
        glyph[y] = static_cast<uint8_t>(y % 2 ? 0x81 : 0x3C);
        WriteByte(0xA000, static_cast<uint16_t>('A' * 32 + y), glyph[y]);
    }
    PortOutWord(0x3C4, 0x0302);
    PortOutWord(0x3C4, 0x0204);
    PortOutWord(0x3CE, 0x0004);
    PortOutWord(0x3CE, 0x1005);
    PortOutWord(0x3CE, 0x0E06);
    SetCursorShape(0x2000);
    PutCell(5, 5, 'A', 0x0F);
    Picture p;
    ScanOut(p);
    EXPECT_EQ(CellDots(p, 5, 5, kColour[15], kColour[0]), ExpectedDots(glyph, false));
}

TEST_F(ScanOutTest, HardwareCursorCoversItsScanLinesAcrossNineDots) {
    const uint16_t cell = Vga().cursor_address;
    ASSERT_LT(cell, 2000);
    const int row = cell / 80, col = cell % 80;
    PutCell(row, col, 'M', 0x1A);
    const uint32_t fg = kColour[0x0A], bg = kColour[1];
    int shownShapes = 0;
    // The BIOS may fit the shape to the 16-line cell; the CRTC values it
    // leaves decide. Bit 5 of the start hides the cursor, and a start past the
    // end shows none.
    for (uint16_t shape : {0x0607, 0x000F, 0x0D0E, 0x0001, 0x0F0F, 0x0706, 0x2607, 0xFFFF}) {
        SCOPED_TRACE(testing::Message() << "shape " << std::hex << shape);
        SetCursorShape(shape);
        const int first = Vga().crtc_cursor_start & 0x1F, last = Vga().crtc_cursor_end & 0x1F;
        const bool shown = !(Vga().crtc_cursor_start & 0x20) && first <= last;
        shownShapes += shown;
        Picture p;
        ScanOut(p);  // frame 0: the cursor's visible phase
        std::vector<bool> expected = ExpectedDots(&Vga().planes[2]['M' * 32], false);
        for (int y = first; shown && y <= last && y < 16; ++y)
            for (int x = 0; x < 9; ++x) expected[static_cast<size_t>(y * 9 + x)] = true;
        EXPECT_EQ(CellDots(p, row, col, fg, bg), expected);
    }
    EXPECT_GE(shownShapes, 4);
}

// Blink and cursor phases over a run of frames: the program only polls the
// retrace while the script samples each frame.
TEST(ScanOutBlink, BlinkingForegroundAndCursorFollowTheFrameCounter) {
    struct Sample {
        uint64_t frame;
        bool glyph, cursor;
    };
    std::vector<Sample> samples;
    HeadlessHost host;
    auto sample = [&samples] {
        Picture p;
        ScanOut(p);
        const int cursorCell = Vga().cursor_address;
        // The last cell holds a blinking full block; the cursor cell a blank.
        const bool glyph = Pixel(p, 79 * 9 + 4, 24 * 16 + 4) == kColour[15];
        const bool cursor = Pixel(p, cursorCell % 80 * 9 + 4, cursorCell / 80 * 16 + 7) == kColour[14];
        samples.push_back({DisplayFrame(), glyph, cursor});
    };
    for (int i = 0; i < 70; ++i) {
        host.Frames(1);
        host.At(sample);
    }
    RunPc(host, [] {
        PutCell(24, 79, 0xDB, 0x8F);
        const int cursorCell = Vga().cursor_address;
        PutCell(cursorCell / 80, cursorCell % 80, ' ', 0x0E);
        SetCursorShape(0x000F);
        for (;;) PortIn(0x3DA);
    });
    ASSERT_EQ(samples.size(), 70u);
    bool seenOff = false, seenOn = false;
    for (const Sample& s : samples) {
        SCOPED_TRACE(testing::Message() << "frame " << s.frame);
        EXPECT_EQ(s.glyph, (s.frame & 16) == 0);
        EXPECT_EQ(s.cursor, (s.frame & 8) == 0);
        (s.glyph ? seenOn : seenOff) = true;
    }
    EXPECT_TRUE(seenOn && seenOff);
    EXPECT_GE(samples.back().frame - samples.front().frame, 64u);
}

// Bit 7 of an attribute, in both blink phases: with blink (the power-on
// state) the background is the dark one and the glyph blinks; with iCE
// colours it is the bright background and nothing blinks.
TEST(ScanOutBlink, AttributeBitSevenBlinksOrBrightensTheBackground) {
    const PcSettings saved = Settings();
    for (const bool ice : {false, true}) {
        SCOPED_TRACE(ice ? "iCE colours" : "blink");
        Settings().ice_colours = ice;
        struct Sample {
            uint64_t frame;
            uint32_t glyph, background;
        };
        std::vector<Sample> samples;
        HeadlessHost host;
        for (int i = 0; i < 40; ++i) {
            host.Frames(1);
            host.At([&samples] {
                Picture p;
                ScanOut(p);
                // Cell 0: a full block, yellow on blue with bit 7; cell 1 a
                // blank in the same attribute.
                samples.push_back({DisplayFrame(), Pixel(p, 4, 8), Pixel(p, 9 + 4, 8)});
            });
        }
        RunPc(host, [] {
            PutCell(0, 0, 0xDB, 0x9E);
            PutCell(0, 1, ' ', 0x9E);
            for (;;) PortIn(0x3DA);
        });
        bool blinkedOff = false;
        for (const Sample& s : samples) {
            SCOPED_TRACE(testing::Message() << "frame " << s.frame);
            EXPECT_EQ(s.background, ice ? kColour[9] : kColour[1]);
            const bool shown = ice || (s.frame & 16) == 0;
            EXPECT_EQ(s.glyph, shown ? kColour[14] : s.background);
            blinkedOff |= !shown;
        }
        EXPECT_EQ(blinkedOff, !ice);
    }
    Settings() = saved;
}

TEST_F(ScanOutTest, Mode13hPixelsThroughChainFourAndTheDac) {
    SetMode(0x13);
    struct Case {
        int x, y;
        uint8_t colour;
        uint32_t rgb;
    };
    const Case cases[] = {{0, 0, 1, kColour[1]},       {1, 0, 2, kColour[2]},       {2, 0, 4, kColour[4]},
                          {3, 0, 15, kColour[15]},     {4, 0, 6, kColour[6]},       {160, 100, 14, kColour[14]},
                          {319, 199, 12, kColour[12]}, {318, 199, 9, kColour[9]}};
    for (const Case& c : cases) WriteByte(0xA000, static_cast<uint16_t>(c.y * 320 + c.x), c.colour);
    Picture p;
    ScanOut(p);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    size_t lit = 0;
    for (uint32_t px : p.pixels) lit += px != 0;
    EXPECT_EQ(lit, std::size(cases));
    for (const Case& c : cases) EXPECT_EQ(Pixel(p, c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST_F(ScanOutTest, Mode12hPixelsFromTheFourPlanes) {
    SetMode(0x12);
    struct Case {
        int x, y;
        uint8_t colour;
    };
    const Case cases[] = {{0, 0, 12}, {7, 0, 9}, {8, 0, 6}, {100, 200, 15}, {101, 200, 1}, {639, 479, 14}};
    // Set/reset gives all four planes their bit; the bit mask keeps the
    // other seven pixels of the byte from the latches.
    PortOutWord(0x3CE, 0x0F01);
    for (const Case& c : cases) {
        const uint16_t off = static_cast<uint16_t>(c.y * 80 + c.x / 8);
        PortOutWord(0x3CE, static_cast<uint16_t>(c.colour << 8 | 0x00));
        PortOutWord(0x3CE, static_cast<uint16_t>((0x80 >> (c.x % 8)) << 8 | 0x08));
        ReadByte(0xA000, off);
        WriteByte(0xA000, off, 0xFF);
    }
    PortOutWord(0x3CE, 0x0001);
    PortOutWord(0x3CE, 0xFF08);
    Picture p;
    ScanOut(p);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, 480);
    size_t lit = 0;
    for (uint32_t px : p.pixels) lit += px != 0;
    EXPECT_EQ(lit, std::size(cases));
    for (const Case& c : cases) EXPECT_EQ(Pixel(p, c.x, c.y), kColour[c.colour]) << c.x << "," << c.y;
}

TEST_F(ScanOutTest, TextStaysTextWhileAProgramReachesPlaneTwo) {
    // The display path follows the registers, not the last BIOS mode: the
    // font access sequence keeps the text path, and in mode 13h clearing the
    // graphics bit brings it back.
    PortOutWord(0x3C4, 0x0604);
    PortOutWord(0x3CE, 0x0005);
    PortOutWord(0x3CE, 0x0406);
    Picture p;
    ScanOut(p);
    EXPECT_EQ(p.width, 720);
    SetMode(0x13);
    ScanOut(p);
    EXPECT_EQ(p.width, 320);
    PortOutWord(0x3C4, 0x0204);
    PortOutWord(0x3CE, 0x0E06);
    ScanOut(p);
    EXPECT_EQ(p.width, 640) << "mode 13h left the sequencer's 8-dot character clock";
    PortOutWord(0x3C4, 0x0001);
    ScanOut(p);
    EXPECT_EQ(p.width, 720);
    EXPECT_EQ(Vga().mode, 0x13);
}

}  // namespace

// A screen of 25 different rows, each told apart by its first cell; row 3
// holds a blinking block.
void PutDistinctRows() {
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            PutCell(row, col, static_cast<uint8_t>(col == 0 ? 'A' + row : 0xB0 + col % 3),
                    static_cast<uint8_t>(0x10 * (row % 7) + 1 + row % 14));
    PutCell(3, 9, 0xDB, 0x8E);
}

// Rows 0-24 take what rows 0+by-24+by showed (a scroll by `by`); new rows blank.
void ScrollRows(int by) {
    uint8_t cells[4000];
    for (int i = 0; i < 4000; ++i) cells[i] = ReadByte(0xB800, static_cast<uint16_t>(i));
    for (int row = 0; row < 25; ++row)
        for (int i = 0; i < 160; ++i) {
            const int from = row + by;
            const uint8_t b = from >= 0 && from < 25 ? cells[from * 160 + i] : (i & 1 ? 0x4E : '*');
            WriteByte(0xB800, static_cast<uint16_t>(row * 160 + i), b);
        }
}

bool SameBand(const Picture& a, int rowA, const Picture& b, int rowB) {
    const size_t band = static_cast<size_t>(a.width) * kTextRowHeight;
    return std::equal(a.pixels.begin() + static_cast<long>(band * rowA),
                      a.pixels.begin() + static_cast<long>(band * (rowA + 1)),
                      b.pixels.begin() + static_cast<long>(band * rowB));
}

// Whatever changes between two scan-outs, a row said to repeat one of the
// last picture shows exactly its pixels, and the rows scanned are right; the
// changes a viewer makes (a scroll, an edit, a blink, a moved cursor) are
// told as the rows they touch, and changes that touch every row as nothing.
TEST(ScanOutRepeatsTest, RowsToldAsRepeatsShowTheSamePixels) {
    constexpr int kNew = -1;
    struct Case {
        const char* name;
        std::function<void()> change;
        int frames;  // refreshes that pass after the change
        bool known;
        std::vector<std::pair<int, int>> rows;  // (row, from) of the rows not told as themselves
    };
    auto moveCursor = [](uint8_t row) {
        Regs r;
        r.ax = 0x0200;
        r.dx = static_cast<uint16_t>(row << 8 | 5);
        Interrupt(0x10, r);
    };
    std::vector<std::pair<int, int>> scrolledUp, scrolledDown;
    // The cursor stays in row 0: neither row 0 nor a row from it repeats.
    scrolledUp.push_back({0, kNew});
    for (int row = 1; row < 24; ++row) scrolledUp.push_back({row, row + 1});
    scrolledUp.push_back({24, kNew});
    scrolledDown.push_back({0, kNew});
    scrolledDown.push_back({1, kNew});
    for (int row = 2; row < 25; ++row) scrolledDown.push_back({row, row - 1});
    const Case cases[] = {
        {"nothing", [] {}, 0, true, {}},
        {"scroll up", [] { ScrollRows(1); }, 0, true, scrolledUp},
        {"scroll down", [] { ScrollRows(-1); }, 0, true, scrolledDown},
        {"one cell", [] { PutCell(7, 40, 'x', 0x1F); }, 0, true, {{7, kNew}}},
        {"row made like another",
         [] {
             for (int i = 0; i < 160; ++i)
                 WriteByte(0xB800, static_cast<uint16_t>(20 * 160 + i),
                           ReadByte(0xB800, static_cast<uint16_t>(3 * 160 + i)));
         },
         0,
         true,
         {{20, 3}}},
        {"blink phase", [] {}, 16, true, {{3, kNew}}},
        {"cursor moved", [&] { moveCursor(9); }, 0, true, {{0, kNew}, {9, kNew}}},
        {"cursor phase", [] {}, 8, true, {{0, kNew}}},
        {"the blink bit",
         [] {
             Regs r;
             r.ax = 0x1003;
             r.bx = 0;
             Interrupt(0x10, r);
         },
         0,
         false,
         {}},
        {"graphics mode", [] { SetMode(0x13); }, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture before, after, told, whole;
        TextRecord record;
        RowRepeats repeats;
        HeadlessHost host;
        host.Frames(1);
        host.At([&] {
            // Early in the blink and cursor cycles: 8 frames on the cursor
            // phase flips, 16 on the blink phase too but not the cursor's.
            EXPECT_LT(DisplayFrame() % 32, 8u);
            ScanOutRepeats(before, record, repeats);
            EXPECT_FALSE(repeats.known) << "a first picture is scanned whole";
            c.change();
        });
        if (c.frames > 0) host.Frames(c.frames);
        host.At([&] {
            ScanOutRepeats(told, record, repeats);
            ScanOutAt(whole, DisplayFrame());
        });
        RunPc(host, [] {
            PutDistinctRows();
            for (;;) PortIn(0x3DA);
        });
        ASSERT_EQ(repeats.known, c.known);
        if (!c.known) {
            EXPECT_EQ(told.pixels, whole.pixels);
            continue;
        }
        for (int row = 0; row < kTextRows; ++row) {
            SCOPED_TRACE(testing::Message() << "row " << row);
            int expected = row;
            for (const auto& [r, from] : c.rows)
                if (r == row) expected = from;
            EXPECT_EQ(repeats.from[row], expected);
            if (repeats.from[row] >= 0) {
                EXPECT_TRUE(SameBand(whole, row, before, repeats.from[row]));
            } else {
                EXPECT_TRUE(SameBand(whole, row, told, row));
            }
        }
    }
}
