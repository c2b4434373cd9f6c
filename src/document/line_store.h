// The document store: 1000 lines of 80 cells in four 64001-byte heap blocks,
// the text cursor the loaders share, the chunked reading loop and the spinner.
#pragma once

#include <bit>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The next line end (10, 13), Ctrl-Z (26) or `stop` byte in [p, end), or end:
// where a loader's run of ordinary characters ends.
inline const uint8_t* FindRunEnd(const uint8_t* p, const uint8_t* end, uint8_t stop) {
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8(10), cr = _mm_set1_epi8(13), eof = _mm_set1_epi8(26);
    const __m128i other = _mm_set1_epi8(static_cast<char>(stop));
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, eof), _mm_cmpeq_epi8(v, other)));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (mask != 0) return p + std::countr_zero(mask);
    }
#endif
    for (; p < end; ++p)
        if (*p == 10 || *p == 13 || *p == 26 || *p == stop) break;
    return p;
}

// Writes n characters and one attribute into consecutive cells. A run of
// fewer than 16 (none too) takes one or two masked stores: it reads 16
// characters from chars, so the loaders' chunk buffers keep 16 bytes of room
// after their end, and rewrites up to 32 bytes of cells as they were past the
// run, which stay inside the block (24001 bytes follow its last line).
inline void StoreCells(uint8_t* cells, const uint8_t* chars, uint32_t n, uint8_t attribute) {
#ifdef __SSE2__
    if (n >= 16) {
        const __m128i a = _mm_set1_epi8(static_cast<char>(attribute));
        auto store16 = [&](uint32_t i) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * i), _mm_unpacklo_epi8(c, a));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 2 * i + 16), _mm_unpackhi_epi8(c, a));
        };
        uint32_t i = 0;
        for (; i + 16 <= n; i += 16) store16(i);
        // The last characters again with the 16 before them: the cells that
        // are written twice get the same bytes.
        if (i < n) store16(n - 16);
        return;
    }
    {  // none to 15: the cells past the run are written back as they were
        const __m128i a = _mm_set1_epi8(static_cast<char>(attribute));
        // 32 bytes of all ones, then 32 of none: 16 bytes from 2n before the
        // end of the ones keep the first 2n bytes.
        alignas(64) static constexpr uint8_t Ones[64] = {
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const __m128i keepLo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Ones + 32 - 2 * n));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
        __m128i* lo = reinterpret_cast<__m128i*>(cells);
        _mm_storeu_si128(lo, _mm_or_si128(_mm_and_si128(keepLo, _mm_unpacklo_epi8(c, a)),
                                          _mm_andnot_si128(keepLo, _mm_loadu_si128(lo))));
        if (n > 8) {  // art's runs are mostly shorter
            const __m128i keepHi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Ones + 48 - 2 * n));
            __m128i* hi = reinterpret_cast<__m128i*>(cells + 16);
            _mm_storeu_si128(hi, _mm_or_si128(_mm_and_si128(keepHi, _mm_unpackhi_epi8(c, a)),
                                              _mm_andnot_si128(keepHi, _mm_loadu_si128(hi))));
        }
    }
#else
    for (; n > 0; --n) {
        *cells++ = *chars++;
        *cells++ = attribute;
    }
#endif
}

// PlaceChar and UpdateLineCount for each of n characters in turn, worked out
// once per row segment: a segment's cells are written together, and a row
// outside the store's window or a column outside 1-80 only moves the cursor.
inline void PlaceRun(TextCursor& cursor, int16_t& lineCount, const uint8_t* chars, uint32_t n) {
    int16_t row = cursor.row;
    int16_t column = cursor.column;
    while (n > 0) {
        uint32_t k;
        if (column >= 1 && column <= 80) {
            k = n < static_cast<uint32_t>(81 - column) ? n : static_cast<uint32_t>(81 - column);
            if (RowInStore(row))
                StoreCells(StoreLine(static_cast<int16_t>(row - StoreFirstRow)) + (column - 1) * 2, chars, k,
                           static_cast<uint8_t>(cursor.attribute));
            // Every character but one in column 80 leaves the cursor on this
            // row past column 1, which counts it.
            if (column <= 79 && row > lineCount) lineCount = row;
            column = static_cast<int16_t>(column + k);
            if (column > 80) {
                row = Wrap16(row + 1);
                column = 1;
            }
        } else if (column <= 0) {
            // Dropped characters up to column 1, which none of them counts.
            k = n < static_cast<uint32_t>(1 - column) ? n : static_cast<uint32_t>(1 - column);
            column = static_cast<int16_t>(column + k);
        } else {
            // Past column 80 a character wraps at once, unless the column
            // itself wraps to -32768.
            k = 1;
            column = Wrap16(column + 1);
            if (column > 80) {
                row = Wrap16(row + 1);
                column = 1;
            }
        }
        chars += k;
        n -= k;
    }
    cursor.row = row;
    cursor.column = column;
}

// One bit for each of the 64 bytes from base, in three classes: the line
// ends (10, 13) and Ctrl-Z, the loader's `stop` byte (ESC or "@"), and the
// digits and ";" that the parameter lists of sequences are made of.
struct Look {
    uint64_t ends, stops, params;
};

