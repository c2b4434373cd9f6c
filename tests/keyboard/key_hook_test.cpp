// The key-down table and the keyboard hook, driven by key events of the
// headless host: which entry each scan byte sets or clears, the acknowledge
// and the end of interrupt, and what install and removal do to the vector
// and the BIOS keyboard buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "keyboard/key_hook.h"
#include "main/main_program.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/trace.h"

namespace {

constexpr uint8_t kUntouched = 0x55;  // neither up nor down: shows which entries a byte wrote

FarPtr Int09Vector() {
    Regs r;
    r.ax = 0x3509;
    Interrupt(0x21, r);
    return {r.es, r.bx};
}

bool BiosKeyWaiting() {
    Regs r;
    r.ax = 0x0100;
    Interrupt(0x16, r);
    return !r.zf;
}

// Polls the machine forever; the script's end closes the window.
[[noreturn]] void Idle() {
    for (;;) WaitRetrace();
}

// Runs program code on a fresh PC; the script ends with a long wait so that
// the program's own end decides, unless the script says otherwise.
int RunScripted(const std::function<void()>& program, const std::function<void(HeadlessHost&)>& script,
        bool close_at_end = false) {
    HeadlessHost host;
    host.Frames(1);
    script(host);
    if (!close_at_end) host.Ms(3600 * 1000);
    return RunPc(host, program);
}

struct ByteCase {
    const char* name;
    std::function<void(HeadlessHost&)> events;
    std::vector<std::pair<int, uint8_t>> entries;  // index and value after the bytes; the rest untouched
};

// Every byte from port 60h acts on entry (byte AND 7Fh), prefixes and
// controller answers included.
TEST(KeyHandler, EachByteSetsOrClearsItsEntry) {
    const std::vector<ByteCase> cases = {
        {"keypad Up make 48", [](HeadlessHost& h) { h.Press(0x48); }, {{72, 1}}},
        {"keypad Up break C8", [](HeadlessHost& h) { h.Release(0x48); }, {{72, 0}}},
        {"Esc make 01", [](HeadlessHost& h) { h.Press(0x01); }, {{1, 1}}},
        {"PgDn break D1", [](HeadlessHost& h) { h.Release(0x51); }, {{81, 0}}},
        {"grey Up E0 48: E0 clears 96", [](HeadlessHost& h) { h.Press(0xE048); }, {{96, 0}, {72, 1}}},
        {"grey Up E0 C8", [](HeadlessHost& h) { h.Release(0xE048); }, {{96, 0}, {72, 0}}},
        {"Pause E1 1D 45 E1 9D C5: E1 clears 97", [](HeadlessHost& h) { h.Press(0xE11D); },
         {{97, 0}, {29, 0}, {69, 0}}},
        {"Ctrl+Break E0 46 E0 C6", [](HeadlessHost& h) { h.Press(0xE046); }, {{96, 0}, {70, 0}}},
        {"FAh (as a controller answer) clears 122", [](HeadlessHost& h) { h.Release(0x7A); }, {{122, 0}}},
        {"7Ah sets 122", [](HeadlessHost& h) { h.Press(0x7A); }, {{122, 1}}},
    };
    std::vector<std::string> failures;
    RunScripted([] {
            InstallKeyHook();
            Idle();
        },
        [&](HeadlessHost& h) {
            for (const ByteCase& c : cases) {
                h.At([] {
                    for (auto& e : KeyDown) e = kUntouched;
                });
                c.events(h);
                h.Frames(2);
                h.At([&c, &failures] {
                    uint8_t want[128];
                    for (auto& w : want) w = kUntouched;
                    for (auto [i, v] : c.entries) want[i] = v;
                    for (int i = 0; i < 128; ++i)
                        if (KeyDown[i] != want[i])
                            failures.push_back(std::string(c.name) + ": entry " + std::to_string(i) + " is " +
                                               std::to_string(KeyDown[i]));
                });
            }
        });
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// All make codes the keyboard sends set their own entry, and their breaks
// clear it again, one entry per byte.
TEST(KeyHandler, EveryMakeAndBreakCode) {
    std::vector<std::string> failures;
    RunScripted([] {
            InstallKeyHook();
            Idle();
        },
        [&](HeadlessHost& h) {
            for (uint16_t code = 0x01; code < 0x80; ++code) {
                h.At([] {
                    for (auto& e : KeyDown) e = kUntouched;
                });
                h.Press(code);
                h.Frames(1);
                h.At([code, &failures] {
                    for (int i = 0; i < 128; ++i)
                        if (KeyDown[i] != (i == code ? 1 : kUntouched))
                            failures.push_back("make " + std::to_string(code) + " entry " + std::to_string(i));
                });
                h.Release(code);
                h.Frames(1);
                h.At([code, &failures] {
                    if (KeyDown[code] != 0) failures.push_back("break " + std::to_string(code));
                });
            }
        });
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// One interrupt: the data byte, then port 61h read and written back with bit 7
// set and as read, then the non-specific EOI; nothing else reaches a port.
TEST(KeyHandler, AcknowledgesAndEndsTheInterrupt) {
    std::vector<TraceEntry> trace;
    RunScripted([] {
            PortOut(0x61, 0x4C);
            InstallKeyHook();
            Idle();
        },
        [&](HeadlessHost& h) {
            h.At([] { TraceStart(); });
            h.Press(0x50);
            h.Frames(1);
            h.Release(0xE048);
            h.Frames(1);
            h.At([&trace] { trace = TraceStop(); });
        });
    std::vector<TraceEntry> handler;
    for (const TraceEntry& e : trace)
        if (!(e.kind == TraceEntry::PortInByte && e.where == 0x3DA)) handler.push_back(e);
    auto one = [](uint8_t code) {
        return std::vector<TraceEntry>{{TraceEntry::PortInByte, 0x60, code},
                                       {TraceEntry::PortInByte, 0x61, 0x4C},
                                       {TraceEntry::PortOutByte, 0x61, 0xCC},
                                       {TraceEntry::PortOutByte, 0x61, 0x4C},
                                       {TraceEntry::PortOutByte, 0x20, 0x20}};
    };
    std::vector<TraceEntry> want;
    for (uint8_t code : {0x50, 0xE0, 0xC8}) {
        auto part = one(code);
        want.insert(want.end(), part.begin(), part.end());
    }
    EXPECT_EQ(handler, want);
}

TEST(KeyHook, InstallClearsTheTableAndTakesTheVector) {
    FarPtr before{}, during{}, after{};
    FarPtr saved{}, handler{};
    bool cleared = false;
    int exit = RunScripted(
        [&] {
            before = Int09Vector();
            for (auto& e : KeyDown) e = 1;
            SavedKeyVector = {0x1234, 0x5678};
            InstallKeyHook();
            cleared = true;
            for (auto e : KeyDown) cleared = cleared && e == 0;
            saved = SavedKeyVector;
            during = Int09Vector();
            handler = CodeAddress(KeyHandler);
            RemoveKeyHook();
            after = Int09Vector();
        },
        [](HeadlessHost&) {});
    EXPECT_EQ(exit, 0);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(saved, before);
    EXPECT_EQ(during, handler);
    EXPECT_EQ(after, before);
}

// While the hook is in, no key reaches the BIOS; keys typed before it (during
// a load) are dropped at the removal, and the BIOS takes keys again after it.
TEST(KeyHook, TheBiosBufferAroundAView) {
    bool before_install = false, while_installed = true, after_remove = true, later = false;
    int exit = RunScripted(
        [&] {
            while (!BiosKeyWaiting()) WaitRetrace();
            before_install = true;
            const uint16_t tail = ReadWord(0x40, 0x1C);
            InstallKeyHook();
            for (int i = 0; i < 10; ++i) WaitRetrace();  // the script types while the hook is in
            while_installed = KeyDown[0x1E] == 0 && KeyDown[0x30] == 1 && ReadWord(0x40, 0x1C) == tail;
            RemoveKeyHook();
            after_remove = BiosKeyWaiting();
            while (!BiosKeyWaiting()) WaitRetrace();
            Regs r;
            r.ax = 0x0000;
            Interrupt(0x16, r);
            later = r.ax == 0x2E63;  // 'c'
        },
        [](HeadlessHost& h) {
            h.Tap(0x1E, 'a');
            h.Frames(2);
            h.Tap(0x1E, 'a');
            h.Press(0x30, 'b');
            h.Frames(20);
            h.Release(0x30);
            h.Tap(0x2E, 'c');
        });
    EXPECT_EQ(exit, 0);
    EXPECT_TRUE(before_install);
    EXPECT_TRUE(while_installed);
    EXPECT_FALSE(after_remove);
    EXPECT_TRUE(later);
}

// The table starts cleared, so a key already down at the install reads as up
// until the keyboard sends its make code again: the typematic repeat, 500 ms
// after the press.
TEST(KeyHook, AKeyHeldAtInstallIsUpUntilItRepeats) {
    uint64_t pressed = 0, seen = 0, installed = 0;
    RunScripted(
        [&] {
            while (!BiosKeyWaiting()) WaitRetrace();
            InstallKeyHook();
            installed = CurrentHost()->NowUs();
            while (!KeyDown[80]) WaitRetrace();
            seen = CurrentHost()->NowUs();
        },
        [&](HeadlessHost& h) {
            h.At([&] { pressed = h.NowUs(); });
            h.Press(0x50);
        });
    ASSERT_GT(seen, 0u);
    EXPECT_LT(installed - pressed, 100000u);
    EXPECT_GE(seen - pressed, 500000u);
    EXPECT_LT(seen - pressed, 500000u + 15000u);  // within one refresh of the repeat
}

}  // namespace
