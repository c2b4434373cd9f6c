// The document store's blocks, the text cursor, the spinner and the DOS side
// of the reading loop.
#include "document/line_store.h"

#include <cstring>

#include "platform/console.h"
#include "platform/pc.h"

uint8_t* LineStore[5] = {};
int16_t LineCount = 0;
int16_t StoreFirstRow = 1;
TextCursor Cursor;

namespace {

int16_t SpinnerPos = 0;

// The file the reading loop works on, as the run-time library keeps it.
uint16_t ScanHandle = 0;
bool ScanIsOpen = false;

}  // namespace

void AllocStore() {
    for (int b = 1; b <= 4; ++b) LineStore[b] = static_cast<uint8_t*>(HeapAlloc(StoreBlockSize));
}

void FreeStore() {
    for (int b = 1; b <= 4; ++b) {
        HeapFree(LineStore[b], StoreBlockSize);
        LineStore[b] = nullptr;
    }
}

void ClearStore() {
    for (int b = 1; b <= 4; ++b) std::memset(LineStore[b], 0, StoreBlockSize);
}

void TickSpinner() {
    SpinnerPos = static_cast<int16_t>(SpinnerPos + 1);
    if (SpinnerPos > 4) SpinnerPos = 1;
    SetTextColor(4);
    MoveCursor(1, 24);
    WriteChar(SpinnerChars[SpinnerPos - 1]);
}

void ScanOpen(const Text<255>& name, OpenCheck check) {
    SpinnerPos = 0;
    Text<255> bare = name;
    while (bare.len > 0 && bare.ch[bare.len - 1] == ' ') --bare.len;
    uint8_t asciz[256];
    bare.CopyZ(asciz);

    Regs r;
    r.ax = 0x3D00;  // open, access mode 0: read only
    r.data = asciz;
    Interrupt(0x21, r);
    if (r.cf) {
        ScanIsOpen = false;
        if (check == OpenCheckAtOnce) RunError(r.ax);
        return;
    }
    ScanHandle = r.ax;
    ScanIsOpen = true;
}

uint16_t ScanRead(uint8_t* chunk, uint16_t size) {
    if (!ScanIsOpen) RunError(103);
    Regs r;
    r.ax = 0x3F00;
    r.bx = ScanHandle;
    r.cx = size;
    r.data = chunk;
    Interrupt(0x21, r);
    CheckDos(r);
    return r.ax;
}

void ScanClose() {
    Regs r;
    r.ax = 0x3E00;
    r.bx = ScanHandle;
    Interrupt(0x21, r);
    ScanIsOpen = false;
    CheckDos(r);
}
