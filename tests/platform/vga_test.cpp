// The VGA memory path: addressing, set/reset and bit mask with the latches,
// memory windows, block moves against byte moves, and the BIOS mode sets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "platform/bios_font.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace {

void SetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
}

class VgaPath : public ::testing::Test {
protected:
    void SetUp() override { PcReset(); }
};

TEST_F(VgaPath, FontReadSequenceReachesPlaneTwoAndTextAddressingComesBack) {
    // Mark each glyph slot so that a read from the wrong plane or offset shows.
    const uint16_t reads[] = {0, 1, 65, 0xB1, 0xDB, 255};
    PortOutWord(0x3C4, 0x0402);
    PortOutWord(0x3C4, 0x0704);
    PortOutWord(0x3CE, 0x0204);
    PortOutWord(0x3CE, 0x0005);
    PortOutWord(0x3CE, 0x0006);
    for (uint16_t g : reads)
        for (int row = 0; row < 16; ++row)
            EXPECT_EQ(ReadByte(0xA000, static_cast<uint16_t>(g * 32 + row)), BiosFont[g][row]) << "glyph " << g;
    PortOutWord(0x3C4, 0x0302);
    PortOutWord(0x3C4, 0x0304);
    PortOutWord(0x3CE, 0x0004);
    PortOutWord(0x3CE, 0x1005);
    PortOutWord(0x3CE, 0x0E06);
    WriteByte(0xB800, 10, 'Z');
    WriteByte(0xB800, 11, 0x1E);
    EXPECT_EQ(Vga().planes[0][10], 'Z');
    EXPECT_EQ(Vga().planes[1][10], 0x1E);
    EXPECT_EQ(ReadByte(0xB800, 10), 'Z');
    EXPECT_EQ(ReadByte(0xB800, 11), 0x1E);
    // The font is untouched by the text writes.
    EXPECT_EQ(0, std::memcmp(&Vga().planes[2][65 * 32], BiosFont[65], 16));
    EXPECT_EQ(ReadByte(0xA000, 0), 0xFF);
}

TEST_F(VgaPath, TextWritesLandInPlanesZeroAndOne) {
    const uint8_t cells[] = {'A', 0x1F, 'b', 0x4E, 0xDB, 0x8C};
    auto upper = std::make_unique<uint8_t[]>(2 * 65536);
    std::memcpy(upper.get(), Vga().planes[2], 2 * 65536);
    MoveToMemory(0xB800, 160 * 3 + 20, cells, 4);
    WriteByte(0xB800, 160 * 3 + 24, cells[4]);
    WriteByte(0xB800, 160 * 3 + 25, cells[5]);
    for (int i = 0; i < 3; ++i) {
        const int plane_off = 160 * 3 + 20 + 2 * i;
        EXPECT_EQ(Vga().planes[0][plane_off], cells[2 * i]);
        EXPECT_EQ(Vga().planes[1][plane_off], cells[2 * i + 1]);
    }
    // Planes 2 and 3 (the font) are out of reach of text writes.
    EXPECT_EQ(0, std::memcmp(upper.get(), Vga().planes[2], 2 * 65536));
    // The same cells through the segment B000h alias of the last 32 KB.
    EXPECT_EQ(ReadByte(0xB000, 0x8000 + 160 * 3 + 20), 'A');
}

