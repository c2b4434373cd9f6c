// The ANSI loader: cursor sequences, colours, the number rule, the line count
// and malformed sequences, as tables of file bytes and what they leave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/ansi_loader.h"
#include "document/load_harness.h"

namespace {

const std::string E = "\x1b[";

struct CursorCase {
    std::string bytes;
    int16_t row, column;
};

// Where the cursor ends up after a few sequences and nothing else.
TEST(AnsiLoader, CursorSequences) {
    const CursorCase cases[] = {
        // cursor position forms
        {E + "H", 1, 1},
        {E + "5H", 5, 1},
        {E + ";7H", 1, 7},
        {E + "3;7f", 3, 7},
        {E + "3;H", 3, 1},
        {E + ";H", 1, 1},
        {E + "0;0H", 0, 0},
        {E + "2000;100H", 2000, 100},
        {E + "-5;-3f", -5, -3},
        {E + "3;7;9H", 3, 0},  // the column text is "7;9"
        {E + "70000H", 4464, 1},
        {E + "40000H", -25536, 1},
        {E + "$1E;$eH", 30, 14},
        {E + " 4; 6H", 4, 6},
        {E + "4 ;6 H", 0, 0},
        // relative moves and their limits
        {E + "A", 1, 1},
        {E + "5;5H" + E + "2A", 3, 5},
        {E + "5;5H" + E + "9A", 1, 5},
        {E + "5;5H" + E + "0A", 5, 5},
        {E + "5;5H" + E + "-3A", 8, 5},
        {E + "5;5H" + E + "-32768A", 1, 5},  // 5 + 32768 wraps below 1
        {E + "B", 2, 1},
        {E + "3B" + E + "B", 5, 1},
        {E + "5H" + E + "-3B", 2, 1},
        {E + "32767B", -32768, 1},
        {E + "2000;1H" + E + "0B", 2000, 1},
        {E + "5;5H" + E + "99C", 5, 80},
        {E + "5;5H" + E + "C", 5, 6},
        {E + "5;5H" + E + "0C", 5, 5},
        {E + "5;5H" + E + "-9C", 5, -4},      // no lower limit going right
        {E + "5;5H" + E + "32767C", 5, -32764},  // wraps past 32767, stays below 80
        {E + "5;5H" + E + "9D", 5, 1},
        {E + "5;5H" + E + "D", 5, 4},
        {E + "5;5H" + E + "-100D", 5, 80 + 25},  // no upper limit going left
        {E + "5;5H" + E + "-32768D", 5, 1},      // 5 + 32768 wraps below 1
        {E + "5;90H" + E + "C", 5, 80},
        {E + "5;5H" + E + "1;2C", 5, 5},  // the whole text "1;2" counts: 0
        // clear screen homes only
        {E + "9;9H" + E + "2J", 1, 1},
        {E + "9;9H" + E + "J", 1, 1},
        // save and restore
        {E + "5;6H" + E + "s" + E + "H" + E + "u", 5, 6},
        {E + "5;6H" + E + "s" + E + "7;8H" + E + "s" + E + "H" + E + "u", 7, 8},
        {E + "5;6H" + E + "u", 5, 6},  // no save in this load: the cursor stays
        // sequences without effect
        {E + "5;6H" + E + "2K" + E + "?7h" + E + "?7l" + E + "1p" + E + "4@" + E + "\x0e", 5, 6},
        {"\x1b" "5H", 1, 1},  // no "[" after the escape
    };
    for (const CursorCase& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Ansi, c.bytes);
        ASSERT_TRUE(out.loaded);
        EXPECT_EQ(out.cursor.row, c.row) << c.bytes.substr(1);
        EXPECT_EQ(out.cursor.column, c.column) << c.bytes.substr(1);
        EXPECT_TRUE(out.AllZero()) << c.bytes.substr(1);
    }
}

