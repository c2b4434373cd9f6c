// The window host's costs: the present of one frame in each mode (scan-out,
// texture upload, render) with SDL's software renderer; the wall time from
// the start to the first browser frame; and the host CPU used while the
// program sits idle for 10 seconds in the browser and in each viewer, in real
// time. Runs in a real window when DISPLAY is set (tools/measure_sdl.sh
// starts an Xvfb for it), else under SDL's dummy video driver.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "fill_screen.h"
#include "host/scanout.h"
#include "host/sdl/display.h"
#include "host/sdl/sdl_host.h"
#include "main/main_program.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace fs = std::filesystem;

namespace {

// ---- Present cost --------------------------------------------------------

// Xvfb turns away a client that connects again right after the previous one
// left; the benchmarks open one window after another.
void LetTheServerSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// One frame as the window shows a changed picture: scan-out on the PC's
// side, then upload, the two scaling passes and the present.
void PresentFrame(benchmark::State& state, uint8_t mode) {
    LetTheServerSettle();
    // The CPU renderer all the way: SDL would otherwise keep the window's
    // surface in an OpenGL texture where it can.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Display d;
    std::string error;
    if (!OpenDisplay(d, error)) {
        state.SkipWithError(error.c_str());
        SDL_Quit();
        return;
    }
    const int scale = static_cast<int>(state.range(0));
    SDL_SetWindowSize(d.window, BaseWidth * scale, BaseHeight * scale);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    FillScreen(mode);
    Picture picture;
    for (auto _ : state) {
        ScanOut(picture);
        ShowPicture(d, picture);
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(d.renderer, &w, &h);
    SDL_RendererInfo info;
    SDL_GetRendererInfo(d.renderer, &info);
    state.SetLabel(std::string(SDL_GetCurrentVideoDriver()) + " " + info.name + " " + std::to_string(w) + "x" + std::to_string(h));
    CloseDisplay(d);
    SDL_Quit();
}

BENCHMARK_CAPTURE(PresentFrame, Mode03h, 0x03)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PresentFrame, Mode13h, 0x13)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PresentFrame, Mode12h, 0x12)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// ---- Whole runs ----------------------------------------------------------

std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(Vga().planes[0][((row - 1) * 80 + c) * 2]);
    return s;
}

void Tap(SDL_Scancode sc) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
}

// Listing: [-C-], ".", "..", ART.ANS on rows 11 to 14.
bool BrowserShown() {
    return Vga().mode == 0x03 && Row(24).find("Video Mode : ") != std::string::npos &&
           Row(14).find("ART.ANS") != std::string::npos;
}

// A directory with one 200-line colour piece, current at the PC's start.
struct ArtDir {
    ArtDir() {
        char tmpl[] = "/tmp/tarn-sdl-bench-XXXXXX";
        path = mkdtemp(tmpl);
        std::ofstream art(path / "ART.ANS", std::ios::binary);
        for (int i = 0; i < 200; ++i)
            art << "\x1b[" << (30 + i % 8) << ";" << (40 + (i / 8) % 8) << "m line " << i << " \xb0\xb1\xb2\xdb\r\n";
        saved = Settings();
        Settings().start_dir = path.string();
    }
    ~ArtDir() {
        SetRefreshWatch({});
        Settings() = saved;
        fs::remove_all(path);
    }
    fs::path path;
    PcSettings saved;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void StartToBrowser(benchmark::State& state) {
    ArtDir dir;
    for (auto _ : state) {
        std::chrono::steady_clock::time_point start, shown;
        bool seen = false;
        SetRefreshWatch([&] {
            if (seen || !BrowserShown()) return;
            seen = true;
            shown = std::chrono::steady_clock::now();
            CloseWindowProgram();
        });
        state.PauseTiming();
        LetTheServerSettle();
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        std::string error;
        const int code = RunInWindow(RunMain, RendererSetting::Auto, error);
        if (code < 0 || !seen) {
            state.SkipWithError(code < 0 ? error.c_str() : "no browser frame");
            break;
        }
        state.SetIterationTime(Seconds(shown - start));
    }
    state.SetLabel(getenv("SDL_VIDEODRIVER"));
}

BENCHMARK(StartToBrowser)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// View mode 0: the browser itself; 1 to 3: the viewer of that mode on ART.ANS.
void IdleCpu(benchmark::State& state) {
    const int view = static_cast<int>(state.range(0));
    constexpr double kIdleSeconds = 10;
    ArtDir dir;
    for (auto _ : state) {
        std::mutex m;
        std::condition_variable cv;
        bool keys_sent = false, ready = false;
        std::atomic<uint64_t> presents{0};
        SetRefreshWatch([&] {
            ++presents;
            if (!keys_sent && BrowserShown()) {
                keys_sent = true;
                if (view > 0) {
                    Tap(SDL_SCANCODE_END);
                    for (int i = 1; i < view; ++i) Tap(SDL_SCANCODE_KP_PLUS);
                    Tap(SDL_SCANCODE_RETURN);
                }
            }
            const bool in_view = view == 0 ? keys_sent
                                 : view == 1 ? Vga().mode == 0x03 && Row(1).find("line 0") != std::string::npos
                                             : Vga().mode == (view == 2 ? 0x13 : 0x12);
            if (in_view && !ready) {
                std::lock_guard<std::mutex> lock(m);
                ready = true;
                cv.notify_one();
            }
        });
        LetTheServerSettle();
        double used = -1, presented = 0;
        std::thread meter([&] {
            {
                std::unique_lock<std::mutex> lock(m);
                if (!cv.wait_for(lock, std::chrono::seconds(30), [&] { return ready; })) {
                    CloseWindowProgram();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::seconds(1));  // settled
            const double cpu0 = CpuSeconds();
            const uint64_t presents0 = presents;
            const auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
            const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
            used = (CpuSeconds() - cpu0) / seconds;
            presented = static_cast<double>(presents - presents0) / seconds;
            CloseWindowProgram();
        });
        std::string error;
        const int code = RunInWindow(RunMain, RendererSetting::Auto, error);
        meter.join();
        if (code < 0 || used < 0) {
            state.SkipWithError(code < 0 ? error.c_str() : "the view was not reached");
            break;
        }
        state.SetIterationTime(kIdleSeconds);
        state.counters["cpu_percent_of_a_core"] = used * 100;
        state.counters["presents_per_second"] = presented;
    }
    static const char* const kNames[] = {"browser", "text viewer", "320x200 overview", "640x480 overview"};
    state.SetLabel(kNames[view]);
}

BENCHMARK(IdleCpu)->DenseRange(0, 3)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    // SDL_VIDEODRIVER still picks a driver by name; the default is a real
    // window when there is a display and the dummy driver otherwise, never
    // SDL's silent fallback to drawing nowhere.
    if (getenv("SDL_VIDEODRIVER") == nullptr) {
        setenv("SDL_VIDEODRIVER", getenv("DISPLAY") != nullptr ? "x11"
                                  : getenv("WAYLAND_DISPLAY") != nullptr ? "wayland"
                                                                        : "dummy",
               1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
