// Hosts that sleep through steady frames: the viewers show what they show on
// a host that wakes at every retrace, at the same moments, while an idle view
// wakes the host about once a second.
#include <cstdint>
#include <vector>

#include "host/scanout.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// A headless host that keeps every picture presented, with its moment, and
// counts its waits.
class RecordingHost : public WatchingHost {
public:
    explicit RecordingHost(bool steady) : steady_(steady) {}
    bool SleepsThroughSteadyFrames() override { return steady_; }
    void WaitUntil(uint64_t t) override {
        ++waits;
        HeadlessHost::WaitUntil(t);
    }
    void Present() override {
        WatchingHost::Present();
        Picture p;
        ScanOut(p);
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t px : p.pixels) hash = (hash ^ px) * 1099511628211ull;
        shown.push_back({NowUs(), hash});
    }

    struct Shown {
        uint64_t at;
        uint64_t picture;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    int waits = 0;

private:
    bool steady_;
};

using SteadyFrames = ViewTest;

// Idle with the cursor and blinking characters on screen: every viewer shows
// the same pictures at the same moments either way.
TEST_F(SteadyFrames, AnIdleViewShowsTheSamePicturesAtTheSameMoments) {
    for (const ViewerShape& s : kViewers) {
        std::vector<RecordingHost::Shown> shown[2];
        for (bool steady : {false, true}) {
            RecordingHost host(steady);
            Run(ViewProgram(s, 1000),
                [&](HeadlessHost& h) {
                    h.Ms(5000);
                    h.At([&] { shown[steady] = host.shown; });
                    h.Press(kEsc);
                },
                &host);
        }
        EXPECT_EQ(shown[0], shown[1]) << s.name;
        EXPECT_GT(shown[0].size(), s.viewer == Viewer::Text ? 40u : 0u) << s.name;
    }
}

// Microseconds of a refresh in the viewer's mode, rounded up.
uint64_t RefreshUs(const ViewerShape& s) { return s.viewer == Viewer::Overview640 ? 16684 : 14269; }

// Position shown, and when, at each present that shows a new one.
using Moves = std::vector<std::pair<int, uint64_t>>;
void RecordMoves(RecordingHost& host, const ViewerShape& s, Moves& moves) {
    host.on_present = [&host, &s, &moves] {
        if (moves.empty() || moves.back().first != ShownPos(s)) moves.push_back({ShownPos(s), host.NowUs()});
    };
}

// A held PgDn, then a held PgUp, pressed at moments spread over more than a
// tick and a typematic period: every viewer steps through the same positions
// at the same ticks and shows each at the same moment as on a host that
// wakes at every retrace.
TEST_F(SteadyFrames, HeldPageKeysStepAtTheSameTicks) {
    for (const ViewerShape& s : kViewers) {
        for (int offset_ms = 0; offset_ms < 300; offset_ms += 13) {
            Moves moves[2];
            for (bool steady : {false, true}) {
                RecordingHost host(steady);
                RecordMoves(host, s, moves[steady]);
                Run(ViewProgram(s, 1000),
                    [&](HeadlessHost& h) {
                        h.Ms(1500 + offset_ms);
                        h.Press(kPgDn);
                        h.Ms(2000);
                        h.Release(kPgDn);
                        h.Ms(567);
                        h.Press(kPgUp);
                        h.Ms(1500);
                        h.Release(kPgUp);
                        h.Ms(300);
                        h.Press(kEsc);
                    },
                    &host);
            }
            EXPECT_GT(moves[0].size(), 12u) << s.name;
            EXPECT_EQ(moves[1], moves[0]) << s.name << ", pressed at " << 1500 + offset_ms << " ms";
        }
    }
}