TEST(AnsiLoader, SavedPositionDoesNotOutliveTheLoad) {
    LoadHarness h;
    h.Write("FIRST.ANS", E + "9;9H" + E + "s");
    h.Write("SECOND.ANS", E + "3;4H" + E + "u");
    const LoadOutcome out = h.Run(Loader::Ansi, "SECOND.ANS", [] { LoadAnsi(Text<255>("FIRST.ANS")); });
    EXPECT_EQ(out.cursor.row, 3);
    EXPECT_EQ(out.cursor.column, 4);
}

TEST(AnsiLoader, ClearScreenOverwritesFromTheTopAndKeepsTheRest) {
    LoadHarness h;
    const LoadOutcome out = h.Load(Loader::Ansi, "ABCDEF\r\nGHI" + E + "2JXY");
    EXPECT_EQ(out.Row(1), "XYCDEF");
    EXPECT_EQ(out.Row(2), "GHI");
    EXPECT_EQ(out.line_count, 2);
}

// Outside the store a character is dropped and the cursor still advances.
TEST(AnsiLoader, CharactersOutsideTheStoreAreDropped) {
    struct Case {
        std::string bytes;
        int16_t row, column, line_count;
    };
    const Case cases[] = {
        {E + "0;5HXY", 0, 7, 0},
        {E + "5;0HX", 5, 1, 0},
        {E + "5;-2HXYZW", 5, 2, 5},  // the fourth lands on column 1 and leaves it at 2
        {E + "5;81HX", 6, 1, 0},     // past column 80 the cursor wraps at once
        {E + "1001;1HX", 1001, 2, 1001},
        {E + "-3;1HX", -3, 2, 0},
        {E + "32767;80HX", -32768, 1, 0},  // the wrap of the row goes negative
        {E + "32767;79HX", 32767, 80, 32767},
    };
    for (const Case& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Ansi, c.bytes);
        ASSERT_TRUE(out.loaded);
        EXPECT_EQ(out.cursor.row, c.row) << c.bytes.substr(1);
        EXPECT_EQ(out.cursor.column, c.column) << c.bytes.substr(1);
        EXPECT_EQ(out.line_count, c.line_count) << c.bytes.substr(1);
        if (c.bytes == E + "5;-2HXYZW") {
            EXPECT_EQ(out.Char(5, 1), 'W');
        } else {
            EXPECT_TRUE(out.AllZero()) << c.bytes.substr(1);
        }
    }
}

struct ColourCase {
    std::string sgr;  // what follows "ESC [" up to and with the command
    uint8_t attr;     // of the next character placed
};

// Colour setting from the start state (light grey on black), then one character.
TEST(AnsiLoader, ColourSetting) {
    const ColourCase cases[] = {
        {"m", 7},
        {"0m", 7},
        {"1;33m", 14},
        {"33;1m", 14},
        {"7m", 112},
        {"1;7m", 248},
        {"1;5;7m", 120},  // 376 keeps its low 8 bits
        {"4m", 112},
        {"4;4m", 7},
        {"8m", 0},
        {"44;8m", 0x11},
        {"38m", 7},
        {"39m", 7},
        {"22m", 7},
        {"31m", 4},
        {"32m", 2},
        {"34m", 1},
        {"36m", 3},
        {"37;40m", 7},
        {"41m", 0x47},
        {"43m", 0x67},
        {"45m", 0x57},
        {"1m", 15},
        {"5m", 0x87},
        {"1;31m", 12},
        {"1;0m", 7},
        {"1;;31m", 4},  // the empty parameter is 0 and resets
        {"1;5;44;0m", 7},
        {"1;30;8m", 8},  // bold sets bit 3 of the foreground after every parameter
        {"1;44;7m", 0xF9},
        {"$1Fm", 4},
        {"+31m", 4},
        {" 31m", 4},
        {"31 m", 7},  // trailing blank: 0, a reset
        {"031m", 4},
        {"65567m", 4},  // 65567 keeps 31 in its low 16 bits
        {"2147483679m", 7},  // out of range: 0
        {"x31m", 7},
    };
    for (const ColourCase& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Ansi, E + c.sgr + "Q");
        ASSERT_TRUE(out.loaded);
        EXPECT_EQ(out.Char(1, 1), 'Q') << c.sgr;
        EXPECT_EQ(out.Attr(1, 1), c.attr) << c.sgr;
        EXPECT_EQ(out.cursor.attribute & 0xFF, c.attr) << c.sgr;
    }
}

