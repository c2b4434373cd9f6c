// What the three viewers share: the order of the key tests, the clamp, the
// page latch with its tick release, the pace of a held key, and Esc. Every
// case runs on each viewer with its own steps; the position is read back from
// the screen, where each document line shows its own number.
#include <algorithm>
#include <string>
#include <vector>

#include "view_fixture.h"

namespace view_test {
namespace {

constexpr double kTickUs = 65536.0 * 1e6 / 1193182.0;

class ViewerKeys : public ViewTest, public ::testing::WithParamInterface<ViewerShape> {};

struct KeyCase {
    const char* name;
    bool from_middle;  // one PgDn tap first, so that both directions show
    std::vector<uint16_t> keys;
    int (*expected)(const ViewerShape&, int line_count);
};

// Keys held together for three refreshes (less than three ticks, so no page
// key repeats), then released; the position is read when the screen is still.
TEST_P(ViewerKeys, KeysHeldTogether) {
    const ViewerShape& s = GetParam();
    const std::vector<KeyCase> cases = {
        {"Up and Down cancel", true, {kUp, kDown}, [](const ViewerShape& v, int) { return -25 + v.pageStep; }},
        {"keypad Up and Down cancel", true, {kPadUp, kPadDown},
         [](const ViewerShape& v, int) { return -25 + v.pageStep; }},
        {"Home wins over End", true, {kHome, kEnd}, [](const ViewerShape&, int) { return -25; }},
        {"PgDn acts, PgUp then latched", false, {kPgDn, kPgUp},
         [](const ViewerShape& v, int) { return -25 + v.pageStep; }},
        {"keypad PgDn and PgUp", false, {kPadPgDn, kPadPgUp},
         [](const ViewerShape& v, int) { return -25 + v.pageStep; }},
        {"Home with PgUp clamps to the top", true, {kHome, kPgUp}, [](const ViewerShape&, int) { return -25; }},
        {"End with PgUp clamps to the highest", false, {kEnd, kPgUp},
         [](const ViewerShape& v, int n) { return std::min(1000 - v.pageStep, n - v.hidden); }},
        {"End", false, {kEnd}, [](const ViewerShape& v, int n) { return n - v.hidden; }},
        {"Up at the top", false, {kUp}, [](const ViewerShape&, int) { return -25; }},
        {"PgUp from the middle", true, {kPgUp}, [](const ViewerShape&, int) { return -25; }},
        {"PgDn", false, {kPgDn}, [](const ViewerShape& v, int) { return -25 + v.pageStep; }},
    };
    for (int lines : {1000, 600}) {
        for (const KeyCase& c : cases) {
            int shown = 1 << 20;
            Run(ViewProgram(s, lines), [&](HeadlessHost& h) {
                h.Frames(3);
                if (c.from_middle) {
                    HoldTap(h, kPgDn);
                    h.Frames(3);
                }
                for (uint16_t k : c.keys) h.Press(k);
                h.Frames(3);
                for (uint16_t k : c.keys) h.Release(k);
                h.Frames(3);
                h.At([&] { shown = ShownPos(s); });
                h.Press(kEsc);
            });
            EXPECT_EQ(shown, c.expected(s, lines)) << c.name << ", " << lines << " lines";
        }
    }
}

// Short documents: LineCount is raised to the viewer's least, kept after the
// view, and only a document longer than that can move, by one line at most
// when it is one line longer. Lines past the document's end show empty cells.
TEST_P(ViewerKeys, ShortDocuments) {
    const ViewerShape& s = GetParam();
    struct Case {
        int lines;
        int highest;
    };
    for (Case c : {Case{10, -25}, Case{s.leastLines, -25}, Case{s.leastLines + 1, -24}}) {
        int after_end = 0, after_down = 0, after_pgdn = 0, past_end = 0;
        int16_t count_after = 0;
        Run(ViewProgram(s, c.lines, [&] { count_after = LineCount; }), [&](HeadlessHost& h) {
            h.Frames(3);
            HoldTap(h, kPgDn);
            h.Frames(3);
            h.At([&] { after_pgdn = ShownPos(s); });
            h.Press(kDown);
            h.Frames(20);
            h.Release(kDown);
            h.Frames(3);
            h.At([&] { after_down = ShownPos(s); });
            HoldTap(h, kEnd);
            h.Frames(3);
            h.At([&] {
                after_end = ShownPos(s);
                // The screen line below the document's last line.
                const int k = c.lines - (after_end + 25) + 1;
                past_end = k <= s.windowLines ? ShownLine(s, k) : -2;
            });
            h.Press(kEsc);
        });
        EXPECT_EQ(after_pgdn, c.highest) << c.lines;
        EXPECT_EQ(after_down, c.highest) << c.lines;
        EXPECT_EQ(after_end, c.highest) << c.lines;
        EXPECT_EQ(count_after, std::max(c.lines, s.leastLines)) << c.lines;
        if (c.lines < s.leastLines) {
            EXPECT_EQ(past_end, -1) << c.lines;
        }
    }
}

// Tapping a page key steps once per tap, however quick the taps: releasing
// both page keys frees the latch at the end of that frame.
TEST_P(ViewerKeys, EachTapOfAPageKeySteps) {
    const ViewerShape& s = GetParam();
    int after_down = 0, after_up = 0;
    Run(ViewProgram(s, 1000), [&](HeadlessHost& h) {
        h.Frames(3);
        for (int i = 0; i < 5; ++i) {
            HoldTap(h, kPgDn);
            h.Frames(2);
        }
        h.At([&] { after_down = ShownPos(s); });
        for (int i = 0; i < 2; ++i) {
            HoldTap(h, kPadPgUp);
            h.Frames(2);
        }
        h.At([&] { after_up = ShownPos(s); });
        h.Press(kEsc);
    });
    EXPECT_EQ(after_down, -25 + 5 * s.pageStep);
    EXPECT_EQ(after_up, -25 + 3 * s.pageStep);
}

// A held page key steps at once, and then each time the tick count has grown
// by exactly 4 since the previous step. The step is seen at the next presented
// frame, so each step's tick lies between the ticks of two presents.
TEST_P(ViewerKeys, AHeldPageKeyStepsEveryFourTicks) {
    const ViewerShape& s = GetParam();
    struct Seen {
        int pos;
        uint64_t at;
    };
    std::vector<Seen> presents;
    WatchingHost host;
    double refresh_us = 0;  // in the viewer's mode
    host.on_present = [&] {
        presents.push_back({ShownPos(s), host.NowUs()});
        refresh_us = 1e6 / RefreshRate();
    };
    uint64_t pressed = 0;
    Run(ViewProgram(s, 1000),
        [&](HeadlessHost& h) {
            h.Frames(3);
            h.At([&] { pressed = h.NowUs(); });
            h.Press(kPgDn);
            h.Ms(1800);
            h.Release(kPgDn);
            h.Press(kEsc);
        },
        &host);
    auto tick = [](uint64_t us) { return static_cast<int64_t>(static_cast<double>(us) / kTickUs); };
    // Each step: the tick range between the present before it and the present showing it.
    struct Step {
        int pos;
        int64_t lo, hi;
    };
    std::vector<Step> steps;
    std::vector<uint64_t> shown_at;
    for (size_t i = 1; i < presents.size(); ++i)
        if (presents[i].pos != presents[i - 1].pos && presents[i].at >= pressed) {
            steps.push_back({presents[i].pos, tick(std::max(presents[i - 1].at, pressed)), tick(presents[i].at)});
            shown_at.push_back(presents[i].at);
        }
    // 1800 ms hold: the first step at once, then one every 4 ticks (220 ms) at most.
    ASSERT_GE(steps.size(), 7u);
    EXPECT_LE(steps.size(), 10u);
    EXPECT_EQ(steps[0].pos, -25 + s.pageStep);
    EXPECT_LE(steps[0].hi - tick(pressed), 1);
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].pos - steps[i - 1].pos, s.pageStep) << i;
        EXPECT_LE(steps[i].lo - steps[i - 1].hi, 4) << i;
        EXPECT_GE(steps[i].hi - steps[i - 1].lo, 4) << i;
    }
    // Each step shows at once: the first within two refreshes of the press,
    // each later one within two refreshes of the tick it steps at, four ticks
    // on from the one before.
    EXPECT_LE(static_cast<double>(shown_at[0] - pressed), 2 * refresh_us);
    for (size_t i = 1; i < shown_at.size(); ++i) {
        const double tick_start = static_cast<double>(tick(pressed) + 4 * static_cast<int64_t>(i)) * kTickUs;
        EXPECT_GE(static_cast<double>(shown_at[i]), tick_start) << i;
        EXPECT_LE(static_cast<double>(shown_at[i]) - tick_start, 2 * refresh_us) << i;
    }
    // The text viewer, a frame loop, takes each repeated step at the first
    // retrace after the tick that allows it and shows it at the next refresh,
    // not whenever the loop happens to wake: its steps follow four ticks
    // apart, give or take the refresh that the ticks wander within.
    if (s.viewer != Viewer::Text) return;
    for (size_t i = 2; i < shown_at.size(); ++i)
        EXPECT_NEAR(static_cast<double>(shown_at[i] - shown_at[i - 1]), 4 * kTickUs, refresh_us) << i;
}

