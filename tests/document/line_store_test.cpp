// The line store, the text cursor rules, the reading loop and the spinner,
// seen through whole loads of generated files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "document/ansi_loader.h"
#include "document/load_harness.h"
#include "platform/pc.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

struct PlainCase {
    const char* what;
    std::string bytes;
    int16_t line_count;
    int16_t row, column;             // cursor after the load
    std::vector<std::string> rows;  // expected leading rows of the store
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.what; }

class PlainText : public testing::TestWithParam<PlainCase> {};

// Plain text goes through both loaders alike as long as it holds no "@" or escape.
TEST_P(PlainText, PlacesCellsCountsLinesAndLeavesTheCursor) {
    const PlainCase& c = GetParam();
    for (Loader loader : {Loader::Ansi, Loader::Pcb}) {
        LoadHarness h;
        const LoadOutcome out = h.Load(loader, c.bytes);
        ASSERT_TRUE(out.loaded) << "exit " << out.exit_code;
        EXPECT_EQ(out.line_count, c.line_count);
        EXPECT_EQ(out.cursor.row, c.row);
        EXPECT_EQ(out.cursor.column, c.column);
        for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(out.Row(static_cast<int>(r) + 1), c.rows[r]) << "row " << r + 1;
        // Nothing below the expected rows.
        for (int r = static_cast<int>(c.rows.size()) + 1; r <= 1000; ++r) ASSERT_EQ(out.Row(r), "") << "row " << r;
        EXPECT_TRUE(out.TailsZero());
    }
}

