// The text console: cells, cursor, wrap and scroll for each kind of byte, the
// attribute rules, the start rule, key reads and the Ctrl+Break end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fake_host.h"
#include "platform/pc.h"
#include "platform/trace.h"
#include "platform/vga_state.h"

namespace {

// The index counts cells row by row from (1,1) and doubles them, so column 3 of row 4 is (3 * 80 +
// 2) * 2 = 484. Reading the plane itself checks what reached video memory, independently of the
// console's own calls.
uint8_t CellChar(int column, int row) {
    return Vga().planes[0][((row - 1) * 80 + column - 1) * 2];
}
// Attributes sit in plane 1 at the same even index as their character: the byte written at the odd
// address off + 1 in the B800 segment is found here at off.
uint8_t CellAttr(int column, int row) {
    return Vga().planes[1][((row - 1) * 80 + column - 1) * 2];
}

// Trailing blanks are cut, so a blank row gives "", but leading blanks stay: "ok" written at
// column 3 reads back as two spaces and "ok".
std::string RowText(int row) {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(CellChar(c, row));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Every row shows its own letter in an attribute of its own, so that a scroll
// or a stray write shows.
void FillMarked() {
    for (int row = 1; row <= 25; ++row)
        for (int c = 1; c <= 80; ++c) {
            const uint16_t off = static_cast<uint16_t>(((row - 1) * 80 + c - 1) * 2);
            // Row 1 gets 'a' in attribute 1, row 25 gets 'y' in attribute 25 (0x19). No row's
            // attribute equals the 0x1E the cases write with, so a cell touched by mistake cannot
            // pass for an untouched one.
            WriteByte(0xB800, off, static_cast<uint8_t>('a' + row - 1));
            WriteByte(0xB800, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(row));
        }
}

// Settings() is shared by the whole test program. Saving and restoring it around each test keeps a
// changed start_mode from leaking into the next one.
class Console : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Settings(); }
    void TearDown() override { Settings() = saved_; }
    PcSettings saved_;
};

