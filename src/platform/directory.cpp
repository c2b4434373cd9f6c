/*
 * Changes and reports the current directory through INT 21h, keeping no state here: drive and
 * directory live in DOS.
 */
#include "platform/directory.h"

#include "platform/pc.h"

void ChangeDir(const Text<255>& path) {
    if (path.len >= 2 && path.At(2) == ':') {
        // Clearing bit 5 folds case: 'c' (63h) becomes 43h, giving drive 2.
        const uint8_t drive = static_cast<uint8_t>((path.At(1) & 0xDF) - 'A');
        Regs r;
        r.ax = 0x0E00;
        r.dx = drive;
        Interrupt(0x21, r);
        // AH=0Eh reports no error for a missing drive, so the drive is read back.
        r = Regs();
        r.ax = 0x1900;
        Interrupt(0x21, r);
        if (r.al() != drive) RunError(15);
        if (path.len == 2) return;
    }
    uint8_t asciz[256];
    path.CopyZ(asciz);
    Regs r;
    r.ax = 0x3B00;
    r.data = asciz;
    Interrupt(0x21, r);
    CheckDos(r);
}

Text<255> CurrentDir() {
    Regs r;
    r.ax = 0x1900;
    Interrupt(0x21, r);
    const uint8_t drive = r.al();
    Text<255> path;
    path.Append(static_cast<uint8_t>('A' + drive));
    path.Append(":\\");
    uint8_t dir[64] = {};
    r = Regs();
    r.ax = 0x4700;
    // AH=47h counts drives from 1, AH=19h from 0: C: is 3 here.
    r.dx = static_cast<uint16_t>(drive + 1);
    r.data = dir;
    Interrupt(0x21, r);
    if (!r.cf)
        for (int i = 0; i < 64 && dir[i] != 0; ++i) path.Append(dir[i]);
    return path;
}
