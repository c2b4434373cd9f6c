// The headless host's virtual clock and script: when steps become events,
// how long waits last, what typing sends, and the close at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace {

struct Seen {
    uint64_t at;
    HostEvent::Kind kind;
    uint16_t key;
    bool down;
    uint8_t ascii;
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.at << " " << int(s.kind) << " " << std::hex << s.key << std::dec << " " << s.down << " "
              << int(s.ascii) << "}";
}

// A consumer that waits as far as `horizon` each time and takes what comes,
// like the platform's service points, until the host closes.
std::vector<Seen> Drain(HeadlessHost& host, uint64_t step) {
    std::vector<Seen> seen;
    for (int guard = 0; guard < 1000000; ++guard) {
        HostEvent ev;
        while (host.NextEvent(ev)) {
            seen.push_back({host.NowUs(), ev.kind, ev.key, ev.down, ev.ascii});
            if (ev.kind == HostEvent::Quit) return seen;
        }
        host.WaitUntil(host.NowUs() + step);
    }
    ADD_FAILURE() << "the host never closed";
    return seen;
}

uint64_t FrameUs(int n) { return static_cast<uint64_t>(std::ceil(n * (1e6 / RefreshRate()))); }

class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override { PcReset(); }
};

TEST_F(HeadlessHostTest, StepsBecomeEventsWhenTheirTimeComes) {
    auto script = [](HeadlessHost& h) {
        h.Ms(5);
        h.Press(0x1E, 'a');
        h.Ms(10);
        h.Release(0x1E);
        h.Frames(3);
        h.Tap(0x01);
    };
    const uint64_t tap = 15000 + FrameUs(3);
    const std::vector<Seen> expected = {
        {5000, HostEvent::Key, 0x1E, true, 'a'},
        {15000, HostEvent::Key, 0x1E, false, 0},
        {tap, HostEvent::Key, 0x01, true, 0},
        {tap + FrameUs(1), HostEvent::Key, 0x01, false, 0},
        {tap + FrameUs(1), HostEvent::Quit, 0, false, 0},
    };
    // The consumer's own waits do not matter: long or short, the events come
    // at their moments.
    for (uint64_t step : {1ull, 777ull, 1000000ull}) {
        HeadlessHost host;
        script(host);
        EXPECT_EQ(Drain(host, step), expected) << "consumer step " << step;
    }
    HeadlessHost host;
    script(host);
    HostEvent ev;
    EXPECT_FALSE(host.NextEvent(ev)) << "nothing is due at time 0";
}

TEST_F(HeadlessHostTest, AWaitStartsWhenThePreviousStepEnds) {
    HeadlessHost host;
    host.Press(0x1C);
    host.Ms(10);
    host.Press(0x01);
    HostEvent ev;
    ASSERT_TRUE(host.NextEvent(ev));
    EXPECT_EQ(ev.key, 0x1C);
    // The program is busy for 4 ms before it waits again: the wait began with
    // the first event, not with the program's next wait.
    host.WaitUntil(4000);
    EXPECT_EQ(host.NowUs(), 4000u);
    host.WaitUntil(50000);
    EXPECT_EQ(host.NowUs(), 10000u) << "the wait returns early for the due key";
    ASSERT_TRUE(host.NextEvent(ev));
    EXPECT_EQ(ev.key, 0x01);
}

// A program that looks at its keys once a frame, waking right when the
// refresh after the press has passed: the key is still down when it looks,
// and goes up as soon as it waits again. A program busy for longer is woken
// at the refresh and sees the release at its next wait.
TEST_F(HeadlessHostTest, ATapLastsUntilTheProgramWaitsAgainAfterARefresh) {
    for (const uint64_t busy : {FrameUs(1), 5 * FrameUs(1)}) {
        SCOPED_TRACE(busy);
        HeadlessHost host;
        host.Tap(0x01);
        host.Ms(100);
        HostEvent ev;
        ASSERT_TRUE(host.NextEvent(ev));
        EXPECT_TRUE(ev.down);
        host.WaitUntil(busy);
        EXPECT_EQ(host.NowUs(), FrameUs(1));
        EXPECT_FALSE(host.NextEvent(ev)) << "released before the program looked";
        host.WaitUntil(host.NowUs() + FrameUs(1));
        EXPECT_EQ(host.NowUs(), FrameUs(1)) << "the release ends the wait at once";
        ASSERT_TRUE(host.NextEvent(ev));
        EXPECT_EQ(ev.key, 0x01);
        EXPECT_FALSE(ev.down);
    }
}

