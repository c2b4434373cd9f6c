// tarnview as a person starts it: a real X window on a virtual X server
// (Xvfb), screenshots of the window taken from outside (xwd) at its first
// size and resized (xdotool), compared with the scan-out of the same browser
// screen; SIGTERM ends it with 255 and the final screen on standard output;
// OpenGL only when asked for; without any display, or with a renderer setting
// it does not know, it says so in one line and exits with 1 or 2. The screenshots
// stay in the build's artifacts/ folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/png_file.h"
#include "host/sdl/display.h"
#include "main/main_program.h"
#include "platform/host_interface.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char kTarnview[] = TARN_BINARY_DIR "/tarnview";

std::string FindProgram(const char* name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const fs::path p = fs::path(dir) / name;
        if (access(p.c_str(), X_OK) == 0) return p.string();
    }
    return "";
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Child {
    std::vector<std::string> argv;
    std::string cwd;
    std::vector<std::pair<std::string, const char*>> env;  // nullptr: unset
    std::string out, err;                                 // files for stdout and stderr
    int keep_fd = -1;                                     // a descriptor the child keeps
};

pid_t Start(const Child& c) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : c.env) {
        if (value != nullptr)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    auto redirect = [](const std::string& file, int fd) {
        const int f = open(file.empty() ? "/dev/null" : file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (f >= 0) dup2(f, fd);
    };
    redirect(c.out, STDOUT_FILENO);
    redirect(c.err, STDERR_FILENO);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, STDIN_FILENO);
    std::vector<char*> args;
    for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// The exit status, or -1 when it has not ended within `limit`.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(20ms);
    }
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

uint32_t Be32(const std::string& s, size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// An xwd dump of a 24-bit TrueColor window as a picture; false for anything else.
bool ParseXwd(const std::string& s, Picture& pic) {
    if (s.size() < 100) return false;
    const uint32_t header = Be32(s, 0), version = Be32(s, 4), format = Be32(s, 8);
    const uint32_t w = Be32(s, 16), h = Be32(s, 20), byte_order = Be32(s, 28), bpp = Be32(s, 44);
    const uint32_t line = Be32(s, 48), rmask = Be32(s, 56), gmask = Be32(s, 60), bmask = Be32(s, 64);
    const uint32_t ncolors = Be32(s, 76);
    if (version != 7 || format != 2 || bpp != 32 || rmask != 0xFF0000 || gmask != 0xFF00 || bmask != 0xFF) return false;
    const size_t data = header + static_cast<size_t>(ncolors) * 12;
    if (s.size() < data + static_cast<size_t>(line) * h) return false;
    pic.width = static_cast<int>(w);
    pic.height = static_cast<int>(h);
    pic.pixels.resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(s.data() + data + y * line + x * 4);
            const uint32_t v = byte_order == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24)
                                               : (p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24);
            pic.pixels[static_cast<size_t>(y) * w + x] = v & 0xFFFFFF;
        }
    return true;
}

bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 2 || d < -2) return false;
    }
    return true;
}

struct Comparison {
    int checked = 0;
    int wrong = 0;
};

// Every window pixel whose source pixel sits inside an even patch of the
// scan-out must show that patch's colour (at either blink phase); pixels at
// the edges of glyphs are blends and are left out.
Comparison Compare(const Picture& shot, const Picture& phase0, const Picture& phase1) {
    Comparison c;
    const SDL_Rect r = AspectRect(shot.width, shot.height);
    const int sw = phase0.width, sh = phase0.height;
    auto src = [&](const Picture& p, int x, int y) { return p.pixels[static_cast<size_t>(y) * sw + x]; };
    for (int oy = r.y; oy < r.y + r.h; ++oy)
        for (int ox = r.x; ox < r.x + r.w; ++ox) {
            const int sx = static_cast<int>((2LL * (ox - r.x) + 1) * sw / (2LL * r.w));
            const int sy = static_cast<int>((2LL * (oy - r.y) + 1) * sh / (2LL * r.h));
            if (sx < 1 || sy < 1 || sx >= sw - 1 || sy >= sh - 1) continue;
            const uint32_t centre = src(phase0, sx, sy);
            bool even = true;
            for (int dy = -1; dy <= 1 && even; ++dy)
                for (int dx = -1; dx <= 1 && even; ++dx) even = src(phase0, sx + dx, sy + dy) == centre;
            if (!even) continue;
            ++c.checked;
            const uint32_t got = shot.pixels[static_cast<size_t>(oy) * shot.width + ox];
            if (!Near(got, centre) && !Near(got, src(phase1, sx, sy))) ++c.wrong;
        }
    return c;
}

