// The terminal host: bytes and time of a full redraw and of a one-line scroll
// of the text view on real art (samples/DEEP.ANS, 24-bit and 16 colours), the
// half-block frames of both overviews of that art in a 30-row terminal, and
// the CPU the whole viewer takes while idle in the browser and in the text
// view, run on a pseudo-terminal.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/ansi_loader.h"
#include "document/line_store.h"
#include "host/scanout.h"
#include "host/headless/headless_host.h"
#include "host/tty/tty_draw.h"
#include "host/tty/tty_host.h"
#include "main/main_program.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"
#include "view/font_density.h"
#include "view/overview.h"

namespace {

const std::string& SamplesDir() {
    static const std::string dir = (std::filesystem::path(__FILE__).parent_path().parent_path() / "samples").string();
    return dir;
}

// The 1000 stored lines of the sample, as the loader leaves them.
const std::vector<uint8_t>& Art() {
    static std::vector<uint8_t> art = [] {
        std::vector<uint8_t> lines(1000 * 160);
        const PcSettings saved = Settings();
        Settings().drive_root = SamplesDir();
        Settings().start_dir = SamplesDir();
        HeadlessHost host;
        host.Ms(1 << 30);
        RunPc(host, [&] {
            AllocStore();
            LoadAnsi(Text<255>("DEEP.ANS"));
            for (int16_t l = 0; l < 1000; ++l) std::memcpy(lines.data() + l * 160, StoreLine(l), 160);
            FreeStore();
        });
        Settings() = saved;
        return lines;
    }();
    return art;
}

void ShowLine(int first, TermFrame& frame) {
    MoveToMemory(0xB800, 0, Art().data() + static_cast<size_t>(first) * 160, 4000);
    TextFrame(Vga(), 0, frame);
}

// Each iteration makes the frame (`make`) and draws it afresh on a terminal
// of 80 columns and `rows` rows; the bytes are counted.
template <typename Make>
void DrawAfresh(benchmark::State& state, int rows, bool true_colour, TermFrame& frame, Make make) {
    auto screen = std::make_unique<TermScreen>();
    screen->cols = 80;
    screen->rows = rows;
    TermCaps caps;
    caps.true_colour = true_colour;
    std::string out;
    size_t bytes = 0;
    for (auto _ : state) {
        make();
        out.clear();
        screen->known = false;
        DrawFrame(*screen, frame, caps, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void FullRedraw(benchmark::State& state, bool true_colour) {
    PcReset();
    auto frame = std::make_unique<TermFrame>();
    ShowLine(400, *frame);
    DrawAfresh(state, 25, true_colour, *frame, [] {});
}

// Each iteration moves the view one line on (down the art, then back up),
// building the frame from the card and its bytes as the host does.
void OneLineScroll(benchmark::State& state, bool true_colour) {
    PcReset();
    auto screen = std::make_unique<TermScreen>();
    auto frame = std::make_unique<TermFrame>();
    screen->cols = 80;
    screen->rows = 25;
    TermCaps caps;
    caps.true_colour = true_colour;
    int first = 0, step = 1;
    ShowLine(first, *frame);
    std::string out;
    DrawFrame(*screen, *frame, caps, out);
    size_t bytes = 0;
    for (auto _ : state) {
        if (first + step < 0 || first + step > 975) step = -step;
        first += step;
        out.clear();
        ShowLine(first, *frame);
        DrawFrame(*screen, *frame, caps, out);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// The overview of the art as the card shows it (mode 13h or 12h), turned into
// half blocks for a terminal of 80x30 and drawn afresh, as a terminal without
// images gets it.
void HalfBlockOverview(benchmark::State& state, uint8_t mode) {
    const std::vector<uint8_t>& art = Art();  // loaded on a PC of its own, before this one is set up
    PcReset();
    CaptureFont();
    BuildDensity(400);
    AllocStore();
    for (int16_t l = 0; l < 1000; ++l) std::memcpy(StoreLine(l), art.data() + l * 160, 160);
    LineCount = 1000;
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
    if (mode == 0x13) {
        AllocOffscreen();
        for (int16_t k = 1; k <= 99; ++k) PaintLine320(k, static_cast<int16_t>(k - 1));
        CopyToScreen(OffscreenBuffer, 0xA000);
        FreeOffscreen();
    } else {
        for (int16_t k = 1; k <= 239; ++k) PaintLine640(k, static_cast<int16_t>(k - 1));
    }
    FreeStore();
    Picture picture;
    ScanOut(picture);
    auto frame = std::make_unique<TermFrame>();
    DrawAfresh(state, 30, true, *frame, [&] { HalfBlockFrame(picture, 30, *frame); });
}

BENCHMARK_CAPTURE(FullRedraw, TrueColour, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FullRedraw, SixteenColours, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OneLineScroll, TrueColour, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(OneLineScroll, SixteenColours, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HalfBlockOverview, Overview320, 0x13)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(HalfBlockOverview, Overview640, 0x12)->Unit(benchmark::kMicrosecond);

// ---- idle ------------------------------------------------------------------------

double CpuSeconds(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The whole viewer on a pseudo-terminal of 80x25: two seconds idle in the
// browser, then two idle in the text view of the sample, measured on the
// clock of the thread the PC runs on. A second thread plays the terminal:
// it reads all output and types the keys.
void IdleCpu(benchmark::State& state) {
    double browser = 0, viewer = 0;
    for (auto _ : state) {
        int master = -1, slave = -1;
        winsize ws = {25, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        const PcSettings saved = Settings();
        Settings().start_dir = SamplesDir();
        clockid_t pc_clock;
        pthread_getcpuclockid(pthread_self(), &pc_clock);
        std::atomic<bool> done{false};
        std::thread terminal([&] {
            const double start = WallSeconds();
            auto run_for = [&](double until) {
                char buffer[65536];
                while (!done && WallSeconds() - start < until) {
                    pollfd p = {master, POLLIN, 0};
                    if (poll(&p, 1, 10) > 0 && read(master, buffer, sizeof buffer) <= 0) return;
                }
            };
            auto type = [&](const char* keys) {
                for (const char* k = keys; *k != '\0';) {
                    const size_t n = *k == '\x1b' ? 3 : 1;
                    [[maybe_unused]] ssize_t w = write(master, k, n);
                    k += n;
                    run_for(WallSeconds() - start + 0.05);
                }
            };
            run_for(1.0);
            double c0 = CpuSeconds(pc_clock), w0 = WallSeconds();
            run_for(3.0);
            browser = (CpuSeconds(pc_clock) - c0) / (WallSeconds() - w0);
            // [-C-] . .. ABOUT.TXT COLOURS.ANS DEEP.ANS
            type("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\r");
            run_for(5.0);
            c0 = CpuSeconds(pc_clock);
            w0 = WallSeconds();
            run_for(7.0);
            viewer = (CpuSeconds(pc_clock) - c0) / (WallSeconds() - w0);
            type("\x03\x03");
            run_for(1e9);
        });
        std::string error;
        RunInTerminal(slave, slave, RunMain, error);
        done = true;
        terminal.join();
        close(slave);
        close(master);
        Settings() = saved;
    }
    state.counters["browser_cpu_%"] = browser * 100;
    state.counters["viewer_cpu_%"] = viewer * 100;
}

BENCHMARK(IdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
