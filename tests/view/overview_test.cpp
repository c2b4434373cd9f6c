// The two overviews: the pixels of the painted window, the highest positions,
// the repaint only on a move, the planar pixel write, the buffer's life and
// the run-time error when it cannot be had.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "view_fixture.h"

namespace view_test {
namespace {

class Overviews : public ViewTest, public ::testing::WithParamInterface<ViewerShape> {};

// The colour the pixel of a cell takes, as the ink table decides it.
uint8_t CellPixel(uint8_t ch, uint8_t attr, int half) {
    const bool ink = ch != 0 && Density[ch][half] == 1;
    return ink ? (attr & 0x0F) : (attr >> 4);
}

// Cells chosen for their halves: the upper and the lower half blocks, the
// full block and the blank of the font, blink as the high background bit,
// and character 0, which is paper even when entry 0 of the table says ink.
struct CellCase {
    uint8_t ch, attr;
    uint8_t top, bottom;
};
const CellCase kCells[] = {
    {0xDB, 0x1E, 14, 14}, {0xDF, 0x1E, 14, 1}, {0xDC, 0x1E, 1, 14}, {0x20, 0x1E, 1, 1},
    {0xDB, 0x8F, 15, 15}, {0x20, 0x8F, 8, 8},  {0x20, 0xF0, 15, 15}, {0x00, 0x4F, 4, 4},
    {0x00, 0xC2, 12, 12}, {0xDF, 0xA9, 9, 10},
};

TEST_P(Overviews, ThePaintedWindow) {
    const ViewerShape& s = GetParam();
    std::vector<std::string> wrong;
    int outside_band = 0;
    Run(
        [&] {
            CaptureFont();
            BuildDensity(400);
            // The font's half blocks, as the cases assume them.
            ASSERT_EQ(Density[0xDF][0], 1);
            ASSERT_EQ(Density[0xDF][1], 0);
            ASSERT_EQ(Density[0xDC][0], 0);
            ASSERT_EQ(Density[0xDC][1], 1);
            ASSERT_EQ(Density[0xDB][0] + Density[0xDB][1], 2);
            ASSERT_EQ(Density[0x20][0] + Density[0x20][1], 0);
            Density[0][0] = Density[0][1] = 1;
            FillDocument(1000);
            uint8_t* line0 = StoreLine(0);
            for (int i = 0; i < 80; ++i) {
                const CellCase& c = kCells[i % std::size(kCells)];
                line0[i * 2] = c.ch;
                line0[i * 2 + 1] = c.attr;
            }
            InstallKeyHook();
            RunViewer(s.viewer);
            Density[0][0] = Density[0][1] = 0;
        },
        [&](HeadlessHost& h) {
            h.Frames(3);
            h.At([&] {
                for (int i = 0; i < 80; ++i) {
                    const CellCase& c = kCells[i % std::size(kCells)];
                    if (Pixel(s.viewer, s.x0 + i, 2) != c.top || Pixel(s.viewer, s.x0 + i, 3) != c.bottom)
                        wrong.push_back("line 0 cell " + std::to_string(i));
                }
                // Every other window line against its stored cells.
                for (int k = 2; k <= s.windowLines; ++k)
                    for (int i = 0; i < 80; ++i) {
                        const int line = k - 1;
                        const uint8_t ch = DocChar(line, i), attr = DocAttr(line, i);
                        if (Pixel(s.viewer, s.x0 + i, 2 * k) != CellPixel(ch, attr, 0) ||
                            Pixel(s.viewer, s.x0 + i, 2 * k + 1) != CellPixel(ch, attr, 1))
                            wrong.push_back("line " + std::to_string(line) + " cell " + std::to_string(i));
                    }
                const int width = s.viewer == Viewer::Overview320 ? 320 : 640;
                const int height = s.viewer == Viewer::Overview320 ? 200 : 480;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        if ((y < 2 || x < s.x0 || x >= s.x0 + 80) && Pixel(s.viewer, x, y) != 0) ++outside_band;
            });
            h.Press(kEsc);
        });
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
    EXPECT_EQ(outside_band, 0);
}

// At the highest position the window starts at LineCount - 100 (320x200) or
// LineCount - 240 (640x480) and its last line is LineCount - 2: the
// document's last line is never in view.
TEST_P(Overviews, HighestPositions) {
    const ViewerShape& s = GetParam();
    for (int lines : {1000, 500, s.leastLines + 30}) {
        int first = 0, last = 0;
        Run(ViewProgram(s, lines), [&](HeadlessHost& h) {
            h.Frames(2);
            HoldTap(h, kEnd);
            h.Frames(3);
            h.At([&] {
                first = ShownLine(s, 1);
                last = ShownLine(s, s.windowLines);
            });
            h.Press(kEsc);
        });
        EXPECT_EQ(first, lines - s.hidden + 25) << lines;
        EXPECT_EQ(last, lines - 2) << lines;
    }
}

// Nothing is painted while the position stays: not while idle, not while Up
// and Down cancel. A move paints the window once.
TEST_P(Overviews, RepaintsOnlyWhenThePositionChanged) {
    const ViewerShape& s = GetParam();
    // What one repaint leaves in the trace: the 640x480 overview's three
    // register writes per pixel, the 320x200 one's wait for the retrace.
    auto paint_marks = [&](const std::vector<TraceEntry>& trace) {
        int n = 0;
        for (const TraceEntry& e : trace) {
            if (s.viewer == Viewer::Overview640 && e.kind == TraceEntry::PortOutWord && e.where == 0x3CE) ++n;
            if (s.viewer == Viewer::Overview320 && e.kind == TraceEntry::PortInByte && e.where == 0x3DA) ++n;
        }
        return n;
    };
    std::vector<TraceEntry> idle, cancel, moved;
    uint8_t poisoned_screen = 0, poisoned_buffer = 0, after_move = 0;
    Run(ViewProgram(s, 1000), [&](HeadlessHost& h) {
        h.Frames(3);
        h.At([&] {
            TraceStart();
            if (s.viewer == Viewer::Overview320) {
                // A painted pixel changed behind the viewer's back shows
                // whether anything paints or copies.
                OffscreenBuffer[2 * 320 + 120] = 0xEE;
                WriteByte(0xA000, 2 * 320 + 120, 0xEE);
            }
        });
        h.Frames(20);
        h.At([&] {
            idle = TraceStop();
            TraceStart();
        });
        h.Press(kUp);
        h.Press(kDown);
        h.Frames(10);
        h.Release(kUp);
        h.Release(kDown);
        h.Frames(2);
        h.At([&] {
            cancel = TraceStop();
            if (s.viewer == Viewer::Overview320) {
                poisoned_buffer = OffscreenBuffer[2 * 320 + 120];
                poisoned_screen = Pixel13(120, 2);
            }
            TraceStart();
        });
        HoldTap(h, kPgDn);
        h.Frames(3);
        h.At([&] {
            moved = TraceStop();
            if (s.viewer == Viewer::Overview320) after_move = Pixel13(120, 2);
        });
        h.Press(kEsc);
    });
    EXPECT_EQ(paint_marks(idle), 0);
    EXPECT_EQ(paint_marks(cancel), 0);
    if (s.viewer == Viewer::Overview640) {
        EXPECT_EQ(paint_marks(moved), 239 * 160 * 3);
    } else {
        EXPECT_GT(paint_marks(moved), 0);
        EXPECT_EQ(poisoned_buffer, 0xEE);
        EXPECT_EQ(poisoned_screen, 0xEE);
        EXPECT_EQ(after_move, (DocAttr(25, 0) >> 4));
    }
}

// The only software interrupts of a view are its two mode sets; the 320x200
// overview obtains its buffer between its mode set and the raise of LineCount.
TEST_P(Overviews, ModeSetsAtEntryAndExit) {
    const ViewerShape& s = GetParam();
    std::vector<TraceEntry> ints;
    uint8_t mode_after = 0;
    Run(
        [&] {
            CaptureFont();
            BuildDensity(400);
            FillDocument(50);
            InstallKeyHook();
            TraceStart();
            RunViewer(s.viewer);
            for (const TraceEntry& e : TraceStop())
                if (e.kind == TraceEntry::Int) ints.push_back(e);
            mode_after = Vga().mode;
        },
        [&](HeadlessHost& h) {
            h.Frames(3);
            h.Press(kEsc);
        });
    const uint16_t ax = s.viewer == Viewer::Overview320 ? 0x0013 : 0x0012;
    EXPECT_EQ(ints, (std::vector<TraceEntry>{{TraceEntry::Int, 0x10, ax}, {TraceEntry::Int, 0x10, 0x0003}}));
    EXPECT_EQ(mode_after, 0x03);
}

INSTANTIATE_TEST_SUITE_P(Both, Overviews, ::testing::Values(k320, k640),
                         [](const ::testing::TestParamInfo<ViewerShape>& info) {
                             return std::string(info.param.viewer == Viewer::Overview320 ? "Overview320"
                                                                                          : "Overview640");
                         });

// A pixel write through set/reset and the bit mask changes its own pixel in
// all four planes and keeps the other seven of the byte from the latches.
TEST_F(ViewTest, PutPixel640KeepsTheRestOfItsByte) {
    std::vector<std::string> wrong;
    std::vector<TraceEntry> one;
    Run(
        [&] {
            Regs r;
            r.ax = 0x0012;
            Interrupt(0x10, r);
            uint8_t want[24];
            for (int x = 0; x < 24; ++x) {
                want[x] = static_cast<uint8_t>((x * 7 + 3) % 16);
                PutPixel640(static_cast<int16_t>(x), 5, want[x]);
            }
            for (int round = 0; round < 3; ++round)
                for (int x = 0; x < 24; ++x) {
                    want[x] = static_cast<uint8_t>((want[x] + 5 + round) % 16);
                    PutPixel640(static_cast<int16_t>(x), 5, want[x]);
                    for (int other = 0; other < 24; ++other)
                        if (Pixel12(other, 5) != want[other])
                            wrong.push_back("x " + std::to_string(x) + " then pixel " + std::to_string(other));
                    if (Pixel12(x, 4) != 0 || Pixel12(x, 6) != 0) wrong.push_back("rows beside at " + std::to_string(x));
                }
            TraceStart();
            PutPixel640(613, 477, 0x0A);
            one = TraceStop();
        },
        [](HeadlessHost&) {});
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, first " << wrong.front();
    // 613 = 76 * 8 + 5: bit mask 80h >> 5 = 04h.
    EXPECT_EQ(one, (std::vector<TraceEntry>{{TraceEntry::PortOutWord, 0x3CE, 0x0A00},
                                            {TraceEntry::PortOutWord, 0x3CE, 0x0F01},
                                            {TraceEntry::PortOutWord, 0x3CE, 0x0408}}));
    EXPECT_EQ(Pixel12(613, 477), 0x0A);
}

// Heap for the store and exactly one overview buffer: the buffer must be
// back after each view for the next one and for anything else.
constexpr uint32_t kStoreHeap = 4 * 64016;

TEST_F(ViewTest, TheOverviewBufferIsFreedAtExit) {
    Settings().heap_bytes = kStoreHeap + 64000 + 512;
    bool again = false;
    int exit = Run(
        [&] {
            CaptureFont();
            BuildDensity(400);
            FillDocument(300);
            for (int view = 0; view < 3; ++view) {
                InstallKeyHook();
                ViewOverview320();
                while (KeyDown[ScanEsc]) WaitRetrace();
                RemoveKeyHook();
            }
            HeapFree(HeapAlloc(64000), 64000);
            again = true;
        },
        [](HeadlessHost& h) {
            for (int view = 0; view < 3; ++view) {
                h.Frames(3);
                HoldTap(h, kEsc);
            }
        });
    EXPECT_EQ(exit, 0);
    EXPECT_TRUE(again);
}

// Without the 64000 bytes the program stops with run-time error 203 while mode
// 13h is set, before LineCount is raised; the report reaches standard error
// and the host is restored. The 640x480 overview needs no buffer.
TEST_F(ViewTest, NoRoomForTheOverviewBuffer) {
    class CountingHost : public HeadlessHost {
    public:
        int restores = 0;
        void Restore() override { ++restores; }
    };
    for (Viewer v : {Viewer::Overview320, Viewer::Overview640}) {
        Settings().heap_bytes = kStoreHeap + 63000;
        CountingHost host;
        bool returned = false;
        ::testing::internal::CaptureStderr();
        const int exit = Run(
            [&] {
                FillDocument(10);
                InstallKeyHook();
                RunViewer(v);
                returned = true;
            },
            [](HeadlessHost& h) {
                h.Frames(3);
                h.Press(kEsc);
            },
            &host);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(host.restores, 1);
        if (v == Viewer::Overview320) {
            EXPECT_EQ(exit, 203);
            EXPECT_FALSE(returned);
            EXPECT_NE(err.find("Runtime error 203 at "), std::string::npos) << err;
            EXPECT_EQ(Vga().mode, 0x13);
            EXPECT_EQ(LineCount, 10);
        } else {
            EXPECT_EQ(exit, 0);
            EXPECT_TRUE(returned);
            EXPECT_EQ(err.find("Runtime error"), std::string::npos) << err;
            EXPECT_EQ(LineCount, 240);
        }
    }
}

}  // namespace
}  // namespace view_test