// Colour state carries from one sequence to the next: bold and blink stay on.
TEST(AnsiLoader, ColourStateCarriesOver) {
    struct Case {
        std::string bytes;
        uint8_t attr;
    };
    const Case cases[] = {
        {E + "1m" + E + "31m", 12},
        {E + "5m" + E + "34m", 0x81},
        {E + "1;44m" + E + "0m", 7},
        {E + "31m" + E + "7m" + E + "7m", 4},
        {E + "1m" + E + "7m" + E + "7m", 0x8F},  // the kept bit 3 goes into the background and back
    };
    for (const Case& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Ansi, c.bytes + "Q");
        EXPECT_EQ(out.Attr(1, 1), c.attr) << c.bytes.substr(1);
    }
}

// The line-count rule sees a sequence's move only at the next byte that is not
// a line end or Ctrl-Z.
TEST(AnsiLoader, LineCountAfterAMove) {
    struct Case {
        std::string bytes;
        int16_t line_count;
    };
    const std::string text = "one\r\ntwo\r\nthree\r\n";
    const Case cases[] = {
        {text + E + "10;5H", 3},
        {text + E + "10;5H\r\n", 3},
        {text + E + "10;5H\x1a" + E + "0m", 3},
        {text + E + "10;5H" + E + "0m", 10},
        {text + E + "10;1H" + E + "0m", 3},  // column 1 does not count
        {text + E + "10;5H" + E + "1;1H", 10},
        {text + E + "10;5Hx", 10},
        {E + "20;2H" + E + "m" + E + "5;5Hx", 20},  // never decreases
        {E + "20B" + E + "5C" + E + "m", 21},
    };
    for (const Case& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Ansi, c.bytes);
        EXPECT_EQ(out.line_count, c.line_count) << c.bytes;
    }
}

TEST(AnsiLoader, LineEndsInsideASequence) {
    LoadHarness h;
    // The CR starts row 2 and the sequence goes on to set red; the LF is ignored.
    const LoadOutcome out = h.Load(Loader::Ansi, "AB" + E + "3\r1mX" + E + "4\n4mY");
    EXPECT_EQ(out.Row(1), "AB");
    EXPECT_EQ(out.Char(2, 1), 'X');
    EXPECT_EQ(out.Attr(2, 1), 4);
    EXPECT_EQ(out.Char(2, 2), 'Y');
    EXPECT_EQ(out.Attr(2, 2), 0x14);
}

// An escape without "[" swallows text up to the next ending character.
TEST(AnsiLoader, EscapeWithoutBracketSwallowsText) {
    struct Case {
        std::string bytes;
        std::string row1;
    };
    const Case cases[] = {
        {"\x1bxyz hello", "ello"},
        {"ab\x1bqqq\x1b[31mcd", "abcd"},  // a second escape starts over
        {"\x1b" "7;1mZ", "Z"},
        {"a\x1b\x1b[1Cb", "a b"},
    };
    for (const Case& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Ansi, c.bytes);
        std::string row = out.Row(1);
        for (char& ch : row)
            if (ch == 0) ch = ' ';
        EXPECT_EQ(row, c.row1) << c.bytes.substr(1);
    }
    LoadHarness h;
    EXPECT_EQ(h.Load(Loader::Ansi, "\x1b" "7;1mZ").Attr(1, 1), 7);
}

