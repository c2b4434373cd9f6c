// The text viewer: the frame copied from the store across the block seams,
// the page latch and its stamp kept between views, and the pacing under
// Windows.
#include <cstring>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "view_fixture.h"

namespace view_test {
namespace {

using TextViewer = ViewTest;

// The 4000 bytes of the screen equal the 25 stored lines from T on, read line
// by line from their own blocks, wherever the 25 lines cross a seam.
TEST_F(TextViewer, TheFrameIsTwentyFiveStoredLinesAcrossSeams) {
    for (int first : {0, 225, 240, 249, 250, 251, 490, 740, 749, 975}) {
        std::vector<uint8_t> screen, want;
        Run(
            [&] {
                FillDocument(1000);
                ScrollPos = static_cast<int16_t>(first - 25);
                InstallKeyHook();
                ViewText();
            },
            [&](HeadlessHost& h) {
                h.Frames(2);
                h.At([&] {
                    for (int c = 0; c < 2000; ++c) {
                        screen.push_back(Vga().planes[0][c * 2]);
                        screen.push_back(Vga().planes[1][c * 2]);
                    }
                    for (int line = first; line < first + 25; ++line) {
                        const uint8_t* p = StoreLine(static_cast<int16_t>(line));
                        want.insert(want.end(), p, p + 160);
                    }
                });
                h.Press(kEsc);
            });
        EXPECT_EQ(screen, want) << "first line " << first;
    }
}

// Line 240 on top: lines 250 to 264 come from block 1's overlap area, which
// the view filled with block 2's first lines; every seam is bridged the same
// way and block 4 has none.
TEST_F(TextViewer, TheOverlapAreasHoldTheNextBlocksFirstLines) {
    bool bridged[4] = {};
    bool block4_zero = false;
    std::vector<uint8_t> rows11to25, block2;
    Run(
        [&] {
            FillDocument(1000);
            for (int b = 1; b <= 4; ++b) std::memset(LineStore[b] + 40000, 0xEE, 4000);
            ScrollPos = 215;
            InstallKeyHook();
            ViewText();
            for (int b = 1; b <= 3; ++b) bridged[b] = std::memcmp(LineStore[b] + 40000, LineStore[b + 1], 4000) == 0;
            block4_zero = true;
            for (int i = 40000; i < 44000; ++i) block4_zero = block4_zero && LineStore[4][i] == 0xEE;
        },
        [&](HeadlessHost& h) {
            h.Frames(2);
            h.At([&] {
                for (int c = 10 * 80; c < 2000; ++c) {
                    rows11to25.push_back(Vga().planes[0][c * 2]);
                    rows11to25.push_back(Vga().planes[1][c * 2]);
                }
                block2.assign(LineStore[2], LineStore[2] + 15 * 160);
            });
            h.Press(kEsc);
        });
    EXPECT_TRUE(bridged[1] && bridged[2] && bridged[3]);
    EXPECT_TRUE(block4_zero);  // left as it was
    EXPECT_EQ(rows11to25, block2);
}

// A held PgDn: each later step comes when the tick count has grown by exactly
// 4 since the previous one, and PageStamp holds the count of the last step.
TEST_F(TextViewer, HeldPgDnStampsEveryFourTicks) {
    std::vector<std::pair<int16_t, uint32_t>> presents;  // ScrollPos and PageStamp
    WatchingHost host;
    host.on_present = [&] { presents.push_back({ScrollPos, PageStamp}); };
    Run(ViewProgram(kText, 1000),
        [&](HeadlessHost& h) {
            h.Frames(3);
            h.Press(kPgDn);
            h.Ms(2000);
            h.Release(kPgDn);
            h.Frames(3);
            h.Press(kEsc);
        },
        &host);
    // A present may come inside the tick read that takes the stamp, so each
    // step's stamp is read at the present after it.
    std::vector<std::pair<int16_t, uint32_t>> steps;
    for (size_t i = 1; i + 1 < presents.size(); ++i)
        if (presents[i].first != presents[i - 1].first) steps.push_back({presents[i].first, presents[i + 1].second});
    ASSERT_GE(steps.size(), 9u);
    EXPECT_LE(steps.size(), 11u);
    EXPECT_EQ(steps[0].first, 0);
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].first - steps[i - 1].first, 25) << i;
        EXPECT_EQ(steps[i].second - steps[i - 1].second, 4u) << i;
    }
}

// PageLatch and PageStamp are not reset when a view starts: a page key still
// held from the last view does not step at once in the next one.
TEST_F(TextViewer, ThePageLatchCarriesIntoTheNextView) {
    for (bool held_across : {true, false}) {
        int16_t first_view = 0, second_view_early = 0, second_view_late = 0;
        PageLatch = false;
        PageStamp = 0;
        Run(
            [&] {
                FillDocument(1000);
                ScrollPos = -25;
                InstallKeyHook();
                ViewText();
                first_view = ScrollPos;
                while (KeyDown[ScanEsc]) WaitRetrace();
                ScrollPos = -25;
                ViewText();
            },
            [&](HeadlessHost& h) {
                h.Frames(2);
                h.Press(kPgDn);
                h.Frames(1);
                h.Press(kEsc);
                h.Frames(3);
                if (!held_across) h.Release(kPgDn);
                h.Release(kEsc);
                // Released, both page keys are found up in the next view's
                // first frame, which frees the latch.
                h.Frames(3);
                if (!held_across) h.Press(kPgDn);
                h.Frames(2);
                h.At([&] { second_view_early = ScrollPos; });
                h.Ms(200);
                h.At([&] { second_view_late = ScrollPos; });
                h.Press(kEsc);
            });
        EXPECT_EQ(first_view, 0);
        if (held_across) {
            // Still latched from the first view; the tick release frees it.
            EXPECT_EQ(second_view_early, -25);
            EXPECT_EQ(second_view_late, 0);
        } else {
            EXPECT_EQ(second_view_early, 0);
        }
    }
}

// Under Windows a frame waits 20 ms instead of the retrace: a held Down moves
// 50 lines a second instead of 70, and the status register is never read.
TEST_F(TextViewer, PacingUnderWindowsAndUnderDos) {
    for (bool windows : {true, false}) {
        int16_t start = 0, end = 0;
        int status_reads = 0;
        Run(
            [&] {
                FillDocument(1000);
                UnderWindows = windows;
                InstallKeyHook();
                ViewText();
            },
            [&](HeadlessHost& h) {
                h.Frames(2);
                h.Press(kDown);
                h.Ms(100);
                h.At([&] {
                    start = ScrollPos;
                    TraceStart();
                });
                h.Ms(1000);
                h.At([&] {
                    end = ScrollPos;
                    for (const TraceEntry& e : TraceStop())
                        if (e.kind == TraceEntry::PortInByte && e.where == 0x3DA) ++status_reads;
                });
                h.Press(kEsc);
            });
        const int moved = end - start;
        if (windows) {
            EXPECT_NEAR(moved, 50, 1);
            EXPECT_EQ(status_reads, 0);
        } else {
            EXPECT_NEAR(moved, 70, 1);
            EXPECT_GT(status_reads, 0);
        }
    }
}

}  // namespace
}  // namespace view_test