std::string SauceRecord(const std::string& title, const std::string& author) {
    std::string r(128, ' ');
    r.replace(0, 7, "SAUCE00");
    r.replace(7, title.size(), title);
    r.replace(42, author.size(), author);
    return r;
}

class XvfbWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarn-xvfb-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directory(dir_ / "ART");
        std::ofstream(dir_ / "ART" / "HARBOUR.ANS", std::ios::binary)
            << "\x1b[1;36mHarbour\r\n\x1a" << SauceRecord("Harbour Lights", "Mara Quill");
        std::ofstream(dir_ / "ART" / "NOTES.TXT", std::ios::binary) << "plain\r\n";
    }
    void TearDown() override {
        Stop(tarnview_);
        Stop(xvfb_);
        fs::remove_all(dir_);
    }
    // Starts a virtual X server on a display number of its own choosing.
    std::string StartXvfb(const std::string& xvfb) {
        int fds[2];
        if (pipe(fds) != 0) return "";
        Child c;
        c.argv = {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
        xvfb_ = Start(c);
        close(fds[1]);
        std::string number;
        char ch;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
        close(fds[0]);
        return number.empty() ? "" : ":" + number;
    }
    // tarnview with `args` in `cwd` on `display`, with TARNVIEW_RENDERER unset or set.
    void StartTarnview(const std::string& display, const fs::path& cwd, const std::vector<std::string>& args,
                       const char* renderer = nullptr) {
        Child c;
        c.argv = {kTarnview};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.cwd = cwd.string();
        // Leaks of the X and GL libraries loaded at run time are not this
        // program's; its own are checked by the in-process window tests.
        c.env = {{"DISPLAY", display.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr},
                 {"TARNVIEW_RENDERER", renderer}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        c.out = (dir_ / "stdout.txt").string();
        c.err = (dir_ / "stderr.txt").string();
        tarnview_ = Start(c);
    }
    // Screenshots of the window of that title until one matches the scan-out at
    // either blink phase (a shot may come between two pictures), for at most
    // 30 s; the last one in `shot`.
    Comparison WatchWindow(const std::string& xwd, const std::string& display, const char* title,
                           const Picture& phase0, const Picture& phase1, Picture& shot) {
        const fs::path dump = dir_ / "window.xwd";
        Comparison best;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(200ms);
            Child x;
            x.argv = {xwd, "-display", display, "-name", title, "-silent", "-out", dump.string()};
            if (WaitExit(Start(x), 10s) != 0 || !ParseXwd(ReadFile(dump), shot)) continue;
            best = Compare(shot, phase0, phase1);
            if (best.checked > 0 && best.wrong == 0) break;
        }
        return best;
    }
    fs::path dir_;
    pid_t xvfb_ = -1;
    pid_t tarnview_ = -1;
};