const std::string k80(80, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainText,
    testing::Values(
        PlainCase{"empty", "", 0, 1, 1, {}},
        PlainCase{"one letter", "A", 1, 1, 2, {"A"}},
        PlainCase{"letter CR LF", "A\r\n", 1, 2, 1, {"A"}},
        PlainCase{"only CR", "\r", 0, 2, 1, {}},
        PlainCase{"LF ignored", "A\n\nB\n", 1, 1, 3, {"AB"}},
        PlainCase{"blank rows before text count", "\r\r\rX", 4, 4, 2, {"", "", "", "X"}},
        PlainCase{"blank rows after text do not", "X\r\n\r\n\r\n", 1, 4, 1, {"X"}},
        PlainCase{"80 then CR LF leaves a blank row", k80 + "\r\nB", 3, 3, 2, {k80, "", "B"}},
        PlainCase{"81st character wraps", k80 + "Y", 2, 2, 2, {k80, "Y"}},
        PlainCase{"exactly 80 waits at column 1 uncounted", k80, 1, 2, 1, {k80}},
        PlainCase{"controls are characters", std::string("\t\x01\x07\x08\x7f\xff", 6), 1, 1, 7,
                  {std::string("\t\x01\x07\x08\x7f\xff", 6)}}),
    [](const testing::TestParamInfo<PlainCase>& i) {
        std::string n = i.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(LineStore, PlainTextAttributeIsLightGrey) {
    LoadHarness h;
    const LoadOutcome out = h.Load(Loader::Ansi, "Hi");
    EXPECT_EQ(out.Attr(1, 1), 7);
    EXPECT_EQ(out.Attr(1, 2), 7);
    EXPECT_EQ(out.Attr(1, 3), 0);
}

// Rows past 1000 are counted but never stored; the four block tails stay zero.
TEST(LineStore, RowsPastTheStoreAreCountedAndDropped) {
    for (Loader loader : {Loader::Ansi, Loader::Pcb}) {
        LoadHarness h;
        std::string text;
        for (int r = 1; r <= 1200; ++r) text += std::string(80, static_cast<char>('A' + r % 26)) + "\r\n";
        const LoadOutcome out = h.Load(loader, text);
        ASSERT_TRUE(out.loaded);
        // Each full row wraps and then the CR adds a blank row: text row r lands on 2r-1.
        EXPECT_EQ(out.line_count, 2 * 1200 - 1);
        for (int r = 1; r <= 1000; ++r) {
            const std::string want = r % 2 ? std::string(80, static_cast<char>('A' + (r + 1) / 2 % 26)) : "";
            ASSERT_EQ(out.Row(r), want) << "row " << r;
        }
        EXPECT_TRUE(out.TailsZero());
    }
}

// A load that keeps a later window of rows stores those rows from line 0 on and
// counts lines as the viewer's load does; rows before and after the window only
// move the cursor. A cursor move back to row 1 must not write anywhere.
TEST(LineStore, AWindowLaterInTheDocumentKeepsThoseRows) {
    struct Case {
        int16_t first_row;
        int first_kept, last_kept;
    } cases[] = {{1001, 1001, 2000}, {1201, 1201, 2200}, {2000, 2000, 2400}};
    for (const Case& c : cases) {
        for (Loader loader : {Loader::Ansi, Loader::Pcb}) {
            LoadHarness h;
            std::string text;
            for (int r = 1; r <= 2400; ++r) text += std::to_string(r) + "\r\n";
            StoreFirstRow = c.first_row;
            const LoadOutcome out = h.Load(loader, text);
            StoreFirstRow = 1;
            ASSERT_TRUE(out.loaded);
            EXPECT_EQ(out.line_count, 2400);
            for (int line = 1; line <= 1000; ++line) {
                const int row = c.first_row + line - 1;
                ASSERT_EQ(out.Row(line), row <= c.last_kept ? std::to_string(row) : "") << "first " << c.first_row;
            }
            EXPECT_TRUE(out.TailsZero());
        }
    }
    LoadHarness h;
    StoreFirstRow = 1001;
    const LoadOutcome out = h.Load(Loader::Ansi, "top\x1b[1;1Hx");
    StoreFirstRow = 1;
    EXPECT_TRUE(out.AllZero());
}

TEST(LineStore, LineCountFollows1200ShortRows) {
    LoadHarness h;
    const LoadOutcome out = h.Load(Loader::Ansi, Repeat("ab\r\n", 1200));
    EXPECT_EQ(out.line_count, 1200);
    EXPECT_EQ(out.Row(1000), "ab");
    EXPECT_TRUE(out.TailsZero());
}

// Each block holds 250 rows; a row's cells start at (row mod 250) * 160.
TEST(LineStore, CellAddressesAcrossTheBlocks) {
    struct Case {
        int row, column, block, offset;
    };
    const Case cases[] = {{1, 1, 1, 0},         {1, 80, 1, 158},      {250, 80, 1, 39998},
                          {251, 1, 2, 0},       {500, 2, 2, 39842},   {501, 1, 3, 0},
                          {751, 40, 4, 78},     {1000, 80, 4, 39998}};
    for (const Case& c : cases) {
        LoadHarness h;
        const LoadOutcome out = h.Load(
            Loader::Ansi, "\x1b[" + std::to_string(c.row) + ";" + std::to_string(c.column) + "H\x1b[1;32mQ");
        ASSERT_TRUE(out.loaded);
        EXPECT_EQ(out.blocks[c.block][c.offset], 'Q') << c.row << "," << c.column;
        EXPECT_EQ(out.blocks[c.block][c.offset + 1], 10) << c.row << "," << c.column;
        int nonzero = 0;
        for (int b = 1; b <= 4; ++b)
            for (uint8_t v : out.blocks[b]) nonzero += v != 0;
        EXPECT_EQ(nonzero, 2);
        EXPECT_EQ(out.line_count, c.row);
    }
}

// Every load starts from an empty store, LineCount 0 and the start cursor.
TEST(LineStore, TheStoreIsClearedBetweenLoads) {
    for (Loader loader : {Loader::Ansi, Loader::Pcb}) {
        LoadHarness h;
        h.Write("FULL.ANS", "\x1b[1;31m\x1b[s" + Repeat(std::string(79, '#') + "\r\n", 1100) + "\x1b[3C");
        h.Write("EMPTY.ANS", "");
        const LoadOutcome out = h.Run(loader, "EMPTY.ANS", [&] { LoadAnsi(Text<255>("FULL.ANS")); });
        ASSERT_TRUE(out.loaded);
        EXPECT_TRUE(out.AllZero());
        EXPECT_EQ(out.line_count, 0);
        EXPECT_EQ(out.cursor.row, 1);
        EXPECT_EQ(out.cursor.column, 1);
        EXPECT_EQ(out.cursor.attribute, 7);
    }
}

// A load clears all 64001 bytes of every block, whatever was there before.
TEST(LineStore, EveryLoadWipesWholeBlocks) {
    for (Loader loader : {Loader::Ansi, Loader::Pcb}) {
        LoadHarness h;
        h.Write("EMPTY.ANS", "");
        h.Write("ONE.ANS", "x");
        auto dirty = [] {
            for (int b = 1; b <= 4; ++b) std::memset(LineStore[b], 0x5A, StoreBlockSize);
        };
        EXPECT_TRUE(h.Run(loader, "EMPTY.ANS", dirty).AllZero());
        const LoadOutcome one = h.Run(loader, "ONE.ANS", dirty);
        EXPECT_TRUE(one.TailsZero());
        EXPECT_EQ(one.Row(1), "x");
        EXPECT_EQ(one.Row(2), "");
    }
}

// The spinner ticks before every 500th byte, in red over the kept background,
// at column 1 of row 24, and leaves the console cursor just after it.
TEST(ScanFile, SpinnerTicksEvery500Bytes) {
    struct Case {
        int size;
        uint8_t shown;  // 0: the blank cell is left alone
    };
    const Case cases[] = {{0, 0},      {499, 0},     {500, '/'},   {999, '/'},   {1000, '-'},  {1500, '\\'},
                          {2000, '|'}, {2499, '|'}, {2500, '/'},  {3000, '-'},  {10000, '|'}, {10500, '/'},
                          {11111, '-'}};
    for (Loader loader : {Loader::Ansi, Loader::Pcb}) {
        for (const Case& c : cases) {
            LoadHarness h;
            const LoadOutcome out = h.Load(loader, std::string(static_cast<size_t>(c.size), 'z'));
            ASSERT_TRUE(out.loaded);
            if (c.shown == 0) {
                EXPECT_EQ(out.spinner_char, ' ') << c.size;
                EXPECT_EQ(out.spinner_attr, 0x17) << c.size;
                EXPECT_EQ(out.console_attr, 0x17) << c.size;
            } else {
                EXPECT_EQ(out.spinner_char, c.shown) << c.size;
                EXPECT_EQ(out.spinner_attr, 0x14) << c.size;
                EXPECT_EQ(out.console_attr, 0x14) << c.size;
                EXPECT_EQ(out.console_column, 2) << c.size;
                EXPECT_EQ(out.console_row, 24) << c.size;
            }
        }
    }
}

// The spinner starts again with the slash at every load.
TEST(ScanFile, SpinnerStartsOverAtEveryLoad) {
    LoadHarness h;
    h.Write("FIRST.ANS", std::string(1000, 'a'));
    h.Write("SECOND.ANS", std::string(500, 'b'));
    const LoadOutcome out = h.Run(Loader::Ansi, "SECOND.ANS", [] { LoadAnsi(Text<255>("FIRST.ANS")); });
    EXPECT_EQ(out.spinner_char, '/');
}

// Reading stops at the first short read: a file of whole chunks ends on a read
// of 0 bytes. One open and one close either way.
TEST(ScanFile, ReadsWholeChunksUntilAShortRead) {
    struct Case {
        Loader loader;
        int size, reads;
    };
    const Case cases[] = {{Loader::Ansi, 0, 1},     {Loader::Ansi, 9999, 1},  {Loader::Ansi, 10000, 2},
                          {Loader::Ansi, 10001, 2}, {Loader::Ansi, 30000, 4}, {Loader::Pcb, 0, 1},
                          {Loader::Pcb, 999, 1},    {Loader::Pcb, 1000, 2},   {Loader::Pcb, 1001, 2},
                          {Loader::Pcb, 5000, 6}};
    for (const Case& c : cases) {
        LoadHarness h;
        // A row of 79 and a line end per 81 bytes: the last character shows the whole file was read.
        std::string text;
        while (static_cast<int>(text.size()) < c.size) text += std::string(79, 'r') + "\r\n";
        text.resize(static_cast<size_t>(c.size));
        if (c.size > 0) text.back() = 'E';
        const LoadOutcome out = h.Load(c.loader, text);
        ASSERT_TRUE(out.loaded);
        EXPECT_EQ(out.dos_opens, 1);
        EXPECT_EQ(out.dos_reads, c.reads) << c.size;
        EXPECT_EQ(out.dos_closes, 1);
        if (c.size > 0) {
            const int row = (c.size - 1) / 81 + 1, column = (c.size - 1) % 81 + 1;
            EXPECT_EQ(out.Char(row, column), 'E') << c.size;
            EXPECT_EQ(out.line_count, row) << c.size;
        }
    }
}

// Ctrl-Z ends the text: nothing after it is interpreted, in its chunk or later
// ones, no further chunk is read, and the file is closed.
TEST(ScanFile, CtrlZEndsTheText) {
    struct Case {
        Loader loader;
        int at, size, reads;
    };
    const Case cases[] = {{Loader::Ansi, 0, 50, 1},       {Loader::Ansi, 40, 50, 1},
                          {Loader::Ansi, 15000, 40000, 2}, {Loader::Ansi, 9999, 20000, 1},
                          {Loader::Pcb, 40, 50, 1},        {Loader::Pcb, 1500, 5000, 2},
                          {Loader::Pcb, 1000, 5000, 2}};
    for (const Case& c : cases) {
        LoadHarness h;
        std::string text(static_cast<size_t>(c.size), 'k');
        text[static_cast<size_t>(c.at)] = 26;
        const LoadOutcome out = h.Load(c.loader, text);
        ASSERT_TRUE(out.loaded);
        EXPECT_EQ(out.dos_reads, c.reads) << c.at;
        EXPECT_EQ(out.dos_closes, 1);
        int placed = 0;
        for (int r = 1; r <= 1000; ++r) placed += static_cast<int>(out.Row(r).size());
        EXPECT_EQ(placed, c.at) << c.at;
        EXPECT_EQ(out.cursor.row, c.at / 80 + 1);
        EXPECT_EQ(out.cursor.column, c.at % 80 + 1);
    }
}

// A sequence or a code cut by a chunk boundary works as if it were whole.
TEST(ScanFile, ChunkBoundariesDoNotShow) {
    struct Case {
        Loader loader;
        int chunk;
        std::string code;
        uint8_t attr;
    };
    const Case cases[] = {{Loader::Ansi, 10000, "\x1b[1;44;33m", 0x1E}, {Loader::Ansi, 10000, "\x1b[8;12H", 7},
                          {Loader::Pcb, 1000, "@X1E", 0x1E}};
    for (const Case& c : cases) {
        const int len = static_cast<int>(c.code.size());
        for (int cut = 0; cut <= len; ++cut) {
            LoadHarness h;
            // Rows of 79 and a CR so that the text before the code ends at a known place.
            std::string text(static_cast<size_t>(c.chunk - cut), '.');
            text += c.code + "Z" + std::string(1200, '.');
            const LoadOutcome out = h.Load(c.loader, text);
            ASSERT_TRUE(out.loaded);
            const bool moves = c.code.back() == 'H';
            const int at = c.chunk - cut;  // characters placed before the code
            const int row = moves ? 8 : at / 80 + 1, column = moves ? 12 : at % 80 + 1;
            EXPECT_EQ(out.Char(row, column), 'Z') << c.code << " cut " << cut;
            EXPECT_EQ(out.Attr(row, column), c.attr) << c.code << " cut " << cut;
        }
    }
}

// The ANSI loader's failed open ends the program with the DOS code; the PCB
// loader's shows at its first read as 103 (file not open).
TEST(ScanFile, FailedOpens) {
    struct Case {
        Loader loader;
        const char* name;
        int code;
    };
    const Case cases[] = {{Loader::Ansi, "NOSUCH.ANS", 2}, {Loader::Ansi, "SUB", 5},
                          {Loader::Ansi, "NODIR\\X.ANS", 3}, {Loader::Pcb, "NOSUCH.PCB", 103},
                          {Loader::Pcb, "SUB", 103}};
    for (const Case& c : cases) {
        LoadHarness h;
        std::filesystem::create_directory(std::filesystem::path(h.dir()) / "SUB");
        const LoadOutcome out = h.Run(c.loader, c.name);
        EXPECT_FALSE(out.loaded) << c.name;
        EXPECT_EQ(out.exit_code, c.code) << c.name;
        EXPECT_EQ(out.dos_opens, 1) << c.name;
        EXPECT_EQ(out.dos_reads, 0) << c.name;
    }
}

// The open finds the file without the blanks the listing pads names with.
TEST(ScanFile, TrailingBlanksAreNotPartOfTheName) {
    LoadHarness h;
    h.Write("A.ANS", "ok");
    for (const char* name : {"A.ANS", "A.ANS   ", "A.ANS       "}) {
        const LoadOutcome out = h.Run(Loader::Ansi, name);
        ASSERT_TRUE(out.loaded) << "'" << name << "'";
        EXPECT_EQ(out.Row(1), "ok");
    }
}

// A read that DOS refuses ends the program with that read's code.
TEST(ScanFile, FailedReadEndsWithItsCode) {
    LoadHarness h;
    h.Write("A.ANS", "data");
    const int exit = h.Program([] {
        ScanOpen(Text<255>("A.ANS"), OpenCheckAtOnce);
        // Close every handle behind the reading loop's back, so its read meets an invalid handle.
        for (uint16_t handle = 5; handle < 40; ++handle) {
            Regs r;
            r.ax = 0x3E00;
            r.bx = handle;
            Interrupt(0x21, r);
        }
        uint8_t buffer[16];
        ScanRead(buffer, sizeof buffer);
    });
    EXPECT_EQ(exit, 6);
}

}  // namespace
