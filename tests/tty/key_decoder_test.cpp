// The terminal's input bytes to PC key events: a table of byte sequences and
// the make and break codes they give, the same when the bytes come split over
// several reads, the Esc timeout, the timing of breaks, Ctrl+C, and the
// replies to the start-up queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "host/tty/tty_keys.h"

namespace {

constexpr uint64_t kRefresh = 14268;  // one refresh at 70 Hz

// The events as text: key code in hex, + for make and - for break, and
// :c for the character a make carries; "Quit" for the end, "Ice" for the
// iCE colour key.
std::string Describe(const HostEvent& ev) {
    if (ev.kind == HostEvent::Quit) return "Quit";
    if (ev.kind == HostEvent::IceToggle) return "Ice";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X%c", ev.key, ev.down ? '+' : '-');
    std::string s = buffer;
    if (ev.ascii >= 0x20 && ev.ascii < 0x7F) {
        s += ':';
        s += static_cast<char>(ev.ascii);
    } else if (ev.ascii != 0) {
        std::snprintf(buffer, sizeof buffer, ":%02X", ev.ascii);
        s += buffer;
    }
    return s;
}

// Takes every event as it falls due, time jumping to the next due moment.
std::string Drain(TermInput& in, uint64_t& now, std::vector<uint64_t>* times = nullptr) {
    std::string out;
    for (int guard = 0; guard < 10000; ++guard) {
        TakeTimeouts(in, now);
        HostEvent ev;
        if (TakeEvent(in, now, kRefresh, 0, ev)) {
            if (!out.empty()) out += ' ';
            out += Describe(ev);
            if (times != nullptr) times->push_back(now);
            if (ev.kind == HostEvent::Quit) return out;
            continue;
        }
        const uint64_t next = NextInputMoment(in, kRefresh, 0);
        if (next == UINT64_MAX) return out;
        if (next > now) now = next;
    }
    ADD_FAILURE() << "events never ran out";
    return out;
}

std::string Decode(const std::string& bytes, bool key_events, int chunk) {
    auto in = std::make_unique<TermInput>();
    in->key_events = key_events;
    uint64_t now = 1000000;
    for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(chunk)) {
        const size_t n = std::min(bytes.size() - at, static_cast<size_t>(chunk));
        TakeBytes(*in, reinterpret_cast<const uint8_t*>(bytes.data() + at), static_cast<int>(n), now);
        now += 2000;  // a little later each read, well within the Esc timeout
    }
    return Drain(*in, now);
}

struct Case {
    const char* bytes;
    const char* events;
};

