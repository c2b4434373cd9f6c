// The keyboard (host key events to set-1 scan bytes, typematic repeat), the
// keyboard controller's ports 60h and 61h, the interrupt controller's
// in-service state and EOI, the interrupt flag, and the vector table with the
// code addresses of the program's handlers.
#include "platform/machine.h"

namespace {

// Scan bytes on their way from the keyboard to port 60h. The character the
// host's layout gave travels with the make byte for the BIOS handler.
struct ScanByte {
    uint8_t code;
    uint8_t ascii;
    bool repeat;  // sent by the typematic, not by a key going down or up
};
constexpr int QueueSize = 256;
ScanByte Queue[QueueSize];
int QueueHead = 0;
int QueueCount = 0;
// The keyboard holds back its repeats while this much is still unread.
constexpr int RepeatRoom = 16;

uint8_t LatchedScan = 0;
uint8_t LatchedAscii = 0;
uint8_t Port61 = 0;
bool KeyInService = false;
bool InterruptFlag = true;

uint16_t HeldKey = 0;  // the key that repeats, 0 for none
// Every key down, by make code, E0 keys in the upper half.
bool Down[256];
int DownCount = 0;
constexpr int LeftCtrl = 0x1D, RightCtrl = 0x80 | 0x1D;
uint8_t HeldAscii = 0;
uint64_t NextRepeat = 0;
constexpr uint64_t TypematicDelayUs = 500000;
constexpr uint64_t TypematicPeriodUs = 91743;  // 10.9 per second

FarPtr Vectors[256];

// Code addresses handed out to the program's interrupt handlers.
constexpr uint16_t ProgramCodeSegment = 0x0B2E;
constexpr int MaxHandlers = 32;
InterruptHandler Handlers[MaxHandlers];
int HandlerCount = 0;

constexpr FarPtr BiosIret = {0xF000, 0xFF53};

bool Send(const uint8_t* codes, int n, uint8_t ascii, bool repeat = false) {
    if (QueueCount + n > QueueSize) return false;  // a full keyboard drops the whole key
    for (int i = 0; i < n; ++i) {
        Queue[(QueueHead + QueueCount) % QueueSize] = {codes[i], i == n - 1 ? ascii : uint8_t{0}, repeat};
        ++QueueCount;
    }
    return true;
}

void QueueKey(uint16_t key, bool make, uint8_t ascii, bool repeat = false) {
    const uint8_t code = static_cast<uint8_t>((key & 0x7F) | (make ? 0 : 0x80));
    if ((key >> 8) == 0xE0) {
        const uint8_t seq[2] = {0xE0, code};
        Send(seq, 2, make ? ascii : 0, repeat);
    } else {
        Send(&code, 1, make ? ascii : 0, repeat);
    }
}

void QueueBreak() {
    static const uint8_t seq[4] = {0xE0, 0x46, 0xE0, 0xC6};
    Send(seq, 4, 0);
}

InterruptHandler HandlerAt(FarPtr p) {
    if (p == BiosInt09Address) return BiosKeyboardInterrupt;
    if (p.seg != ProgramCodeSegment || p.off < 0x10 || (p.off - 0x10) % 0x20 != 0) return nullptr;
    const int i = (p.off - 0x10) / 0x20;
    return i < HandlerCount ? Handlers[i] : nullptr;
}

}  // namespace

void KeyboardReset() {
    QueueHead = 0;
    QueueCount = 0;
    LatchedScan = 0;
    LatchedAscii = 0;
    Port61 = 0;
    KeyInService = false;
    InterruptFlag = true;
    HeldKey = 0;
    HeldAscii = 0;
    NextRepeat = 0;
    for (bool& d : Down) d = false;
    DownCount = 0;
    for (FarPtr& v : Vectors) v = BiosIret;
    Vectors[0x09] = BiosInt09Address;
}

