// The terminal host's drawing: frames from the card (text cells, blink,
// cursor, colours), half blocks from graphics pictures, and the bytes sent
// for each frame, played into a small terminal model that must end up
// showing exactly the frame.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/scanout.h"
#include "host/tty/tty_draw.h"
#include "platform/pc.h"
#include "platform/vga_state.h"
#include "tty/vt_model.h"

namespace {

constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                               0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

bool Blank(char32_t c) { return c == U' ' || c == 0xA0; }

struct Rig {
    std::unique_ptr<TermScreen> screen = std::make_unique<TermScreen>();
    std::unique_ptr<TermFrame> frame = std::make_unique<TermFrame>();
    TermCaps caps;
    VtModel vt;
    std::string out;

    Rig(int cols, int rows, bool true_colour) : vt(cols, rows) {
        screen->cols = cols;
        screen->rows = rows;
        caps.true_colour = true_colour;
    }
    void Draw() {
        out.clear();
        DrawFrame(*screen, *frame, caps, out);
        vt.Feed(out);
    }
};

// The model shows the frame's cells centred, and nothing around them.
::testing::AssertionResult Shows(const VtModel& vt, const TermFrame& f) {
    const int top = (vt.rows() - f.rows) / 2, left = (vt.cols() - AreaColumns) / 2;
    for (int r = 0; r < vt.rows(); ++r) {
        for (int c = 0; c < vt.cols(); ++c) {
            const VtCell& got = vt.At(r, c);
            const int fr = r - top, fc = c - left;
            if (fr < 0 || fr >= f.rows || fc < 0 || fc >= AreaColumns) {
                if (!Blank(got.ch) || got.bg != VtCell::Default)
                    return ::testing::AssertionFailure() << "something outside the area at " << r << "," << c;
                continue;
            }
            const TermCell& want = f.cells[fr][fc];
            if (got.ch != want.ch || got.bg != want.bg || (!Blank(want.ch) && got.fg != want.fg))
                return ::testing::AssertionFailure()
                       << "cell " << fr << "," << fc << ": got U+" << std::hex << uint32_t(got.ch) << " " << got.fg
                       << "/" << got.bg << ", want U+" << want.ch << " " << want.fg << "/" << want.bg;
        }
    }
    return ::testing::AssertionSuccess();
}

// A document of text rows: varied glyphs (the control-range pictures, line
// drawing, blocks) in runs of colour, some of them blinking.
std::vector<uint8_t> Document(int rows, uint32_t seed) {
    std::vector<uint8_t> doc(static_cast<size_t>(rows) * 160);
    uint32_t x = seed;
    auto next = [&x](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 16) % n;
    };
    uint8_t attr = 0x07;
    for (size_t i = 0; i < doc.size(); i += 2) {
        if (next(6) == 0) attr = static_cast<uint8_t>(next(256));
        static const uint8_t kGlyphs[] = {0x00, 0x01, 0x07, 0x0A, 0x1B, 0x20, 0x20, 0x20, 'A', 'z', 0x7F,
                                          0xB0, 0xB1, 0xB2, 0xC4, 0xCD, 0xDB, 0xDC, 0xDF, 0xFE, 0xFF};
        doc[i] = kGlyphs[next(sizeof kGlyphs)];
        doc[i + 1] = attr;
    }
    return doc;
}

void ShowRows(const std::vector<uint8_t>& doc, int first, uint64_t display_frame, TermFrame& f) {
    MoveToMemory(0xB800, 0, doc.data() + static_cast<size_t>(first) * 160, 4000);
    TextFrame(Vga(), display_frame, f);
}

// ---- text frames from the card ---------------------------------------------------

