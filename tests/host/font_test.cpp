// The fonts of the video BIOS as the VGA's ROM has them: glyph rows, the box
// lines meeting at the cell edges, blanks, and the 9-dot mode's alternates;
// and the generator that makes them refusing fonts of other cells.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bios_font.h"

namespace {

struct GlyphRows {
    uint8_t code;
    uint8_t rows[16];
};

// Rows as the VGA's 8x16 ROM font has them.
constexpr GlyphRows kVgaGlyphs[] = {
    {0x41, {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
    {0x4D, {0x00, 0x00, 0xC6, 0xEE, 0xFE, 0xFE, 0xD6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
    {0x67, {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0x00}},
    {0xB0, {0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44, 0x11, 0x44}},
    {0xB1, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}},
    {0xB2, {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77}},
    {0xC4, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0xDC, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},
    {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
    {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
};

TEST(BiosFont, GlyphsAreTheVgaRomsRows) {
    for (const GlyphRows& g : kVgaGlyphs)
        EXPECT_EQ(0, std::memcmp(BiosFont[g.code], g.rows, 16)) << "glyph " << std::hex << int(g.code);
}

// Arms of the box-drawing glyphs: up, down, left, right; 0 none, 1 single,
// 2 double.
struct Box {
    uint8_t code;
    int up, down, left, right;
};
constexpr Box kBoxes[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0}, {0xB7, 0, 2, 1, 0},
    {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0}, {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0},
    {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0}, {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1},
    {0xC2, 0, 1, 1, 1}, {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2}, {0xCB, 0, 2, 2, 2},
    {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2}, {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1},
    {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1}, {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2},
    {0xD6, 0, 2, 0, 1}, {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

// What an arm leaves on the edge it reaches, on the VGA: as a row byte for the
// top and bottom edges (columns 3-4, or 2-3 and 5-6), as a set of rows for the
// left and right edges (row 7, or rows 5 and 7).
constexpr uint8_t kAcross[3] = {0x00, 0x18, 0x36};
constexpr uint16_t kDown[3] = {0x0000, 0x0080, 0x00A0};

uint16_t ColumnRows(uint8_t code, int col) {
    uint16_t rows = 0;
    for (int r = 0; r < 16; ++r)
        if (BiosFont[code][r] >> (7 - col) & 1) rows = static_cast<uint16_t>(rows | 1 << r);
    return rows;
}

TEST(BiosFont, BoxLinesMeetAtEveryCellEdge) {
    for (const Box& b : kBoxes) {
        SCOPED_TRACE(testing::Message() << "glyph " << std::hex << int(b.code));
        EXPECT_EQ(BiosFont[b.code][0], kAcross[b.up]);
        EXPECT_EQ(BiosFont[b.code][15], kAcross[b.down]);
        EXPECT_EQ(ColumnRows(b.code, 0), kDown[b.left]);
        EXPECT_EQ(ColumnRows(b.code, 7), kDown[b.right]);
    }
}

TEST(BiosFont, PrintableGlyphsAreDrawnAndBlanksAreBlank) {
    auto dots = [](int code) {
        int n = 0;
        for (int r = 0; r < 16; ++r) n += std::popcount(BiosFont[code][r]);
        return n;
    };
    for (int code : {0x00, 0x20, 0xFF}) EXPECT_EQ(dots(code), 0) << std::hex << code;
    for (int code = 0x01; code < 0x100; ++code) {
        if (code != 0x20 && code != 0xFF) {
            EXPECT_GT(dots(code), 0) << std::hex << code;
        }
    }
}

// The VGA's 9-dot alternates: letters whose outer strokes move to the cell
// edge so that the blank ninth column does not crowd them.
TEST(BiosFont, NineDotAlternates) {
    std::vector<int> codes;
    const uint8_t* m = nullptr;
    for (int i = 0; i < BiosNineDotAlternateCount; ++i) {
        codes.push_back(BiosNineDotAlternates[i].code);
        if (BiosNineDotAlternates[i].code == 'M') m = BiosNineDotAlternates[i].rows;
    }
    const std::vector<int> vga = {0x1D, '0', 'M',  'T',  'V',  'W',  'X',  'Y',  'Z',  'm', 'v',
                                  'w',  'x', 0x91, 0x9B, 0x9D, 0x9E, 0xAB, 0xAC, 0xE8, 0xED};
    EXPECT_EQ(codes, vga);
    ASSERT_NE(m, nullptr);
    const uint8_t nine_dot_m[16] = {0x00, 0x00, 0xC3, 0xE7, 0xFF, 0xFF, 0xDB, 0xC3,
                                    0xC3, 0xC3, 0xC3, 0xC3, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(m, nine_dot_m, 16));
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// fontgen on the build's two fonts makes the build's table; fonts swapped, or
// a file that is no font, end it with an error and no table.
TEST(FontGen, MakesTheBuildsTableAndRefusesOtherCells) {
    // Under the build folder: new entries in /tmp would renumber the short
    // names other tests' directories have there.
    std::string tmpl = std::string(TARN_BINARY_DIR) + "/fontgen-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path dir = tmpl;
    std::ofstream(dir / "not-a-font.ttf") << "no font here";
    const std::string vga8 = TARN_VGA8_TTF, vga9 = TARN_VGA9_TTF, junk = (dir / "not-a-font.ttf").string();
    struct Case {
        std::string eight, nine;
        bool ok;
    };
    const Case cases[] = {{vga8, vga9, true}, {vga8, vga8, false}, {vga9, vga9, false}, {junk, vga9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eight + " " + c.nine);
        const std::filesystem::path out = dir / "font.cpp";
        std::filesystem::remove(out);
        const std::string cmd = std::string(TARN_BINARY_DIR) + "/fontgen " + c.eight + " " + c.nine + " " +
                                out.string() + " 2>/dev/null";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) == 0, c.ok);
        if (c.ok) {
            EXPECT_EQ(ReadAll(out),
                      ReadAll(std::filesystem::path(TARN_BINARY_DIR) / "gen" / "bios_font.cpp"));
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
