// The PCB loader's byte step, code buffer and colour state.
#include "document/pcb_loader.h"

#include "document/line_store.h"

namespace {

uint8_t PcbChunk[1000];

// Everything one load carries from byte to byte and chunk to chunk.
struct PcbLoad {
    TextCursor cursor;
    int16_t lineCount = 0;
    int16_t foreground = 7;
    int16_t background = 0;
    bool inCode = false;
    Text<255> code;  // the "@" and what has come after it
};

inline bool PcbByteStep(PcbLoad& s, uint8_t c) {
    if (c == '@') s.inCode = true;
    // An open code collects every byte, line ends and Ctrl-Z included.
    if (s.inCode) s.code.Append(c);
    if (c == 13) {
        NewLine(s.cursor);
        return false;
    }
    if (c == 10) return false;
    if (c == 26) return true;
    if (!s.inCode) PlaceChar(s.cursor, c);
    if (s.code.len >= 4) {
        s.background = HexDigit(s.code.At(3));
        s.foreground = HexDigit(s.code.At(4));
        s.code.Clear();
        s.cursor.attribute = Wrap16(s.background * 16 + s.foreground);
        s.inCode = false;
    }
    UpdateLineCount(s.cursor, s.lineCount);
    return false;
}

}  // namespace

void LoadPcb(const Text<255>& name) {
    ClearStore();
    LineCount = 0;
    PcbLoad s;  // row 1, column 1, attribute 7 and the code start state
    ScanFile(name, PcbChunk, sizeof PcbChunk, OpenCheckAtRead, [&s](uint8_t c) { return PcbByteStep(s, c); });
    Cursor = s.cursor;
    LineCount = s.lineCount;
}