// Terminals that report no releases: each key is a make, its break a
// refresh later, with the modifiers it was typed with around it.
const Case kLegacy[] = {
    {"a", "1E+:a 1E-"},
    {"P", "2A+ 19+:P 19- 2A-"},  // the browser's Down as a typed capital
    {"+", "2A+ D+:+ D- 2A-"},
    {"-", "C+:- C-"},
    {"7", "8+:7 8-"},
    {" ", "39+:  39-"},
    {"\r", "1C+:0D 1C-"},
    {"\n", "1C+:0D 1C-"},
    {"\t", "F+:09 F-"},
    {"\x7f", "E+:08 E-"},
    {"\x01", "1D+ 1E+:01 1E- 1D-"},   // Ctrl+A
    {"\x1a", "1D+ 2C+:1A 2C- 1D-"},   // Ctrl+Z
    {"\x1b[A", "E048+ E048-"},
    {"\x1b[B", "E050+ E050-"},
    {"\x1b[C", "E04D+ E04D-"},
    {"\x1b[D", "E04B+ E04B-"},
    {"\x1bOA", "E048+ E048-"},        // cursor keys in application mode
    {"\x1b[H", "E047+ E047-"},
    {"\x1b[F", "E04F+ E04F-"},
    {"\x1bOH", "E047+ E047-"},
    {"\x1b[1~", "E047+ E047-"},
    {"\x1b[7~", "E047+ E047-"},
    {"\x1b[4~", "E04F+ E04F-"},
    {"\x1b[8~", "E04F+ E04F-"},
    {"\x1b[5~", "E049+ E049-"},
    {"\x1b[6~", "E051+ E051-"},
    {"\x1b[2~", "E052+ E052-"},
    {"\x1b[3~", "E053+ E053-"},
    {"\x1b[1;5A", "1D+ E048+ E048- 1D-"},  // Ctrl+Up
    {"\x1b[6;2~", "2A+ E051+ E051- 2A-"},  // Shift+PgDn
    {"\x1b[E", "4C+ 4C-"},              // keypad 5 without Num Lock
    {"\x1bOM", "E01C+:0D E01C-"},       // keypad Enter
    {"\x1bOk", "4E+:+ 4E-"},            // keypad +
    {"\x1bOm", "4A+:- 4A-"},            // keypad -
    {"\x1bOx", "48+:8 48-"},            // keypad 8 in application mode
    {"\x1bOP", "3B+ 3B-"},              // F1
    {"\x1b[15~", "3F+ 3F-"},            // F5
    {"\x1b[24~", "58+ 58-"},            // F12
    {"\x1b[[A", "3B+ 3B-"},             // the Linux console's F1
    {"\x1b[Z", "2A+ F+:09 F- 2A-"},     // Shift+Tab
    {"\x1bx", "38+ 2D+:x 2D- 38-"},     // Alt+x
    {"\x1bi", "Ice"},                   // Alt+I is the host's: no key reaches the PC
    {"\x1bIa", "Ice 1E+:a 1E-"},
    {"i", "17+:i 17-"},
    {"\x1b\x1b[A", "1+:1B 1- E048+ E048-"},
    {"\x03", "E046+"},                  // Ctrl+C: Break, which has no release
    {"\x1b[99;5u", "E046+"},            // Ctrl+C as an extended-keys terminal sends it
    {"\xc3\xa9z", "2C+:z 2C-"},         // a character no US key types is dropped
    {"\xe2\x82\xac", ""},
    {"\x1b[200~", ""},                  // unknown sequences give nothing
    {"\x1b[I", ""},
    {"\x1b[12;40R", ""},
    {"\x1b]11;rgb:0000/0000/0000\x07", ""},
    {"ab", "1E+:a 1E- 30+:b 30-"},
};

// With the keyboard protocol pushed: presses and releases as they happen,
// the terminal's repeats dropped (the PC keyboard repeats by itself).
const Case kProtocol[] = {
    {"\x1b[97u", "1E+:a"},
    {"\x1b[97;1:1u", "1E+:a"},
    {"\x1b[97;1:2u", ""},
    {"\x1b[97;1:3u", "1E-"},
    {"\x1b[112;2u", "19+:P"},         // Shift+p types P
    {"\x1b[97;65u", "1E+:A"},         // Caps Lock
    {"\x1b[49;2u", "2+:!"},
    {"\x1b[61;2u", "D+:+"},
    {"\x1b[57441u\x1b[57441;2:3u", "2A+ 2A-"},  // left Shift down and up
    {"\x1b[57442u", "1D+"},
    {"\x1b[57448u", "E01D+"},
    {"\x1b[27u\x1b[27;1:3u", "1+:1B 1-"},
    {"\x1b[13u", "1C+:0D"},
    {"\x1b[A", "E048+"},
    {"\x1b[1;1:3A", "E048-"},
    {"\x1b[1;1:2A", ""},
    {"\x1b[6~\x1b[6;1:3~", "E051+ E051-"},
    {"\x1b[1;1:3H", "E047-"},
    {"\x1b[57413u", "4E+:+"},         // keypad +
    {"\x1b[57412u", "4A+:-"},
    {"\x1b[57419u", "48+"},           // keypad Up
    {"\x1b[57407u", "48+"},           // keypad 8, Num Lock off
    {"\x1b[57407;129u", "48+:8"},     // keypad 8, Num Lock on
    {"\x1b[57414u", "E01C+:0D"},
    {"\x1b[57362u", "E11D+"},         // Pause
    {"\x1b[99;5u\x1b[99;5:3u", "E046+"},  // Ctrl+C is Break; the C's release goes with it
    {"\x1b[99;5u\x1b[99;1:3u", "E046+"},  // also when Ctrl was let go first
    {"\x1b[99u\x1b[99;1:3u", "2E+:c 2E-"},
    // Alt+I toggles iCE colours; its repeats and its release (Alt let go
    // first or not) go with it, and Alt itself stays the PC's.
    {"\x1b[57443u\x1b[105;3u\x1b[105;3:2u\x1b[57443;3:3u\x1b[105;1:3u", "38+ Ice 38-"},
    {"\x1b[105;3u\x1b[105;3:3u\x1b[105u", "Ice 17+:i"},
    {"x", "2D+:x 2D-"},               // text that is not a key event (a paste)
    // The focus lost with keys down: they are let go.
    {"\x1b[57441u\x1b[97;2u\x1b[A\x1b[O", "2A+ 1E+:A E048+ 1E- 2A- E048-"},
    {"\x1b[97u\x1b[97;1:3u\x1b[O", "1E+:a 1E-"},
    {"\x1b[I", ""},
};

