// The BIOS: its data area at 0040h, the video services of INT 10h (mode set
// with registers, palettes, cleared memory and the font; cursor shape and
// position), the keyboard services of INT 16h and its own INT 09h handler that
// turns scan codes into key words in the keyboard buffer.
#include <cstring>

#include "platform/bios_font.h"
#include "platform/machine.h"

uint8_t Bda[256];
bool CtrlBreakNoted = false;
const FarPtr BiosInt09Address = {0xF000, 0xE987};

namespace {

constexpr uint16_t BufferStart = 0x1E;
constexpr uint16_t BufferEnd = 0x3E;

// Bytes of the Pause sequence still to pass unseen after an E1h prefix.
int PauseBytesLeft = 0;

uint16_t BdaWord(uint16_t off) {
    return static_cast<uint16_t>(Bda[off & 0xFF] | Bda[(off + 1) & 0xFF] << 8);
}

void SetBdaWord(uint16_t off, uint16_t value) {
    Bda[off & 0xFF] = static_cast<uint8_t>(value);
    Bda[(off + 1) & 0xFF] = static_cast<uint8_t>(value >> 8);
}

// The keyboard buffer slot after `slot`; the buffer is a ring of 16 words.
uint16_t NextBufferSlot(uint16_t slot) {
    const uint16_t next = static_cast<uint16_t>(slot + 2);
    return next >= BufferEnd ? BufferStart : next;
}

// ---- Video ------------------------------------------------------------------

const uint8_t EgaPalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// One of the EGA's 64 colours into a DAC entry: bits 0-2 add 2Ah to blue,
// green, red, bits 3-5 add 15h.
void SetEgaColour(int index, int ega) {
    VgaCard.dac[index][0] = static_cast<uint8_t>((ega & 4 ? 0x2A : 0) + (ega & 32 ? 0x15 : 0));
    VgaCard.dac[index][1] = static_cast<uint8_t>((ega & 2 ? 0x2A : 0) + (ega & 16 ? 0x15 : 0));
    VgaCard.dac[index][2] = static_cast<uint8_t>((ega & 1 ? 0x2A : 0) + (ega & 8 ? 0x15 : 0));
}

// DAC 0-63 as the EGA's 64 colours.
void LoadEgaDac() {
    std::memset(VgaCard.dac, 0, sizeof VgaCard.dac);
    for (int i = 0; i < 64; ++i) SetEgaColour(i, i);
}

// Mode 13h: the 16 text colours, a grey ramp, then nine rings of 24 hues
// (three brightnesses, each at three saturations), the last 8 entries black.
void Load256Dac() {
    std::memset(VgaCard.dac, 0, sizeof VgaCard.dac);
    for (int i = 0; i < 16; ++i) SetEgaColour(i, EgaPalette[i]);
    static const uint8_t grey[16] = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                     0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
    for (int i = 0; i < 16; ++i) VgaCard.dac[16 + i][0] = VgaCard.dac[16 + i][1] = VgaCard.dac[16 + i][2] = grey[i];
    static const uint8_t high[3] = {0x3F, 0x1C, 0x10};
    static const uint8_t low[3][3] = {{0x00, 0x1F, 0x2D}, {0x00, 0x0E, 0x14}, {0x00, 0x08, 0x0B}};
    int index = 32;
    for (int b = 0; b < 3; ++b) {
        for (int s = 0; s < 3; ++s) {
            const int h = high[b], l = low[b][s];
            for (int hue = 0; hue < 24; ++hue) {
                // Six legs around the wheel blue, magenta, red, yellow, green,
                // cyan; on each one component moves in four steps.
                const int leg = hue / 4, step = hue % 4;
                const int up = l + (h - l) * step / 4, down = h - (h - l) * step / 4;
                int r = 0, g = 0, bl = 0;
                switch (leg) {
                case 0: r = up; g = l; bl = h; break;
                case 1: r = h; g = l; bl = down; break;
                case 2: r = h; g = up; bl = l; break;
                case 3: r = down; g = h; bl = l; break;
                case 4: r = l; g = h; bl = up; break;
                default: r = l; g = down; bl = h; break;
                }
                VgaCard.dac[index][0] = static_cast<uint8_t>(r);
                VgaCard.dac[index][1] = static_cast<uint8_t>(g);
                VgaCard.dac[index][2] = static_cast<uint8_t>(bl);
                ++index;
            }
        }
    }
}

void SetCursorShape(uint16_t shape) {
    SetBdaWord(0x60, shape);
    uint8_t start = static_cast<uint8_t>(shape >> 8);
    uint8_t end = static_cast<uint8_t>(shape);
    // Cursor emulation: shapes given for the 8-line cells of older cards are
    // stretched to the 16-line cell, so 0607h stays an underline.
    if (!(start & 0x20) && Bda[0x85] == 16 && (start & 0x1F) < 8 && (end & 0x1F) < 8) {
        auto stretch = [](uint8_t line) { return static_cast<uint8_t>(line < 4 ? line : line + 7); };
        start = stretch(start & 0x1F);
        end = stretch(end & 0x1F);
    }
    VgaCard.crtc_cursor_start = start & 0x3F;
    VgaCard.crtc_cursor_end = end & 0x1F;
    VideoDirty = true;
}

void SetCursorPosition(uint8_t row, uint8_t column) {
    Bda[0x50] = column;
    Bda[0x51] = row;
    VgaCard.cursor_address = static_cast<uint16_t>(row * Bda[0x4A] + column);
    VideoDirty = true;
}

// ---- Keyboard buffer and the INT 09h translation ---------------------------

// Key words by set-1 scan code: plain, shifted, with Ctrl, with Alt. 0: the
// combination gives no key.
const uint16_t KeyTable[0x59][4] = {
    {0, 0, 0, 0},                          // 00
    {0x011B, 0x011B, 0x011B, 0x0100},      // 01 Esc
    {0x0231, 0x0221, 0, 0x7800},           // 02 1
    {0x0332, 0x0340, 0x0300, 0x7900},      // 03 2
    {0x0433, 0x0423, 0, 0x7A00},           // 04 3
    {0x0534, 0x0524, 0, 0x7B00},           // 05 4
    {0x0635, 0x0625, 0, 0x7C00},           // 06 5
    {0x0736, 0x075E, 0x071E, 0x7D00},      // 07 6
    {0x0837, 0x0826, 0, 0x7E00},           // 08 7
    {0x0938, 0x092A, 0, 0x7F00},           // 09 8
    {0x0A39, 0x0A28, 0, 0x8000},           // 0A 9
    {0x0B30, 0x0B29, 0, 0x8100},           // 0B 0
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},      // 0C -
    {0x0D3D, 0x0D2B, 0, 0x8300},           // 0D =
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},      // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},      // 0F Tab
    {0x1071, 0x1051, 0x1011, 0x1000},      // 10 q
    {0x1177, 0x1157, 0x1117, 0x1100},      // 11 w
    {0x1265, 0x1245, 0x1205, 0x1200},      // 12 e
    {0x1372, 0x1352, 0x1312, 0x1300},      // 13 r
    {0x1474, 0x1454, 0x1414, 0x1400},      // 14 t
    {0x1579, 0x1559, 0x1519, 0x1500},      // 15 y
    {0x1675, 0x1655, 0x1615, 0x1600},      // 16 u
    {0x1769, 0x1749, 0x1709, 0x1700},      // 17 i
    {0x186F, 0x184F, 0x180F, 0x1800},      // 18 o
    {0x1970, 0x1950, 0x1910, 0x1900},      // 19 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},      // 1A [
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},      // 1B ]
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},      // 1C Enter
    {0, 0, 0, 0},                          // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},      // 1E a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},      // 1F s
    {0x2064, 0x2044, 0x2004, 0x2000},      // 20 d
    {0x2166, 0x2146, 0x2106, 0x2100},      // 21 f
    {0x2267, 0x2247, 0x2207, 0x2200},      // 22 g
    {0x2368, 0x2348, 0x2308, 0x2300},      // 23 h
    {0x246A, 0x244A, 0x240A, 0x2400},      // 24 j
    {0x256B, 0x254B, 0x250B, 0x2500},      // 25 k
    {0x266C, 0x264C, 0x260C, 0x2600},      // 26 l
    {0x273B, 0x273A, 0, 0x2700},           // 27 ;
    {0x2827, 0x2822, 0, 0x2800},           // 28 '
    {0x2960, 0x297E, 0, 0x2900},           // 29 `
    {0, 0, 0, 0},                          // 2A Left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},      // 2B backslash
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},      // 2C z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},      // 2D x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},      // 2E c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},      // 2F v
    {0x3062, 0x3042, 0x3002, 0x3000},      // 30 b
    {0x316E, 0x314E, 0x310E, 0x3100},      // 31 n
    {0x326D, 0x324D, 0x320D, 0x3200},      // 32 m
    {0x332C, 0x333C, 0, 0x3300},           // 33 ,
    {0x342E, 0x343E, 0, 0x3400},           // 34 .
    {0x352F, 0x353F, 0, 0x3500},           // 35 /
    {0, 0, 0, 0},                          // 36 Right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},      // 37 keypad *
    {0, 0, 0, 0},                          // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},      // 39 Space
    {0, 0, 0, 0},                          // 3A CapsLock
    {0x3B00, 0x5400, 0x5E00, 0x6800},      // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},      // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},      // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},      // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},      // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},      // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},      // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},      // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},      // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},      // 44 F10
    {0, 0, 0, 0},                          // 45 NumLock
    {0, 0, 0, 0},                          // 46 ScrollLock
    {0x4700, 0x4737, 0x7700, 0},           // 47 keypad 7 / Home
    {0x4800, 0x4838, 0x8D00, 0},           // 48 keypad 8 / Up
    {0x4900, 0x4939, 0x8400, 0},           // 49 keypad 9 / PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},      // 4A keypad -
    {0x4B00, 0x4B34, 0x7300, 0},           // 4B keypad 4 / Left
    {0x4C00, 0x4C35, 0x8F00, 0},           // 4C keypad 5
    {0x4D00, 0x4D36, 0x7400, 0},           // 4D keypad 6 / Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},      // 4E keypad +
    {0x4F00, 0x4F31, 0x7500, 0},           // 4F keypad 1 / End
    {0x5000, 0x5032, 0x9100, 0},           // 50 keypad 2 / Down
    {0x5100, 0x5133, 0x7600, 0},           // 51 keypad 3 / PgDn
    {0x5200, 0x5230, 0x9200, 0},           // 52 keypad 0 / Ins
    {0x5300, 0x532E, 0x9300, 0},           // 53 keypad . / Del
    {0, 0, 0, 0},                          // 54 SysReq
    {0, 0, 0, 0},                          // 55
    {0x565C, 0x567C, 0, 0},                // 56 the extra key of 102-key boards
    {0x8500, 0x8700, 0x8900, 0x8B00},      // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},      // 58 F12
};