TEST(TtyTextFrame, GlyphsColoursBlinkAndPalette) {
    PcReset();
    WriteByte(0xB800, 0, 'A');
    WriteByte(0xB800, 1, 0x1E);  // yellow on blue
    WriteByte(0xB800, 2, 0x03);  // heart
    WriteByte(0xB800, 3, 0x8C);  // blinking light red on black
    WriteByte(0xB800, 4, 'x');
    WriteByte(0xB800, 5, 0x77);  // grey on grey: the glyph is there, in the paper's colour
    auto f = std::make_unique<TermFrame>();
    auto v = std::make_unique<VgaState>(Vga());

    TextFrame(*v, 0, *f);
    EXPECT_EQ(f->rows, 25);
    EXPECT_EQ(f->cells[0][0], (TermCell{U'A', 0xFFFF55, 0x0000AA}));
    EXPECT_EQ(f->cells[0][1], (TermCell{0x2665, 0xFF5555, 0x000000}));
    EXPECT_EQ(f->cells[0][2], (TermCell{U'x', 0xAAAAAA, 0xAAAAAA}));
    // Blank cells carry no ink: their foreground is their background.
    EXPECT_EQ(f->cells[24][79], (TermCell{U' ', 0x000000, 0x000000}));

    // The blink phase: the glyph is gone in frames 16-31 of every 32.
    TextFrame(*v, 16, *f);
    EXPECT_EQ(f->cells[0][1], (TermCell{U' ', 0x000000, 0x000000}));
    TextFrame(*v, 32, *f);
    EXPECT_EQ(f->cells[0][1].ch, 0x2665u);

    // Without blink mode the attribute's top bit is a bright background.
    v->ac[0x10] &= static_cast<uint8_t>(~0x08);
    TextFrame(*v, 16, *f);
    EXPECT_EQ(f->cells[0][1], (TermCell{0x2665, 0xFF5555, 0x555555}));

    // Colours go through the attribute palette to the DAC.
    v->ac[0x01] = 0x3F;
    TextFrame(*v, 0, *f);
    EXPECT_EQ(f->cells[0][0].bg, 0xFFFFFFu);
}

// Block characters go out as cells whose background fills what the glyph
// would: the full block as a blank in the ink's colour, the upper half as
// the lower half with the colours swapped, one-coloured halves as blanks. The
// colours are the card's, after blink (the glyph gone in its off phase, the
// top bit dimming the paper) or iCE (the top bit a bright paper).
TEST(TtyTextFrame, BlocksAreCellsThatTileInAnyFont) {
    enum Mode { BlinkOn, BlinkOff, Ice };
    struct Case {
        uint8_t ch, attr;
        Mode mode;
        char32_t want;
        uint32_t fg, bg;  // fg is not looked at for a blank
    };
    const uint32_t black = kVga[0], blue = kVga[1], red = kVga[4], grey = kVga[7], bright_blue = kVga[9],
                   light_green = kVga[10], green = kVga[2], bright_red = kVga[12], yellow = kVga[14], white = kVga[15];
    const Case cases[] = {
        {0xDB, 0x1E, BlinkOn, U' ', 0, yellow},
        {0xDB, 0x8C, BlinkOn, U' ', 0, bright_red},
        {0xDB, 0x8C, BlinkOff, U' ', 0, black},
        {0xDB, 0xCE, Ice, U' ', 0, yellow},
        {0xDB, 0x00, BlinkOn, U' ', 0, black},
        {0xDF, 0x1E, BlinkOn, 0x2584, blue, yellow},
        {0xDF, 0x9E, BlinkOn, 0x2584, blue, yellow},
        {0xDF, 0x9E, BlinkOff, U' ', 0, blue},
        {0xDF, 0x9E, Ice, 0x2584, bright_blue, yellow},
        {0xDC, 0x4F, BlinkOn, 0x2584, white, red},
        {0xDC, 0xCF, BlinkOn, 0x2584, white, red},
        {0xDC, 0xCF, BlinkOff, U' ', 0, red},
        {0xDC, 0xCF, Ice, 0x2584, white, bright_red},
        {0xDF, 0xCC, BlinkOn, 0x2584, red, bright_red},
        {0xDF, 0xCC, Ice, U' ', 0, bright_red},
        {0xDC, 0x44, BlinkOn, U' ', 0, red},
        {0xDF, 0x77, BlinkOn, U' ', 0, grey},
        {0xDD, 0x2A, BlinkOn, 0x258C, light_green, green},
        {0xDE, 0x2A, Ice, 0x2590, light_green, green},
        {0xDD, 0x22, BlinkOn, U' ', 0, green},
        {0xB1, 0x1E, BlinkOn, 0x2592, yellow, blue},
        {0xDB, 0x1E, Ice, U' ', 0, yellow},
    };
    for (const bool true_colour : {true, false}) {
        for (const Mode mode : {BlinkOn, BlinkOff, Ice}) {
            SCOPED_TRACE(testing::Message() << (true_colour ? "24-bit " : "16 colours ") << mode);
            PcReset();
            int col = 0;
            for (const Case& c : cases) {
                if (c.mode != mode) continue;
                WriteByte(0xB800, static_cast<uint16_t>(2 * col), c.ch);
                WriteByte(0xB800, static_cast<uint16_t>(2 * col + 1), c.attr);
                ++col;
            }
            auto v = std::make_unique<VgaState>(Vga());
            if (mode == Ice) v->ac[0x10] &= static_cast<uint8_t>(~0x08);
            Rig rig(80, 25, true_colour);
            TextFrame(*v, mode == BlinkOff ? 16 : 0, *rig.frame);
            rig.Draw();
            EXPECT_EQ(rig.out.find("\xe2\x96\x88"), std::string::npos);  // no full block glyph
            EXPECT_EQ(rig.out.find("\xe2\x96\x80"), std::string::npos);  // no upper half glyph
            col = 0;
            for (const Case& c : cases) {
                if (c.mode != mode) continue;
                const VtCell& got = rig.vt.At(0, col++);
                SCOPED_TRACE(testing::Message() << std::hex << int(c.ch) << "/" << int(c.attr));
                EXPECT_EQ(uint32_t(got.ch), uint32_t(c.want));
                EXPECT_EQ(got.bg, c.bg);
                if (!Blank(c.want)) {
                    EXPECT_EQ(got.fg, c.fg);
                }
            }
        }
    }
}

