// The run-time library's text console: writes cells into text memory at B800h
// through the VGA path, keeps the cursor with INT 10h and reads keys with
// INT 16h, and ends the program when the BIOS has seen Ctrl+Break.
#include "platform/console.h"

#include <cstring>

#include "platform/machine.h"

namespace {

constexpr int Columns = 80;
constexpr int Rows = 25;

uint8_t Attribute = 0x07;
// The scan code of an extended key whose 0 was already handed out.
uint8_t PendingScan = 0;
bool ScanPending = false;

void GetCursor(int& column, int& row) {
    Regs r;
    r.ax = 0x0300;
    Interrupt(0x10, r);
    column = (r.dx & 0xFF) + 1;
    row = (r.dx >> 8) + 1;
}

void SetCursor(int column, int row) {
    Regs r;
    r.ax = 0x0200;
    r.dx = static_cast<uint16_t>((row - 1) << 8 | (column - 1));
    Interrupt(0x10, r);
}

void PutCell(int column, int row, uint8_t ch) {
    const uint16_t off = static_cast<uint16_t>(((row - 1) * Columns + column - 1) * 2);
    WriteByte(0xB800, off, ch);
    WriteByte(0xB800, static_cast<uint16_t>(off + 1), Attribute);
}

void BlankRow(int row) {
    for (int column = 1; column <= Columns; ++column) PutCell(column, row, ' ');
}

void ScrollUp() {
    uint8_t rows[(Rows - 1) * Columns * 2];
    MoveFromMemory(rows, 0xB800, Columns * 2, sizeof rows);
    MoveToMemory(0xB800, 0, rows, sizeof rows);
    BlankRow(Rows);
}

void LineFeed(int& row) {
    if (row < Rows) {
        ++row;
    } else {
        ScrollUp();
    }
}

// Writes without looking at Ctrl+Break; with `controls`, bell, backspace,
// line feed and carriage return act instead of showing their glyphs.
void Write(const uint8_t* chars, int count, bool controls = true) {
    int column, row;
    GetCursor(column, row);
    for (int i = 0; i < count; ++i) {
        const uint8_t ch = chars[i];
        switch (controls ? ch : 0) {
        case 7: break;  // the bell has no glyph
        case 8:
            if (column > 1) --column;
            break;
        case 10: LineFeed(row); break;
        case 13: column = 1; break;
        default:
            PutCell(column, row, ch);
            if (++column > Columns) {
                column = 1;
                LineFeed(row);
            }
            break;
        }
    }
    SetCursor(column, row);
}

void TakeKeyFromBios(uint16_t& word) {
    Regs r;
    r.ax = 0x0000;
    Interrupt(0x16, r);
    word = r.ax;
}

bool BiosKeyWaiting() {
    Regs r;
    r.ax = 0x0100;
    Interrupt(0x16, r);
    return !r.zf;
}

// Ctrl+Break noted by the BIOS ends the program at the next key read or text
// write, with "^C" on the screen.
void CheckCtrlBreak() {
    if (!CtrlBreakNoted) return;
    CtrlBreakNoted = false;
    uint16_t word;
    while (BiosKeyWaiting()) TakeKeyFromBios(word);
    ScanPending = false;
    Write(reinterpret_cast<const uint8_t*>("^C\r\n"), 4);
    EndProgram(255);
}

}  // namespace

void ConsoleReset() {
    Attribute = 0x07;
    PendingScan = 0;
    ScanPending = false;
}

void ConsoleWriteRaw(const char* s) {
    Write(reinterpret_cast<const uint8_t*>(s), static_cast<int>(std::strlen(s)));
}

void ConsoleStart() {
    Regs r;
    r.ax = 0x0F00;
    Interrupt(0x10, r);
    const uint8_t mode = r.al() & 0x7F;
    if (mode > 3 && mode != 7) {
        r = Regs();
        r.ax = 0x0003;
        Interrupt(0x10, r);
    }
    int column, row;
    GetCursor(column, row);
    const uint16_t off = static_cast<uint16_t>(((row - 1) * Columns + column - 1) * 2 + 1);
    Attribute = ReadByte(0xB800, off) & 0x7F;
}

void ClearScreen() {
    for (int row = 1; row <= Rows; ++row) BlankRow(row);
    SetCursor(1, 1);
}

void SetTextColor(uint8_t colour) {
    Attribute = static_cast<uint8_t>((Attribute & 0x70) | colour);
}

void SetTextBackground(uint8_t colour) {
    Attribute = static_cast<uint8_t>((Attribute & 0x8F) | ((colour & 0x07) << 4));
}

uint8_t TextAttribute() {
    return Attribute;
}

void MoveCursor(int16_t column, int16_t row) {
    // A place outside the screen is ignored, as the window ends there.
    if (column < 1 || column > Columns || row < 1 || row > Rows) return;
    SetCursor(column, row);
}

int16_t CursorColumn() {
    int column, row;
    GetCursor(column, row);
    return static_cast<int16_t>(column);
}

int16_t CursorRow() {
    int column, row;
    GetCursor(column, row);
    return static_cast<int16_t>(row);
}

void WriteChar(uint8_t ch) {
    CheckCtrlBreak();
    Write(&ch, 1);
}

void WriteText(const uint8_t* chars, int count) {
    CheckCtrlBreak();
    Write(chars, count);
}

void WriteGlyphs(const uint8_t* chars, int count) {
    CheckCtrlBreak();
    Write(chars, count, false);
}

void WriteText(const char* s) {
    WriteText(reinterpret_cast<const uint8_t*>(s), static_cast<int>(std::strlen(s)));
}

void EndLine() {
    CheckCtrlBreak();
    Write(reinterpret_cast<const uint8_t*>("\r\n"), 2);
}

void WaitMs(uint16_t ms) {
    WaitUntilElapsed(ElapsedUs() + static_cast<uint64_t>(ms) * 1000);
}

bool KeyWaiting() {
    return ScanPending || BiosKeyWaiting();
}

uint8_t ReadKey() {
    CheckCtrlBreak();
    if (ScanPending) {
        ScanPending = false;
        return PendingScan;
    }
    uint16_t word;
    TakeKeyFromBios(word);
    CheckCtrlBreak();
    const uint8_t ch = static_cast<uint8_t>(word);
    if (ch == 0) {
        PendingScan = static_cast<uint8_t>(word >> 8);
        ScanPending = true;
    }
    return ch;
}