bool IsLetterKey(uint8_t sc) {
    return (sc >= 0x10 && sc <= 0x19) || (sc >= 0x1E && sc <= 0x26) || (sc >= 0x2C && sc <= 0x32);
}

bool IsKeypadDigitKey(uint8_t sc) {
    return sc >= 0x47 && sc <= 0x53 && sc != 0x4A && sc != 0x4E;
}

void StoreKey(uint16_t word) {
    const uint16_t tail = BdaWord(0x1C);
    const uint16_t next = NextBufferSlot(tail);
    if (next == BdaWord(0x1A)) return;  // full: the key is lost
    SetBdaWord(tail, word);
    SetBdaWord(0x1C, next);
}

void CtrlBreak() {
    SetBdaWord(0x1A, BufferStart);
    SetBdaWord(0x1C, BufferStart);
    StoreKey(0x0000);
    Bda[0x71] |= 0x80;
    CtrlBreakNoted = true;
}

void UpdateShiftState() {
    uint8_t& flags = Bda[0x17];
    flags = static_cast<uint8_t>(flags & ~0x0C);
    if ((Bda[0x18] & 0x01) || (Bda[0x96] & 0x04)) flags |= 0x04;
    if ((Bda[0x18] & 0x02) || (Bda[0x96] & 0x08)) flags |= 0x08;
}