void KeyboardHostEvent(const HostEvent& ev, uint64_t now) {
    const uint16_t key = ev.key;
    if (key == 0xE11D || key == 0xE046) {
        // Pause never repeats, and it ends the repeat of the key held before.
        if (ev.down) {
            if (key == 0xE046 || Down[LeftCtrl] || Down[RightCtrl]) {
                QueueBreak();
            } else {
                static const uint8_t pause[6] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
                Send(pause, 6, 0);
            }
            HeldKey = 0;
        }
        return;
    }
    const uint8_t prefix = static_cast<uint8_t>(key >> 8);
    const uint8_t code = static_cast<uint8_t>(key);
    if ((prefix != 0x00 && prefix != 0xE0) || code == 0 || code >= 0x80) return;
    bool& down = Down[code | (prefix == 0xE0 ? 0x80 : 0)];
    if (down != ev.down) DownCount += ev.down ? 1 : -1;
    down = ev.down;
    QueueKey(key, ev.down, ev.ascii);
    if (ev.down) {
        HeldKey = key;
        HeldAscii = ev.ascii;
        NextRepeat = now + TypematicDelayUs;
    } else if (HeldKey == key) {
        HeldKey = 0;
    }
}

void KeyboardTypematic(uint64_t now) {
    while (HeldKey != 0 && NextRepeat <= now) {
        if (QueueCount >= RepeatRoom) {
            // Nobody reads the keyboard: skip the repeats that could not be sent.
            NextRepeat += ((now - NextRepeat) / TypematicPeriodUs + 1) * TypematicPeriodUs;
            break;
        }
        QueueKey(HeldKey, true, HeldAscii, true);
        NextRepeat += TypematicPeriodUs;
    }
}

uint64_t KeyboardNextRepeat() {
    return HeldKey != 0 ? NextRepeat : UINT64_MAX;
}

bool KeyboardKeyHeld() {
    return DownCount > 0;
}

Delivered DeliverKeyboardInterrupts() {
    Delivered delivered = DeliveredNothing;
    while (QueueCount > 0 && InterruptFlag && !KeyInService) {
        const ScanByte& b = Queue[QueueHead];
        LatchedScan = b.code;
        LatchedAscii = b.ascii;
        if (delivered != DeliveredKeys) delivered = b.repeat ? DeliveredRepeats : DeliveredKeys;
        QueueHead = (QueueHead + 1) % QueueSize;
        --QueueCount;
        InterruptHandler handler = HandlerAt(Vectors[0x09]);
        if (handler == nullptr) continue;  // a vector into nowhere: nothing runs
        KeyInService = true;
        InterruptFlag = false;
        handler();
        InterruptFlag = true;  // IRET
    }
    return delivered;
}

uint8_t LatchedHostAscii() {
    return LatchedAscii;
}

void KeyboardPortWrite(uint16_t port, uint8_t value) {
    if (port == 0x61) {
        Port61 = value;  // the acknowledge pulse on bit 7 needs nothing more here
    } else if (port == 0x20 && value == 0x20) {
        KeyInService = false;  // non-specific EOI
    }
}

uint8_t KeyboardPortRead(uint16_t port) {
    if (port == 0x60) return LatchedScan;
    if (port == 0x61) return Port61;
    return 0xFF;
}

FarPtr GetVector(uint8_t n) {
    return Vectors[n];
}

void SetVector(uint8_t n, FarPtr p) {
    Vectors[n] = p;
}

FarPtr CodeAddress(InterruptHandler handler) {
    int i = 0;
    while (i < HandlerCount && Handlers[i] != handler) ++i;
    if (i == HandlerCount) {
        if (HandlerCount == MaxHandlers) return BiosIret;
        Handlers[HandlerCount++] = handler;
    }
    return {ProgramCodeSegment, static_cast<uint16_t>(0x10 + 0x20 * i)};
}

void DisableInterrupts() {
    TraceFlag(false);
    InterruptFlag = false;
}

void EnableInterrupts() {
    TraceFlag(true);
    InterruptFlag = true;
}
