// The PCB loader: colour codes, malformed codes, line ends inside codes, and the
// digit rule, as tables of file bytes and the cells they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/load_harness.h"
#include "document/pcb_loader.h"

namespace {

struct StoredCell {
    int row, column;
    uint8_t ch, attr;
};

// A cell not listed must be zero in both bytes, so a case also fails on anything stored in the
// wrong place.
struct PcbCase {
    const char* what;
    std::string bytes;
    std::vector<StoredCell> cells;  // every non-empty cell of the store
    int16_t line_count;
};

TEST(PcbLoader, ColourCodes) {
    // The code sits between columns 79 and 80. Since it takes no cell, 'j' still fills column 80
    // and 'k' is the first to wrap to row 2.
    std::vector<StoredCell> wrapped;
    for (int c = 1; c <= 79; ++c) wrapped.push_back({1, c, '.', 7});
    wrapped.push_back({1, 80, 'j', 30});
    wrapped.push_back({2, 1, 'k', 30});
    const PcbCase cases[] = {
        {"white on black", "@X0FA", {{1, 1, 'A', 15}}, 1},
        {"yellow on blue", "@X1EA", {{1, 1, 'A', 30}}, 1},
        {"background 8 sets the blink bit", "@X8FA", {{1, 1, 'A', 143}}, 1},
        {"lower-case digit", "@X1eA", {{1, 1, 'A', 62}}, 1},
        {"second character unchecked", "@Z12A", {{1, 1, 'A', 18}}, 1},
        {"double at", "@@X0F", {{1, 1, 'F', 16}}, 1},
        {"text keeps colours up to the next code",
         "a@X1Eb@X0Fc",
         {{1, 1, 'a', 7}, {1, 2, 'b', 30}, {1, 3, 'c', 15}},
         1},
        {"e-mail address",
         "me@host.com",
         {{1, 1, 'm', 7}, {1, 2, 'e', 7}, {1, 3, 't', 188}, {1, 4, '.', 188}, {1, 5, 'c', 188},
          {1, 6, 'o', 188}, {1, 7, 'm', 188}},
         1},
        {"at inside an open code is collected", "@X@1EZ", {{1, 1, 'E', 1}, {1, 2, 'Z', 1}}, 1},
        {"blank digit wraps", "@X 0A", {{1, 1, 'A', 0}}, 1},
        {"unfinished code at the end", "A@X0", {{1, 1, 'A', 7}}, 1},
        {"lone at at the end", "AB@", {{1, 1, 'A', 7}, {1, 2, 'B', 7}}, 1},
        {"CR completes the code at the next byte", "@X0\r\nFG", {{2, 1, 'G', 221}}, 2},
        {"two CRs in a code", "@X\r\r12", {{3, 1, '2', 173}}, 3},
        {"Ctrl-Z inside a code still ends the text", "@X\x1a" "AB", {}, 0},
        {"escape is a character",
         "\x1b[31mA",
         {{1, 1, 27, 7}, {1, 2, '[', 7}, {1, 3, '3', 7}, {1, 4, '1', 7}, {1, 5, 'm', 7}, {1, 6, 'A', 7}},
         1},
        {"a code takes no column", std::string(79, '.') + "@X1Ejk", wrapped, 2},
    };
    for (const PcbCase& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Pcb, c.bytes);
        ASSERT_TRUE(out.loaded) << c.what;
        EXPECT_EQ(out.line_count, c.line_count) << c.what;
        // Whole expected blocks are built and compared, index 0 staying unused as in LoadOutcome.
        std::vector<uint8_t> want[5];
        for (int b = 1; b <= 4; ++b) want[b].assign(StoreBlockSize, 0);
        for (const StoredCell& s : c.cells) {
            // Rows and columns count from 1: row 2, column 1 is block 1 at offset 160, and row 251
            // would be block 2 at offset 0.
            const int b = (s.row - 1) / 250 + 1, off = ((s.row - 1) % 250) * 160 + (s.column - 1) * 2;
            want[b][off] = s.ch;
            want[b][off + 1] = s.attr;
        }
        for (int b = 1; b <= 4; ++b) EXPECT_EQ(out.blocks[b], want[b]) << c.what << " block " << b;
    }
}

// The code's place is free: a code on a later row or past the store works alike.
TEST(PcbLoader, CodesKeepTheCursorRules) {
    LoadHarness h;
    std::string text;
    // The store has 4 * 250 = 1000 rows, so the last four lines fall past it. They must still be
    // counted, yet leave nothing behind the rows of a block.
    for (int r = 0; r < 1004; ++r) text += "@X1Er\r\n";
    // This code ends the file with no character after it, so only the cursor's attribute can show
    // that it took effect.
    text += "@X0F";
    const LoadOutcome out = h.Load(Loader::Pcb, text);
    ASSERT_TRUE(out.loaded);
    EXPECT_EQ(out.line_count, 1004);
    EXPECT_EQ(out.cursor.attribute, 15);
    EXPECT_EQ(out.Char(1000, 1), 'r');
    EXPECT_EQ(out.Attr(1000, 1), 30);
    EXPECT_TRUE(out.TailsZero());
}

// The expected values follow one rule, in 8 bits: characters up to '@' less 48, those from 'A' on
// less 55. So ':' is 10, a blank is 32 - 48 = -16 or 240, and 'a' is 97 - 55 = 42.
TEST(PcbLoader, HexDigit) {
    struct Case {
        uint8_t c, digit;
    };
    const Case cases[] = {{'0', 0},   {'9', 9},   {'A', 10}, {'F', 15},  {'a', 42},  {'f', 47},
                          {'X', 33},  {' ', 240}, {'@', 16}, {13, 221},  {0, 208},   {255, 200},
                          {'G', 16}, {':', 10}};
    for (const Case& c : cases) EXPECT_EQ(HexDigit(c.c), c.digit) << int(c.c);
}

}  // namespace
