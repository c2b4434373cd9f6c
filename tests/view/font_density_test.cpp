// Font capture from plane 2, register word by register word, and the ink
// table built from row sums.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/trace.h"
#include "platform/vga_state.h"
#include "view/font_density.h"

namespace {

// Font byte r of glyph g as the test writes it into plane 2; bytes 16-31 of
// each slot get a value no row of FontCopy may take.
uint8_t FontByte(int g, int r) { return static_cast<uint8_t>(r < 16 ? (g * 7 + r * 13 + 1) % 251 : 0xFB); }

// Writes every slot of plane 2 the way a font loader does, then puts text
// addressing back.
void LoadTestFont() {
    PortOutWord(0x3C4, 0x0402);
    PortOutWord(0x3C4, 0x0704);
    PortOutWord(0x3CE, 0x0005);
    PortOutWord(0x3CE, 0x0006);
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < 32; ++r) WriteByte(0xA000, static_cast<uint16_t>(g * 32 + r), FontByte(g, r));
    PortOutWord(0x3C4, 0x0302);
    PortOutWord(0x3C4, 0x0304);
    PortOutWord(0x3CE, 0x1005);
    PortOutWord(0x3CE, 0x0E06);
}

int RunOnPc(const std::function<void()>& program) {
    HeadlessHost host;
    host.Ms(3600 * 1000);
    return RunPc(host, program);
}

// Per glyph: interrupts off, five writes that map plane 2 at A000h, the copy
// (no port traffic), five writes back to text addressing, interrupts on. All
// 256 glyphs in order, and nothing else.
TEST(CaptureFont, TheRegisterWordsOfEachGlyph) {
    std::vector<TraceEntry> trace;
    RunOnPc([&] {
        TraceStart();
        CaptureFont();
        trace = TraceStop();
    });
    const std::vector<TraceEntry> glyph = {
        {TraceEntry::Cli, 0, 0},
        {TraceEntry::PortOutWord, 0x3C4, 0x0402},
        {TraceEntry::PortOutWord, 0x3C4, 0x0704},
        {TraceEntry::PortOutWord, 0x3CE, 0x0204},
        {TraceEntry::PortOutWord, 0x3CE, 0x0005},
        {TraceEntry::PortOutWord, 0x3CE, 0x0006},
        {TraceEntry::PortOutWord, 0x3C4, 0x0302},
        {TraceEntry::PortOutWord, 0x3C4, 0x0304},
        {TraceEntry::PortOutWord, 0x3CE, 0x0004},
        {TraceEntry::PortOutWord, 0x3CE, 0x1005},
        {TraceEntry::PortOutWord, 0x3CE, 0x0E06},
        {TraceEntry::Sti, 0, 0},
    };
    std::vector<TraceEntry> want;
    for (int g = 0; g < 256; ++g) want.insert(want.end(), glyph.begin(), glyph.end());
    EXPECT_EQ(trace, want);
}

// FontCopy is the first 16 bytes of every 32-byte slot of plane 2, and the
// card is left in text addressing: text writes land in planes 0 and 1 and
// the font stays as it was.
TEST(CaptureFont, CopiesPlaneTwoAndLeavesTextAddressing) {
    std::vector<std::string> wrong;
    uint8_t seq2 = 0, seq4 = 0, gc4 = 0xFF, gc5 = 0, gc6 = 0, ch = 0, attr = 0;
    bool font_kept = false;
    RunOnPc([&] {
        LoadTestFont();
        std::memset(FontCopy, 0, sizeof FontCopy);
        CaptureFont();
        for (int g = 0; g < 256; ++g)
            for (int r = 0; r < 16; ++r)
                if (FontCopy[g][r] != FontByte(g, r))
                    wrong.push_back("glyph " + std::to_string(g) + " row " + std::to_string(r));
        seq2 = Vga().seq[2];
        seq4 = Vga().seq[4];
        gc4 = Vga().gc[4];
        gc5 = Vga().gc[5];
        gc6 = Vga().gc[6];
        WriteByte(0xB800, 0, 'X');
        WriteByte(0xB800, 1, 0x1F);
        ch = Vga().planes[0][0];
        attr = Vga().planes[1][0];
        font_kept = Vga().planes[2][0] == FontByte(0, 0) && Vga().planes[2][1] == FontByte(0, 1);
    });
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
    EXPECT_EQ(seq2, 0x03);
    EXPECT_EQ(seq4, 0x03);
    EXPECT_EQ(gc4, 0x00);
    EXPECT_EQ(gc5, 0x10);
    EXPECT_EQ(gc6, 0x0E);
    EXPECT_EQ(ch, 'X');
    EXPECT_EQ(attr, 0x1F);
    EXPECT_TRUE(font_kept);
}

// The BIOS font of the PC, captured as the program does at start.
TEST(CaptureFont, TheBiosFont) {
    bool same = false;
    RunOnPc([&] {
        CaptureFont();
        same = true;
        for (int g = 0; g < 256; ++g)
            for (int r = 0; r < 16; ++r) same = same && FontCopy[g][r] == Vga().planes[2][g * 32 + r];
    });
    EXPECT_TRUE(same);
    EXPECT_NE(FontCopy[0x41][8], 0);
}

