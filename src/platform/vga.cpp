// The VGA card: sequencer and graphics controller registers, the CPU path into
// the four planes (addressing, set/reset, bit mask, latches), and memory access
// by segment and offset for the whole PC.
#include <cstring>

#include "platform/machine.h"

VgaState VgaCard;
bool Touched = false;
bool VideoDirty = true;

namespace {

enum Addressing : uint8_t { Planar, OddEven, Chain4 };

uint8_t SeqIndex = 0;
uint8_t GcIndex = 0;
// The memory window that the graphics controller claims, as linear addresses.
uint32_t WindowBase = 0xB8000;
uint32_t WindowSize = 0x8000;
Addressing WriteAddressing = OddEven;
Addressing ReadAddressing = OddEven;

inline uint32_t Linear(uint16_t seg, uint16_t off) {
    return ((static_cast<uint32_t>(seg) << 4) + off) & 0xFFFFF;
}

inline void VgaWrite(uint32_t a, uint8_t value) {
    uint32_t off;
    uint8_t planes = VgaCard.seq[2];
    switch (WriteAddressing) {
    case Chain4:
        planes &= static_cast<uint8_t>(1u << (a & 3));
        off = a & 0xFFFC;
        break;
    case OddEven:
        planes &= (a & 1) ? 0x0A : 0x05;
        off = a & 0xFFFE;
        break;
    default:
        off = a & 0xFFFF;
        break;
    }
    const uint8_t esr = VgaCard.gc[1], sr = VgaCard.gc[0], mask = VgaCard.gc[8];
    for (int n = 0; n < 4; ++n) {
        if (!((planes >> n) & 1)) continue;
        const uint8_t data = ((esr >> n) & 1) ? (((sr >> n) & 1) ? 0xFF : 0x00) : value;
        VgaCard.planes[n][off] = static_cast<uint8_t>((data & mask) | (VgaCard.latch[n] & ~mask));
    }
}

inline uint8_t VgaRead(uint32_t a) {
    uint32_t off;
    uint8_t plane;
    switch (ReadAddressing) {
    case Chain4:
        off = a & 0xFFFC;
        plane = a & 3;
        break;
    case OddEven:
        off = a & 0xFFFE;
        plane = static_cast<uint8_t>((VgaCard.gc[4] & 2) | (a & 1));
        break;
    default:
        off = a & 0xFFFF;
        plane = VgaCard.gc[4] & 3;
        break;
    }
    for (int n = 0; n < 4; ++n) VgaCard.latch[n] = VgaCard.planes[n][off];
    return VgaCard.latch[plane];
}

// The standard text state: odd/even into planes 0 and 1, nothing from
// set/reset, all bits from the CPU.
bool TextFastPath() {
    return WriteAddressing == OddEven && (VgaCard.seq[2] & 0x0F) == 0x03 && (VgaCard.gc[1] & 0x03) == 0 &&
           VgaCard.gc[8] == 0xFF;
}

// Chain-4 into all four planes, nothing from set/reset, all bits from the CPU.
bool Chain4FastPath() {
    return WriteAddressing == Chain4 && (VgaCard.seq[2] & 0x0F) == 0x0F && (VgaCard.gc[1] & 0x0F) == 0 &&
           VgaCard.gc[8] == 0xFF;
}

}  // namespace

const VgaState& Vga() {
    return VgaCard;
}

void VgaRecomputePath() {
    switch ((VgaCard.gc[6] >> 2) & 3) {
    case 0: WindowBase = 0xA0000; WindowSize = 0x20000; break;
    case 1: WindowBase = 0xA0000; WindowSize = 0x10000; break;
    case 2: WindowBase = 0xB0000; WindowSize = 0x8000; break;
    default: WindowBase = 0xB8000; WindowSize = 0x8000; break;
    }
    const uint8_t mem_mode = VgaCard.seq[4];
    WriteAddressing = (mem_mode & 0x08) ? Chain4 : (mem_mode & 0x04) ? Planar : OddEven;
    ReadAddressing = (mem_mode & 0x08) ? Chain4 : (VgaCard.gc[5] & 0x10) ? OddEven : Planar;
}

void VgaResetRegisters() {
    std::memset(&VgaCard, 0, sizeof VgaCard);
    SeqIndex = 0;
    GcIndex = 0;
    VgaRecomputePath();
}

void VgaPortWrite(uint16_t port, uint8_t value) {
    VideoDirty = true;
    switch (port) {
    case 0x3C4: SeqIndex = value; break;
    case 0x3C5:
        if (SeqIndex < sizeof VgaCard.seq) {
            VgaCard.seq[SeqIndex] = value;
            if (SeqIndex == 4) VgaRecomputePath();
        }
        break;
    case 0x3CE: GcIndex = value; break;
    case 0x3CF:
        if (GcIndex < sizeof VgaCard.gc) {
            VgaCard.gc[GcIndex] = value;
            if (GcIndex == 5 || GcIndex == 6) VgaRecomputePath();
        }
        break;
    default: break;
    }
}