TEST(TtyTextFrame, CursorShapeAndVisibility) {
    PcReset();
    auto v = std::make_unique<VgaState>(Vga());
    auto f = std::make_unique<TermFrame>();
    struct Case {
        uint8_t start, end;
        uint16_t address;
        bool on, block;
        int row, col;
    };
    const Case cases[] = {
        {0x0D, 0x0E, 0, true, false, 0, 0},      // the BIOS underline
        {0x0D, 0x0E, 1999, true, false, 24, 79},
        {0x00, 0x0F, 81, true, true, 1, 1},      // full block
        {0x08, 0x0F, 160, true, true, 2, 0},     // half a cell counts as a block
        {0x2D, 0x0E, 0, false, false, 0, 0},     // bit 5: hidden
        {0x0E, 0x0D, 0, false, false, 0, 0},     // start past end: none shows
        {0x0D, 0x0E, 2000, false, false, 0, 0},  // off the screen
    };
    for (const Case& c : cases) {
        v->crtc_cursor_start = c.start;
        v->crtc_cursor_end = c.end;
        v->cursor_address = c.address;
        TextFrame(*v, 0, *f);
        SCOPED_TRACE(testing::Message() << std::hex << int(c.start) << "-" << int(c.end) << " @" << std::dec << c.address);
        EXPECT_EQ(f->cursor, c.on);
        if (!c.on) continue;
        EXPECT_EQ(f->cursor_block, c.block);
        EXPECT_EQ(f->cursor_row, c.row);
        EXPECT_EQ(f->cursor_col, c.col);
    }
}

// ---- code page 437 --------------------------------------------------------------

char32_t DecodeOne(const std::string& s, size_t& used) {
    const uint8_t b = static_cast<uint8_t>(s[0]);
    const int extra = b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) c = c << 6 | (static_cast<uint8_t>(s[static_cast<size_t>(i)]) & 0x3F);
    used = static_cast<size_t>(extra + 1);
    return c;
}

TEST(TtyGlyphs, EveryCodePage437CharacterIsOneGlyphThatMapsBack) {
    std::vector<bool> seen(0x10000);
    int distinct = 0;
    for (int b = 0; b < 256; ++b) {
        std::string s;
        AppendGlyph(s, static_cast<uint8_t>(b));
        size_t used = 0;
        const char32_t c = DecodeOne(s, used);
        SCOPED_TRACE(b);
        EXPECT_EQ(used, s.size());
        // Never a control character of either range.
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0));
        ASSERT_LT(c, 0x10000u);
        if (!seen[c]) ++distinct;
        seen[c] = true;
        // Back to code page 437: the glyph is this byte's alone, except that
        // 00h, blank like the space, shares the space's.
        std::vector<int> back;
        for (int i = 0; i < 256; ++i)
            if (Cp437ToUnicode[i] == c) back.push_back(i);
        const std::vector<int> want = (b == 0x00 || b == 0x20) ? std::vector<int>{0x00, 0x20} : std::vector<int>{b};
        EXPECT_EQ(back, want);
    }
    EXPECT_EQ(distinct, 255);
    // Glyphs a terminal must show as the card does.
    const struct {
        uint8_t b;
        char32_t c;
    } kSome[] = {{0x01, 0x263A}, {0x0A, 0x25D9}, {0x1B, 0x2190}, {0x7F, 0x2302}, {0xB0, 0x2591},
                 {0xC4, 0x2500}, {0xDB, 0x2588}, {0xDF, 0x2580}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
    for (const auto& k : kSome) EXPECT_EQ(Cp437ToUnicode[k.b], k.c) << int(k.b);
}