// Ink or paper per half for the font a VGA's mode 03h puts in plane 2, from
// the byte sums of its rows 0-7 and 8-15 against 400.
TEST(BuildDensity, TheVgaFontsEntries) {
    struct Entry {
        uint8_t ch;
        int top, bottom;  // the sums, for the reader
        uint8_t ink_top, ink_bottom;
    };
    const Entry entries[] = {
        {'A', 830, 792, 1, 1},    {'*', 417, 162, 1, 0},    {'.', 0, 48, 0, 0},     {'-', 254, 0, 0, 0},
        {'v', 585, 381, 1, 0},    {'w', 585, 795, 1, 1},    {'g', 526, 1072, 1, 1}, {0xB0, 340, 340, 0, 0},
        {0xB1, 1020, 1020, 1, 1}, {0xB2, 1360, 1360, 1, 1}, {0xC4, 255, 0, 0, 0},   {0xCD, 510, 0, 1, 0},
        {0xDC, 255, 2040, 0, 1},  {0xDF, 1785, 0, 1, 0},    {0xFE, 496, 372, 1, 0},
    };
    RunOnPc([] {
        CaptureFont();
        BuildDensity(400);
    });
    for (const Entry& e : entries) {
        EXPECT_EQ(Density[e.ch][0], e.ink_top) << std::hex << int(e.ch) << " top sums " << std::dec << e.top;
        EXPECT_EQ(Density[e.ch][1], e.ink_bottom)
            << std::hex << int(e.ch) << " bottom sums " << std::dec << e.bottom;
    }
}

struct HalfCase {
    const char* name;
    uint8_t rows[8];
    int16_t threshold;
    uint8_t flag;
};

// Row bytes add up by value: the left pixels of a glyph weigh more.
const HalfCase kHalves[] = {
    {"sum 400 is paper", {200, 200, 0, 0, 0, 0, 0, 0}, 400, 0},
    {"sum 401 is ink", {200, 200, 1, 0, 0, 0, 0, 0}, 400, 1},
    {"0Fh rows sum 120", {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}, 400, 0},
    {"F0h rows sum 1920", {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, 400, 1},
    {"18h rows sum 192", {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}, 400, 0},
    {"22h and 88h sum 680", {0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88}, 400, 1},
    {"full half sums 2040", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 400, 1},
    {"empty half", {0, 0, 0, 0, 0, 0, 0, 0}, 400, 0},
    {"one pixel on the left", {0x80, 0, 0, 0, 0, 0, 0, 0}, 127, 1},
    {"one pixel on the right", {0x01, 0, 0, 0, 0, 0, 0, 0}, 0, 1},
    {"full half at threshold 2040", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 2040, 0},
    {"negative threshold makes an empty half ink", {0, 0, 0, 0, 0, 0, 0, 0}, -1, 1},
};

// Each case is tried as the top and as the bottom half of a glyph, with the
// other half empty or full, the opposite of the case, so that halves cannot mix.
TEST(BuildDensity, HalfSums) {
    for (const HalfCase& c : kHalves) {
        for (int half = 0; half < 2; ++half) {
            for (int ch : {1, 0x41, 0xFF}) {
                std::memset(FontCopy, 0, sizeof FontCopy);
                std::memset(Density, 0x77, sizeof Density);
                const uint8_t other = c.flag ? 0x00 : 0xFF;
                for (int r = 0; r < 8; ++r) {
                    FontCopy[ch][half * 8 + r] = c.rows[r];
                    FontCopy[ch][(1 - half) * 8 + r] = other;
                }
                BuildDensity(c.threshold);
                EXPECT_EQ(Density[ch][half], c.flag) << c.name << ", half " << half << ", character " << ch;
                const int other_sum = other * 8;
                EXPECT_EQ(Density[ch][1 - half], other_sum > c.threshold ? 1 : 0) << c.name << ", other half of " << ch;
            }
        }
    }
}

// Every entry 1..255 is written (0 or 1) and entry 0 never: character 0 is
// paper whatever its glyph holds, and readers test for it.
TEST(BuildDensity, EntriesOneTo255Only) {
    std::memset(FontCopy, 0xFF, sizeof FontCopy);
    std::memset(Density, 0x77, sizeof Density);
    BuildDensity(400);
    EXPECT_EQ(Density[0][0], 0x77);
    EXPECT_EQ(Density[0][1], 0x77);
    for (int c = 1; c < 256; ++c) {
        EXPECT_EQ(Density[c][0], 1) << c;
        EXPECT_EQ(Density[c][1], 1) << c;
    }
    std::memset(FontCopy, 0, sizeof FontCopy);
    BuildDensity(400);
    for (int c = 1; c < 256; ++c) EXPECT_EQ(Density[c][0] + Density[c][1], 0) << c;
}

}  // namespace