TEST_F(VgaPath, PlanarPixelWriteChangesOnePixelInAllPlanes) {
    SetMode(0x12);
    // A picture whose every byte differs per plane.
    PortOutWord(0x3C4, 0x0102);
    WriteByte(0xA000, 100, 0xA5);
    PortOutWord(0x3C4, 0x0202);
    WriteByte(0xA000, 100, 0x3C);
    PortOutWord(0x3C4, 0x0402);
    WriteByte(0xA000, 100, 0xFF);
    PortOutWord(0x3C4, 0x0802);
    WriteByte(0xA000, 100, 0x00);
    PortOutWord(0x3C4, 0x0F02);
    const uint8_t before[4] = {0xA5, 0x3C, 0xFF, 0x00};
    struct Case {
        uint8_t colour;
        int bit;
    } cases[] = {{0x0A, 0}, {0x05, 7}, {0x0F, 3}, {0x00, 5}};
    uint8_t expect[4];
    std::memcpy(expect, before, 4);
    for (const Case& c : cases) {
        PortOutWord(0x3CE, static_cast<uint16_t>(c.colour << 8 | 0x00));
        PortOutWord(0x3CE, 0x0F01);
        PortOutWord(0x3CE, static_cast<uint16_t>((0x80 >> c.bit) << 8 | 0x08));
        (void)ReadByte(0xA000, 100);
        WriteByte(0xA000, 100, 0x5A);  // the CPU value does not matter
        for (int p = 0; p < 4; ++p) {
            const uint8_t bit = static_cast<uint8_t>(0x80 >> c.bit);
            expect[p] = static_cast<uint8_t>((expect[p] & ~bit) | (((c.colour >> p) & 1) ? bit : 0));
            EXPECT_EQ(Vga().planes[p][100], expect[p]) << "plane " << p << " colour " << int(c.colour);
        }
    }
    EXPECT_EQ(Vga().planes[0][99], 0);
    EXPECT_EQ(Vga().planes[0][101], 0);
}

TEST_F(VgaPath, BitMaskWithoutReadKeepsStaleLatches) {
    SetMode(0x12);
    PortOutWord(0x3C4, 0x0F02);
    WriteByte(0xA000, 0, 0xFF);   // all planes FFh at offset 0
    (void)ReadByte(0xA000, 1);    // latches from offset 1: zeros
    PortOutWord(0x3CE, 0x0F08);   // only the low four bits from the CPU
    WriteByte(0xA000, 0, 0x00);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Vga().planes[p][0], 0x00) << "the high bits come from the latches";
}

TEST_F(VgaPath, ReadMapSelectChoosesThePlane) {
    SetMode(0x12);
    for (int p = 0; p < 4; ++p) {
        PortOutWord(0x3C4, static_cast<uint16_t>((1 << p) << 8 | 0x02));
        WriteByte(0xA000, 7, static_cast<uint8_t>(0x10 + p));
    }
    for (int p = 0; p < 4; ++p) {
        PortOutWord(0x3CE, static_cast<uint16_t>(p << 8 | 0x04));
        EXPECT_EQ(ReadByte(0xA000, 7), 0x10 + p);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(Vga().latch[q], 0x10 + q);
    }
}

TEST_F(VgaPath, Chain4PutsEachByteInPlaneOfItsLowBits) {
    SetMode(0x13);
    for (uint16_t a = 0; a < 16; ++a) WriteByte(0xA000, a, static_cast<uint8_t>(0x40 + a));
    WriteByte(0xA000, 63999, 0x77);
    for (uint16_t a = 0; a < 16; ++a) {
        EXPECT_EQ(Vga().planes[a & 3][a & ~3], 0x40 + a);
        EXPECT_EQ(ReadByte(0xA000, a), 0x40 + a);
    }
    EXPECT_EQ(Vga().planes[3][63996], 0x77);
    // Offsets between the groups stay untouched.
    EXPECT_EQ(Vga().planes[0][1], 0);
    EXPECT_EQ(Vga().planes[1][2], 0);
    // Map mask still gates the planes.
    PortOutWord(0x3C4, 0x0E02);
    WriteByte(0xA000, 4, 0x99);
    WriteByte(0xA000, 5, 0x98);
    EXPECT_EQ(Vga().planes[0][4], 0x44);
    EXPECT_EQ(Vga().planes[1][4], 0x98);
}

TEST_F(VgaPath, WindowsFollowTheMemoryMapSelect) {
    struct Case {
        uint8_t misc;
        uint16_t inside_seg, inside_off, outside_seg, outside_off;
    } cases[] = {
        {0x00, 0xB000, 0xFFFF, 0x9000, 0xFFFF},  // A0000-BFFFF
        {0x04, 0xA000, 0xFFFF, 0xB000, 0x0000},  // A0000-AFFFF
        {0x08, 0xB000, 0x7FFF, 0xB000, 0x8000},  // B0000-B7FFF
        {0x0C, 0xB800, 0x7FFF, 0xB000, 0x7FFF},  // B8000-BFFFF
    };
    SetMode(0x12);  // planar, map mask 0Fh
    for (const Case& c : cases) {
        PortOutWord(0x3CE, static_cast<uint16_t>(c.misc << 8 | 0x06));
        WriteByte(c.inside_seg, c.inside_off, 0x5C);
        EXPECT_EQ(ReadByte(c.inside_seg, c.inside_off), 0x5C) << int(c.misc);
        EXPECT_EQ(ReadByte(c.outside_seg, c.outside_off), 0xFF) << int(c.misc);
        WriteByte(c.outside_seg, c.outside_off, 0x11);  // ignored
        EXPECT_EQ(ReadByte(c.inside_seg, c.inside_off), 0x5C);
        WriteByte(c.inside_seg, c.inside_off, 0x00);
    }
}