void SetBit(uint8_t& byte, uint8_t bit, bool on) {
    byte = static_cast<uint8_t>(on ? byte | bit : byte & ~bit);
}

// A lock key toggles its state on the make that is not a repeat.
void LockKey(uint8_t state_bit, bool make) {
    if (make && !(Bda[0x18] & state_bit)) Bda[0x17] ^= state_bit;
    SetBit(Bda[0x18], state_bit, make);
}

uint16_t PlainKeyWord(uint8_t sc, uint8_t host_ascii) {
    if (sc >= sizeof KeyTable / sizeof KeyTable[0]) return 0;
    const uint8_t flags = Bda[0x17];
    if (flags & 0x08) return KeyTable[sc][3];
    if (flags & 0x04) return KeyTable[sc][2];
    bool upper = (flags & 0x03) != 0;
    if (IsLetterKey(sc)) upper ^= (flags & 0x40) != 0;
    if (IsKeypadDigitKey(sc)) upper ^= (flags & 0x20) != 0;
    uint16_t word = KeyTable[sc][upper ? 1 : 0];
    // A printable character follows the host's keyboard layout.
    if (host_ascii != 0 && (word & 0xFF) >= 0x20) word = static_cast<uint16_t>((word & 0xFF00) | host_ascii);
    return word;
}

