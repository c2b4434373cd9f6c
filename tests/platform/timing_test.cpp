// Time on the emulated PC: the BIOS tick count and its midnight wrap, the
// vertical retrace per mode, and the service points that keep a polling
// program from spinning or running ahead of the display.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/fake_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace {

// The mode number fills AL and leaves AH zero, which is the BIOS function that sets the video
// mode.
void SetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
}

// CX=FFFFh has bit 5 of the start line set, which hides the cursor. Tests that count polls or
// presents call this first, since a blinking cursor changes the picture by itself.
void HideCursor() {
    Regs r;
    r.ax = 0x0100;
    r.cx = 0xFFFF;
    Interrupt(0x10, r);
}

// The program's retrace wait, with a bound so that a platform that never lets
// time pass fails the test instead of hanging it.
void WaitRetrace() {
    int reads = 0;
    // A retrace already under way is let out first, so the second loop stops at the start of the
    // next one and not somewhere inside this one. Both loops draw on the same count of reads.
    while ((PortIn(0x3DA) & 8) && ++reads < 100000) {
    }
    while (!(PortIn(0x3DA) & 8) && ++reads < 100000) {
    }
    ASSERT_LT(reads, 100000) << "the retrace never came";
}

// Settings() outlives a single test, so each test's changes are undone here; otherwise a
// start_ticks set near midnight would carry over into the tests that follow.
class Timing : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Settings(); }
    void TearDown() override { Settings() = saved_; }
    PcSettings saved_;
};

TEST_F(Timing, TickCountRunsAt18Point2PerSecondAndWrapsAtMidnight) {
    struct Case {
        int64_t start;
        // Milliseconds, at most 65535 because WaitMs is given 16 bits. The expected count is the
        // start plus the whole ticks elapsed, modulo 1800B0h: 300 ms is 5.46 ticks, so from two
        // before midnight the count ends at 3.
        uint32_t wait_ms;
        uint32_t ticks;
        uint8_t midnight;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 54, 0, 0},
        {0, 55, 1, 0},  // 54.925 ms per tick
        {0, 10000, 182, 0},
        {0, 60000, 1092, 0},
        {1000, 3600, 1065, 0},
        {0x1800B0 - 2, 50, 0x1800AE, 0},
        {0x1800B0 - 2, 100, 0x1800AF, 0},
        {0x1800B0 - 2, 110, 0, 1},  // 1800B0h is midnight: 0 and the flag
        {0x1800B0 - 2, 300, 3, 1},
    };
    for (const Case& c : cases) {
        // Set before RunPc, so that the emulated PC starts with this count.
        Settings().start_ticks = c.start;
        FakeHost host;
        RunPc(host, [&] {
            WaitMs(static_cast<uint16_t>(c.wait_ms));
            EXPECT_EQ(ReadDword(0x40, 0x6C), c.ticks) << c.start << " + " << c.wait_ms << " ms";
            EXPECT_EQ(ReadWord(0x40, 0x6C), c.ticks & 0xFFFF);
            EXPECT_EQ(ReadWord(0x40, 0x6E), c.ticks >> 16);
            EXPECT_EQ(ReadByte(0x40, 0x70), c.midnight);
        });
    }
}

TEST_F(Timing, TickCountStartsFromTheTimeOfDayByDefault) {
    // A start of -1 takes the count from the clock, so only its range can be checked: it must lie
    // below the midnight value.
    Settings().start_ticks = -1;
    FakeHost host;
    RunPc(host, [] { EXPECT_LT(ReadDword(0x40, 0x6C), 0x1800B0u); });
}

TEST_F(Timing, RetraceRatePerMode) {
    struct Case {
        uint8_t mode;
        double rate;
        int frames_per_second;
    } cases[] = {{0x03, 70.086, 70}, {0x13, 70.086, 70}, {0x12, 59.940, 60}};
    for (const Case& c : cases) {
        FakeHost host;
        RunPc(host, [&] {
            SetMode(c.mode);
            EXPECT_NEAR(RefreshRate(), c.rate, 0.001);
            WaitRetrace();
            const uint64_t start = host.now;
            const uint64_t first_frame = DisplayFrame();
            int edges = 0;
            // WaitRetrace returned inside a retrace, so that one is not counted as an edge;
            // counting begins with the next rise of the bit.
            bool was_set = true;
            uint64_t reads = 0;
            // host.now is in microseconds and moves on through the port reads themselves. The
            // limit on reads ends the loop if it does not.
            while (host.now - start < 1000000 && reads < 100000) {
                const bool set = PortIn(0x3DA) & 8;
                if (set && !was_set) ++edges;
                was_set = set;
                ++reads;
            }
            EXPECT_NEAR(edges, c.frames_per_second, 1) << "mode " << int(c.mode);
            EXPECT_NEAR(static_cast<double>(DisplayFrame() - first_frame), c.frames_per_second, 1);
            // A few reads per frame, not a spin.
            EXPECT_LT(reads, 6u * c.frames_per_second);
        });
    }
}

TEST_F(Timing, RetraceIsShortAndAtTheFrameStart) {
    FakeHost host;
    RunPc(host, [&] {
        WaitRetrace();
        // The wait ends on the first read that sees the bit, so this is the start of the retrace,
        // and the frame number read next already belongs to the new frame.
        const uint64_t start = host.now;
        const uint64_t frame = DisplayFrame();
        for (int reads = 0; PortIn(0x3DA) & 8; ++reads) ASSERT_LT(reads, 100000);
        const uint64_t length = host.now - start;
        EXPECT_GT(length, 0u);
        EXPECT_LE(length, 100u);
        EXPECT_EQ(DisplayFrame(), frame);
        WaitRetrace();
        // Start to start is one whole frame: 1000000 / 70.086 is about 14268 microseconds.
        EXPECT_NEAR(static_cast<double>(host.now - start), 1e6 / 70.086, 2.0);
        EXPECT_EQ(DisplayFrame(), frame + 1);
    });
}