TEST_F(VgaPath, OutsideVideoAndBiosDataMemoryIsFloating) {
    WriteByte(0x1234, 0x0010, 0x42);
    EXPECT_EQ(ReadByte(0x1234, 0x0010), 0xFF);
    EXPECT_EQ(ReadWord(0x0000, 0x0000), 0xFFFF);
    EXPECT_EQ(ReadDword(0xF000, 0xFFF0), 0xFFFFFFFFu);
    // Port reads of nothing float too; writes go nowhere.
    PortOut(0x3D4, 0x0E);
    PortOut(0x378, 0x55);
    EXPECT_EQ(PortIn(0x378), 0xFF);
    EXPECT_EQ(PortIn(0x3C0), 0xFF);
}

// The register states the block moves meet: standard text, text with one
// plane, mode 13h, mode 13h with set/reset, mode 12h planar, mode 12h with a
// bit mask.
struct MoveState {
    const char* name;
    uint8_t mode;
    std::vector<uint16_t> port_words;  // to 3C4h or 3CEh: high bit of the pair chooses
};

void Apply(const MoveState& s) {
    SetMode(s.mode);
    for (size_t i = 0; i + 1 < s.port_words.size(); i += 2) PortOutWord(s.port_words[i], s.port_words[i + 1]);
}

TEST_F(VgaPath, BlockMovesEqualByteMoves) {
    const MoveState states[] = {
        {"text", 0x03, {}},
        {"text plane 0 only", 0x03, {0x3C4, 0x0102}},
        {"text set/reset", 0x03, {0x3CE, 0x0300, 0x3CE, 0x0101}},
        {"13h", 0x13, {}},
        {"13h set/reset", 0x13, {0x3CE, 0x0500, 0x3CE, 0x0F01}},
        {"13h map mask", 0x13, {0x3C4, 0x0502}},
        {"12h", 0x12, {}},
        {"12h bit mask", 0x12, {0x3CE, 0x3C08}},
    };
    struct Move {
        uint16_t seg, off;
        uint32_t bytes;
        bool dwords;
    } moves[] = {
        {0xB800, 0, 4000, false},  {0xB800, 160, 3680, false}, {0xB800, 0x7F00, 0x200, false},
        {0xB800, 0xFFF0, 0x40, false}, {0xA000, 0, 64000, true}, {0xA000, 0xFFF0, 0x40, true},
        {0xA000, 3, 1001, false}, {0xBFF0, 0x00F0, 0x40, false},
    };
    std::mt19937 rng(7);
    std::vector<uint8_t> src(64000);
    for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
    auto by_block = std::make_unique<VgaState>();
    for (const MoveState& s : states) {
        for (const Move& m : moves) {
            Apply(s);
            if (m.dwords) {
                MoveDwordsToMemory(m.seg, m.off, src.data(), m.bytes / 4);
            } else {
                MoveToMemory(m.seg, m.off, src.data(), m.bytes);
            }
            std::memcpy(by_block.get(), &Vga(), sizeof(VgaState));
            Apply(s);
            for (uint32_t i = 0; i < m.bytes; ++i) WriteByte(m.seg, static_cast<uint16_t>(m.off + i), src[i]);
            EXPECT_EQ(0, std::memcmp(by_block->planes, Vga().planes, sizeof by_block->planes))
                << s.name << " move to " << std::hex << m.seg << ":" << m.off << " of " << std::dec << m.bytes;
        }
    }
}

