// The emulated keyboard, the keyboard interrupt and the BIOS: scan bytes per
// key, the interrupt flag and EOI, BIOS key words, the buffer, typematic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fake_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace {

// Timed key events are queued on a FakeHost, then a small program runs through RunPc and compares
// what it sees with the expected values. Keys reach it by two ways: the BIOS, read through INT 16h
// and the buffer words in segment 40h, or its own handler on interrupt 9, which records port 60h
// in HandlerBytes. The clock is virtual and moves when the program waits, so a key arrives only
// once the program has waited up to its time. Hooks therefore go in before the first wait.
struct KeyEvent {
    uint16_t key;
    bool down;
    uint8_t ascii;
};

uint16_t Int16(uint16_t ax, bool* zf = nullptr) {
    Regs r;
    r.ax = ax;
    Interrupt(0x16, r);
    if (zf) *zf = r.zf;
    return r.ax;
}

// Head and tail are offsets from segment 40h, not slot numbers: the buffer's 16 words lie at 1Eh
// to 3Dh, and equal values mean an empty buffer.
uint16_t Head() {
    return ReadWord(0x40, 0x1A);
}
uint16_t Tail() {
    return ReadWord(0x40, 0x1C);
}

// Runs `program` with the events queued 1 ms apart from the start.
int RunWithKeys(FakeHost& host, const std::vector<KeyEvent>& events, const std::function<void()>& program) {
    // The first event lies 1 ms ahead of the clock, so the program can set up before any key
    // reaches it; event n, counted from 0, comes at n + 1 ms.
    uint64_t t = host.now + 1000;
    for (const KeyEvent& e : events) {
        host.Key(t, e.key, e.down, e.ascii);
        t += 1000;
    }
    return RunPc(host, program);
}

TEST(BiosKeys, KeyWordsForOrdinaryAndExtendedKeys) {
    const uint16_t LShift = 0x2A, Ctrl = 0x1D, Alt = 0x38, Caps = 0x3A, Num = 0x45;
    struct Case {
        const char* name;
        std::vector<KeyEvent> events;
        uint16_t function;  // INT 16h AH
        std::vector<uint16_t> words;
    } cases[] = {
        {"a", {{0x1E, true, 0}, {0x1E, false, 0}}, 0x00, {0x1E61}},
        {"shift a", {{LShift, true, 0}, {0x1E, true, 0}, {0x1E, false, 0}, {LShift, false, 0}}, 0x00, {0x1E41}},
        {"caps a, caps shift a",
         {{Caps, true, 0}, {Caps, false, 0}, {0x1E, true, 0}, {LShift, true, 0}, {0x1E, true, 0}},
         0x00,
         {0x1E41, 0x1E61}},
        {"ctrl a, alt a", {{Ctrl, true, 0}, {0x1E, true, 0}, {Ctrl, false, 0}, {Alt, true, 0}, {0x1E, true, 0}}, 0x00,
         {0x1E01, 0x1E00}},
        {"esc enter space", {{0x01, true, 0}, {0x1C, true, 0}, {0x39, true, 0}}, 0x00, {0x011B, 0x1C0D, 0x3920}},
        {"minus and plus", {{0x0C, true, 0}, {0x4A, true, 0}, {0x4E, true, 0}, {LShift, true, 0}, {0x0D, true, 0}},
         0x00,
         {0x0C2D, 0x4A2D, 0x4E2B, 0x0D2B}},
        {"grey keys, old form",
         {{0xE048, true, 0}, {0xE050, true, 0}, {0xE047, true, 0}, {0xE04F, true, 0}, {0xE049, true, 0},
          {0xE051, true, 0}, {0xE052, true, 0}, {0xE053, true, 0}, {0xE01C, true, 0}, {0xE035, true, 0}},
         0x00,
         {0x4800, 0x5000, 0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300, 0x1C0D, 0x352F}},
        {"grey keys, enhanced form", {{0xE048, true, 0}, {0xE01C, true, 0}, {0xE035, true, 0}}, 0x10,
         {0x48E0, 0xE00D, 0xE02F}},
        {"keypad with and without NumLock",
         {{0x48, true, 0}, {Num, true, 0}, {Num, false, 0}, {0x48, true, 0}, {LShift, true, 0}, {0x48, true, 0}},
         0x00,
         {0x4800, 0x4838, 0x4800}},
        {"function keys; F11 has no old form", {{0x3B, true, 0}, {0x57, true, 0}, {0x44, true, 0}}, 0x00,
         {0x3B00, 0x4400}},
        {"F11 in the enhanced form", {{0x57, true, 0}}, 0x10, {0x8500}},
        {"ctrl with grey Home", {{Ctrl, true, 0}, {0xE047, true, 0}}, 0x00, {0x7700}},
        {"fake shifts are ignored", {{0xE02A, true, 0}, {0xE048, true, 0}, {0xE02A, false, 0}, {0x1E, true, 0}},
         0x00,
         {0x4800, 0x1E61}},
        {"pause toggles nothing", {{0xE11D, true, 0}, {0xE11D, false, 0}, {0x48, true, 0}}, 0x00, {0x4800}},
        {"the host's layout for printable keys",
         {{0x1B, true, '+'}, {0x35, true, '-'}, {0x10, true, 'a'}, {0x1C, true, 'x'}},
         0x00,
         {0x1B2B, 0x352D, 0x1061, 0x1C0D}},
        {"ctrl keeps the table", {{Ctrl, true, 0}, {0x1E, true, 'a'}}, 0x00, {0x1E01}},
    };
    for (const Case& c : cases) {
        FakeHost host;
        const int code = RunWithKeys(host, c.events, [&] {
            // Each read blocks until a word comes. If an expected word never came, the fake host
            // would end the wait at its time limit and the code checked below would be 255, not 0.
            for (uint16_t w : c.words) EXPECT_EQ(Int16(static_cast<uint16_t>(c.function << 8)), w) << c.name;
            // By then the last event is past, since no case has more than ten. 100 ms is also well
            // short of the 500 ms repeat delay, so keys left held add no words.
            WaitMs(100);
            bool empty = false;
            Int16(static_cast<uint16_t>((c.function | 1) << 8), &empty);
            EXPECT_TRUE(empty) << c.name << ": keys left over";
        });
        EXPECT_EQ(code, 0);
    }
}

