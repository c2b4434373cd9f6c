// The PC as a whole: every end of the program restores the host and gives the
// right code, the heap's limit and the run-time error report, the multiplex
// and vector services, and the trace of port and interrupt traffic.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/fake_host.h"
#include "platform/pc.h"
#include "platform/trace.h"
#include "platform/vga_state.h"

namespace {

// Small programs run through RunPc on a FakeHost, and the tests compare exit codes, host calls,
// registers and trace entries with what the PC should give. Values read inside a program go out
// through captured locals or are checked on the spot. Video memory and the BIOS data area can
// still be read after a run, which is how the error report on the screen is checked. Tests may
// change the global settings before a run; the fixture puts them back.
std::string RowText(int row) {
    std::string s;
    // Rows count from 1 and a cell takes two offsets of plane 0, its character at the first, so
    // row 2 starts at offset 160.
    for (int c = 0; c < 80; ++c) s += static_cast<char>(Vga().planes[0][((row - 1) * 80 + c) * 2]);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class Machine : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Settings(); }
    void TearDown() override { Settings() = saved_; }
    PcSettings saved_;
};

TEST_F(Machine, EveryEndRestoresTheHostWithItsCode) {
    struct Case {
        const char* name;
        void (*program)();
        int code;
    } cases[] = {
        {"return", [] {}, 0},
        {"end with a code", [] { EndProgram(3); }, 3},
        {"DOS end", [] {
             Regs r;
             r.ax = 0x4C07;
             Interrupt(0x21, r);
         },
         7},
        {"run-time error", [] { RunError(100); }, 100},
        {"window closed while waiting", [] { WaitMs(60000); }, 255},
        {"window closed while reading a key", [] { (void)ReadKey(); }, 255},
    };
    for (const Case& c : cases) {
        FakeHost host;
        // Five seconds in, so only the two cases that wait reach it and end with 255; the others
        // are over by then.
        host.Quit(host.now + 5000000);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunPc(host, c.program), c.code) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.restores, 1) << c.name;
        EXPECT_EQ(CurrentHost(), nullptr);
    }
}

// An exception that is not one of the PC's own ends passes out of RunPc to the caller, but only
// after the host was restored and detached.
TEST_F(Machine, OtherExceptionsStillRestoreTheHost) {
    FakeHost host;
    EXPECT_THROW(RunPc(host, [] { throw std::runtime_error("test"); }), std::runtime_error);
    EXPECT_EQ(host.restores, 1);
    EXPECT_EQ(CurrentHost(), nullptr);
}

TEST_F(Machine, RunPcAttachesTheHostAndPowersOn) {
    FakeHost host;
    Host* seen = nullptr;
    uint16_t tail = 0;
    RunPc(host, [&] {
        seen = CurrentHost();
        // Moves the tail off its power-on value 1Eh, so the second run would read 30h if anything
        // of the first were left.
        WriteWord(0x40, 0x1C, 0x0030);
        tail = ReadWord(0x40, 0x1C);
    });
    EXPECT_EQ(seen, &host);
    EXPECT_EQ(tail, 0x30);
    RunPc(host, [&] { tail = ReadWord(0x40, 0x1C); });
    EXPECT_EQ(tail, 0x1E) << "a fresh PC at every run";
}