// At midnight the tick count starts again from 0, so the tick release of a
// latch set just before it waits a whole day; releasing both page keys still
// frees it at once.
TEST_P(ViewerKeys, MidnightWhileTheLatchIsSet) {
    const ViewerShape& s = GetParam();
    struct Case {
        int64_t start_ticks;
        bool repeats;
    };
    for (Case c : {Case{0x1800B0 - 2, false}, Case{100000, true}}) {
        Settings().start_ticks = c.start_ticks;
        int held = 0, again = 0;  // read from the screen, which shows the position of the frame before
        Run(ViewProgram(s, 1000), [&](HeadlessHost& h) {
            h.Frames(2);
            h.Press(kPgDn);
            h.Ms(1500);
            h.At([&] { held = ShownPos(s); });
            h.Release(kPgDn);
            h.Frames(2);
            HoldTap(h, kPgDn);
            h.Frames(3);
            h.At([&] { again = ShownPos(s); });
            h.Press(kEsc);
        });
        if (c.repeats) {
            EXPECT_GE(held, -25 + 5 * s.pageStep);
        } else {
            EXPECT_EQ(held, -25 + s.pageStep);
            EXPECT_EQ(again, -25 + 2 * s.pageStep);
        }
    }
}

// A held Up or Down moves the picture by one step per display refresh at
// most, and every step is shown: the presented frames follow it step by step.
TEST_P(ViewerKeys, AHeldCursorKeyMovesOneStepPerRefresh) {
    const ViewerShape& s = GetParam();
    std::vector<int> shown;
    std::vector<uint64_t> frames;
    WatchingHost host;
    host.on_present = [&] {
        if (Vga().mode != ViewerMode(s) || ShownLine(s, 1) < 0) return;  // not yet the viewer's picture
        shown.push_back(ShownPos(s));
        frames.push_back(DisplayFrame());
    };
    const int hold = 40;
    Run(ViewProgram(s, 1000),
        [&](HeadlessHost& h) {
            h.Frames(3);
            h.Press(kDown);
            h.Frames(hold);
            h.Release(kDown);
            h.Frames(3);
            h.Press(kEsc);
        },
        &host);
    int moves = 0;
    for (size_t i = 1; i < shown.size(); ++i) {
        if (shown[i] == shown[i - 1]) continue;
        EXPECT_EQ(shown[i] - shown[i - 1], s.lineStep) << "present " << i;
        EXPECT_GT(frames[i], frames[i - 1]) << "present " << i;
        ++moves;
    }
    EXPECT_GE(moves, hold - 3) << ::testing::PrintToString(shown);
    EXPECT_LE(moves, hold + 1) << ::testing::PrintToString(shown);
}