TEST(BiosKeys, PeekLeavesTheKeyAndWaitTakesIt) {
    FakeHost host;
    RunWithKeys(host, {{0x1E, true, 0}, {0x30, true, 0}}, [] {
        WaitMs(10);
        bool empty = true;
        EXPECT_EQ(Int16(0x0100, &empty), 0x1E61);
        EXPECT_FALSE(empty);
        EXPECT_EQ(Int16(0x0100, &empty), 0x1E61);
        EXPECT_EQ(Int16(0x0000), 0x1E61);
        EXPECT_EQ(Int16(0x0000), 0x3062);
        Int16(0x0100, &empty);
        EXPECT_TRUE(empty);
    });
}

TEST(BiosKeys, BufferHeadTailAndFullBuffer) {
    FakeHost host;
    std::vector<KeyEvent> taps;
    for (int i = 0; i < 16; ++i) {
        taps.push_back({static_cast<uint16_t>(0x10 + i % 10), true, 0});
        taps.push_back({static_cast<uint16_t>(0x10 + i % 10), false, 0});
    }
    RunWithKeys(host, taps, [] {
        EXPECT_EQ(Head(), 0x1E);
        EXPECT_EQ(Tail(), 0x1E);
        WaitMs(100);
        // Fifteen keys fit, one slot stays free, the sixteenth is lost.
        EXPECT_EQ(Head(), 0x1E);
        // Fifteen words of two bytes: 1Eh + 30 = 3Ch. A sixteenth would move the tail back onto
        // the head, which reads as empty.
        EXPECT_EQ(Tail(), 0x3C);
        EXPECT_EQ(ReadWord(0x40, 0x1E), 0x1071);
        EXPECT_EQ(ReadWord(0x40, 0x3A), 0x1474);  // the fifteenth key, 't'
        for (int i = 0; i < 15; ++i) Int16(0x0000);
        EXPECT_EQ(Head(), 0x3C);
        EXPECT_EQ(Tail(), 0x3C);
    });
}

TEST(BiosKeys, BufferWrapsAndProgramCanEmptyIt) {
    FakeHost host;
    std::vector<KeyEvent> taps;
    for (int i = 0; i < 17; ++i) taps.push_back({0x1E, true, 0});
    taps.push_back({0x1E, false, 0});
    RunWithKeys(host, taps, [&] {
        WaitMs(7);  // seven keys
        for (int i = 0; i < 7; ++i) Int16(0x0000);
        EXPECT_EQ(Head(), 0x1E + 14);
        WaitMs(100);  // ten more: the tail passes the end and starts again at 1Eh
        // Seven keys put the tail 14 bytes in and ten more add 20; 34 mod 32 = 2, so the tail
        // stands at 20h while the head is still at 2Ch.
        EXPECT_EQ(Tail(), 0x1E + (14 + 20) % 32);
        // What a program does to throw the keys away: head into tail.
        WriteWord(0x40, 0x1C, Head());
        bool empty = false;
        Int16(0x0100, &empty);
        EXPECT_TRUE(empty);
    });
}