// Sizes are rounded up to 16 bytes before they count: 500 and 510 take 512 each and just fill
// 1024, while 513 takes 528 and leaves 496, too few for 500. A single block of 65536 bytes is
// refused even with far more free, and a refusal ends the run with code 203.
TEST_F(Machine, HeapLimitCountsParagraphs) {
    struct Case {
        uint32_t limit;
        std::vector<uint32_t> blocks;  // 0: free the last block taken
        int code;
    } cases[] = {
        {1024, {512, 512}, 0},
        {1023, {512, 512}, 203},
        {1024, {500, 510}, 0},
        {1024, {513, 500}, 203},
        {1024, {1024, 0, 1024}, 0},
        {589824, {64001, 64001, 64001, 64001, 64000}, 0},
        {589824, {65535}, 0},
        {589824, {65536}, 203},
        {200000, {64001, 64001, 64001, 64001}, 203},
    };
    for (const Case& c : cases) {
        Settings().heap_bytes = c.limit;
        FakeHost host;
        testing::internal::CaptureStderr();
        const int code = RunPc(host, [&] {
            std::vector<std::pair<void*, uint32_t>> taken;
            for (uint32_t b : c.blocks) {
                if (b == 0) {
                    // In the case 1024, 0, 1024 the second block fits only if this gives back all
                    // the paragraphs of the first.
                    HeapFree(taken.back().first, taken.back().second);
                    taken.pop_back();
                    continue;
                }
                uint8_t* p = static_cast<uint8_t*>(HeapAlloc(b));
                p[0] = 1;
                p[b - 1] = 2;  // the whole block is there
                taken.push_back({p, b});
            }
        });
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.limit << " bytes, " << c.blocks.size() << " blocks";
    }
}