inline Look LookAt(const uint8_t* base, uint8_t stop) {
    Look look{0, 0, 0};
#ifdef __SSE2__
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * k));
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(10)), _mm_cmpeq_epi8(v, _mm_set1_epi8(13))),
            _mm_cmpeq_epi8(v, _mm_set1_epi8(26)));
        const __m128i stops = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(stop)));
        const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
        const __m128i params = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
        look.ends |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(ends))} << 16 * k;
        look.stops |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(stops))} << 16 * k;
        look.params |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(params))} << 16 * k;
    }
#else
    for (int i = 0; i < 64; ++i) {
        const uint8_t c = base[i];
        look.ends |= uint64_t{c == 10 || c == 13 || c == 26} << i;
        look.stops |= uint64_t{c == stop} << i;
        look.params |= uint64_t{(c >= '0' && c <= '9') || c == ';'} << i;
    }
#endif
    return look;
}

// The bits of a look that end runs, kept within its first `avail` bytes,
// with bit `avail` standing for the end of the bytes when it lies inside.
inline uint64_t RunEndsWithin(uint64_t bits, int avail) {
    return avail == 64 ? bits : (bits & ((uint64_t{1} << avail) - 1)) | uint64_t{1} << avail;
}

// The store as the bulk steps of the loaders see it while they place runs:
// its window and blocks, which no load changes, held in locals, since the
// cell stores could otherwise be taken to change them.
struct StoreView {
    int16_t firstRow = StoreFirstRow;
    uint8_t* blocks[4] = {LineStore[1], LineStore[2], LineStore[3], LineStore[4]};
};

// PlaceRun, with the run that art is mostly made of taken here: characters
// that stay left of column 81, whose cells come from the StoreView with no
// branch on the row. Such a run leaves the line count to an UpdateLineCount
// after it.
inline void PlaceShortRun(TextCursor& cursor, int16_t& lineCount, const StoreView& store, const uint8_t* chars,
                          uint32_t n) {
    if (static_cast<uint16_t>(cursor.column - 1) + n <= 79) {
        const uint32_t line = static_cast<uint32_t>(int32_t{cursor.row} - store.firstRow);
        if (line < 1000)
            StoreCells(store.blocks[line / StoreLinesPerBlock] + (line % StoreLinesPerBlock) * StoreLineBytes +
                           (cursor.column - 1) * 2,
                       chars, n, static_cast<uint8_t>(cursor.attribute));
        cursor.column = static_cast<int16_t>(cursor.column + n);
    } else {
        PlaceRun(cursor, lineCount, chars, n);
    }
}

// The run of ordinary characters at p, at bit `at` of a look whose run ends
// are the bits of `controls`, up to the next of them or the end of the look:
// placed and counted. Returns its length.
inline int TakeLookRun(TextCursor& cursor, int16_t& lineCount, const StoreView& store, const uint8_t* p,
                       uint64_t controls, int at) {
    const uint64_t rest = controls >> at;
    const int run = rest == 0 ? 64 - at : std::countr_zero(rest);
    if (run > 0) {
        PlaceShortRun(cursor, lineCount, store, p, static_cast<uint32_t>(run));
        UpdateLineCount(cursor, lineCount);
    }
    return run;
}

// Places the ordinary characters from p on, and takes every carriage return
// among them with the line feed after it, up to the end or to the first byte
// the loader looks at itself: a line feed, Ctrl-Z or `stop`.
inline const uint8_t* PlaceText(TextCursor& cursor, int16_t& lineCount, const uint8_t* p, const uint8_t* end,
                                uint8_t stop) {
    for (;;) {
        const uint8_t* runEnd = FindRunEnd(p, end, stop);
        PlaceRun(cursor, lineCount, p, static_cast<uint32_t>(runEnd - p));
        p = runEnd;
        if (p == end || *p != 13) return p;
        NewLine(cursor);
        p += p + 1 < end && p[1] == 10 ? 2 : 1;  // the line feed changes nothing
    }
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

// Reads the named file in chunks of chunkSize bytes into chunk and hands them
// to step in runs cut where the spinner ticks, just before the 500th, 1000th,
// ... byte of each chunk: step(bytes, count, chunkEnd) returns true when one
// of its bytes ends the text (Ctrl-Z), and has then interpreted none after it.
// The bytes up to chunkEnd are there to read: the tick neither reads nor
// changes what a load keeps, so a step may take a piece that goes on past its
// run before the tick (and skip it in the next run). Loading ends at the first
// read shorter than a chunk, or at the end of the text.
template <typename RunStep>
void ScanFile(const Text<255>& name, uint8_t* chunk, uint16_t chunkSize, OpenCheck check, RunStep step) {
    ScanOpen(name, check);
    for (;;) {
        const uint32_t n = ScanRead(chunk, chunkSize);
        uint32_t i = 0;
        for (uint32_t tickAt = 499;; tickAt += 500) {
            const uint32_t end = tickAt < n ? tickAt : n;
            if (step(chunk + i, end - i, chunk + n)) {
                ScanClose();
                return;
            }
            i = end;
            if (end == n) break;
            TickSpinner();
        }
        if (n != chunkSize) break;
    }
    ScanClose();
}