// The handler is a plain function with no captures, so its bytes and its EOI choice live at file
// level and outlast a run. Tests that install it set both first.
std::vector<uint8_t> HandlerBytes;
bool HandlerSendsEoi = true;

// Takes the byte from port 60h, pulses bit 7 of port 61h to acknowledge it and puts the old value
// back, then sends EOI to port 20h. Leaving the EOI out holds back the next interrupt, which one
// test relies on.
void RecordingHandler() {
    HandlerBytes.push_back(PortIn(0x60));
    const uint8_t v = PortIn(0x61);
    PortOut(0x61, static_cast<uint8_t>(v | 0x80));
    PortOut(0x61, v);
    if (HandlerSendsEoi) PortOut(0x20, 0x20);
}

void HookKeyboard(InterruptHandler handler) {
    Regs r;
    const FarPtr p = CodeAddress(handler);
    // Function 25h in AH sets a vector, and AL names it: 09h, the keyboard. The new address goes
    // in DS:DX.
    r.ax = 0x2509;
    r.ds = p.seg;
    r.dx = p.off;
    Interrupt(0x21, r);
}

// Grey keys arrive as two interrupts, E0h and then the code. A release adds 80h to the code but
// not to the prefix, so E048h gives E0 48, then E0 C8. Pause sends its whole sequence on the press
// and nothing on the release; with either Ctrl held it becomes E0 46 E0 C6.
TEST(KeyboardInterrupt, ScanBytesOneByteEachInOrder) {
    struct Case {
        const char* name;
        std::vector<KeyEvent> events;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"plain key", {{0x1E, true, 0}, {0x1E, false, 0}}, {0x1E, 0x9E}},
        {"grey key", {{0xE048, true, 0}, {0xE048, false, 0}}, {0xE0, 0x48, 0xE0, 0xC8}},
        {"pause", {{0xE11D, true, 0}, {0xE11D, false, 0}}, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"break key", {{0xE046, true, 0}, {0xE046, false, 0}}, {0xE0, 0x46, 0xE0, 0xC6}},
        {"ctrl and pause",
         {{0x1D, true, 0}, {0xE11D, true, 0}, {0xE11D, false, 0}, {0x1D, false, 0}},
         {0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}},
        {"right ctrl and pause",
         {{0xE01D, true, 0}, {0xE11D, true, 0}, {0xE01D, false, 0}, {0xE11D, true, 0}},
         {0xE0, 0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0xE0, 0x9D, 0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
    };
    for (const Case& c : cases) {
        HandlerBytes.clear();
        HandlerSendsEoi = true;
        FakeHost host;
        RunWithKeys(host, c.events, [] {
            HookKeyboard(RecordingHandler);
            WaitMs(100);
            bool empty = false;
            Int16(0x0100, &empty);
            EXPECT_TRUE(empty) << "the BIOS handler does not run while the hook is in";
        });
        EXPECT_EQ(HandlerBytes, c.bytes) << c.name;
    }
}

TEST(KeyboardInterrupt, NoInterruptWhileTheFlagIsClear) {
    HandlerBytes.clear();
    HandlerSendsEoi = true;
    FakeHost host;
    RunWithKeys(host, {{0x1E, true, 0}, {0x1E, false, 0}}, [] {
        HookKeyboard(RecordingHandler);
        DisableInterrupts();
        WaitMs(50);
        EXPECT_TRUE(HandlerBytes.empty());
        EnableInterrupts();
        EXPECT_TRUE(HandlerBytes.empty()) << "delivered at service points only";
        // Bytes that fell due while the flag was clear are held, not dropped. This wait is a
        // service point, and both come in order because the handler sends EOI after the first.
        WaitMs(1);
        EXPECT_EQ(HandlerBytes, (std::vector<uint8_t>{0x1E, 0x9E}));
    });
}

TEST(KeyboardInterrupt, NoNextInterruptBeforeEoi) {
    HandlerBytes.clear();
    HandlerSendsEoi = false;
    FakeHost host;
    RunWithKeys(host, {{0x1E, true, 0}, {0x1E, false, 0}, {0x30, true, 0}}, [] {
        HookKeyboard(RecordingHandler);
        WaitMs(50);
        EXPECT_EQ(HandlerBytes, (std::vector<uint8_t>{0x1E}));
        // The program sends the EOI the handler left out; each one lets one more byte through at
        // the next wait.
        PortOut(0x20, 0x20);
        WaitMs(1);
        EXPECT_EQ(HandlerBytes, (std::vector<uint8_t>{0x1E, 0x9E}));
        PortOut(0x20, 0x20);
        WaitMs(1);
        EXPECT_EQ(HandlerBytes, (std::vector<uint8_t>{0x1E, 0x9E, 0x30}));
        // Port 60h keeps the last byte; 61h reads back what was written.
        EXPECT_EQ(PortIn(0x60), 0x30);
        PortOut(0x61, 0x4C);
        EXPECT_EQ(PortIn(0x61), 0x4C);
    });
    HandlerSendsEoi = true;
}

TEST(KeyboardInterrupt, VectorsGoBackAndUnknownOnesRunNothing) {
    HandlerBytes.clear();
    HandlerSendsEoi = true;
    FakeHost host;
    RunWithKeys(host, {{0x1E, true, 0}}, [&] {
        Regs r;
        r.ax = 0x3509;
        Interrupt(0x21, r);
        const FarPtr bios{r.es, r.bx};
        EXPECT_EQ(bios.seg, 0xF000);
        HookKeyboard(RecordingHandler);
        r = Regs();
        r.ax = 0x3509;
        Interrupt(0x21, r);
        EXPECT_EQ((FarPtr{r.es, r.bx}), CodeAddress(RecordingHandler));
        // A vector into nowhere: the byte is taken and nothing runs.
        r = Regs();
        r.ax = 0x2509;
        r.ds = 0x1234;
        r.dx = 0x0010;
        Interrupt(0x21, r);
        WaitMs(5);
        EXPECT_TRUE(HandlerBytes.empty());
        // Queued from the current time, since the clock has moved on. If the first key had been
        // kept, the read at the end would give 1E61h, not 3062h.
        host.Tap(host.now + 1000, 0x30);
        r = Regs();
        r.ax = 0x2509;
        r.ds = bios.seg;
        r.dx = bios.off;
        Interrupt(0x21, r);
        EXPECT_EQ(Int16(0x0000), 0x3062);
    });
}

// A handler must keep one address over all calls, or a vector read back could not be compared with
// it; a different function must get another address.
TEST(KeyboardInterrupt, CodeAddressesAreStablePerHandler) {
    const FarPtr a = CodeAddress(RecordingHandler);
    EXPECT_EQ(CodeAddress(RecordingHandler), a);
    const FarPtr b = CodeAddress([] {});
    EXPECT_FALSE(a == b);
}

// The first repeat comes 500 ms after the press, later ones about 91.7 ms apart. A key held to
// 1000 ms gives the press and six repeats, as a seventh would fall at about 1050 ms. When b goes
// down at 700 ms, a has come at 0, 500, 591.7 and 683.5; a is still down when b goes up at 1150 ms
// but does not resume.
TEST(Typematic, HeldKeyRepeatsAfterHalfASecondAtTenPerSecond) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, KeyEvent>> events;  // ms after start
        std::string typed;
    } cases[] = {
        // 0, 500, 591.7, 683.5, 775.2, 866.9, 958.7 ms
        {"held one second", {{0, {0x1E, true, 0}}, {1000, {0x1E, false, 0}}}, "aaaaaaa"},
        {"released before the delay", {{0, {0x1E, true, 0}}, {499, {0x1E, false, 0}}}, "a"},
        {"another key ends the repeat",
         {{0, {0x1E, true, 0}}, {700, {0x30, true, 0}}, {1150, {0x30, false, 0}}, {1300, {0x1E, false, 0}}},
         "aaaab"},
        {"pause never repeats",
         {{0, {0xE11D, true, 0}}, {2000, {0xE11D, false, 0}}, {2001, {0x30, true, 0}}, {2002, {0x30, false, 0}}},
         "b"},
        {"the repeat keeps the host's character", {{0, {0x1B, true, '+'}}, {550, {0x1B, false, 0}}}, "++"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        const uint64_t start = host.now + 10000;
        for (const auto& [ms, e] : c.events) host.Key(start + ms * 1000, e.key, e.down, e.ascii);
        std::string typed;
        RunPc(host, [&] {
            WaitMs(3000);
            while (KeyWaiting()) typed += static_cast<char>(ReadKey());
        });
        EXPECT_EQ(typed, c.typed) << c.name;
    }
}