// PgDn held in the text view, with nothing that blinks: the host wakes for
// each tick (the loop reads the count), each typematic repeat (delivered at
// the next retrace) and each step, about 37 times a second, not also at the
// frame after each tick or repeat that changes nothing.
TEST_F(SteadyFrames, AHeldPageKeyWakesTheHostForTicksRepeatsAndSteps) {
    // Woken on whole milliseconds, as a browser's timers wake a page: after
    // the retrace pulse it was woken for.
    struct TimerHost : RecordingHost {
        TimerHost() : RecordingHost(true) {}
        void WaitUntil(uint64_t t) override { RecordingHost::WaitUntil((t + 999) / 1000 * 1000); }
    };
    Settings().ice_colours = true;
    TimerHost host;
    int waits = 0;
    size_t shown = 0;
    Run(
        [&] {
            HideCursor();
            ViewProgram(kText, 1000)();
        },
        [&](HeadlessHost& h) {
            h.Ms(1000);
            h.Press(kPgDn);
            h.Ms(1000);
            h.At([&] { waits = host.waits, shown = host.shown.size(); });
            h.Ms(4000);
            h.At([&] { waits = host.waits - waits, shown = host.shown.size() - shown; });
            h.Release(kPgDn);
            h.Press(kEsc);
        },
        &host);
    EXPECT_GE(shown, 17u);  // a step every four ticks
    EXPECT_LE(waits, 4 * 42);
}

// After a long idle sleep a held Down is answered with the next frames and
// moves the view about once a refresh while it is held, shown at the same
// moments as on a host that wakes at every retrace.
TEST_F(SteadyFrames, AKeyAfterALongIdleIsAnsweredWithTheNextFrames) {
    for (const ViewerShape& s : kViewers) {
        Moves moves[2];
        uint64_t pressed_at = 0;
        for (bool steady : {false, true}) {
            RecordingHost host(steady);
            RecordMoves(host, s, moves[steady]);
            Run(ViewProgram(s, 1000),
                [&](HeadlessHost& h) {
                    h.Ms(5000);
                    h.At([&] { pressed_at = host.NowUs(); });
                    h.Press(kDown);
                    h.Ms(500);
                    h.Release(kDown);
                    h.Ms(500);
                    h.Press(kEsc);
                },
                &host);
        }
        EXPECT_EQ(moves[1], moves[0]) << s.name;
        const Moves& m = moves[1];
        const uint64_t period = RefreshUs(s);
        size_t first = 0;
        while (first < m.size() && m[first].second <= pressed_at) ++first;
        ASSERT_TRUE(first > 0 && first < m.size()) << s.name;
        EXPECT_LE(m[first].second - pressed_at, 2 * period) << s.name;
        size_t last = first;
        while (last + 1 < m.size() && m[last + 1].second <= pressed_at + 500000) ++last;
        EXPECT_GE(last - first + 1, 500000 / period - 2) << s.name;
        for (size_t i = first; i <= last; ++i)
            EXPECT_EQ(m[i].first, m[i - 1].first + s.lineStep) << s.name << " move " << i;
    }
}

// Ten idle seconds, no cursor and nothing blinking, as the viewer runs: the
// host wakes about once a second instead of at every retrace or tick.
TEST_F(SteadyFrames, AnIdleViewWakesTheHostAboutOnceASecond) {
    Settings().ice_colours = true;
    for (const ViewerShape& s : kViewers) {
        int idle_waits[2] = {};
        for (bool steady : {false, true}) {
            RecordingHost host(steady);
            int before = 0;
            Run(
                [&] {
                    HideCursor();
                    ViewProgram(s, 1000)();
                },
                [&](HeadlessHost& h) {
                    h.Ms(2000);
                    h.At([&] { before = host.waits; });
                    h.Ms(10000);
                    h.At([&] { idle_waits[steady] = host.waits - before; });
                    h.Press(kEsc);
                },
                &host);
        }
        EXPECT_GT(idle_waits[0], 170) << s.name;
        EXPECT_LE(idle_waits[1], 15) << s.name;
    }
}

}  // namespace
}  // namespace view_test