TEST(TtyKeys, LegacySequencesWholeAndSplit) {
    for (const Case& c : kLegacy) {
        SCOPED_TRACE(testing::Message() << '"' << testing::PrintToString(std::string(c.bytes)) << '"');
        EXPECT_EQ(Decode(c.bytes, false, 1000), c.events);
        EXPECT_EQ(Decode(c.bytes, false, 1), c.events);
        EXPECT_EQ(Decode(c.bytes, false, 2), c.events);
    }
}

TEST(TtyKeys, ProtocolEventsWholeAndSplit) {
    for (const Case& c : kProtocol) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(Decode(c.bytes, true, 1000), c.events);
        EXPECT_EQ(Decode(c.bytes, true, 1), c.events);
        EXPECT_EQ(Decode(c.bytes, true, 3), c.events);
    }
}

TEST(TtyKeys, EscTimeoutTellsALoneEscFromASequence) {
    auto in = std::make_unique<TermInput>();
    uint64_t now = 5000000;
    const uint8_t esc = 0x1B;
    TakeBytes(*in, &esc, 1, now);
    // Nothing while the rest of a sequence may still come.
    HostEvent ev;
    TakeTimeouts(*in, now + EscTimeoutUs - 1);
    EXPECT_FALSE(TakeEvent(*in, now + EscTimeoutUs - 1, kRefresh, 0, ev));
    EXPECT_EQ(NextInputMoment(*in, kRefresh, 0), now + EscTimeoutUs);
    std::vector<uint64_t> times;
    uint64_t t = now;
    EXPECT_EQ(Drain(*in, t, &times), "1+:1B 1-");
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0], now + EscTimeoutUs);

    struct Split {
        const char* first;
        uint64_t gap_us;
        const char* second;
        const char* events;
    };
    const Split splits[] = {
        {"\x1b", 50000, "[A", "E048+ E048-"},  // the rest came in time
        {"\x1b[", 90000, "6~", "E051+ E051-"},
        // Too late: the Esc key, and the rest is typed.
        {"\x1b", 150000, "[A", "1+:1B 1- 1A+:[ 1A- 2A+ 1E+:A 1E- 2A-"},
        // A sequence cut short is dropped whole, never typed.
        {"\x1b[?1;2", 150000, "", ""},
        {"\x1bP1$r48;2;1", 150000, "", ""},
        {"\x1b", 150000, "\x1b", "1+:1B 1- 1+:1B 1-"},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(testing::PrintToString(std::string(s.first) + "|" + s.second));
        in = std::make_unique<TermInput>();
        now = 1000000;
        TakeBytes(*in, reinterpret_cast<const uint8_t*>(s.first), static_cast<int>(std::strlen(s.first)), now);
        now += s.gap_us;
        TakeTimeouts(*in, now);
        TakeBytes(*in, reinterpret_cast<const uint8_t*>(s.second), static_cast<int>(std::strlen(s.second)), now);
        EXPECT_EQ(Drain(*in, now), s.events);
    }
}

TEST(TtyKeys, BreakComesOneRefreshAfterItsMake) {
    auto in = std::make_unique<TermInput>();
    const char* bytes = "\x1b[Bj";  // Down, then j
    TakeBytes(*in, reinterpret_cast<const uint8_t*>(bytes), 4, 100);
    HostEvent ev;
    // The PC takes the make late (it was busy): the break's refresh counts
    // from then.
    ASSERT_TRUE(TakeEvent(*in, 5000, kRefresh, 0, ev));
    EXPECT_EQ(Describe(ev), "E050+");
    EXPECT_FALSE(TakeEvent(*in, 5000 + kRefresh - 1, kRefresh, 0, ev));
    EXPECT_EQ(NextInputMoment(*in, kRefresh, 0), 5000 + kRefresh);
    ASSERT_TRUE(TakeEvent(*in, 5000 + kRefresh, kRefresh, 0, ev));
    EXPECT_EQ(Describe(ev), "E050-");
    // The next key's make follows at once, its break a refresh later again.
    ASSERT_TRUE(TakeEvent(*in, 5000 + kRefresh, kRefresh, 0, ev));
    EXPECT_EQ(Describe(ev), "24+:j");
    EXPECT_FALSE(TakeEvent(*in, 5000 + 2 * kRefresh - 1, kRefresh, 0, ev));
    ASSERT_TRUE(TakeEvent(*in, 5000 + 2 * kRefresh, kRefresh, 0, ev));
    EXPECT_EQ(Describe(ev), "24-");
    EXPECT_EQ(NextInputMoment(*in, kRefresh, 0), UINT64_MAX);
}

