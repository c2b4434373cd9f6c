// The SAUCE reader: the last 128 bytes of a file through the DOS handle calls.
#include "browser/sauce.h"

#include <cstring>

#include "platform/pc.h"

uint8_t SauceRecord[128];

namespace {

// Written over the identification of a file that holds no record, so that the
// identification test fails while bytes 5-127 keep what they held.
void MarkNoRecord() {
    std::memcpy(SauceRecord, "FOUT!", 5);
}

// Seeks by AX=42xxh; the resulting position (DX:AX) as a signed 32-bit count.
bool Seek(uint16_t handle, uint8_t method, uint32_t offset, int32_t& position) {
    Regs r;
    r.set_ax(0x42, method);
    r.bx = handle;
    r.cx = static_cast<uint16_t>(offset >> 16);
    r.dx = static_cast<uint16_t>(offset & 0xFFFF);
    Interrupt(0x21, r);
    if (r.cf) return false;
    position = static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
    return true;
}

// The size by the run-time library's way: note the position, seek to the end,
// seek back.
bool FileSize(uint16_t handle, int32_t& size) {
    int32_t saved = 0;
    int32_t back = 0;
    return Seek(handle, 1, 0, saved) && Seek(handle, 2, 0, size) &&
           Seek(handle, 0, static_cast<uint32_t>(saved), back);
}

// Reads the last 128 bytes of an open file; false when that fails.
bool ReadTail(uint16_t handle) {
    int32_t size = 0;
    if (!FileSize(handle, size)) return false;
    if (size <= 128) {
        MarkNoRecord();
        return true;
    }
    int32_t at = 0;
    if (!Seek(handle, 0, static_cast<uint32_t>(size - 128), at)) return false;
    Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = 128;
    r.data = SauceRecord;
    Interrupt(0x21, r);
    return !r.cf && r.ax == 128;
}

}  // namespace

// A file that cannot be opened or read (no permission, a directory matching a
// mask, a file gone since the search, a short read) shows as a file without a
// record: one unreadable file must not make its whole directory unbrowsable.
void ReadSauce(const Text<255>& name) {
    uint8_t path[256];
    name.CopyZ(path);
    Regs r;
    r.ax = 0x3D00;
    r.data = path;
    Interrupt(0x21, r);
    if (r.cf) {
        MarkNoRecord();
        return;
    }
    const uint16_t handle = r.ax;
    if (!ReadTail(handle)) MarkNoRecord();
    r = Regs();
    r.ax = 0x3E00;
    r.bx = handle;
    Interrupt(0x21, r);
    CheckDos(r);
}

bool SauceIdentified() {
    return std::memcmp(SauceRecord, "SAUCE", 5) == 0;
}

Text<35> SauceTitle() {
    Text<35> title;
    title.Assign(SauceRecord + 7, 35);
    return title;
}

Text<20> SauceAuthor() {
    Text<20> author;
    author.Assign(SauceRecord + 42, 20);
    return author;
}
