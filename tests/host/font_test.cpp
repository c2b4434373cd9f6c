// The font the screen shows: box lines meet their neighbours at the cell
// edges, blocks and shades have their exact shapes, printable glyphs are drawn
// and the blank ones are blank.
#include <gtest/gtest.h>

#include <bit>

#include "platform/bios_font.h"

namespace {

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

// What an arm leaves on the edge it reaches: as a row byte for the top and
// bottom edges (columns 3-4, or 1-2 and 5-6), as a set of rows for the left and
// right edges (rows 7-8, or 5-6 and 9-10).
constexpr uint8_t kAcross[3] = {0x00, 0x18, 0x66};
constexpr uint16_t kDown[3] = {0x0000, 0x0180, 0x0660};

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

TEST(BiosFont, BlocksAndShades) {
    for (int r = 0; r < 16; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        EXPECT_EQ(BiosFont[0xDB][r], 0xFF);
        EXPECT_EQ(BiosFont[0xDC][r], r >= 8 ? 0xFF : 0x00);
        EXPECT_EQ(BiosFont[0xDF][r], r < 8 ? 0xFF : 0x00);
        EXPECT_EQ(BiosFont[0xDD][r], 0xF0);
        EXPECT_EQ(BiosFont[0xDE][r], 0x0F);
        // 25, 50 and 75 % of the dots, the dark shade the light one inverted,
        // repeating every two rows so that cells stacked continue the pattern.
        EXPECT_EQ(std::popcount(BiosFont[0xB0][r]), 2);
        EXPECT_EQ(std::popcount(BiosFont[0xB1][r]), 4);
        EXPECT_EQ(BiosFont[0xB2][r], static_cast<uint8_t>(~BiosFont[0xB0][r]));
        for (uint8_t shade : {0xB0, 0xB1})
            EXPECT_EQ(BiosFont[shade][r], BiosFont[shade][(r + 2) % 16]) << int(shade);
        EXPECT_NE(BiosFont[0xB1][r], BiosFont[0xB1][(r + 1) % 16]);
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

}  // namespace