TEST_F(HeadlessHostTest, CheckpointsRunAtTheirPointOfTheScript) {
    HeadlessHost host;
    std::vector<uint64_t> at;
    host.At([&] { at.push_back(host.NowUs()); });
    host.Ms(7);
    host.At([&] { at.push_back(host.NowUs()); });
    host.Frames(70);
    host.At([&] { at.push_back(host.NowUs()); });
    Drain(host, 100);
    EXPECT_EQ(at, (std::vector<uint64_t>{0, 7000, 7000 + FrameUs(70)}));
    // Mode 03h: 900 x 449 dots a frame at 28.322 MHz.
    EXPECT_NEAR(static_cast<double>(FrameUs(70)), 70 * 900 * 449 / 28.322, 1.0);
}

TEST_F(HeadlessHostTest, AfterTheQuitTimeRunsOnAndPresentsAreCounted) {
    HeadlessHost host;
    HostEvent ev;
    ASSERT_TRUE(host.NextEvent(ev));
    EXPECT_EQ(ev.kind, HostEvent::Quit);
    EXPECT_FALSE(host.NextEvent(ev));
    host.WaitUntil(123);
    EXPECT_EQ(host.NowUs(), 123u);
    host.Present();
    host.Present();
    EXPECT_EQ(host.frames_presented(), 2u);
}

TEST_F(HeadlessHostTest, TypeTapsEachCharacterWithShiftWhereTheLayoutNeedsIt) {
    HeadlessHost host;
    host.Type("aB+ ?");
    std::vector<Seen> seen = Drain(host, 1000);
    std::vector<Seen> keys;
    for (Seen s : seen) {
        s.at = 0;
        if (s.kind == HostEvent::Key) keys.push_back(s);
    }
    const auto K = [](uint16_t key, bool down, uint8_t ascii = 0) { return Seen{0, HostEvent::Key, key, down, ascii}; };
    const std::vector<Seen> expected = {
        K(0x1E, true, 'a'), K(0x1E, false),                                        // a
        K(0x2A, true), K(0x30, true, 'B'), K(0x30, false), K(0x2A, false),          // B
        K(0x2A, true), K(0x0D, true, '+'), K(0x0D, false), K(0x2A, false),          // +
        K(0x39, true, ' '), K(0x39, false),                                        // space
        K(0x2A, true), K(0x35, true, '?'), K(0x35, false), K(0x2A, false),          // ?
    };
    EXPECT_EQ(keys, expected);
    // A tap holds its key for one refresh.
    EXPECT_EQ(seen[1].at - seen[0].at, FrameUs(1));
}

TEST(KeyByName, ScriptNamesToKeyCodes) {
    struct Case {
        const char* name;
        bool known;
        uint16_t key;
        uint8_t ascii;
    };
    const Case cases[] = {
        {"Esc", true, 0x01, 0},       {"Enter", true, 0x1C, 0},     {"Up", true, 0xE048, 0},
        {"Down", true, 0xE050, 0},    {"PgUp", true, 0xE049, 0},    {"PgDn", true, 0xE051, 0},
        {"Home", true, 0xE047, 0},    {"End", true, 0xE04F, 0},     {"Plus", true, 0x0D, '+'},
        {"Minus", true, 0x0C, 0},     {"KpPlus", true, 0x4E, 0},    {"KpMinus", true, 0x4A, 0},
        {"LShift", true, 0x2A, 0},    {"LCtrl", true, 0x1D, 0},     {"Break", true, 0xE046, 0},
        {"A", true, 0x1E, 0},         {"Q", true, 0x10, 0},         {"Z", true, 0x2C, 0},
        {"m", true, 0x32, 0},         {"1", true, 0x02, 0},         {"0", true, 0x0B, 0},
        {"esc", true, 0x01, 0},       {"PGDN", true, 0xE051, 0},    {"", false, 0, 0},
        {"Escape", false, 0, 0},      {"F1", false, 0, 0},          {"+", false, 0, 0},
        {"AB", false, 0, 0},          {"Esc ", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t key = 0xFFFF;
        uint8_t ascii = 0xFF;
        EXPECT_EQ(KeyByName(c.name, key, ascii), c.known) << "'" << c.name << "'";
        if (!c.known) continue;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(ascii, c.ascii) << c.name;
        uint16_t only = 0;
        EXPECT_TRUE(KeyByName(c.name, only));
        EXPECT_EQ(only, c.key);
    }
}

}  // namespace
