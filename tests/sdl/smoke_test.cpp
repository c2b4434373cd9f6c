// The whole program in a window under SDL's dummy video driver: keys go in
// through the SDL event queue as a person's would, the program is followed
// at every refresh it presents, and it ends by itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "host/scanout.h"
#include "host/sdl/sdl_host.h"
#include "keyboard/key_hook.h"
#include "main/main_program.h"
#include "platform/host_interface.h"
#include "platform/vga_state.h"

namespace fs = std::filesystem;

namespace {

// Characters lie in plane 0 at every second offset, and rows count from 1, so Row(24) starts at 23
// * 80 * 2 = 3680. The result is always the full 80 cells, blanks included, which is why callers
// test for a prefix or a substring instead of equality.
std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(Vga().planes[0][((row - 1) * 80 + c) * 2]);
    return s;
}

// The attribute sits in plane 1 at its character's offset. Columns count from 1 too: Attr(14, 10)
// reads (13 * 80 + 9) * 2 = 2098.
uint8_t Attr(int row, int column) { return Vga().planes[1][((row - 1) * 80 + column - 1) * 2]; }

// The modifier state travels inside the event, so a chord needs it passed here even when the Alt
// press was pushed before. The zeroed repeat field makes each event a fresh press.
void Push(SDL_Scancode sc, bool down, uint16_t mod = KMOD_NONE) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

// Both events are queued at once, with no refresh awaited between them. Where the program polls
// held keys, the script pushes press and release in separate steps instead.
void Tap(SDL_Scancode sc) {
    Push(sc, true);
    Push(sc, false);
}

// The mode is tested first, so memory is read as text only in mode 3. Asking for the file name as
// well makes the script wait until the listing is drawn, not just the mode line.
bool BrowserIn(const char* mode_name) {
    return Vga().mode == 0x03 && Row(24).find(std::string("Video Mode : ") + mode_name) != std::string::npos &&
           Row(14).find("ONE.ANS") != std::string::npos;
}

class WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before RunInWindow, since SDL picks its video driver when it starts up.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        char tmpl[] = "/tmp/tarn-sdl-smoke-XXXXXX";
        dir_ = mkdtemp(tmpl);
        // The blinking word keeps the text view presenting while nothing else
        // changes, so the script can follow key states there.
        std::ofstream(dir_ / "ONE.ANS", std::ios::binary)
            << "\x1b[1;33mHello smoke\x1b[0m\r\nsecond line\r\n\x1b[5mblink\x1b[0m\r\n";
        // Settings are shared by the whole process, so the copy is taken before start_dir changes
        // and put back in TearDown.
        saved_ = Settings();
        Settings().start_dir = dir_.string();
    }
    void TearDown() override {
        // The watch captures locals of the test body, which are gone by now, so it is dropped
        // first.
        SetRefreshWatch({});
        Settings() = saved_;
        fs::remove_all(dir_);
    }
    fs::path dir_;
    PcSettings saved_;
};