// What the process has loaded: OpenGL on a CPU rasteriser brings LLVM.
bool Loaded(pid_t pid, const char* library) { return ReadFile("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos; }

TEST_F(XvfbWindow, ShowsTheBrowserAsTheScanOutDrawsItAtItsFirstSizeAndResizedAndEndsOnSigterm) {
    const std::string xvfb = FindProgram("Xvfb"), xwd = FindProgram("xwd"), xdotool = FindProgram("xdotool");
    if (xvfb.empty() || xwd.empty() || xdotool.empty()) {
        // Continuous integration installs them (build.sh); elsewhere they may be missing.
        if (getenv("CI") != nullptr) FAIL() << "Xvfb, xwd or xdotool not found";
        GTEST_SKIP() << "Xvfb, xwd or xdotool not installed";
    }
    const std::string display = StartXvfb(xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    // The same browser screen on the headless host, at two blink phases.
    Picture phase0, phase1;
    {
        const PcSettings saved = Settings();
        Settings().drive_root = dir_.string();
        Settings().start_dir = (dir_ / "ART").string();
        HeadlessHost host;
        host.Frames(5);
        host.At([&] { ScanOut(phase0); });
        host.Frames(16);
        host.At([&] { ScanOut(phase1); });
        EXPECT_EQ(RunPc(host, RunMain), 255);
        Settings() = saved;
    }
    ASSERT_EQ(phase0.width, 720);

    // Drive C: is the test's own directory in both runs: the short name of a
    // temporary directory depends on its siblings when each process looks.
    StartTarnview(display, dir_ / "ART", {"--root", dir_.string()});
    Picture shot;
    Comparison best = WatchWindow(xwd, display, "Tarnwick ANSI Viewer", phase0, phase1, shot);
    ASSERT_GT(shot.width, 0) << "no window was seen: " << ReadFile(dir_ / "stderr.txt");
    fs::create_directories(TARN_BINARY_DIR "/artifacts");
    WritePng(TARN_BINARY_DIR "/artifacts/xvfb_browser.png", shot);

    // The first window on a 1920x1080 screen: 4:3, the 400 text rows as 800.
    EXPECT_EQ(shot.width, 1067);
    EXPECT_EQ(shot.height, 800);
    // Most of the screen is even patches (background, frame, block letters).
    EXPECT_GT(best.checked, shot.width * shot.height / 2);
    EXPECT_EQ(best.wrong, 0) << "of " << best.checked;
    // Sharp: every text row is two equal window rows, none a blend.
    int blended = 0;
    for (int y = 0; y + 1 < shot.height; y += 2)
        blended += std::memcmp(shot.pixels.data() + static_cast<size_t>(y) * shot.width,
                               shot.pixels.data() + static_cast<size_t>(y + 1) * shot.width,
                               static_cast<size_t>(shot.width) * 4) != 0;
    EXPECT_EQ(blended, 0);
    // No OpenGL on the CPU rasteriser that is all this server has.
    EXPECT_FALSE(Loaded(tarnview_, "libLLVM"));
    EXPECT_FALSE(Loaded(tarnview_, "swrast_dri"));

    // Resized to a size that is not 4:3: letterboxed, and still the scan-out.
    Child resize;
    resize.argv = {xdotool, "search", "--name", "Tarnwick ANSI Viewer", "windowsize", "1000", "640"};
    resize.env = {{"DISPLAY", display.c_str()}};
    ASSERT_EQ(WaitExit(Start(resize), 10s), 0);
    Picture resized;
    const auto end = std::chrono::steady_clock::now() + 30s;
    do {
        best = WatchWindow(xwd, display, "Tarnwick ANSI Viewer", phase0, phase1, resized);
    } while ((resized.width != 1000 || resized.height != 640) && std::chrono::steady_clock::now() < end);
    WritePng(TARN_BINARY_DIR "/artifacts/xvfb_browser_resized.png", resized);
    ASSERT_EQ(resized.width, 1000);
    ASSERT_EQ(resized.height, 640);
    const SDL_Rect r = AspectRect(1000, 640);
    EXPECT_GT(best.checked, r.w * r.h / 2);
    EXPECT_EQ(best.wrong, 0) << "of " << best.checked;
    for (int y = 0; y < resized.height; ++y)
        for (int x = 0; x < r.x; ++x) ASSERT_EQ(resized.pixels[static_cast<size_t>(y) * resized.width + x], 0u);

    kill(tarnview_, SIGTERM);
    EXPECT_EQ(WaitExit(tarnview_, 10s), 255);
    tarnview_ = -1;
    const std::string out = ReadFile(dir_ / "stdout.txt");
    EXPECT_NE(out.find("HARBOUR.ANS"), std::string::npos) << out;
    EXPECT_NE(out.find("Harbour Lights"), std::string::npos) << out;
    // Standard output is a file here, not a terminal: no colours.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

// A file on the command line opens the browser in its directory; with
// --ice the window's title says so.
TEST_F(XvfbWindow, AFileAndIceColoursFromTheCommandLine) {
    const std::string xvfb = FindProgram("Xvfb"), xwd = FindProgram("xwd");
    if (xvfb.empty() || xwd.empty()) {
        if (getenv("CI") != nullptr) FAIL() << "Xvfb or xwd not found";
        GTEST_SKIP() << "Xvfb or xwd not installed";
    }
    const std::string display = StartXvfb(xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    // The browser in ART with iCE colours, as the headless host shows it.
    Picture browser;
    {
        const PcSettings saved = Settings();
        Settings().drive_root = dir_.string();
        Settings().start_dir = (dir_ / "ART").string();
        Settings().ice_colours = true;
        HeadlessHost host;
        host.Frames(5);
        host.At([&] { ScanOut(browser); });
        EXPECT_EQ(RunPc(host, RunMain), 255);
        Settings() = saved;
    }
    StartTarnview(display, dir_, {"--root", dir_.string(), "--ice", "ART/HARBOUR.ANS"});
    Picture shot;
    const Comparison best = WatchWindow(xwd, display, "Tarnwick ANSI Viewer (iCE colours)", browser, browser, shot);
    ASSERT_GT(shot.width, 0) << "no window titled for iCE colours: " << ReadFile(dir_ / "stderr.txt");
    EXPECT_EQ(best.wrong, 0) << "of " << best.checked;
    kill(tarnview_, SIGTERM);
    EXPECT_EQ(WaitExit(tarnview_, 10s), 255);
    tarnview_ = -1;
    const std::string out = ReadFile(dir_ / "stdout.txt");
    EXPECT_NE(out.find("\\ART"), std::string::npos) << out;
    EXPECT_NE(out.find("HARBOUR.ANS"), std::string::npos) << out;
}

// Forced to SDL's renderer, the window gets it even on a CPU rasteriser.
TEST_F(XvfbWindow, AskedForTheAcceleratedRendererItTakesOpenGlAsSdlPicksIt) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
        if (getenv("CI") != nullptr) FAIL() << "Xvfb not found";
        GTEST_SKIP() << "Xvfb not installed";
    }
    const std::string display = StartXvfb(xvfb);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    for (const char* setting : {"accelerated", "software"}) {
        SCOPED_TRACE(setting);
        StartTarnview(display, dir_ / "ART", {}, setting);
        const bool accelerated = std::string(setting) == "accelerated";
        // Long enough for the window to open and show the browser.
        bool gl = false;
        for (int i = 0; i < (accelerated ? 100 : 15) && !gl; ++i) {
            std::this_thread::sleep_for(100ms);
            gl = Loaded(tarnview_, "swrast_dri") || Loaded(tarnview_, "libLLVM");
        }
        EXPECT_EQ(gl, accelerated) << ReadFile(dir_ / "stderr.txt");
        kill(tarnview_, SIGTERM);
        EXPECT_EQ(WaitExit(tarnview_, 10s), 255);
        tarnview_ = -1;
        std::this_thread::sleep_for(300ms);  // Xvfb turns away a client that comes right after one left
    }
}

// Starts that cannot go on: without any display (exit 1), and with a
// renderer setting it does not know (exit 2, before any display is looked for).
TEST(NoWindow, SaysWhyInOneLineAndExitsWithItsCode) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, const char*>> env;
        int code;
        std::vector<const char*> words;
    } cases[] = {
        {"no display",
         {{"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}, {"TARNVIEW_RENDERER", nullptr}},
         1,
         {"DISPLAY"}},
        {"an unknown renderer setting",
         {{"TARNVIEW_RENDERER", "gpu"}, {"SDL_VIDEODRIVER", "dummy"}},
         2,
         {"TARNVIEW_RENDERER", "auto", "software", "accelerated"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        char tmpl[] = "/tmp/tarn-nowindow-XXXXXX";
        const fs::path dir = mkdtemp(tmpl);
        Child c;
        c.argv = {kTarnview};
        c.cwd = dir.string();
        c.env = t.env;
        c.env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        c.out = (dir / "stdout.txt").string();
        c.err = (dir / "stderr.txt").string();
        EXPECT_EQ(WaitExit(Start(c), 20s), t.code);
        const std::string err = ReadFile(dir / "stderr.txt");
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("tarnview: ", 0), 0u) << err;
        for (const char* word : t.words) EXPECT_NE(err.find(word), std::string::npos) << err;
        EXPECT_EQ(ReadFile(dir / "stdout.txt"), "");
        fs::remove_all(dir);
    }
}

}  // namespace