TEST_F(Console, WritesMoveTheCursorWrapAndScroll) {
    struct Cell {
        int column, row;
        uint8_t ch;
    };
    // Start position, bytes to write and expected end position, counted from 1. The cells list
    // where a glyph must stand at the end, after any scroll: 'Z' written at (80,25) is expected at
    // (80,24).
    struct Case {
        const char* name;
        int column, row;
        std::string bytes;
        int end_column, end_row;
        std::vector<Cell> cells;  // with the current attribute
        bool scrolled;
    } cases[] = {
        {"letters", 1, 1, "AB", 3, 1, {{1, 1, 'A'}, {2, 1, 'B'}}, false},
        {"carriage return", 10, 5, "\r", 1, 5, {}, false},
        {"line feed keeps the column", 10, 5, "\n", 10, 6, {}, false},
        {"backspace", 5, 3, "\b", 4, 3, {}, false},
        {"backspace stops at column 1", 1, 3, "\b\b", 1, 3, {}, false},
        {"bell shows nothing", 7, 7, "\a", 7, 7, {}, false},
        {"other control bytes are glyphs", 1, 2, std::string("\t\x1b\x00\x1a", 4), 5, 2,
         {{1, 2, 9}, {2, 2, 0x1B}, {3, 2, 0}, {4, 2, 0x1A}}, false},
        {"past column 80 to the next row", 80, 1, "XY", 2, 2, {{80, 1, 'X'}, {1, 2, 'Y'}}, false},
        {"line feed on row 25 scrolls", 7, 25, "\n", 7, 25, {}, true},
        {"wrap on row 25 scrolls", 80, 25, "Z", 1, 25, {{80, 24, 'Z'}}, true},
        {"end a line", 40, 10, "\r\n", 1, 11, {}, false},
        {"high bytes are glyphs", 3, 4, "\xB0\xDB\xFF", 6, 4, {{3, 4, 0xB0}, {4, 4, 0xDB}, {5, 4, 0xFF}}, false},
    };
    for (const Case& c : cases) {
        FakeHost host;
        RunPc(host, [&] {
            ConsoleStart();
            // The marks go in after ConsoleStart, which takes its attribute from the screen; the
            // colour calls below then make the current attribute 1 * 16 + 14 = 0x1E.
            FillMarked();
            SetTextColor(14);
            SetTextBackground(1);
            MoveCursor(static_cast<int16_t>(c.column), static_cast<int16_t>(c.row));
            // The case that holds just CR and LF stands for EndLine, so that call is checked
            // against the same table as the plain writes.
            if (std::string(c.bytes) == "\r\n") {
                EndLine();
            } else {
                // The length is passed explicitly because one case has a zero byte in the middle,
                // which would end a C string early.
                WriteText(reinterpret_cast<const uint8_t*>(c.bytes.data()), static_cast<int>(c.bytes.size()));
            }
            EXPECT_EQ(CursorColumn(), c.end_column) << c.name;
            EXPECT_EQ(CursorRow(), c.end_row) << c.name;
            for (const Cell& cell : c.cells) {
                EXPECT_EQ(CellChar(cell.column, cell.row), cell.ch) << c.name;
                EXPECT_EQ(CellAttr(cell.column, cell.row), 0x1E) << c.name;
            }
            // Everything else as it was, one row higher after a scroll, and a
            // blank last row in the current attribute.
            for (int row = 1; row <= 25; ++row) {
                for (int col = 1; col <= 80; ++col) {
                    bool written = false;
                    for (const Cell& cell : c.cells) written |= cell.column == col && cell.row == row;
                    if (written) continue;
                    // After a scroll, row 24 must show the old row 25 ('y', attribute 25). Row 25
                    // has source 26, beyond the marks, and so must be blank in 0x1E.
                    const int source = c.scrolled ? row + 1 : row;
                    const uint8_t ch = source <= 25 ? static_cast<uint8_t>('a' + source - 1) : ' ';
                    const uint8_t attr = source <= 25 ? static_cast<uint8_t>(source) : 0x1E;
                    // A failed ASSERT leaves only the lambda, so a case reports its first wrong
                    // cell instead of up to 2000, and the next case still runs.
                    ASSERT_EQ(CellChar(col, row), ch) << c.name << " at " << col << "," << row;
                    ASSERT_EQ(CellAttr(col, row), attr) << c.name << " at " << col << "," << row;
                }
            }
            // The hardware cursor address counts cells, not bytes: column 3 of row 1 is address 2.
            EXPECT_EQ(Vga().cursor_address, (c.end_row - 1) * 80 + c.end_column - 1);
        });
    }
}

TEST_F(Console, TextWritesAndCursorGoThroughTheBios) {
    FakeHost host;
    RunPc(host, [] {
        ConsoleStart();
        // Tracing starts after ConsoleStart, so the interrupts made at start are not counted among
        // those of the move and the write.
        TraceStart();
        MoveCursor(3, 4);
        WriteText("ok");
        const std::vector<TraceEntry> trace = TraceStop();
        std::vector<uint16_t> int10;
        for (const TraceEntry& e : trace)
            if (e.kind == TraceEntry::Int && e.where == 0x10) int10.push_back(e.value >> 8);
        ASSERT_FALSE(int10.empty());
        // The high byte of AX is the BIOS function, and 02h sets the cursor. The move must begin
        // with it and the text write must end with it, leaving the BIOS cursor behind the last
        // character.
        EXPECT_EQ(int10.front(), 0x02);
        EXPECT_EQ(int10.back(), 0x02);
        EXPECT_EQ(ReadWord(0x40, 0x50), 0x0304);  // row 3, column 4 counted from 0
        EXPECT_EQ(RowText(4), "  ok");
    });
}

TEST_F(Console, MovingOutsideTheScreenIsIgnored) {
    FakeHost host;
    RunPc(host, [] {
        ConsoleStart();
        MoveCursor(10, 10);
        // Each of the first four pairs is one step past a single edge, with the other coordinate
        // valid. The cursor must stay at (10,10) on both axes: a bad coordinate cancels the whole
        // move and is not clamped.
        for (auto [c, r] : {std::pair<int16_t, int16_t>{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, -1}}) {
            MoveCursor(c, r);
            EXPECT_EQ(CursorColumn(), 10);
            EXPECT_EQ(CursorRow(), 10);
        }
        MoveCursor(80, 25);
        EXPECT_EQ(CursorColumn(), 80);
        EXPECT_EQ(CursorRow(), 25);
    });
}