TEST_F(VgaPath, MoveFromMemoryReadsThroughThePath) {
    const char text[] = "H\x07i\x1F";
    MoveToMemory(0xB800, 2, text, 4);
    uint8_t back[4];
    MoveFromMemory(back, 0xB800, 2, 4);
    EXPECT_EQ(0, std::memcmp(back, text, 4));
}

TEST_F(VgaPath, ModeSetsLoadTheBiosRegisterState) {
    struct Case {
        uint8_t mode;
        uint8_t misc;
        uint8_t seq[5];
        uint8_t gc[9];
        uint8_t ac10;
        uint8_t ac6;
    } cases[] = {
        {0x03, 0x67, {0x03, 0x00, 0x03, 0x00, 0x02}, {0, 0, 0, 0, 0, 0x10, 0x0E, 0x00, 0xFF}, 0x0C, 0x14},
        {0x12, 0xE3, {0x03, 0x01, 0x0F, 0x00, 0x06}, {0, 0, 0, 0, 0, 0x00, 0x05, 0x0F, 0xFF}, 0x01, 0x14},
        {0x13, 0x63, {0x03, 0x01, 0x0F, 0x00, 0x0E}, {0, 0, 0, 0, 0, 0x40, 0x05, 0x0F, 0xFF}, 0x41, 0x06},
    };
    for (const Case& c : cases) {
        // Leave some state behind first.
        PortOutWord(0x3CE, 0x0F01);
        PortOutWord(0x3CE, 0x0108);
        SetMode(c.mode);
        EXPECT_EQ(Vga().mode, c.mode);
        EXPECT_EQ(Vga().misc_output, c.misc);
        EXPECT_EQ(0, std::memcmp(Vga().seq, c.seq, 5)) << int(c.mode);
        EXPECT_EQ(0, std::memcmp(Vga().gc, c.gc, 9)) << int(c.mode);
        EXPECT_EQ(Vga().ac[0x10], c.ac10);
        EXPECT_EQ(Vga().ac[6], c.ac6);
        EXPECT_EQ(ReadByte(0x40, 0x49), c.mode);
        Regs r;
        r.ax = 0x0F00;
        Interrupt(0x10, r);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), c.mode == 0x13 ? 40 : 80);
    }
}

TEST_F(VgaPath, ModeSetsClearMemoryAndReloadTheFont) {
    SetMode(0x13);
    WriteByte(0xA000, 500, 9);
    SetMode(0x12);
    for (int p = 0; p < 4; ++p)
        for (int off : {0, 125, 500, 38399, 65535}) EXPECT_EQ(Vga().planes[p][off], 0);
    SetMode(0x03);
    for (int off : {0, 2, 3998, 0x7FFE}) {
        EXPECT_EQ(Vga().planes[0][off], 0x20);
        EXPECT_EQ(Vga().planes[1][off], 0x07);
    }
    // The 8x16 font with the 9-dot alternates over it, each in a 32-byte slot.
    uint8_t text_font[256][16];
    std::memcpy(text_font, BiosFont, sizeof text_font);
    for (int i = 0; i < BiosNineDotAlternateCount; ++i)
        std::memcpy(text_font[BiosNineDotAlternates[i].code], BiosNineDotAlternates[i].rows, 16);
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(0, std::memcmp(&Vga().planes[2][c * 32], text_font[c], 16)) << c;
        for (int row = 16; row < 32; ++row) ASSERT_EQ(Vga().planes[2][c * 32 + row], 0);
    }
    EXPECT_EQ(Vga().planes[2]['M' * 32 + 2], 0xC3) << "the 9-dot M";
    EXPECT_EQ(Vga().cursor_address, 0);
    EXPECT_EQ(ReadWord(0x40, 0x50), 0);
    EXPECT_EQ(ReadWord(0x40, 0x60), 0x0607);
}