// Characters past the 255th of a sequence are dropped and the sequence then
// does nothing, though it still ends at its ending character.
TEST(AnsiLoader, LongSequences) {
    struct Case {
        std::string bytes;
        int16_t row;
    };
    const Case cases[] = {
        {E + std::string(251, '0') + "5H", 5},  // 255 characters with the H
        {E + std::string(252, '0') + "5H", 1},  // 256: the H is dropped
        {E + std::string(300, '1') + "H", 1},
        {E + std::string(400, ';') + "m" + E + "7H", 7},
    };
    for (const Case& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(Loader::Ansi, c.bytes + "X");
        EXPECT_EQ(out.cursor.row, c.row) << c.bytes.size();
        EXPECT_EQ(out.Char(c.row, 1), 'X') << c.bytes.size();
        EXPECT_EQ(out.Attr(c.row, 1), 7) << c.bytes.size();
    }
}

TEST(AnsiLoader, UnfinishedEscapeHidesTheRest) {
    LoadHarness h;
    const LoadOutcome out = h.Load(Loader::Ansi, "AB" + E + "12;34xyz" + std::string(30000, 'w') + "\r\nextra");
    EXPECT_EQ(out.Row(1), "AB");
    EXPECT_EQ(out.Row(2), "");
    EXPECT_EQ(out.line_count, 1);
}

// A sequence still open when the file ends has no effect.
TEST(AnsiLoader, OpenSequenceAtTheEnd) {
    LoadHarness h;
    const LoadOutcome out = h.Load(Loader::Ansi, "A" + E + "5;5");
    EXPECT_EQ(out.cursor.row, 1);
    EXPECT_EQ(out.cursor.column, 2);
}

TEST(AnsiLoader, NumberRule) {
    struct Case {
        const char* text;
        int16_t value;
    };
    const Case cases[] = {
        {"5", 5},
        {"  5", 5},
        {" -5", -5},
        {"5 ", 0},
        {"", 0},
        {" ", 0},
        {"+", 0},
        {"-", 0},
        {"- 5", 0},
        {"5-", 0},
        {"1a", 0},
        {"+5", 5},
        {"-5", -5},
        {"007", 7},
        {"000000000000000000007", 7},
        {"32767", 32767},
        {"32768", -32768},
        {"65536", 0},
        {"65537", 1},
        {"2147483647", -1},
        {"-2147483647", 1},
        {"-2147483648", 0},
        {"2147483649", 0},   // out of range (kept would give 1)
        {"-2147483649", 0},  // out of range (kept would give -1)
        {"99999999999999999999", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"$aBcD", static_cast<int16_t>(0xABCD)},
        {"-$10", -16},
        {"+$10", 16},
        {" $10", 16},
        {"$", 0},
        {"$G", 0},
        {"$FFFFFFFF", -1},
        {"$0000000001F", 31},
        {"$100000001", 0},  // past 32 bits (kept would give 1)
        {"-$FFFFFFFF", 1},
        {"$ 1", 0},
        {"$-1", 0},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(std::strlen(c.text));
        EXPECT_EQ(ParamNumber(reinterpret_cast<const uint8_t*>(c.text), n), c.value) << "'" << c.text << "'";
    }
}

TEST(AnsiLoader, ParameterLists) {
    struct Case {
        const char* list;
        int16_t k, value;
    };
    const Case cases[] = {
        {"m", 1, 0},       {"5m", 1, 5},      {"1;33m", 1, 1},  {"1;33m", 2, 33}, {";5m", 1, 0},
        {";5m", 2, 5},     {"5;m", 2, 0},     {"1;2;3m", 3, 3}, {"1;2;3m", 2, 2}, {"12m", 2, 12},
        {"1;2m", 5, 2},    {"", 1, 0},        {";;;m", 4, 0},   {"7 ;8m", 1, 0},  {"7; 8m", 2, 8},
        {"-1;-2m", 2, -2}, {"3", 1, 0},       // the last character is always taken as the command
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NthParam(Text<255>(c.list), c.k), c.value) << c.list << " #" << c.k;
    }
    struct Count {
        const char* text;
        int16_t n;
    };
    for (const Count& c : {Count{"", 0}, Count{"m", 0}, Count{"1;2m", 1}, Count{";;;;", 4}, Count{"a;b;c;d;e", 4}})
        EXPECT_EQ(CountSemicolons(Text<255>(c.text)), c.n) << c.text;
}

}  // namespace