// The grey keys of the 101-key keyboard, stored the enhanced way: E0h in the
// low byte of the cursor block, E0h as the scan code of keypad Enter and /.
uint16_t GreyKeyWord(uint8_t sc) {
    const uint8_t flags = Bda[0x17];
    const bool ctrl = flags & 0x04, alt = flags & 0x08;
    if (sc == 0x1C) return alt ? 0xA600 : ctrl ? 0xE00A : 0xE00D;
    if (sc == 0x35) return alt ? 0xA400 : ctrl ? 0x9500 : 0xE02F;
    if (!IsKeypadDigitKey(sc) || sc == 0x4C) return 0;
    if (alt) return static_cast<uint16_t>((sc + 0x50) << 8);
    if (ctrl) return static_cast<uint16_t>((KeyTable[sc][2] & 0xFF00) | 0xE0);
    return static_cast<uint16_t>(sc << 8 | 0xE0);
}

void TakeScanByte(uint8_t b, uint8_t host_ascii) {
    if (PauseBytesLeft > 0) {
        if (--PauseBytesLeft == 0) Bda[0x96] &= static_cast<uint8_t>(~0x01);
        return;
    }
    if (b == 0xE1) {
        PauseBytesLeft = 2;
        Bda[0x96] |= 0x01;
        return;
    }
    if (b == 0xE0) {
        Bda[0x96] |= 0x02;
        return;
    }
    const bool e0 = Bda[0x96] & 0x02;
    Bda[0x96] &= static_cast<uint8_t>(~0x02);
    const bool make = !(b & 0x80);
    const uint8_t sc = b & 0x7F;

    if (e0) {
        switch (sc) {
        case 0x2A:
        case 0x36:
        case 0x37:
            return;  // the fake shifts around grey keys, Print Screen
        case 0x1D:
            SetBit(Bda[0x96], 0x04, make);
            UpdateShiftState();
            return;
        case 0x38:
            SetBit(Bda[0x96], 0x08, make);
            UpdateShiftState();
            return;
        case 0x46:
            if (make) CtrlBreak();
            return;
        default:
            break;
        }
        if (!make) return;
        if (const uint16_t word = GreyKeyWord(sc)) StoreKey(word);
        return;
    }

    switch (sc) {
    case 0x2A: SetBit(Bda[0x17], 0x02, make); return;
    case 0x36: SetBit(Bda[0x17], 0x01, make); return;
    case 0x1D:
        SetBit(Bda[0x18], 0x01, make);
        UpdateShiftState();
        return;
    case 0x38:
        SetBit(Bda[0x18], 0x02, make);
        UpdateShiftState();
        return;
    case 0x3A: LockKey(0x40, make); return;
    case 0x45: LockKey(0x20, make); return;
    case 0x46:
        // Ctrl with Scroll Lock is Break on every keyboard.
        if (make && (Bda[0x17] & 0x04)) {
            CtrlBreak();
            return;
        }
        LockKey(0x10, make);
        return;
    default: break;
    }
    if (!make) return;
    if (const uint16_t word = PlainKeyWord(sc, host_ascii)) StoreKey(word);
}

