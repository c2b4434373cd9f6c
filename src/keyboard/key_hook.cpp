// The key-down table and the INT 09h handler that keeps it.
#include "keyboard/key_hook.h"

volatile uint8_t KeyDown[128];
FarPtr SavedKeyVector;

void InstallKeyHook() {
    for (int i = 0; i < 128; ++i) KeyDown[i] = 0;
    Regs r;
    r.ax = 0x3509;
    Interrupt(0x21, r);
    SavedKeyVector = {r.es, r.bx};
    const FarPtr handler = CodeAddress(KeyHandler);
    r = Regs();
    r.ax = 0x2509;
    r.ds = handler.seg;
    r.dx = handler.off;
    Interrupt(0x21, r);
}

void RemoveKeyHook() {
    Regs r;
    r.ax = 0x2509;
    r.ds = SavedKeyVector.seg;
    r.dx = SavedKeyVector.off;
    Interrupt(0x21, r);
    // Keys typed while the document was loading went to the BIOS buffer before
    // the hook took over; the browser must not act on them after the view.
    WriteWord(0x40, 0x1C, ReadWord(0x40, 0x1A));
}

// Every byte counts, prefixes and controller answers included: the viewers
// poll only make codes of plain keys, and a prefix merely clears an entry
// that nobody reads. The previous handler is never called, so no key reaches
// the BIOS buffer while a document is on view.
void KeyHandler() {
    const uint8_t code = PortIn(0x60);
    KeyDown[code & 0x7F] = (code & 0x80) ? 0 : 1;
    const uint8_t control = PortIn(0x61);
    PortOut(0x61, static_cast<uint8_t>(control | 0x80));
    PortOut(0x61, control);
    PortOut(0x20, 0x20);
}