// Esc already down when the view starts: the first picture is made and shown
// after one wait for the display, then the viewer returns.
TEST_P(ViewerKeys, EscInTheFirstFrame) {
    const ViewerShape& s = GetParam();
    const uint8_t mode = ViewerMode(s);
    std::vector<int> presents;  // positions shown in the viewer's mode
    WatchingHost host;
    host.on_present = [&] {
        if (Vga().mode == mode) presents.push_back(ShownPos(s));
    };
    uint64_t elapsed = 0;
    bool returned = false;
    int text_after = 0;
    Run(
        [&] {
            CaptureFont();
            BuildDensity(400);
            FillDocument(1000);
            InstallKeyHook();
            while (!KeyDown[ScanEsc]) WaitRetrace();
            presents.clear();
            const uint64_t start = CurrentHost()->NowUs();
            RunViewer(s.viewer);
            elapsed = CurrentHost()->NowUs() - start;
            returned = true;
            if (s.viewer == Viewer::Text) text_after = ShownPos(s);
        },
        [&](HeadlessHost& h) {
            h.Frames(2);
            h.Press(kEsc);
        },
        &host);
    ASSERT_TRUE(returned);
    // The text viewer's one frame waits for the next retrace; an overview
    // shows its first picture at the next refresh, which a mode set may start
    // at once (it restarts the display's timing).
    if (s.viewer == Viewer::Text) {
        EXPECT_GE(elapsed, 14000u);
    }
    EXPECT_LE(elapsed, 3 * 16700u);
    EXPECT_NE(std::find(presents.begin(), presents.end(), -25), presents.end());
    if (s.viewer == Viewer::Text) {
        EXPECT_EQ(text_after, -25);
    }
}

INSTANTIATE_TEST_SUITE_P(Viewers, ViewerKeys, ::testing::ValuesIn(kViewers),
                         [](const ::testing::TestParamInfo<ViewerShape>& info) {
                             return std::string(info.param.viewer == Viewer::Text          ? "Text"
                                                : info.param.viewer == Viewer::Overview320 ? "Overview320"
                                                                                           : "Overview640");
                         });

}  // namespace
}  // namespace view_test