TEST(Typematic, RepeatsReachTheProgramsHandlerAsMakeCodes) {
    HandlerBytes.clear();
    HandlerSendsEoi = true;
    FakeHost host;
    host.Key(host.now + 1000, 0xE050, true);
    // Down for 600 ms: repeats at 500 and about 592 ms, so the handler gets E0 50 three times,
    // each repeat with its prefix, then E0 D0.
    host.Key(host.now + 1000 + 600000, 0xE050, false);
    RunPc(host, [] {
        HookKeyboard(RecordingHandler);
        WaitMs(1000);
    });
    EXPECT_EQ(HandlerBytes, (std::vector<uint8_t>{0xE0, 0x50, 0xE0, 0x50, 0xE0, 0x50, 0xE0, 0xD0}));
}

// The host's iCE key is no key for the program: no scan byte reaches its
// handler, and the keys around it arrive as ever. It flips the setting and,
// in text mode, the blink bit; a later text mode set follows the setting.
TEST(KeyboardInterrupt, TheIceToggleReachesTheCardNotTheProgram) {
    const PcSettings saved = Settings();
    Settings().ice_colours = false;
    HandlerBytes.clear();
    HandlerSendsEoi = true;
    FakeHost host;
    host.Tap(host.now + 1000, 0x1E);
    host.IceToggle(host.now + 2000);
    host.Tap(host.now + 3000, 0x30);
    host.IceToggle(host.now + 20000);
    std::vector<uint8_t> blink;
    RunPc(host, [&blink] {
        HookKeyboard(RecordingHandler);
        // Bit 3 (08h) of attribute register 10h is the blink bit: 0Ch has it, 04h does not. The
        // samples are taken at the start, after the first toggle, after the mode sets and after
        // the second toggle.
        blink.push_back(Vga().ac[0x10]);
        WaitMs(10);
        blink.push_back(Vga().ac[0x10]);
        // Going through mode 13h and back to 03h sets the register anew, so 04h afterwards shows
        // that the mode set follows the setting and not a leftover value.
        for (const uint16_t mode : {0x13, 0x03}) {
            Regs r;
            r.ax = mode;
            Interrupt(0x10, r);
        }
        blink.push_back(Vga().ac[0x10]);
        WaitMs(20);
        blink.push_back(Vga().ac[0x10]);
    });
    EXPECT_EQ(HandlerBytes, (std::vector<uint8_t>{0x1E, 0x9E, 0x30, 0xB0}));
    EXPECT_EQ(blink, (std::vector<uint8_t>{0x0C, 0x04, 0x04, 0x0C}));
    EXPECT_FALSE(Settings().ice_colours);
    Settings() = saved;
}