TEST_F(Console, AttributeRules) {
    // A text colour replaces everything but the background bits: 0x9F with colour 2 gives (0x9F
    // AND 70h) OR 2 = 0x12, losing blink. A background replaces just those bits: 0x8F with
    // background 7 gives 0xFF, keeping blink.
    struct Case {
        uint8_t before;
        bool background;
        uint8_t colour;
        uint8_t after;
    } cases[] = {
        {0x07, false, 14, 0x0E}, {0x9F, false, 2, 0x12},  {0xF0, false, 15, 0x7F}, {0x8C, false, 0, 0x00},
        {0x07, true, 1, 0x17},   {0x8F, true, 7, 0xFF},   {0x9E, true, 0, 0x8E},   {0x70, true, 3, 0x30},
    };
    for (const Case& c : cases) {
        FakeHost host;
        RunPc(host, [&] {
            // Start on a cell of attribute `before` (the blink bit is dropped at
            // start, so set it through the colour calls where needed).
            WriteByte(0xB800, 1, c.before);
            ConsoleStart();
            if (c.before & 0x80) {
                SetTextBackground(static_cast<uint8_t>((c.before >> 4) & 7));
                // (attribute AND 70h) OR colour may set the blink bit.
                SetTextColor(static_cast<uint8_t>(0x80 | (c.before & 0x0F)));
            }
            // The rows mean nothing unless the attribute really starts at `before`, so a failed
            // setup stops the case here.
            ASSERT_EQ(TextAttribute(), c.before);
            if (c.background) {
                SetTextBackground(c.colour);
            } else {
                SetTextColor(c.colour);
            }
            EXPECT_EQ(TextAttribute(), c.after) << std::hex << int(c.before) << " " << int(c.colour);
            WriteChar('q');
            EXPECT_EQ(CellAttr(1, 1), c.after);
            ClearScreen();
            // The far corner shows that the clear reaches the last cell; (1,1), which held the
            // 'q', shows that written text goes too.
            EXPECT_EQ(CellChar(80, 25), ' ');
            EXPECT_EQ(CellAttr(80, 25), c.after);
            EXPECT_EQ(CellAttr(1, 1), c.after);
            EXPECT_EQ(CursorColumn(), 1);
            EXPECT_EQ(CursorRow(), 1);
        });
    }
}

TEST_F(Console, StartKeepsTextModesAndTakesTheAttributeAtTheCursor) {
    struct Case {
        uint8_t start_mode;
        uint8_t cell_attr;
        uint8_t attr;
        bool mode_set;
    } cases[] = {
        {0x03, 0x1E, 0x1E, false},
        {0x03, 0x9E, 0x1E, false},  // blink cleared
        {0x13, 0x00, 0x07, true},
        {0x12, 0x00, 0x07, true},
    };
    for (const Case& c : cases) {
        // The mode has to be chosen before RunPc, since the machine is already in it when the
        // program body begins.
        Settings().start_mode = c.start_mode;
        FakeHost host;
        RunPc(host, [&] {
            EXPECT_EQ(Vga().mode, c.start_mode);
            // The cell under a cursor that is not at the corner.
            Regs r;
            // BIOS function 02h with the row in DH and the column in DL, counted from 0: row 10,
            // column 5. The attribute byte written below belongs to that same cell.
            r.ax = 0x0200;
            r.dx = 0x0A05;
            Interrupt(0x10, r);
            WriteByte(0xB800, (10 * 80 + 5) * 2 + 1, c.cell_attr);
            TraceStart();
            ConsoleStart();
            bool set = false;
            // AX = 0003h on interrupt 10h is a request for mode 3. It must appear from the
            // graphics modes and must not from text mode 3, where it would wipe the screen and the
            // attribute to be picked up.
            for (const TraceEntry& e : TraceStop()) set |= e.kind == TraceEntry::Int && e.where == 0x10 && e.value == 0x0003;
            EXPECT_EQ(set, c.mode_set);
            EXPECT_EQ(Vga().mode, 0x03);
            EXPECT_EQ(TextAttribute(), c.attr) << int(c.start_mode);
        });
    }
}

