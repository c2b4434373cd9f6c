// The PCB loader's byte step, code buffer and colour state.
#include "document/pcb_loader.h"

#include "document/line_store.h"

namespace {

uint8_t PcbChunk[1000 + 16];  // room for the loads of PlaceRun past a run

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

constexpr bool InCodeByByte(uint8_t c) {
    return c == 10 || c == 13 || c == 26;
}

// A run of bytes in bulk: ordinary characters up to the next "@" or control
// byte at once, and a code whose three characters lie within the run and hold
// no line end or Ctrl-Z in one step. Everything else goes byte by byte.
bool PcbRunStep(PcbLoad& s, TextCursor& cursor, int16_t& lineCount, const uint8_t* p, uint32_t count) {
    const uint8_t* const end = p + count;
    while (p < end) {
        if (!s.inCode) {
            p = PlaceText(cursor, lineCount, p, end, '@');
            if (p == end) break;
            if (*p == '@' && end - p >= 4 && !InCodeByByte(p[1]) && !InCodeByByte(p[2]) &&
                !InCodeByByte(p[3])) {
                ApplyCode(s, cursor, p[2], p[3]);
                UpdateLineCount(cursor, lineCount);
                p += 4;
                continue;
            }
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