TEST(BiosKeys, CtrlBreakEmptiesTheBufferAndIsNoted) {
    FakeHost host;
    RunWithKeys(host, {{0x1E, true, 0}, {0x30, true, 0}, {0xE046, true, 0}}, [] {
        EXPECT_EQ(ReadByte(0x40, 0x71) & 0x80, 0);
        WaitMs(10);
        EXPECT_EQ(ReadByte(0x40, 0x71) & 0x80, 0x80);
        // The two earlier keys are dropped and a single word 0000h is stored at the start of the
        // buffer, so the tail is one word past the head.
        EXPECT_EQ(Head(), 0x1E);
        EXPECT_EQ(Tail(), 0x20);
        EXPECT_EQ(ReadWord(0x40, 0x1E), 0x0000);
    });
}

TEST(BiosKeys, WaitingForAKeySleepsUntilItComes) {
    FakeHost host;
    const uint64_t start = host.now;
    host.Tap(start + 3000000, 0x1E);
    RunPc(host, [&] {
        Regs r;
        r.ax = 0x0100;
        r.cx = 0xFFFF;  // no blinking cursor to show either
        Interrupt(0x10, r);
        EXPECT_EQ(Int16(0x0000), 0x1E61);
    });
    EXPECT_EQ(host.now, start + 3000000);
    // Fewer than ten host waits for three seconds rule out polling in short steps.
    EXPECT_LT(host.waits, 10);
}

}  // namespace
