// The terminal host as a whole on a pseudo-terminal, with a thread playing the
// terminal: the start-up queries and what their answers switch on, keys from
// both kinds of terminal reaching the BIOS, the ends by Ctrl+C and by SIGTERM,
// the cursor style asked for and given back, and the way back (modes popped
// before the screen is left, termios as found, the final screen printed).
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/tty/tty_host.h"
#include "platform/pc.h"

namespace {

// The program: "READY" on the first row, then one key read with INT 16h;
// the exit code is the key word's character, or its scan code when the
// character is 0.
void ReadOneKey() {
    const char* text = "READY";
    for (int i = 0; text[i] != '\0'; ++i) WriteByte(0xB800, static_cast<uint16_t>(2 * i), static_cast<uint8_t>(text[i]));
    Regs r;
    r.ax = 0x0000;
    Interrupt(0x16, r);
    EndProgram((r.ax & 0xFF) != 0 ? r.ax & 0xFF : r.ax >> 8);
}

// The same with the cursor hidden first.
void ReadOneKeyWithoutCursor() {
    Regs r;
    r.ax = 0x0100;
    r.cx = 0x2000;
    Interrupt(0x10, r);
    ReadOneKey();
}

struct Script {
    const char* replies;  // sent when the device attributes are asked for
    const char* keys;     // typed once READY is on the screen
    bool terminate = false;  // SIGTERM instead of keys
    void (*program)() = ReadOneKey;
};

struct Outcome {
    int code = -1;
    std::string output;
    bool modes_kept = false;
};

Outcome RunOn(const Script& script) {
    Outcome run;
    int master = -1, slave = -1;
    winsize ws = {25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    termios before;
    tcgetattr(slave, &before);
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::thread terminal([&] {
        bool answered = false, typed = false, gave_up = false;
        const auto start = std::chrono::steady_clock::now();
        while (!done) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char buffer[65536];
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                std::lock_guard<std::mutex> lock(mutex);
                run.output.append(buffer, static_cast<size_t>(n));
            }
            std::lock_guard<std::mutex> lock(mutex);
            if (!answered && run.output.find("\x1b[c") != std::string::npos) {
                answered = true;
                [[maybe_unused]] ssize_t w = write(master, script.replies, std::strlen(script.replies));
            }
            if (!typed && run.output.find("READY") != std::string::npos) {
                typed = true;
                if (script.terminate) {
                    kill(getpid(), SIGTERM);
                } else {
                    [[maybe_unused]] ssize_t w = write(master, script.keys, std::strlen(script.keys));
                }
            }
            if (!gave_up && std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
                // Nothing came of it: the run is ended as a signal ends it.
                ADD_FAILURE() << "the run did not end";
                gave_up = true;
                kill(getpid(), SIGTERM);
            }
        }
    });
    std::string error;
    run.code = RunInTerminal(slave, slave, script.program, error);
    EXPECT_EQ(error, "");
    termios after;
    tcgetattr(slave, &after);
    run.modes_kept = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                     before.c_lflag == after.c_lflag && before.c_cflag == after.c_cflag &&
                     std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
    // The rest of the output, then the terminal goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    done = true;
    terminal.join();
    close(slave);
    close(master);
    return run;
}

size_t At(const std::string& s, const char* what) { return s.find(what); }

// The cursor styles set in the output (CSI Ps SP q), in order.
std::vector<std::string> StylesSet(const std::string& o) {
    std::vector<std::string> styles;
    for (size_t at = o.find("\x1b["); at != std::string::npos; at = o.find("\x1b[", at + 2)) {
        size_t end = at + 2;
        while (end < o.size() && o[end] >= '0' && o[end] <= '9') ++end;
        if (o.compare(end, 2, " q") == 0) styles.push_back(o.substr(at, end + 2 - at));
    }
    return styles;
}