TEST_F(VgaPath, DefaultPalettes) {
    // Text and 16-colour graphics: the EGA colours through the palette.
    SetMode(0x03);
    const uint8_t brown = Vga().ac[6];
    EXPECT_EQ(Vga().dac[brown][0], 0x2A);
    EXPECT_EQ(Vga().dac[brown][1], 0x15);
    EXPECT_EQ(Vga().dac[brown][2], 0x00);
    EXPECT_EQ(Vga().dac[Vga().ac[8]][0], 0x15);
    EXPECT_EQ(Vga().dac[Vga().ac[15]][2], 0x3F);
    // 256 colours: the first 16 are the text colours, index for index; the
    // last eight are black.
    SetMode(0x13);
    const uint8_t colours[16][3] = {{0, 0, 0},          {0, 0, 0x2A},       {0, 0x2A, 0},       {0, 0x2A, 0x2A},
                                    {0x2A, 0, 0},       {0x2A, 0, 0x2A},    {0x2A, 0x15, 0},    {0x2A, 0x2A, 0x2A},
                                    {0x15, 0x15, 0x15}, {0x15, 0x15, 0x3F}, {0x15, 0x3F, 0x15}, {0x15, 0x3F, 0x3F},
                                    {0x3F, 0x15, 0x15}, {0x3F, 0x15, 0x3F}, {0x3F, 0x3F, 0x15}, {0x3F, 0x3F, 0x3F}};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0, std::memcmp(Vga().dac[i], colours[i], 3)) << i;
    EXPECT_EQ(Vga().dac[31][0], 0x3F);
    for (int i = 248; i < 256; ++i) EXPECT_EQ(Vga().dac[i][0] | Vga().dac[i][1] | Vga().dac[i][2], 0);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_LE(Vga().dac[i][c], 0x3F);
}

// AX=1003h hands bit 7 of an attribute to blink (BL=01h) or to the background
// intensity (BL=00h); a mode set gives blink back.
TEST_F(VgaPath, BlinkOrIntensityFollowsInt10h1003h) {
    Regs r;
    r.ax = 0x1003;
    r.bx = 0x0000;
    Interrupt(0x10, r);
    EXPECT_EQ(Vga().ac[0x10], 0x04);
    r = Regs();
    r.ax = 0x1003;
    r.bx = 0x0001;
    Interrupt(0x10, r);
    EXPECT_EQ(Vga().ac[0x10], 0x0C);
    r.ax = 0x1003;
    r.bx = 0x0000;
    Interrupt(0x10, r);
    SetMode(0x03);
    EXPECT_EQ(Vga().ac[0x10], 0x0C);
}

// With iCE colours set, every mode 03h set leaves the blink bit off; the
// graphics modes keep their own value.
TEST_F(VgaPath, IceColoursSettingHoldsAcrossModeSets) {
    const PcSettings saved = Settings();
    Settings().ice_colours = true;
    PcReset();
    EXPECT_EQ(Vga().ac[0x10], 0x04);
    SetMode(0x13);
    EXPECT_EQ(Vga().ac[0x10], 0x41);
    SetMode(0x12);
    EXPECT_EQ(Vga().ac[0x10], 0x01);
    SetMode(0x03);
    EXPECT_EQ(Vga().ac[0x10], 0x04);
    Settings() = saved;
}

TEST_F(VgaPath, CursorShapeAndPosition) {
    struct Case {
        uint16_t cx;
        bool hidden;
    } cases[] = {{0xFFFF, true}, {0x2000, true}, {0x0607, false}, {0x000F, false}};
    for (const Case& c : cases) {
        Regs r;
        r.ax = 0x0100;
        r.cx = c.cx;
        Interrupt(0x10, r);
        EXPECT_EQ((Vga().crtc_cursor_start & 0x20) != 0, c.hidden) << std::hex << c.cx;
        EXPECT_EQ(ReadWord(0x40, 0x60), c.cx);
    }
    // The underline shape sits at the bottom of the 16-line cell.
    Regs r;
    r.ax = 0x0100;
    r.cx = 0x0607;
    Interrupt(0x10, r);
    EXPECT_GE(Vga().crtc_cursor_start, 12);
    EXPECT_LE(Vga().crtc_cursor_end, 15);
    EXPECT_LE(Vga().crtc_cursor_start, Vga().crtc_cursor_end);
    r = Regs();
    r.ax = 0x0200;
    r.dx = 0x1805;  // row 24, column 5
    Interrupt(0x10, r);
    EXPECT_EQ(Vga().cursor_address, 24 * 80 + 5);
    r = Regs();
    r.ax = 0x0300;
    Interrupt(0x10, r);
    EXPECT_EQ(r.dx, 0x1805);
    EXPECT_EQ(r.cx, 0x0607);
}

}  // namespace