// The next key word for INT 16h. The calls of the 83-key keyboard (AH=00h,
// 01h) get the grey keys in the old form and never see keys that keyboard
// did not have; those are taken out of the buffer on the way.
bool PeekKeyWord(bool enhanced, uint16_t& out) {
    for (;;) {
        const uint16_t head = BdaWord(0x1A);
        if (head == BdaWord(0x1C)) return false;
        const uint16_t word = BdaWord(head);
        if (enhanced) {
            out = word;
            return true;
        }
        uint8_t scan = static_cast<uint8_t>(word >> 8), ch = static_cast<uint8_t>(word);
        if (scan == 0xE0) {
            scan = (ch == 0x0D || ch == 0x0A) ? 0x1C : 0x35;
        } else if (ch == 0xE0 && scan != 0) {
            ch = 0;
        }
        if (scan <= 0x84) {
            out = static_cast<uint16_t>(scan << 8 | ch);
            return true;
        }
        SetBdaWord(0x1A, NextBufferSlot(head));
    }
}

void RemoveKeyWord() {
    SetBdaWord(0x1A, NextBufferSlot(BdaWord(0x1A)));
}

}  // namespace

// ---- Data area ----------------------------------------------------------------

uint8_t BdaRead(uint16_t off) {
    uint8_t b;
    BdaReadBytes(off, &b, 1);
    return b;
}

void BdaReadBytes(uint16_t off, uint8_t* out, int count) {
    const int first = off, last = off + count - 1;
    if (first <= 0x6F && last >= 0x6C) {
        const PollKind kind = static_cast<PollKind>(PollTick0 + ((first > 0x6C ? first : 0x6C) - 0x6C));
        PollBegin(kind);
        UpdateTickBytes(ElapsedUs());
        PollEnd(kind, false);
    } else if (first <= 0x70 && last >= 0x70) {
        UpdateTickBytes(ElapsedUs());
    }
    for (int i = 0; i < count; ++i) out[i] = Bda[(off + i) & 0xFF];
}

void BdaWrite(uint16_t off, uint8_t value) {
    Touched = true;
    Bda[off & 0xFF] = value;
}

void BiosReset() {
    std::memset(Bda, 0, sizeof Bda);
    SetBdaWord(0x10, 0x0021);  // equipment: 80-column colour display, one drive
    SetBdaWord(0x13, 640);     // KB of conventional memory
    SetBdaWord(0x1A, BufferStart);
    SetBdaWord(0x1C, BufferStart);
    SetBdaWord(0x80, BufferStart);
    SetBdaWord(0x82, BufferEnd);
    SetBdaWord(0x63, 0x3D4);
    Bda[0x96] = 0x10;  // 101-key keyboard
    PauseBytesLeft = 0;
    CtrlBreakNoted = false;
    const uint8_t mode = Settings().start_mode;
    BiosSetMode(mode == 0x12 || mode == 0x13 ? mode : 0x03);
}

void BiosSetMode(uint8_t mode) {
    if (mode != 0x03 && mode != 0x12 && mode != 0x13) return;
    static const uint8_t seq03[5] = {0x03, 0x00, 0x03, 0x00, 0x02};
    static const uint8_t seq12[5] = {0x03, 0x01, 0x0F, 0x00, 0x06};
    static const uint8_t seq13[5] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
    static const uint8_t gc03[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
    static const uint8_t gc12[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF};
    static const uint8_t gc13[9] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};
    const bool text = mode == 0x03;
    std::memcpy(VgaCard.seq, text ? seq03 : mode == 0x12 ? seq12 : seq13, sizeof VgaCard.seq);
    std::memcpy(VgaCard.gc, text ? gc03 : mode == 0x12 ? gc12 : gc13, sizeof VgaCard.gc);
    VgaCard.misc_output = text ? 0x67 : mode == 0x12 ? 0xE3 : 0x63;
    for (int i = 0; i < 16; ++i) VgaCard.ac[i] = mode == 0x13 ? static_cast<uint8_t>(i) : EgaPalette[i];
    VgaCard.ac[0x10] = text ? (Settings().ice_colours ? 0x04 : 0x0C) : mode == 0x12 ? 0x01 : 0x41;
    VgaCard.ac[0x11] = 0x00;
    VgaCard.ac[0x12] = 0x0F;
    VgaCard.ac[0x13] = text ? 0x08 : 0x00;
    VgaCard.ac[0x14] = 0x00;
    if (mode == 0x13) {
        Load256Dac();
    } else {
        LoadEgaDac();
    }

    if (text) {
        // Blanks in light grey, and the font in 32-byte slots of plane 2:
        // the 8x16 font, then the alternates of the 9-dot cells over it.
        std::memset(VgaCard.planes[0], 0x20, 0x8000);
        std::memset(VgaCard.planes[1], 0x07, 0x8000);
        for (int c = 0; c < 256; ++c) {
            std::memcpy(&VgaCard.planes[2][c * 32], BiosFont[c], 16);
            std::memset(&VgaCard.planes[2][c * 32 + 16], 0, 16);
        }
        for (int i = 0; i < BiosNineDotAlternateCount; ++i)
            std::memcpy(&VgaCard.planes[2][BiosNineDotAlternates[i].code * 32], BiosNineDotAlternates[i].rows,
                        16);
    } else {
        std::memset(VgaCard.planes, 0, sizeof VgaCard.planes);
    }

    VgaCard.mode = mode;
    Bda[0x49] = mode;
    SetBdaWord(0x4A, mode == 0x13 ? 40 : 80);
    SetBdaWord(0x4C, text ? 0x1000 : mode == 0x12 ? 0x9600 : 0xFA00);
    SetBdaWord(0x4E, 0);
    std::memset(&Bda[0x50], 0, 16);  // cursor positions of the eight pages
    Bda[0x62] = 0;
    Bda[0x84] = mode == 0x12 ? 29 : 24;
    SetBdaWord(0x85, mode == 0x13 ? 8 : 16);
    SetCursorShape(0x0607);
    SetCursorPosition(0, 0);
    VgaRecomputePath();
    ClockModeSet(mode);
    VideoDirty = true;
    Touched = true;
}