// ---- the bytes of each frame -----------------------------------------------------

struct Terminal {
    int cols, rows;
    bool true_colour;
};

std::string TerminalName(const ::testing::TestParamInfo<Terminal>& info) {
    return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows) +
           (info.param.true_colour ? "_24bit" : "_16colours");
}

class TtyDrawing : public ::testing::TestWithParam<Terminal> {};

// Moves, jumps, edits and blink changes in random order: after every frame
// the terminal shows exactly that frame.
TEST_P(TtyDrawing, EveryFrameShowsExactly) {
    const Terminal t = GetParam();
    PcReset();
    Rig rig(t.cols, t.rows, t.true_colour);
    std::vector<uint8_t> doc = Document(200, 7);
    int first = 0;
    uint64_t display = 0;
    uint32_t x = 99;
    auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    for (int step = 0; step < 300; ++step) {
        switch (next(6)) {
        case 0: first += 1; break;
        case 1: first -= 1 + static_cast<int>(next(3)); break;
        case 2: first = static_cast<int>(next(175)); break;
        case 3:
            for (int k = 0; k < 5; ++k) doc[static_cast<size_t>(first * 160) + 2 * next(2000)] = static_cast<uint8_t>(next(256));
            break;
        case 4: display += 16; break;
        default: break;
        }
        if (first < 0) first = 0;
        if (first > 175) first = 175;
        ShowRows(doc, first, display, *rig.frame);
        rig.Draw();
        ASSERT_TRUE(Shows(rig.vt, *rig.frame)) << "step " << step;
        if (!t.true_colour) {
            ASSERT_EQ(rig.out.find("38;2"), std::string::npos);
            ASSERT_EQ(rig.out.find("48;2"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TtyDrawing,
                         ::testing::Values(Terminal{80, 25, true}, Terminal{80, 25, false}, Terminal{100, 40, false},
                                           Terminal{81, 26, true}),
                         TerminalName);

TEST(TtyDraw, OneLineScrollSendsOneRow) {
    PcReset();
    for (int dir : {1, -1}) {
        Rig rig(80, 25, true);
        const std::vector<uint8_t> doc = Document(60, 3);
        ShowRows(doc, 10, 0, *rig.frame);
        rig.Draw();
        const size_t full = rig.out.size();
        rig.vt.ResetCounts();
        ShowRows(doc, 10 + dir, 0, *rig.frame);
        rig.Draw();
        EXPECT_TRUE(Shows(rig.vt, *rig.frame));
        EXPECT_EQ(rig.vt.scrolls(), 1) << dir;
        EXPECT_LE(rig.vt.cells_written(), AreaColumns) << dir;
        EXPECT_LT(rig.out.size() * 8, full) << dir;
    }
}

TEST(TtyDraw, UnchangedFrameSendsNothingAndChangesAreBracketed) {
    PcReset();
    Rig rig(80, 25, true);
    const std::vector<uint8_t> doc = Document(30, 5);
    ShowRows(doc, 0, 0, *rig.frame);
    rig.Draw();
    EXPECT_EQ(rig.out.rfind("\x1b[?2026h", 0), 0u);
    EXPECT_EQ(rig.out.substr(rig.out.size() - 8), "\x1b[?2026l");
    rig.Draw();
    EXPECT_EQ(rig.out, "");
    // One cell changed: one cell written.
    rig.vt.ResetCounts();
    WriteByte(0xB800, 2 * (12 * 80 + 40), static_cast<uint8_t>(doc[2 * (12 * 80 + 40)] ^ 0x41));
    TextFrame(Vga(), 0, *rig.frame);
    rig.Draw();
    EXPECT_TRUE(Shows(rig.vt, *rig.frame));
    EXPECT_EQ(rig.vt.cells_written(), 1);
}

TEST(TtyDraw, CursorFollowsTheCard) {
    PcReset();
    Rig rig(100, 30, true);
    auto v = std::make_unique<VgaState>(Vga());
    v->crtc_cursor_start = 0x0D;
    v->crtc_cursor_end = 0x0E;
    v->cursor_address = 3 * 80 + 7;
    TextFrame(*v, 0, *rig.frame);
    rig.Draw();
    EXPECT_TRUE(rig.vt.cursor_visible());
    EXPECT_EQ(rig.vt.cursor_style(), 3);  // blinking underline, as the card's
    EXPECT_EQ(rig.vt.cursor_row(), 2 + 3);
    EXPECT_EQ(rig.vt.cursor_col(), 10 + 7);
    // Moved and made a block: nothing else is sent.
    v->crtc_cursor_start = 0x00;
    v->cursor_address = 24 * 80 + 79;
    TextFrame(*v, 0, *rig.frame);
    rig.Draw();
    EXPECT_TRUE(rig.vt.cursor_visible());
    EXPECT_EQ(rig.vt.cursor_style(), 1);
    EXPECT_EQ(rig.vt.cursor_row(), 2 + 24);
    EXPECT_EQ(rig.vt.cursor_col(), 10 + 79);
    // Hidden.
    v->crtc_cursor_start = 0x20;
    TextFrame(*v, 0, *rig.frame);
    rig.Draw();
    EXPECT_FALSE(rig.vt.cursor_visible());
    rig.Draw();
    EXPECT_EQ(rig.out, "");
}

TEST(TtyDraw, SmallTerminalShowsOneRequestLineUntilEnlarged) {
    PcReset();
    Rig rig(60, 20, true);
    const std::vector<uint8_t> doc = Document(30, 9);
    ShowRows(doc, 0, 0, *rig.frame);
    rig.Draw();
    int lines = 0;
    for (int r = 0; r < 20; ++r) {
        const std::string text = rig.vt.RowText(r);
        if (text.find_first_not_of(' ') == std::string::npos) continue;
        ++lines;
        EXPECT_NE(text.find("Enlarge the terminal to at least 80x25 (it is 60x20)"), std::string::npos) << text;
    }
    EXPECT_EQ(lines, 1);
    // New frames change nothing while the terminal stays small.
    ShowRows(doc, 3, 0, *rig.frame);
    rig.Draw();
    EXPECT_EQ(rig.out, "");
    // A terminal too narrow for the whole request gets its start.
    Rig narrow(30, 30, true);
    narrow.Draw();
    EXPECT_NE(narrow.vt.RowText(15).find("Enlarge the terminal to at le"), std::string::npos);

    // Enlarged (what a resize does): the screen comes whole.
    Rig big(80, 25, true);
    big.screen = std::move(rig.screen);
    big.screen->cols = 80;
    big.screen->rows = 25;
    big.screen->known = false;
    ShowRows(doc, 3, 0, *big.frame);
    big.Draw();
    EXPECT_TRUE(Shows(big.vt, *big.frame));
}

// ---- graphics modes --------------------------------------------------------------

Picture Pattern(int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels[static_cast<size_t>(y * w + x)] = static_cast<uint32_t>(x << 12 | y);
    return p;
}

// The colours of the two halves of a half-block cell: the upper in the
// cell's background (the glyph is the lower half), both in it for a blank.
void Halves(const TermCell& cell, uint32_t& upper, uint32_t& lower) {
    upper = cell.bg;
    lower = cell.ch == 0x2584 ? cell.fg : cell.bg;
    ASSERT_TRUE(cell.ch == 0x2584 || cell.ch == U' ') << std::hex << uint32_t(cell.ch);
    if (cell.ch == 0x2584) {
        ASSERT_NE(upper, lower);
    }
}

// The half cell of `n` over `h` picture rows that holds row y.
int HalfCellOf(int y, int h, int n) {
    int i = 0;
    while ((i + 1) * h / n <= y) ++i;
    return i;
}

int Luma(uint32_t rgb) { return 299 * int(rgb >> 16 & 0xFF) + 587 * int(rgb >> 8 & 0xFF) + 114 * int(rgb & 0xFF); }

// Two large areas per column, meeting at a third of the height: the band is
// the middle 80 columns, and each half cell takes the colour most of its rows
// have (on a tie the brighter).
TEST(TtyHalfBlocks, BandOfTheMiddleColumnsWithAreasWhereMostOfTheirRowsAre) {
    struct Case {
        int w, h, rows;
        int expect_rows;
    };
    const Case cases[] = {{320, 200, 100, 100}, {320, 200, 25, 25}, {320, 200, 300, 100}, {320, 200, 37, 37},
                          {640, 480, 240, 240}, {640, 480, 60, 60},  {640, 480, 1000, 240}, {640, 480, 29, 29}};
    auto f = std::make_unique<TermFrame>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.rows);
        Picture p;
        p.width = c.w;
        p.height = c.h;
        const int meet = c.h / 3;
        auto top = [](int x) { return static_cast<uint32_t>(0x100000 + x); };
        auto bottom = [](int x) { return static_cast<uint32_t>(0x000100 * (x % 200) + 7); };
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) p.pixels.push_back(y < meet ? top(x) : bottom(x));
        HalfBlockFrame(p, c.rows, *f);
        ASSERT_EQ(f->rows, c.expect_rows);
        const int n = 2 * f->rows, x0 = (c.w - 80) / 2;
        for (int col : {0, 41, 79}) {
            for (int i = 0; i < n; ++i) {
                const int a = i * c.h / n, b = (i + 1) * c.h / n;
                const int above = std::max(0, std::min(b, meet) - a), below = (b - a) - above;
                const uint32_t t = top(x0 + col), u = bottom(x0 + col);
                const uint32_t want = above > below ? t : below > above ? u : Luma(t) > Luma(u) ? t : u;
                uint32_t upper, lower;
                Halves(f->cells[i / 2][col], upper, lower);
                ASSERT_EQ(i % 2 == 0 ? upper : lower, want) << "column " << col << " half cell " << i;
            }
        }
    }
    // One colour in both halves is a blank in that colour.
    Picture flat = Pattern(320, 200);
    std::fill(flat.pixels.begin(), flat.pixels.end(), 0x0000AAu);
    HalfBlockFrame(flat, 100, *f);
    EXPECT_EQ(f->cells[50][10], (TermCell{U' ', 0x0000AA, 0x0000AA}));
}

// Lines one pixel high, light ones on black in the left half of the band and
// dark ones on white in the right, where far more rows than half cells meet:
// every line shows in the half cell that holds its row, and nowhere else.
// Lines two pixels high show in one of the half cells they touch.
TEST(TtyHalfBlocks, ThinLinesStayVisible) {
    struct Case {
        int w, h, rows;
    };
    const Case cases[] = {{640, 480, 30}, {640, 480, 60}, {320, 200, 30}, {320, 200, 60}, {640, 480, 25}};
    const uint32_t light[] = {kVga[15], kVga[12], kVga[9], kVga[14], kVga[2]};
    const uint32_t dark[] = {kVga[0], kVga[1], kVga[4], kVga[8], kVga[5]};
    auto f = std::make_unique<TermFrame>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.rows);
        const int x0 = (c.w - 80) / 2;
        Picture p;
        p.width = c.w;
        p.height = c.h;
        p.pixels.resize(static_cast<size_t>(c.w * c.h));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) p.pixels[static_cast<size_t>(y * c.w + x)] = x < x0 + 40 ? kVga[0] : kVga[15];
        // A line every 20 rows, from row 3 on; every third is two rows high.
        struct Line {
            int y, height, k;
        };
        std::vector<Line> lines;
        for (int y = 3, k = 0; y + 2 < c.h; y += 20, ++k) lines.push_back({y, k % 3 == 2 ? 2 : 1, k});
        for (const Line& l : lines)
            for (int y = l.y; y < l.y + l.height; ++y)
                for (int x = 0; x < c.w; ++x)
                    p.pixels[static_cast<size_t>(y * c.w + x)] = x < x0 + 40 ? light[l.k % 5] : dark[l.k % 5];
        HalfBlockFrame(p, c.rows, *f);
        const int n = 2 * f->rows;
        for (int col : {0, 39, 40, 79}) {
            const bool left = col < 40;
            std::vector<uint32_t> shown(static_cast<size_t>(n));
            for (int r = 0; r < f->rows; ++r)
                Halves(f->cells[r][col], shown[static_cast<size_t>(2 * r)], shown[static_cast<size_t>(2 * r + 1)]);
            std::vector<bool> touched(static_cast<size_t>(n));
            for (const Line& l : lines) {
                const uint32_t colour = left ? light[l.k % 5] : dark[l.k % 5];
                const int first = HalfCellOf(l.y, c.h, n), last = HalfCellOf(l.y + l.height - 1, c.h, n);
                bool seen = false;
                for (int i = first; i <= last; ++i) {
                    touched[static_cast<size_t>(i)] = true;
                    seen = seen || shown[static_cast<size_t>(i)] == colour;
                }
                EXPECT_TRUE(seen) << "column " << col << ": the line at row " << l.y << " is gone";
                if (l.height == 1) {
                    EXPECT_EQ(shown[static_cast<size_t>(first)], colour) << "column " << col << " row " << l.y;
                }
            }
            for (int i = 0; i < n; ++i) {
                if (touched[static_cast<size_t>(i)]) continue;
                EXPECT_EQ(shown[static_cast<size_t>(i)], left ? kVga[0] : kVga[15])
                    << "column " << col << " half cell " << i;
            }
        }
    }
}

