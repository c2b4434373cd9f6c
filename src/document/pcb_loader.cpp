// The PCB loader's byte step, code buffer and colour state.
#include "document/pcb_loader.h"

#include "document/line_store.h"

namespace {

uint8_t PcbChunk[1000];

int16_t Foreground = 7;
int16_t Background = 0;

bool InCode = false;
Text<255> Code;  // the "@" and what has come after it

bool PcbByteStep(uint8_t c) {
    if (c == '@') InCode = true;
    // An open code collects every byte, line ends and Ctrl-Z included.
    if (InCode) Code.Append(c);
    if (c == 13) {
        NewLine();
        return false;
    }
    if (c == 10) return false;
    if (c == 26) return true;
    if (!InCode) PlaceChar(c);
    if (Code.len >= 4) {
        Background = HexDigit(Code.At(3));
        Foreground = HexDigit(Code.At(4));
        Code.Clear();
        Cursor.attribute = Wrap16(Background * 16 + Foreground);
        InCode = false;
    }
    UpdateLineCount();
    return false;
}

}  // namespace

void LoadPcb(const Text<255>& name) {
    ClearStore();
    LineCount = 0;
    Cursor = TextCursor{};  // row 1, column 1, attribute 7
    Foreground = 7;
    Background = 0;
    InCode = false;
    Code.Clear();
    ScanFile(name, PcbChunk, sizeof PcbChunk, OpenCheckAtRead, [](uint8_t c) { return PcbByteStep(c); });
}