TEST_F(WindowSmoke, BrowsesOpensEveryViewModeAndEndsWithZero) {
    // Listing: [-C-], ".", "..", ONE.ANS on rows 11 to 14.
    int step = 0;
    std::string failure;
    // Runs as a state machine: a step whose screen has not appeared yet returns and is tried again
    // at the next refresh. Only a step that breaks out of the switch has sent its input and
    // advances.
    SetRefreshWatch([&] {
        switch (step) {
        case 0:
            if (!BrowserIn("Text   ")) return;
            Tap(SDL_SCANCODE_END);
            break;
        case 1:
            if (Attr(14, 10) != 13) return;
            // The full-screen key with the file highlighted: were its Enter
            // seen, the file would open now.
            Push(SDL_SCANCODE_LALT, true);
            Push(SDL_SCANCODE_RETURN, true, KMOD_LALT);
            Push(SDL_SCANCODE_RETURN, false, KMOD_LALT);
            Push(SDL_SCANCODE_LALT, false);
            // Gives the next step a visible change to wait for, which shows that the keys queued
            // ahead of it have been dealt with.
            Tap(SDL_SCANCODE_KP_PLUS);
            break;
        case 2:
            // Ends the run at once instead of leaving it to the watchdog. The step count stays at
            // 2.
            if (Vga().mode == 0x03 && Row(1).rfind("Hello smoke", 0) == 0) {
                failure = "Alt+Enter reached the program";
                CloseWindowProgram();
            }
            if (!BrowserIn("320x200")) return;
            Tap(SDL_SCANCODE_KP_MINUS);
            break;
        case 3:
            if (!BrowserIn("Text   ")) return;
            Tap(SDL_SCANCODE_RETURN);
            break;
        case 4:
            // Bold (8) plus ANSI yellow, which is 6 on the PC, gives attribute 14.
            if (Vga().mode != 0x03 || Row(1).rfind("Hello smoke", 0) != 0 || Attr(1, 1) != 14) return;
            EXPECT_EQ(Row(2).rfind("second line", 0), 0u);
            // No release is ever pushed for this key, so only the focus loss can clear its KeyDown
            // entry, 0x36.
            Push(SDL_SCANCODE_RSHIFT, true);
            break;
        case 5: {
            // A key held while the window loses the focus is let go.
            if (KeyDown[0x36] != 1) return;
            SDL_Event e;
            SDL_zero(e);
            e.type = SDL_WINDOWEVENT;
            e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            SDL_PushEvent(&e);
            break;
        }
        case 6:
            if (KeyDown[0x36] != 0) return;
            Push(SDL_SCANCODE_ESCAPE, true);  // the viewer polls held keys
            break;
        case 7:
            if (!BrowserIn("Text   ")) return;
            // Let go only once the browser is back, so the viewer has seen the key held.
            Push(SDL_SCANCODE_ESCAPE, false);
            Tap(SDL_SCANCODE_KP_PLUS);
            break;
        case 8:
            if (!BrowserIn("320x200")) return;
            Tap(SDL_SCANCODE_KP_ENTER);
            break;
        case 9:
            if (Vga().mode != 0x13) return;
            Push(SDL_SCANCODE_ESCAPE, true);
            break;
        case 10:
            if (!BrowserIn("320x200")) return;
            Push(SDL_SCANCODE_ESCAPE, false);
            Tap(SDL_SCANCODE_KP_PLUS);
            break;
        case 11:
            if (!BrowserIn("640x480")) return;
            Tap(SDL_SCANCODE_RETURN);
            break;
        case 12:
            if (Vga().mode != 0x12) return;
            Push(SDL_SCANCODE_ESCAPE, true);
            break;
        case 13:
            if (!BrowserIn("640x480")) return;
            Push(SDL_SCANCODE_ESCAPE, false);
            Tap(SDL_SCANCODE_ESCAPE);
            break;
        default: return;
        }
        ++step;
    });

    // A program that stops following the script is closed like its window.
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        // The predicate covers both a spurious wakeup and a run that finishes before the wait
        // begins. False means 90 seconds passed without an end.
        if (!cv.wait_for(lock, std::chrono::seconds(90), [&] { return finished; })) CloseWindowProgram();
    });
    std::string error;
    const int code = RunInWindow(RunMain, RendererSetting::Auto, error);
    {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    cv.notify_one();
    // The thread uses m, cv and finished by reference, so it must be done before they go out of
    // scope.
    watchdog.join();

    EXPECT_EQ(error, "");
    EXPECT_EQ(failure, "");
    // Steps 0 to 13 each advanced once; a run closed early stops at a lower number.
    EXPECT_EQ(step, 14);
    EXPECT_EQ(code, 0);
    const std::string text = FinalScreenText(false);
    EXPECT_NE(text.find("Tarnwick ANSI Viewer v. 1.1"), std::string::npos) << text;
    EXPECT_NE(text.find("made in Tarnwick, 2026"), std::string::npos) << text;
}

TEST_F(WindowSmoke, ClosingTheWindowEndsTheProgramAtOnceWith255) {
    bool pushed = false;
    SetRefreshWatch([&] {
        // The flag keeps later refreshes from queueing a second quit event.
        if (pushed || !BrowserIn("Text   ")) return;
        pushed = true;
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    });
    std::string error;
    EXPECT_EQ(RunInWindow(RunMain, RendererSetting::Auto, error), 255);
    EXPECT_TRUE(pushed);
    // No sign-off: the browser's listing is still on the screen.
    const std::string text = FinalScreenText(false);
    EXPECT_NE(text.find("ONE.ANS"), std::string::npos) << text;
    EXPECT_EQ(text.find("made in Tarnwick"), std::string::npos) << text;
}

TEST_F(WindowSmoke, AnEndAskedForBeforeTheWindowOpensTakesEffectAsItDoes) {
    // No run is active yet, so the request has to be kept until RunInWindow starts.
    CloseWindowProgram();
    std::string error;
    EXPECT_EQ(RunInWindow(RunMain, RendererSetting::Auto, error), 255);
    // Consumed: the next run is not ended by it.
    bool browsed = false;
    // Set only for the second run, which must get as far as the browser and end through Escape
    // with 0.
    SetRefreshWatch([&] {
        if (browsed || !BrowserIn("Text   ")) return;
        browsed = true;
        Tap(SDL_SCANCODE_ESCAPE);
    });
    EXPECT_EQ(RunInWindow(RunMain, RendererSetting::Auto, error), 0);
    EXPECT_TRUE(browsed);
}

}  // namespace
