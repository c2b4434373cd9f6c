// The window host's costs on the path a person gets: the drawing path the
// program picks on this display and, beside it, the other one. The present of
// one frame (scan-out, scaling, hand-over to the window system) of a scrolled
// and of a blinking text screen at 720x540, the first window size and
// 1440x1080; the wall time from the start to the first browser frame; and
// the host CPU and presents per second of the whole program, idle in the
// browser and each viewer (the text viewer on a document with a blinking
// word) and with Down held in the text viewer. Runs in a real window when
// DISPLAY is set (tools/measure_sdl.sh --bench starts an Xvfb for it), else
// under SDL's dummy video driver.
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
#include <vector>

#include "host/scanout.h"
#include "host/sdl/display.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/video_choice.h"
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

// The path the program picks here, found the way it finds it.
DrawPath PickedPath() {
    static const DrawPath picked = [] {
        ProbeChild probe = StartRendererProbe();
        ProbeEnded(probe, 3000);
        return ChooseDrawPath(RendererSetting::Auto, FinishRendererProbe(probe));
    }();
    return picked;
}

// Argument 0: 1 the picked path, 0 the other one.
DrawPath PathOf(int64_t picked) {
    const DrawPath p = PickedPath();
    if (picked != 0) return p;
    return p == DrawPath::Surface ? DrawPath::Renderer : DrawPath::Surface;
}

const char* NameOf(DrawPath p) { return p == DrawPath::Surface ? "surface" : "renderer"; }

// Text mode with a 100-row document of varied cells, shown from row `top`.
void ShowDocumentFrom(const std::vector<uint8_t>& doc, int top) {
    for (uint16_t off = 0; off < 4000; ++off)
        WriteByte(0xB800, off, doc[(static_cast<size_t>(top) * 160 + off) % doc.size()]);
}

// One frame as the window shows a changed picture. Arguments: picked path
// or not, window width and height (0: the first size), 0 a one-line scroll or
// 1 a blinking word (its cells go blank and back).
void PresentFrame(benchmark::State& state) {
    const DrawPath path = PathOf(state.range(0));
    const int w = static_cast<int>(state.range(1)), h = static_cast<int>(state.range(2));
    const bool scroll = state.range(3) == 0;
    LetTheServerSettle();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Display d;
    std::string error;
    if (!OpenDisplay(d, path, error)) {
        state.SkipWithError(error.c_str());
        SDL_Quit();
        return;
    }
    if (w > 0) SDL_SetWindowSize(d.window, w, h);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    PcReset();
    Regs r;
    r.ax = 0x03;
    Interrupt(0x10, r);
    std::vector<uint8_t> doc(100 * 160);
    uint32_t x = 12345;
    for (uint8_t& b : doc) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    ShowDocumentFrom(doc, 0);
    Picture picture;
    ScanOut(picture);
    ShowPicture(d, picture);
    int top = 0;
    for (auto _ : state) {
        if (scroll) {
            ShowDocumentFrom(doc, ++top);
        } else {
            for (uint16_t off = 12 * 160 + 60; off < 12 * 160 + 76; off += 2)
                WriteByte(0xB800, off, (top & 1) != 0 ? 'b' : ' ');
            ++top;
        }
        ScanOut(picture);
        ShowPicture(d, picture);
    }
    int ow = 0, oh = 0;
    SDL_GetWindowSizeInPixels(d.window, &ow, &oh);
    state.counters["presents_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(path == PickedPath() ? "picked " : "other ") + NameOf(path) + " " +
                   SDL_GetCurrentVideoDriver() + " " + std::to_string(ow) + "x" + std::to_string(oh) +
                   (scroll ? " scroll" : " blink"));
    CloseDisplay(d);
    SDL_Quit();
}

void PresentArgs(benchmark::internal::Benchmark* b) {
    for (int picked : {1, 0})
        for (const auto& size : {std::pair{720, 540}, std::pair{0, 0}, std::pair{1440, 1080}})
            for (int change : {0, 1}) b->Args({picked, size.first, size.second, change});
}

BENCHMARK(PresentFrame)->Apply(PresentArgs)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

// ---- Whole runs ----------------------------------------------------------

std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(Vga().planes[0][((row - 1) * 80 + c) * 2]);
    return s;
}

void PushKey(SDL_Scancode sc, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
}

void Tap(SDL_Scancode sc) {
    PushKey(sc, true);
    PushKey(sc, false);
}

// Listing: [-C-], ".", "..", ART.ANS on rows 11 to 14.
bool BrowserShown() {
    return Vga().mode == 0x03 && Row(24).find("Video Mode : ") != std::string::npos &&
           Row(14).find("ART.ANS") != std::string::npos;
}

// A directory with one 1000-line colour piece whose first line holds a
// blinking word, current at the PC's start.
struct ArtDir {
    ArtDir() {
        char tmpl[] = "/tmp/tarn-sdl-bench-XXXXXX";
        path = mkdtemp(tmpl);
        std::ofstream art(path / "ART.ANS", std::ios::binary);
        art << "\x1b[0m line 0 \x1b[5;33mblinking\x1b[0m\r\n";
        for (int i = 1; i < 1000; ++i)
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

// The whole program for 10 seconds of real time in one scene. Arguments: the
// scene (0 the browser, 1 the text viewer on ART.ANS, 2 and 3 the overviews,
// 4 the text viewer with Down held) and the picked path (1) or the other (0).
void WholeRunCpu(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    const int view = scene == 4 ? 1 : scene;
    const DrawPath path = PathOf(state.range(1));
    const RendererSetting setting = path == PickedPath()         ? RendererSetting::Auto
                                    : path == DrawPath::Surface ? RendererSetting::Software
                                                                : RendererSetting::Accelerated;
    constexpr double kSeconds = 10;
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
            if (scene == 4) {
                PushKey(SDL_SCANCODE_DOWN, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(700));  // past the typematic delay
            }
            const double cpu0 = CpuSeconds();
            const uint64_t presents0 = presents;
            const auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
            const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
            used = (CpuSeconds() - cpu0) / seconds;
            presented = static_cast<double>(presents - presents0) / seconds;
            if (scene == 4) PushKey(SDL_SCANCODE_DOWN, false);
            CloseWindowProgram();
        });
        std::string error;
        const int code = RunInWindow(RunMain, setting, error);
        meter.join();
        if (code < 0 || used < 0) {
            state.SkipWithError(code < 0 ? error.c_str() : "the view was not reached");
            break;
        }
        state.SetIterationTime(kSeconds);
        state.counters["cpu_percent_of_a_core"] = used * 100;
        state.counters["presents_per_second"] = presented;
    }
    static const char* const kNames[] = {"browser", "text viewer, a word blinking", "320x200 overview",
                                         "640x480 overview", "text viewer, Down held"};
    state.SetLabel(std::string(state.range(1) != 0 ? "picked " : "other ") + NameOf(path) + ", " + kNames[scene]);
}

BENCHMARK(WholeRunCpu)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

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