TEST(TtyHost, KeyboardProtocolPushedAndPoppedWhenTheTerminalHasIt) {
    const Outcome run = RunOn({"\x1b[?0u\x1b[?62;22c", "\x1b[57441u\x1b[97;2u\x1b[97;2:3u"});
    EXPECT_EQ(run.code, 'A');
    EXPECT_TRUE(run.modes_kept);
    const std::string& o = run.output;
    const size_t query = At(o, "\x1b[?u"), push = At(o, "\x1b[>11u\x1b[?1004h"), ready = At(o, "READY");
    const size_t pop = At(o, "\x1b[?1004l\x1b[<u"), leave = At(o, "\x1b[?1049l");
    ASSERT_NE(query, std::string::npos);
    ASSERT_NE(push, std::string::npos);
    ASSERT_NE(pop, std::string::npos);
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(At(o, "\x1b[?1049h"), query);
    EXPECT_LT(query, push);
    EXPECT_LT(push, ready);
    EXPECT_LT(ready, pop);
    EXPECT_LT(pop, leave);
    // The final screen, in the main screen after the alternate one is left.
    EXPECT_NE(o.find("READY", leave), std::string::npos);
}

TEST(TtyHost, LegacyAndSilentTerminals) {
    struct Case {
        Script script;
        int code;
    };
    const Case cases[] = {
        {{"\x1b[?62;22c", "\x1b[B"}, 0x50},  // Down: no character, scan code 50h
        {{"\x1b[?62;22c", "+"}, '+'},
        {{"", "x"}, 'x'},                     // no answers at all: the wait for them ends
        {{"\x1b[?62;22c", "\x03\x03"}, 255},  // Ctrl+C twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.script.keys)));
        const Outcome run = RunOn(c.script);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.modes_kept);
        EXPECT_EQ(run.output.find("\x1b[>"), std::string::npos);
        EXPECT_EQ(run.output.find("\x1b[<u"), std::string::npos);
        EXPECT_NE(run.output.find("\x1b[?1049l"), std::string::npos);
    }
}

TEST(TtyHost, SigtermEndsThroughTheOneEndPath) {
    Script s{"\x1b[?62;22c", ""};
    s.terminate = true;
    const Outcome run = RunOn(s);
    EXPECT_EQ(run.code, 255);
    EXPECT_TRUE(run.modes_kept);
    const size_t leave = run.output.find("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_NE(run.output.find("READY", leave), std::string::npos);
    // The handler is given back with the terminal.
    struct sigaction now;
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// The cursor style is asked for at start. A run that shows the card's cursor
// sets its shape, and the way back gives the style found, or the form that
// means the terminal's default when it told none; a run that never shows a
// cursor leaves the style alone.
TEST(TtyHost, CursorStyleGivenBackAsFound) {
    struct Case {
        const char* replies;
        bool cursor_shown;
        const char* given_back;  // nullptr: no style is ever set
    };
    const Case cases[] = {
        {"\x1bP1$r2 q\x1b\\\x1b[?64;1;2c", true, "\x1b[2 q"},  // a steady block
        {"\x1bP1$r0 q\x1b\\\x1b[?65;1;9c", true, "\x1b[0 q"},  // the terminal's default
        {"\x1bP1$r q\x1b\\\x1b[?62;22c", true, "\x1b[0 q"},
        {"\x1b[?62;22c", true, "\x1b[0 q"},                    // no answer
        {"\x1bP0$r\x1b\\\x1b[?62;22c", true, "\x1b[0 q"},       // not understood
        {"\x1bP1$r2 q\x1b\\\x1b[?64;1;2c", false, nullptr},
        {"\x1b[?62;22c", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.replies)) + (c.cursor_shown ? " shown" : " hidden"));
        Script s{c.replies, "x"};
        if (!c.cursor_shown) s.program = ReadOneKeyWithoutCursor;
        const Outcome run = RunOn(s);
        EXPECT_EQ(run.code, 'x');
        const std::string& o = run.output;
        const size_t query = o.find("\x1bP$q q\x1b\\");
        ASSERT_NE(query, std::string::npos);
        EXPECT_LT(query, o.find("\x1b[c"));
        if (c.given_back == nullptr) {
            EXPECT_EQ(StylesSet(o), std::vector<std::string>{});
            continue;
        }
        // The card's underline while the program runs, then the style found
        // on the way back, as the alternate screen is left.
        EXPECT_EQ(StylesSet(o), (std::vector<std::string>{"\x1b[3 q", c.given_back}));
        EXPECT_NE(o.find(std::string(c.given_back) + "\x1b[?25h\x1b[?1049l"), std::string::npos);
    }
}

TEST(TtyHost, RefusesWhatIsNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string error;
    EXPECT_EQ(RunInTerminal(fds[0], fds[1], ReadOneKey, error), -1);
    EXPECT_EQ(error, "standard input and output must be a terminal");
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