void BiosToggleIce() {
    Settings().ice_colours = !Settings().ice_colours;
    // Graphics modes keep their blink bit; the next text mode set follows
    // the setting.
    if (VgaCard.mode != 0x03) return;
    VgaCard.ac[0x10] = static_cast<uint8_t>((VgaCard.ac[0x10] & ~0x08) | (Settings().ice_colours ? 0 : 0x08));
    VideoDirty = true;
}

void BiosVideo(Regs& r) {
    switch (r.ah()) {
    case 0x00: BiosSetMode(r.al()); break;
    case 0x01: SetCursorShape(r.cx); break;
    case 0x02:
        if ((r.bx >> 8) == 0) SetCursorPosition(static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx));
        break;
    case 0x03:
        r.dx = BdaWord(0x50);
        r.cx = BdaWord(0x60);
        break;
    case 0x0F:
        r.set_ax(Bda[0x4A], Bda[0x49]);
        r.bx = static_cast<uint16_t>(r.bx & 0x00FF);
        break;
    case 0x10:
        // AL=03h: BL=00h gives bit 7 of an attribute to the background
        // intensity, BL=01h to blink (the power-on state).
        if (r.al() == 0x03) {
            VgaCard.ac[0x10] = static_cast<uint8_t>((VgaCard.ac[0x10] & ~0x08) | ((r.bx & 0xFF) ? 0x08 : 0));
            VideoDirty = true;
            Touched = true;
        }
        break;
    default: break;
    }
}

void BiosKeyboard(Regs& r) {
    const uint8_t ah = r.ah();
    const bool enhanced = ah >= 0x10;
    uint16_t word = 0;
    switch (ah) {
    case 0x00:
    case 0x10:
        for (;;) {
            ServicePoint();
            if (PeekKeyWord(enhanced, word)) break;
            WaitForKeyEvent();
        }
        RemoveKeyWord();
        r.ax = word;
        Touched = true;
        break;
    case 0x01:
    case 0x11:
        PollBegin(PollKey);
        r.zf = !PeekKeyWord(enhanced, word);
        if (!r.zf) r.ax = word;
        PollEnd(PollKey, false);
        break;
    default: break;
    }
}

void BiosKeyboardInterrupt() {
    TakeScanByte(KeyboardPortRead(0x60), LatchedHostAscii());
    Touched = true;
    // Acknowledge to the keyboard interface and end the interrupt.
    const uint8_t port61 = KeyboardPortRead(0x61);
    KeyboardPortWrite(0x61, static_cast<uint8_t>(port61 | 0x80));
    KeyboardPortWrite(0x61, port61);
    KeyboardPortWrite(0x20, 0x20);
}