TEST_F(Machine, HeapExhaustionReportsRuntimeError203) {
    // Room for one block of 64001 bytes but not for two, so the second request ends the program.
    Settings().heap_bytes = 100000;
    FakeHost host;
    bool after = false;
    testing::internal::CaptureStderr();
    const int code = RunPc(host, [&] {
        ConsoleStart();
        ClearScreen();
        WriteText("loading");
        EndLine();
        HeapAlloc(64001);
        HeapAlloc(64001);
        after = true;
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 203);
    EXPECT_FALSE(after);
    EXPECT_EQ(host.restores, 1);
    EXPECT_EQ(err, "Runtime error 203 at 0001:0A7C.\n");
    EXPECT_EQ(RowText(1), "loading");
    EXPECT_EQ(RowText(2), "Runtime error 203 at 0001:0A7C.");
    // The cursor word holds the row in its high byte and the column in its low one, both from 0:
    // 0200h is the start of the third line.
    EXPECT_EQ(ReadWord(0x40, 0x50), 0x0200) << "the report ends its line";
}

TEST_F(Machine, RunErrorInAGraphicsModeGoesToStandardErrorOnly) {
    FakeHost host;
    testing::internal::CaptureStderr();
    const int code = RunPc(host, [] {
        Regs r;
        r.ax = 0x0013;
        Interrupt(0x10, r);
        RunError(2);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Runtime error 2 at 0001:0A7C.\n");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(Vga().mode, 0x13);
    for (int p = 0; p < 4; ++p)
        for (int i = 0; i < 200; ++i) ASSERT_EQ(Vga().planes[p][i], 0) << "nothing drawn on the picture";
}

TEST_F(Machine, MultiplexAnswersTheWindowsCheck) {
    for (uint8_t answer : {0x00, 0x03, 0x04, 0x80, 0xFF}) {
        Settings().windows_answer = answer;
        FakeHost host;
        RunPc(host, [&] {
            Regs r;
            r.ax = 0x1600;
            Interrupt(0x2F, r);
            // Only AL changes: answer 03h gives 1603h.
            EXPECT_EQ(r.ax, 0x1600 | answer);
            r = Regs();
            r.ax = 0x1234;  // other functions leave the registers alone
            Interrupt(0x2F, r);
            EXPECT_EQ(r.ax, 0x1234);
        });
    }
}

TEST_F(Machine, DosVectorsGetAndSet) {
    FakeHost host;
    RunPc(host, [] {
        Regs r;
        r.ax = 0x3509;
        Interrupt(0x21, r);
        // Function 35h returns the vector in ES:BX; F000:E987 is the keyboard entry of the
        // standard PC BIOS.
        EXPECT_EQ(r.es, 0xF000);
        EXPECT_EQ(r.bx, 0xE987);
        r = Regs();
        r.ax = 0x251C;
        r.ds = 0x1111;
        r.dx = 0x2222;
        Interrupt(0x21, r);
        r = Regs();
        r.ax = 0x351C;
        Interrupt(0x21, r);
        EXPECT_EQ(r.es, 0x1111);
        EXPECT_EQ(r.bx, 0x2222);
        r = Regs();
        r.ax = 0x3509;
        Interrupt(0x21, r);
        EXPECT_EQ(r.bx, 0xE987) << "other vectors untouched";
    });
}

TEST_F(Machine, DosCallsTakeKeysWithoutWaiting) {
    FakeHost host;
    host.Tap(host.now + 100, 0x1E);
    RunPc(host, [&] {
        // Moves the clock past the key without a wait, so only the DOS call itself can fetch it.
        host.now += 200;
        const int waits = host.waits;
        Regs r;
        r.ax = 0x1900;
        Interrupt(0x21, r);
        EXPECT_EQ(host.waits, waits);
        EXPECT_NE(ReadWord(0x40, 0x1A), ReadWord(0x40, 0x1C)) << "the key reached the BIOS buffer";
    });
}

void TracedHandler() {
    (void)PortIn(0x60);
    PortOut(0x20, 0x20);
}

TEST_F(Machine, TraceRecordsPortsInterruptsAndTheFlag) {
    FakeHost host;
    std::vector<TraceEntry> trace;
    RunPc(host, [&] {
        TraceStart();
        DisableInterrupts();
        // A word sent to an index port sets index and data at once: 02h goes to 3C4h and 04h to
        // 3C5h. The trace holds it as one entry, not two.
        PortOutWord(0x3C4, 0x0402);
        PortOut(0x3CE, 0x05);
        const uint8_t v = PortIn(0x3CF);
        EnableInterrupts();
        Regs r;
        r.ax = 0x0100;
        r.cx = 0xFFFF;
        Interrupt(0x10, r);
        trace = TraceStop();
        EXPECT_EQ(v, 0x10);
        // After the stop nothing more is recorded.
        PortOut(0x3C4, 0x02);
        EXPECT_TRUE(TraceStop().empty());
    });
    // An interrupt entry holds the interrupt's number and AX at the call.
    const std::vector<TraceEntry> expected = {
        {TraceEntry::Cli, 0, 0},
        {TraceEntry::PortOutWord, 0x3C4, 0x0402},
        {TraceEntry::PortOutByte, 0x3CE, 0x05},
        {TraceEntry::PortInByte, 0x3CF, 0x10},
        {TraceEntry::Sti, 0, 0},
        {TraceEntry::Int, 0x10, 0x0100},
    };
    EXPECT_EQ(trace, expected);
}

TEST_F(Machine, TheBiosHandlerLeavesNoTraceButAProgramHandlerDoes) {
    FakeHost host;
    host.Tap(host.now + 1000, 0x1E);
    host.Tap(host.now + 3000, 0x30);
    std::vector<TraceEntry> trace;
    RunPc(host, [&] {
        TraceStart();
        // The taps are due at 1 and 3 ms, so the hook goes in between them and each handler gets
        // one whole tap.
        WaitMs(2);  // 'a' through the BIOS
        const FarPtr p = CodeAddress(TracedHandler);
        Regs r;
        r.ax = 0x2509;
        r.ds = p.seg;
        r.dx = p.off;
        Interrupt(0x21, r);
        WaitMs(5);  // 'b' through the program's handler
        trace = TraceStop();
    });
    // Interrupt entries, such as the INT 21h that set the hook, are left out. Had the BIOS handler
    // been traced, 1Eh and 9Eh would stand before 30h and B0h.
    std::vector<TraceEntry> ports;
    for (const TraceEntry& e : trace)
        if (e.kind == TraceEntry::PortInByte || e.kind == TraceEntry::PortOutByte) ports.push_back(e);
    const std::vector<TraceEntry> expected = {
        {TraceEntry::PortInByte, 0x60, 0x30}, {TraceEntry::PortOutByte, 0x20, 0x20},
        {TraceEntry::PortInByte, 0x60, 0xB0}, {TraceEntry::PortOutByte, 0x20, 0x20},
    };
    EXPECT_EQ(ports, expected);
}

}  // namespace
