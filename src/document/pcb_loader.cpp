// The PCB loader's byte step, code buffer and colour state.
#include "document/pcb_loader.h"

#include <bit>

#include "document/line_store.h"

namespace {

uint8_t PcbChunk[1000 + 64];  // room for the 64-byte looks and the 16-byte loads of PlaceRun past a run

// What one load carries besides the cursor and the line count, which live in
// the locals of the step over a run of bytes so that ordinary bytes never
// wait on memory.
struct PcbLoad {
    int16_t foreground = 7;
    int16_t background = 0;
    bool inCode = false;
    Text<255> code;  // the "@" and what has come after it
};

void ApplyCode(PcbLoad& s, TextCursor& cursor, uint8_t third, uint8_t fourth) {
    s.background = HexDigit(third);
    s.foreground = HexDigit(fourth);
    cursor.attribute = Wrap16(s.background * 16 + s.foreground);
}

// One byte by the rule: the reference of the run step below, which hands it
// every byte it does not take in bulk.
inline bool PcbByteStep(PcbLoad& s, TextCursor& cursor, int16_t& lineCount, uint8_t c) {
    if (c == '@') s.inCode = true;
    // An open code collects every byte, line ends and Ctrl-Z included.
    if (s.inCode) s.code.Append(c);
    if (c == 13) {
        NewLine(cursor);
        return false;
    }
    if (c == 10) return false;
    if (c == 26) return true;
    if (!s.inCode) PlaceChar(cursor, c);
    if (s.code.len >= 4) {
        ApplyCode(s, cursor, s.code.At(3), s.code.At(4));
        s.code.Clear();
        s.inCode = false;
    }
    UpdateLineCount(cursor, lineCount);
    return false;
}

// A run of bytes in bulk, from looks at 64 bytes at a time: runs of ordinary
// characters, line ends, and codes whose three characters after the "@" lie
// within the run and the look and hold no line end or Ctrl-Z. Returns where
// it stopped: the end, Ctrl-Z, or an "@" it leaves to the byte step.
const uint8_t* TakeInBulk(PcbLoad& s, TextCursor& cursorOut, int16_t& lineCountOut, const uint8_t* p,
                          const uint8_t* const end) {
    TextCursor cursor = cursorOut;
    int16_t lineCount = lineCountOut;
    const StoreView store;
    while (p < end) {
        const uint8_t* const base = p;
        const int avail = end - p < 64 ? static_cast<int>(end - p) : 64;
        const Look look = LookAt(base, '@');
        const uint64_t controls = RunEndsWithin(look.ends | look.stops, avail);
        if (controls == 0) {  // plain text: the whole run at once
            p = PlaceText(cursor, lineCount, p, end, '@');
            if (p < end && *p != '@') goto stop;  // a line feed or Ctrl-Z: the byte step's
            continue;
        }
        for (int at = 0; at < avail; at = static_cast<int>(p - base)) {
            const int run = TakeLookRun(cursor, lineCount, store, p, controls, at);
            const uint8_t* const e = p + run;
            if (at + run >= avail) {  // the end of the look or of the bytes
                p = e;
                break;
            }
            if (*e == '@') {
                // The code's three characters, all within the look and the run.
                if (at + run + 3 >= avail || (look.ends >> (at + run + 1) & 7) != 0) {
                    p = e;
                    if (e == base || avail < 64) goto stop;
                    break;
                }
                ApplyCode(s, cursor, e[2], e[3]);
                UpdateLineCount(cursor, lineCount);
                p = e + 4;
                continue;
            }
            if (*e == 26) {
                p = e;
                goto stop;
            }
            if (*e == 13) NewLine(cursor);
            p = e + 1;
        }
    }
stop:
    cursorOut = cursor;
    lineCountOut = lineCount;
    return p;
}

// A run of bytes: what the bulk path takes, and the rest byte by byte.
bool PcbRunStep(PcbLoad& s, TextCursor& cursor, int16_t& lineCount, const uint8_t* p, uint32_t count) {
    const uint8_t* const end = p + count;
    while (p < end) {
        if (!s.inCode) {
            p = TakeInBulk(s, cursor, lineCount, p, end);
            if (p == end) break;
        }
        if (PcbByteStep(s, cursor, lineCount, *p++)) return true;
    }
    return false;
}

template <bool InBulk>
void Load(const Text<255>& name) {
    ClearStore();
    LineCount = 0;
    PcbLoad s;          // the code start state
    TextCursor cursor;  // row 1, column 1, attribute 7
    int16_t lineCount = 0;
    ScanFile(name, PcbChunk, 1000, OpenCheckAtRead, [&](const uint8_t* bytes, uint32_t count, const uint8_t*) {
        if (InBulk) return PcbRunStep(s, cursor, lineCount, bytes, count);
        for (uint32_t i = 0; i < count; ++i)
            if (PcbByteStep(s, cursor, lineCount, bytes[i])) return true;
        return false;
    });
    Cursor = cursor;
    LineCount = lineCount;
}

}  // namespace

void LoadPcb(const Text<255>& name) {
    Load<true>(name);
}
void LoadPcbByteByByte(const Text<255>& name) {
    Load<false>(name);
}
