// The document store: 1000 lines of 80 cells in four 64001-byte heap blocks,
// the text cursor the loaders share, the chunked reading loop and the spinner.
#pragma once

#include <cstdint>

#include "platform/text.h"

constexpr uint16_t StoreBlockSize = 64001;
constexpr int StoreLinesPerBlock = 250;
constexpr int StoreLineBytes = 160;

extern uint8_t* LineStore[5];  // blocks 1 to 4; entry 0 is unused
extern int16_t LineCount;
// The first document row the store keeps: rows StoreFirstRow to
// StoreFirstRow + 999 are stored, the rest only move the cursor. The viewer
// always keeps rows 1-1000; an exporter of long pieces moves the window.
extern int16_t StoreFirstRow;

void AllocStore();
void FreeStore();
void ClearStore();

// Start of stored line L (0..999) inside its block.
inline uint8_t* StoreLine(int16_t line) {
    return LineStore[line / StoreLinesPerBlock + 1] + (line % StoreLinesPerBlock) * StoreLineBytes;
}

// Whether document row `row` falls inside the store's window.
inline bool RowInStore(int16_t row) {
    return static_cast<uint32_t>(int32_t{row} - StoreFirstRow) < 1000;
}

// Writes one cell; the caller guarantees RowInStore(row) and 1 <= column <= 80.
inline void PutCell(uint8_t ch, int16_t row, int16_t column, int16_t attribute) {
    uint8_t* cell = StoreLine(static_cast<int16_t>(row - StoreFirstRow)) + (column - 1) * 2;
    cell[0] = ch;
    cell[1] = static_cast<uint8_t>(attribute);
}

// ---- The text cursor of a load -------------------------------------------------

// A load keeps its cursor (and its count of lines) in locals of its own while
// it reads, so that the byte steps run in registers, and leaves them in Cursor
// and LineCount when it is done.
struct TextCursor {
    int16_t row = 1;
    int16_t column = 1;
    int16_t attribute = 7;  // the store keeps its low 8 bits
};
extern TextCursor Cursor;  // where the last load left the cursor

// Rows and columns are 16-bit numbers that a sequence may move anywhere, so
// every step wraps as the 16-bit arithmetic of the machine does.
inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The 81st character of a row goes to column 1 of the next; a character outside
// the store's rows or columns 1-80 is dropped and the cursor advances all the same.
inline void PlaceChar(TextCursor& cursor, uint8_t ch) {
    if (RowInStore(cursor.row) && cursor.column >= 1 && cursor.column <= 80)
        PutCell(ch, cursor.row, cursor.column, cursor.attribute);
    cursor.column = Wrap16(cursor.column + 1);
    if (cursor.column > 80) {
        cursor.row = Wrap16(cursor.row + 1);
        cursor.column = 1;
    }
}

// Carriage return.
inline void NewLine(TextCursor& cursor) {
    cursor.column = 1;
    cursor.row = Wrap16(cursor.row + 1);
}

// A row counts once the cursor stands on it past column 1.
inline void UpdateLineCount(const TextCursor& cursor, int16_t& lineCount) {
    if (cursor.row > lineCount && cursor.column > 1) lineCount = cursor.row;
}

// ---- Reading a file in chunks -----------------------------------------------

constexpr uint8_t SpinnerChars[4] = {'/', '-', '\\', '|'};

// Advances the spinner and draws it in red at column 1 of row 24.
void TickSpinner();

// How a failed open shows: the ANSI loader stops at once with the DOS code; the
// PCB loader carries on with the file not open, and its first read stops with
// 103, as a run-time library does when the open's result is left unchecked.
enum OpenCheck : uint8_t { OpenCheckAtOnce, OpenCheckAtRead };

// The open, read and close of the reading loop. The open takes the name as the
// browser lists it (trailing blanks are not part of the name) and puts the
// spinner back to its start; every failure ends the program.
void ScanOpen(const Text<255>& name, OpenCheck check);
uint16_t ScanRead(uint8_t* chunk, uint16_t size);
void ScanClose();

// Reads the named file in chunks of chunkSize bytes into chunk and hands every
// byte to step, which returns true when the byte ends the text (Ctrl-Z). The
// spinner ticks before the 500th, 1000th, ... byte of each chunk. Loading
// ends at the first read shorter than a chunk, or at the end of the text.
template <typename ByteStep>
void ScanFile(const Text<255>& name, uint8_t* chunk, uint16_t chunkSize, OpenCheck check, ByteStep step) {
    ScanOpen(name, check);
    for (;;) {
        const uint32_t n = ScanRead(chunk, chunkSize);
        // Runs of 499 bytes between ticks keep the per-byte loop free of the
        // multiple-of-500 test; the tick still comes just before byte 500k.
        uint32_t i = 0;
        for (uint32_t tickAt = 499;; tickAt += 500) {
            const uint32_t end = tickAt < n ? tickAt : n;
            for (; i < end; ++i) {
                if (step(chunk[i])) {
                    ScanClose();
                    return;
                }
            }
            if (end == n) break;
            TickSpinner();
        }
        if (n != chunkSize) break;
    }
    ScanClose();
}