TEST(TtyKeys, ATypedKeysMakeWaitsForTheFramePhase) {
    // Ctrl+Up typed: the Ctrl goes at once, the Up waits until the frame's
    // first moments are over, and its break a refresh after it.
    auto in = std::make_unique<TermInput>();
    TakeBytes(*in, reinterpret_cast<const uint8_t*>("\x1b[1;5A"), 6, 100);
    const uint64_t phase_end = 3000;
    HostEvent ev;
    ASSERT_TRUE(TakeEvent(*in, 200, kRefresh, phase_end, ev));
    EXPECT_EQ(Describe(ev), "1D+");
    EXPECT_FALSE(TakeEvent(*in, phase_end - 1, kRefresh, phase_end, ev));
    EXPECT_EQ(NextInputMoment(*in, kRefresh, phase_end), phase_end);
    ASSERT_TRUE(TakeEvent(*in, phase_end, kRefresh, phase_end, ev));
    EXPECT_EQ(Describe(ev), "E048+");
    EXPECT_EQ(NextInputMoment(*in, kRefresh, phase_end), phase_end + kRefresh);
    ASSERT_TRUE(TakeEvent(*in, phase_end + kRefresh, kRefresh, phase_end, ev));
    EXPECT_EQ(Describe(ev), "E048-");
    ASSERT_TRUE(TakeEvent(*in, phase_end + kRefresh, kRefresh, phase_end, ev));
    EXPECT_EQ(Describe(ev), "1D-");

    // Reported presses go at once: their releases come when they come.
    in = std::make_unique<TermInput>();
    in->key_events = true;
    TakeBytes(*in, reinterpret_cast<const uint8_t*>("\x1b[A"), 3, 100);
    ASSERT_TRUE(TakeEvent(*in, 200, kRefresh, phase_end, ev));
    EXPECT_EQ(Describe(ev), "E048+");
}