uint8_t VgaPortRead(uint16_t port) {
    switch (port) {
    case 0x3C4: return SeqIndex;
    case 0x3C5: return SeqIndex < sizeof VgaCard.seq ? VgaCard.seq[SeqIndex] : 0xFF;
    case 0x3CE: return GcIndex;
    case 0x3CF: return GcIndex < sizeof VgaCard.gc ? VgaCard.gc[GcIndex] : 0xFF;
    case 0x3DA: return InputStatusRead();
    default: return 0xFF;
    }
}

// ---- Memory by segment and offset ------------------------------------------

uint8_t ReadByte(uint16_t seg, uint16_t off) {
    const uint32_t lin = Linear(seg, off);
    const uint32_t a = lin - WindowBase;
    if (a < WindowSize) return VgaRead(a);
    if (lin - 0x400 < 0x100) return BdaRead(static_cast<uint16_t>(lin - 0x400));
    return 0xFF;
}

void WriteByte(uint16_t seg, uint16_t off, uint8_t value) {
    const uint32_t lin = Linear(seg, off);
    const uint32_t a = lin - WindowBase;
    if (a < WindowSize) {
        Touched = true;
        VideoDirty = true;
        // Nearly every byte written is a character or an attribute of the text
        // screen: straight into its plane.
        if (TextFastPath())
            VgaCard.planes[a & 1][a & 0xFFFE] = value;
        else
            VgaWrite(a, value);
    } else if (lin - 0x400 < 0x100) {
        BdaWrite(static_cast<uint16_t>(lin - 0x400), value);
    }
}

namespace {

// Reads of 2 or 4 bytes: a read of the BIOS data area is one access, so that
// a tick count read is one service point.
void ReadBytes(uint16_t seg, uint16_t off, uint8_t* out, int count) {
    const uint32_t lin = Linear(seg, off);
    if (lin - 0x400 < 0x100 && lin - 0x400 + count <= 0x100 && off <= 0x10000 - count) {
        BdaReadBytes(static_cast<uint16_t>(lin - 0x400), out, count);
        return;
    }
    for (int i = 0; i < count; ++i) out[i] = ReadByte(seg, static_cast<uint16_t>(off + i));
}

}  // namespace

uint16_t ReadWord(uint16_t seg, uint16_t off) {
    uint8_t b[2];
    ReadBytes(seg, off, b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t ReadDword(uint16_t seg, uint16_t off) {
    uint8_t b[4];
    ReadBytes(seg, off, b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void WriteWord(uint16_t seg, uint16_t off, uint16_t value) {
    WriteByte(seg, off, static_cast<uint8_t>(value));
    WriteByte(seg, static_cast<uint16_t>(off + 1), static_cast<uint8_t>(value >> 8));
}

namespace {

// Stores a move through a standard text or chain-4 state straight into the
// planes; false when the registers are in another state. A frame copied again
// unchanged (the text viewer copies every refresh) leaves the picture as it
// is, with nothing to present.
bool FastMove(uint32_t a, const uint8_t* s, uint32_t bytes) {
    const uint32_t plane_bits = TextFastPath() ? 1 : Chain4FastPath() ? 3 : 0;
    if (plane_bits == 0) return false;
    bool changed = false;
    for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t p = a + i;
        uint8_t& cell = VgaCard.planes[p & plane_bits][p & ~plane_bits & 0xFFFF];
        changed |= cell != s[i];
        cell = s[i];
    }
    if (changed) {
        Touched = true;
        VideoDirty = true;
    }
    return true;
}

}  // namespace

void MoveToMemory(uint16_t seg, uint16_t off, const void* src, uint32_t bytes) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    const uint32_t a = Linear(seg, off) - WindowBase;
    const uint32_t reach = WindowSize < 0x10000 ? WindowSize : 0x10000;
    // The fast paths cover moves that stay inside the window and inside the
    // segment; anything else goes byte by byte with the offset wrapping.
    if (bytes > 0 && a < reach && bytes <= reach - a && bytes <= 0x10000u - off && FastMove(a, s, bytes)) return;
    for (uint32_t i = 0; i < bytes; ++i) WriteByte(seg, static_cast<uint16_t>(off + i), s[i]);
}

void MoveDwordsToMemory(uint16_t seg, uint16_t off, const void* src, uint32_t dwords) {
    MoveToMemory(seg, off, src, dwords * 4);
}

void MoveFromMemory(void* dst, uint16_t seg, uint16_t off, uint32_t bytes) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    for (uint32_t i = 0; i < bytes; ++i) d[i] = ReadByte(seg, static_cast<uint16_t>(off + i));
}