TEST(TtyHalfBlocks, DrawnCentredInATallTerminal) {
    Rig rig(90, 60, false);
    Picture p = Pattern(320, 200);
    for (uint32_t& px : p.pixels) px = kVga[(px >> 12) % 16];
    HalfBlockFrame(p, 60, *rig.frame);
    rig.Draw();
    EXPECT_TRUE(Shows(rig.vt, *rig.frame));
}

// The kitty graphics chunks of one draw: control keys of the first, and the
// picture they carry.
struct KittyImage {
    std::string first_keys;
    std::vector<uint8_t> rgb;
    bool chunks_ok = true;
};

std::vector<uint8_t> Base64(const std::string& s) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return out;
}

KittyImage ReadKitty(const std::vector<std::string>& apc, size_t from, size_t raw_size) {
    KittyImage k;
    std::string data;
    for (size_t i = from; i < apc.size(); ++i) {
        const std::string& a = apc[i];
        const size_t semi = a.find(';');
        const std::string keys = a.substr(1, semi - 1);
        if (i == from) k.first_keys = keys;
        const std::string payload = a.substr(semi + 1);
        if (payload.size() > 4096) k.chunks_ok = false;
        const bool last = i + 1 == apc.size();
        if (keys.find(last ? "m=0" : "m=1") == std::string::npos) k.chunks_ok = false;
        data += payload;
    }
    const std::vector<uint8_t> packed = Base64(data);
    k.rgb.resize(raw_size);
    uLongf size = static_cast<uLongf>(raw_size);
    if (uncompress(k.rgb.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK || size != raw_size)
        k.rgb.clear();
    return k;
}

std::vector<uint8_t> Rgb(const Picture& p) {
    std::vector<uint8_t> rgb;
    for (uint32_t px : p.pixels) {
        rgb.push_back(static_cast<uint8_t>(px >> 16));
        rgb.push_back(static_cast<uint8_t>(px >> 8));
        rgb.push_back(static_cast<uint8_t>(px));
    }
    return rgb;
}

TEST(TtyImages, KittyGraphicsCarryThePictureOnlyWhenItChanges) {
    Rig rig(80, 25, true);
    rig.caps.kitty_graphics = true;
    Picture p = Pattern(640, 480);
    ImageFrame(p, *rig.frame);
    rig.Draw();
    ASSERT_FALSE(rig.vt.apc().empty());
    KittyImage k = ReadKitty(rig.vt.apc(), 0, p.pixels.size() * 3);
    EXPECT_TRUE(k.chunks_ok);
    EXPECT_EQ(k.first_keys, "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=640,v=480,c=80,r=25,m=1");
    EXPECT_EQ(k.rgb, Rgb(p));

    rig.vt.ResetCounts();
    rig.Draw();
    EXPECT_EQ(rig.out, "");

    // A changed picture replaces the old image; with the cell size known it
    // keeps 4:3 in the middle of the area.
    rig.caps.cell_w = 10;
    rig.caps.cell_h = 20;
    p.pixels[12345] ^= 0xFFFFFF;
    ImageFrame(p, *rig.frame);
    rig.Draw();
    ASSERT_GE(rig.vt.apc().size(), 2u);
    EXPECT_EQ(rig.vt.apc()[0], "Ga=d,d=I,i=1,q=2");
    k = ReadKitty(rig.vt.apc(), 1, p.pixels.size() * 3);
    EXPECT_NE(k.first_keys.find("c=67,r=25"), std::string::npos) << k.first_keys;
    EXPECT_EQ(k.rgb, Rgb(p));
    EXPECT_EQ(rig.vt.cursor_col(), 6);  // (80 - 67) / 2

    // Back to text: the image goes.
    rig.vt.ResetCounts();
    PcReset();
    TextFrame(Vga(), 0, *rig.frame);
    rig.Draw();
    ASSERT_EQ(rig.vt.apc().size(), 1u);
    EXPECT_EQ(rig.vt.apc()[0], "Ga=d,d=I,i=1,q=2");
    EXPECT_TRUE(Shows(rig.vt, *rig.frame));
}

// A sixel image read back: its size and each pixel's colour register as
// the register's percentages.
struct SixelImage {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;  // r% << 16 | g% << 8 | b%
};

SixelImage ReadSixel(const std::string& dcs) {
    SixelImage img;
    size_t i = dcs.find('q');
    EXPECT_EQ(dcs.substr(0, i + 1), "0;1q");
    ++i;
    auto number = [&]() {
        int v = 0;
        while (i < dcs.size() && dcs[i] >= '0' && dcs[i] <= '9') v = v * 10 + (dcs[i++] - '0');
        return v;
    };
    std::vector<uint32_t> reg(256);
    int colour = 0, x = 0, band = 0;
    while (i < dcs.size()) {
        const char c = dcs[i];
        if (c == '"') {
            ++i;
            number();
            ++i;
            number();
            ++i;
            img.w = number();
            ++i;
            img.h = number();
            img.pixels.assign(static_cast<size_t>(img.w * img.h), 0xFFFFFFFFu);
        } else if (c == '#') {
            ++i;
            colour = number();
            if (i < dcs.size() && dcs[i] == ';') {
                ++i;
                EXPECT_EQ(number(), 2);
                uint32_t v = 0;
                for (int k = 0; k < 3; ++k) {
                    ++i;
                    v = v << 8 | static_cast<uint32_t>(number());
                }
                reg[static_cast<size_t>(colour)] = v;
            }
        } else if (c == '$') {
            x = 0;
            ++i;
        } else if (c == '-') {
            x = 0;
            band += 6;
            ++i;
        } else {
            int run = 1;
            if (c == '!') {
                ++i;
                run = number();
            }
            const int bits = dcs[i++] - 63;
            for (int k = 0; k < run; ++k, ++x)
                for (int dy = 0; dy < 6; ++dy)
                    if (bits >> dy & 1) {
                        if (x >= img.w || band + dy >= img.h) {
                            ADD_FAILURE() << "sixel outside the raster";
                            return img;
                        }
                        img.pixels[static_cast<size_t>((band + dy) * img.w + x)] = reg[static_cast<size_t>(colour)];
                    }
        }
    }
    return img;
}

uint32_t Percent(uint32_t rgb) {
    auto p = [](uint32_t v) { return (v * 100 + 127) / 255; };
    return p(rgb >> 16 & 0xFF) << 16 | p(rgb >> 8 & 0xFF) << 8 | p(rgb & 0xFF);
}

TEST(TtyImages, SixelPictureScaledTo4By3InTheArea) {
    struct Case {
        int rows;
        int w, h;  // pixels: a 25-row area, or 24 rows when it ends on the last row
    };
    const Case cases[] = {{26, 533, 396}, {25, 512, 384}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Rig rig(80, c.rows, true);
        rig.caps.sixel = true;
        rig.caps.cell_w = 8;
        rig.caps.cell_h = 16;
        Picture p = Pattern(320, 200);
        for (uint32_t& px : p.pixels) px = kVga[(px >> 12) / 21 % 16] ^ ((px & 0xFF) / 50);
        ImageFrame(p, *rig.frame);
        rig.Draw();
        ASSERT_EQ(rig.vt.dcs().size(), 1u);
        const SixelImage img = ReadSixel(rig.vt.dcs()[0]);
        ASSERT_EQ(img.w, c.w);
        ASSERT_EQ(img.h, c.h);
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x)
                ASSERT_EQ(img.pixels[static_cast<size_t>(y * img.w + x)],
                          Percent(p.pixels[static_cast<size_t>((y * 200 / img.h) * 320 + x * 320 / img.w)]))
                    << x << "," << y;
        rig.Draw();
        EXPECT_EQ(rig.out, "");
    }
}

}  // namespace