TEST_F(Console, ReadKeyGivesZeroThenTheScanCodeOfAnExtendedKey) {
    FakeHost host;
    const uint64_t t = host.now;
    // Down arrow, 'a' and F1 arrive 1 ms apart, beginning 100 ms from now, so the first KeyWaiting
    // sees nothing and the first ReadKey has to wait.
    host.Tap(t + 100000, 0xE050);
    host.Tap(t + 101000, 0x1E);
    host.Tap(t + 102000, 0x3B);
    RunPc(host, [&] {
        EXPECT_FALSE(KeyWaiting());
        EXPECT_EQ(ReadKey(), 0);
        const uint64_t at = host.now;
        // The second half of the extended key counts as a waiting key, although its 0 has already
        // been read.
        EXPECT_TRUE(KeyWaiting());
        EXPECT_EQ(ReadKey(), 0x50);
        EXPECT_EQ(host.now, at) << "the scan code comes without waiting";
        EXPECT_EQ(ReadKey(), 'a');
        EXPECT_EQ(ReadKey(), 0);
        EXPECT_EQ(ReadKey(), 0x3B);
        EXPECT_FALSE(KeyWaiting());
    });
}

TEST_F(Console, WaitTakesTheTimeAsked) {
    // Zero must return without moving the clock; the others must advance it by exactly their
    // length.
    for (uint16_t ms : {0, 1, 20, 100, 2500}) {
        FakeHost host;
        RunPc(host, [&] {
            const uint64_t start = host.now;
            WaitMs(ms);
            EXPECT_EQ(host.now - start, ms * 1000u);
        });
    }
}

TEST_F(Console, CtrlBreakEndsWithCaretCAtTheNextWriteOrKeyRead) {
    struct Case {
        const char* name;
        void (*after)();
    } cases[] = {
        {"text write", [] { WriteText("more"); }},
        {"character write", [] { WriteChar('m'); }},
        {"line end", [] { EndLine(); }},
        {"key read", [] { (void)ReadKey(); }},
        {"key read already waiting", [] {
             while (!KeyWaiting()) WaitMs(1);
             (void)ReadKey();
         }},
    };
    for (const Case& c : cases) {
        FakeHost host;
        // The 'a' at 10 ms is in the buffer before the break at 20 ms, so there is something to
        // empty. The 'b' at 30 ms comes after the 25 ms wait below.
        host.Tap(host.now + 10000, 0x1E);
        host.Key(host.now + 20000, 0xE046, true);
        host.Key(host.now + 20000, 0xE046, false);
        host.Tap(host.now + 30000, 0x30);
        bool after_returned = false;
        const int code = RunPc(host, [&] {
            ConsoleStart();
            ClearScreen();
            WriteText("hello");
            WaitMs(25);
            EXPECT_EQ(RowText(1), "hello") << "nothing happens before the next write or read";
            c.after();
            after_returned = true;
        });
        EXPECT_EQ(code, 255) << c.name;
        // The end comes from inside the call: control goes back to RunPc with code 255, and the
        // line after c.after() is not reached.
        EXPECT_FALSE(after_returned) << c.name;
        EXPECT_EQ(host.restores, 1);
        EXPECT_EQ(RowText(1), "hello^C") << c.name;
        EXPECT_EQ(RowText(2), "") << c.name;
        EXPECT_EQ(ReadWord(0x40, 0x50), 0x0100) << c.name;  // column 1 of row 2
        // Equal head and tail pointers mean an empty BIOS key buffer.
        EXPECT_EQ(ReadWord(0x40, 0x1A), ReadWord(0x40, 0x1C)) << c.name << ": the buffer was emptied";
    }
}

TEST_F(Console, CtrlBreakDuringAKeyWaitEndsIt) {
    FakeHost host;
    // Ctrl goes down and is not released, so it is still held when the Pause key arrives 100 ms
    // later. No ordinary key is sent, so only the break can end the wait.
    host.Key(host.now + 500000, 0x1D, true);
    host.Key(host.now + 600000, 0xE11D, true);  // Pause with Ctrl: Break
    bool returned = false;
    const int code = RunPc(host, [&] {
        ConsoleStart();
        ClearScreen();
        (void)ReadKey();
        returned = true;
    });
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(returned);
    EXPECT_EQ(RowText(1), "^C");
}

}  // namespace