TEST_F(Timing, PollingLoopsSleepInsteadOfSpinning) {
    struct Case {
        const char* name;
        void (*poll)();
        // Two seconds hold 36.4 ticks, rounded up to 37, with four polls allowed for each. The
        // retrace case allows 705 polls over about 140 frames.
        uint64_t most;  // polls in two seconds
    } cases[] = {
        // Ticks come 18.2 times a second, retrace edges 140 times.
        {"tick count", [] { (void)ReadDword(0x40, 0x6C); }, 4 * 37},
        {"tick count by words",
         [] {
             (void)ReadWord(0x40, 0x6C);
             (void)ReadWord(0x40, 0x6E);
         },
         4 * 37},
        {"key waiting", [] { (void)KeyWaiting(); }, 4 * 37},
        {"retrace", [] { (void)PortIn(0x3DA); }, 5 * 141},
    };
    for (const Case& c : cases) {
        FakeHost host;
        uint64_t polls = 0;
        RunPc(host, [&] {
            HideCursor();
            WaitMs(100);
            const uint64_t start = host.now;
            const int waits = host.waits;
            while (host.now - start < 2000000 && polls < 1000000) {
                c.poll();
                ++polls;
            }
            EXPECT_LT(polls, c.most) << c.name;
            // Waits are bounded as well as polls, since a single poll could wake the host many
            // times.
            EXPECT_LT(static_cast<uint64_t>(host.waits - waits), c.most) << c.name;
        });
        EXPECT_GT(polls, 0u);
    }
}

TEST_F(Timing, AKeyEndsThePollingSleepAtOnce) {
    FakeHost host;
    // About 22.5 ticks ahead, so a sleep that lasted until the next tick would overshoot the key
    // and fail the exact comparison below.
    const uint64_t key_at = host.now + 1234567;
    host.Tap(key_at, 0x1E);
    RunPc(host, [&] {
        HideCursor();
        for (int polls = 0; !KeyWaiting(); ++polls) ASSERT_LT(polls, 100000);
        EXPECT_EQ(host.now, key_at);
        EXPECT_EQ(ReadKey(), 'a');
    });
}

TEST_F(Timing, RepaintingLoopStepsOncePerRefresh) {
    struct Case {
        uint8_t mode;
        // Mode 12h runs without a retrace wait. Its tick count read must still return once per
        // refresh after a repaint, 60 times a second and not 18.2.
        bool wait_retrace;
        int frames;
    } cases[] = {{0x03, true, 70}, {0x13, true, 70}, {0x12, false, 60}};
    for (const Case& c : cases) {
        FakeHost host;
        int steps = 0;
        RunPc(host, [&] {
            SetMode(c.mode);
            if (c.wait_retrace) WaitRetrace();
            const uint64_t start = host.now;
            const size_t presented = host.presents.size();
            uint8_t cells[4000];
            while (host.now - start < 1000000 && steps < 1000) {
                // Adding the step number changes every byte on each pass, so each refresh has a
                // new picture to present.
                for (int i = 0; i < 4000; ++i) cells[i] = static_cast<uint8_t>(steps + i);
                if (c.mode == 0x03) {
                    MoveToMemory(0xB800, 0, cells, sizeof cells);
                } else {
                    MoveToMemory(0xA000, 0, cells, sizeof cells);
                }
                if (c.wait_retrace) {
                    WaitRetrace();
                } else {
                    (void)ReadDword(0x40, 0x6C);  // the 640x480 overview only looks at the tick count
                }
                ++steps;
            }
            EXPECT_NEAR(steps, c.frames, 1) << "mode " << int(c.mode);
            EXPECT_NEAR(static_cast<double>(host.presents.size() - presented), c.frames, 1);
        });
    }
}

TEST_F(Timing, PresentsOnlyWhenThePictureMayHaveChanged) {
    FakeHost host;
    RunPc(host, [&] {
        HideCursor();
        WaitMs(100);
        const size_t before = host.presents.size();
        WaitMs(1000);
        EXPECT_EQ(host.presents.size(), before) << "nothing changed, nothing blinks";
        // A visible cursor blinks every 8 refreshes.
        Regs r;
        r.ax = 0x0100;
        r.cx = 0x0607;
        Interrupt(0x10, r);
        WaitMs(1000);
        // 70.086 / 8 is about 8.8 blinks a second. Counting from `before` still works because the
        // first second added no presents.
        EXPECT_NEAR(static_cast<double>(host.presents.size() - before), 70.086 / 8, 1.5);
        // A DOS call never waits, but it shows a due frame.
        WriteByte(0xB800, 0, 'x');
        const size_t now_shown = host.presents.size();
        const uint64_t t = host.now;
        // The clock is moved by hand past a whole frame of about 14268 microseconds, so a present
        // is due when the DOS call comes.
        host.now += 20000;
        Regs d;
        d.ax = 0x1900;
        Interrupt(0x21, d);
        EXPECT_EQ(host.now, t + 20000);
        EXPECT_EQ(host.presents.size(), now_shown + 1);
    });
}

}  // namespace