TEST(TtyKeys, SecondCtrlCWithinASecondEnds) {
    struct Case {
        uint64_t gap_us;
        const char* events;
    };
    const Case cases[] = {
        {500000, "E046+ Quit"},
        {999999, "E046+ Quit"},
        {1000000, "E046+ E046+"},
        {3000000, "E046+ E046+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap_us);
        auto in = std::make_unique<TermInput>();
        const uint8_t ctrl_c = 0x03;
        uint64_t now = 1000;
        TakeBytes(*in, &ctrl_c, 1, now);
        std::string events = Drain(*in, now);
        now += c.gap_us;
        TakeBytes(*in, &ctrl_c, 1, now);
        events += " " + Drain(*in, now);
        EXPECT_EQ(events, c.events);
    }
    // A third within the second after two that did not end it ends it.
    auto in = std::make_unique<TermInput>();
    uint64_t now = 1000;
    const uint8_t ctrl_c = 0x03;
    TakeBytes(*in, &ctrl_c, 1, now);
    now += 1500000;
    TakeBytes(*in, &ctrl_c, 1, now);
    now += 200000;
    TakeBytes(*in, &ctrl_c, 1, now);
    EXPECT_EQ(Drain(*in, now), "Quit");
}

TEST(TtyKeys, QuitGoesBeforeWaitingKeys) {
    auto in = std::make_unique<TermInput>();
    TakeBytes(*in, reinterpret_cast<const uint8_t*>("abc"), 3, 0);
    QueueQuit(*in);
    uint64_t now = 0;
    EXPECT_EQ(Drain(*in, now), "Quit");
}

TEST(TtyKeys, AFullQueueDropsWholeKeys) {
    auto in = std::make_unique<TermInput>();
    const std::string flood(3000, 'P');
    TakeBytes(*in, reinterpret_cast<const uint8_t*>(flood.data()), static_cast<int>(flood.size()), 0);
    uint64_t now = 0;
    const std::string events = Drain(*in, now);
    // Every key that got in came whole: shift, make, break, shift.
    const std::string one = "2A+ 19+:P 19- 2A-";
    ASSERT_FALSE(events.empty());
    size_t keys = 0;
    for (size_t at = 0; at < events.size(); at += one.size() + 1, ++keys) ASSERT_EQ(events.compare(at, one.size(), one), 0) << at;
    EXPECT_GT(keys, 100u);
    EXPECT_LE(keys * 4, static_cast<size_t>(TermInput::QueueSize));
}

TEST(TtyKeys, RepliesToTheQueriesAreTakenAndTypeNothing) {
    struct Case {
        const char* bytes;
        TermReplies want;
    };
    auto replies = [](bool attributes, bool sixel, int flags, bool graphics, int cw, int ch, bool rgb, int style = -1) {
        TermReplies r;
        r.attributes = attributes;
        r.sixel = sixel;
        r.keyboard_flags = flags;
        r.kitty_graphics = graphics;
        r.cell_w = cw;
        r.cell_h = ch;
        r.true_colour = rgb;
        r.cursor_style = style;
        return r;
    };
    const Case cases[] = {
        {"\x1b[?62;22c", replies(true, false, -1, false, 0, 0, false)},
        {"\x1b[?62;4;22c", replies(true, true, -1, false, 0, 0, false)},
        {"\x1b[?0u\x1b[?1;2c", replies(true, false, 0, false, 0, 0, false)},
        {"\x1b[?11u", replies(false, false, 11, false, 0, 0, false)},
        {"\x1b_Gi=31;OK\x1b\\\x1b[?62c", replies(true, false, -1, true, 0, 0, false)},
        {"\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\", replies(false, false, -1, false, 0, 0, false)},
        {"\x1b[6;20;10t", replies(false, false, -1, false, 10, 20, false)},
        {"\x1bP1$r48;2;1;2;3m\x1b\\", replies(false, false, -1, false, 0, 0, true)},
        {"\x1bP1$r0;48:2::1:2:3m\x1b\\", replies(false, false, -1, false, 0, 0, true)},
        {"\x1bP1$r48:2:1:2:3m\x1b\\", replies(false, false, -1, false, 0, 0, true)},
        // A terminal that rounded the colour to its palette has none of 24 bits.
        {"\x1bP1$r48;5;16m\x1b\\", replies(false, false, -1, false, 0, 0, false)},
        {"\x1bP0$r\x1b\\", replies(false, false, -1, false, 0, 0, false)},
        // The cursor style: told, told as none (0), or a style that is none of the seven.
        {"\x1bP1$r2 q\x1b\\", replies(false, false, -1, false, 0, 0, false, 2)},
        {"\x1bP1$r6 q\x1b\\\x1b[?62c", replies(true, false, -1, false, 0, 0, false, 6)},
        {"\x1bP1$r q\x1b\\", replies(false, false, -1, false, 0, 0, false, 0)},
        {"\x1bP1$r9 q\x1b\\", replies(false, false, -1, false, 0, 0, false)},
        {"\x1bP1$r12 q\x1b\\", replies(false, false, -1, false, 0, 0, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        for (int chunk : {1000, 1}) {
            auto in = std::make_unique<TermInput>();
            const std::string b = c.bytes;
            for (size_t at = 0; at < b.size(); at += static_cast<size_t>(chunk))
                TakeBytes(*in, reinterpret_cast<const uint8_t*>(b.data() + at),
                          static_cast<int>(std::min(b.size() - at, static_cast<size_t>(chunk))), 0);
            uint64_t now = 0;
            EXPECT_EQ(Drain(*in, now), "");
            const TermReplies& r = in->replies;
            EXPECT_EQ(r.attributes, c.want.attributes);
            EXPECT_EQ(r.sixel, c.want.sixel);
            EXPECT_EQ(r.keyboard_flags, c.want.keyboard_flags);
            EXPECT_EQ(r.kitty_graphics, c.want.kitty_graphics);
            EXPECT_EQ(r.cell_w, c.want.cell_w);
            EXPECT_EQ(r.cell_h, c.want.cell_h);
            EXPECT_EQ(r.true_colour, c.want.true_colour);
            EXPECT_EQ(r.cursor_style, c.want.cursor_style);
        }
    }
}

}  // namespace
