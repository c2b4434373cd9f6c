// The viewers' work per frame on the emulated card: the text frame's copy, a
// whole 320x200 repaint with its copy, a whole 640x480 repaint pixel by pixel;
// and the host CPU that each viewer costs while it sits idle for 10 seconds of
// real time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "document/line_store.h"
#include "host/scanout.h"
#include "keyboard/key_hook.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "view/font_density.h"
#include "view/overview.h"
#include "view/text_viewer.h"

namespace {

void SetMode(uint16_t ax) {
    Regs r;
    r.ax = ax;
    Interrupt(0x10, r);
}

// A powered PC without a host, the ink table from its font, and 1000 lines of
// varied cells in the store.
void PrepareDocument() {
    PcReset();
    CaptureFont();
    BuildDensity(400);
    AllocStore();
    ClearStore();
    uint32_t x = 12345;
    for (int line = 0; line < 1000; ++line) {
        uint8_t* cells = StoreLine(static_cast<int16_t>(line));
        for (int i = 0; i < 160; ++i) {
            x = x * 1103515245u + 12345u;
            cells[i] = static_cast<uint8_t>(x >> 16);
        }
    }
    LineCount = 1000;
}

void TextFrame(benchmark::State& state) {
    PrepareDocument();
    for (auto _ : state) {
        MoveToMemory(0xB800, 0, StoreLine(240), 4000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 4000);
}

void Repaint320(benchmark::State& state) {
    PrepareDocument();
    SetMode(0x0013);
    AllocOffscreen();
    int16_t pos = -25;
    for (auto _ : state) {
        for (int16_t k = 1; k <= 99; ++k) PaintLine320(k, static_cast<int16_t>(pos + 24 + k));
        CopyToScreen(OffscreenBuffer, 0xA000);
        benchmark::ClobberMemory();
        pos = static_cast<int16_t>(pos + 25 > 875 ? -25 : pos + 25);
    }
    FreeOffscreen();
}

void Repaint640(benchmark::State& state) {
    PrepareDocument();
    SetMode(0x0012);
    int16_t pos = -25;
    for (auto _ : state) {
        for (int16_t k = 1; k <= 239; ++k) PaintLine640(k, static_cast<int16_t>(pos + 24 + k));
        benchmark::ClobberMemory();
        pos = static_cast<int16_t>(pos + 80 > 735 ? -25 : pos + 80);
    }
    state.SetItemsProcessed(state.iterations() * 239 * 160);
}

BENCHMARK(TextFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(Repaint320)->Unit(benchmark::kMicrosecond);
BENCHMARK(Repaint640)->Unit(benchmark::kMicrosecond);

// A host on the real clock that sleeps when asked to, scans out every
// presented frame as a window host would, and presses Esc when the time is up.
class RealClockHost : public Host {
public:
    explicit RealClockHost(uint64_t run_us) : end_us_(run_us) {}
    uint64_t NowUs() override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count());
    }
    void WaitUntil(uint64_t t) override {
        if (t > end_us_ && !esc_sent_) t = end_us_;
        const uint64_t now = NowUs();
        if (t > now) std::this_thread::sleep_for(std::chrono::microseconds(t - now));
        ++waits_;
    }
    bool NextEvent(HostEvent& ev) override {
        if (esc_sent_ || NowUs() < end_us_) return false;
        esc_sent_ = true;
        ev = HostEvent{HostEvent::Key, 0x01, true, 27};
        return true;
    }
    void Present() override {
        ScanOut(picture_);
        ++presents_;
    }
    uint64_t waits() const { return waits_; }
    uint64_t presents() const { return presents_; }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    uint64_t end_us_;
    bool esc_sent_ = false;
    uint64_t waits_ = 0, presents_ = 0;
    Picture picture_;
};

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Arg 1 text viewer, 2 the 320x200 overview, 3 the 640x480 overview.
void IdleViewer(benchmark::State& state) {
    const int viewer = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RealClockHost host(10 * 1000000);
        double cpu_start = 0, cpu_end = 0;
        uint64_t wall_start = 0, wall_end = 0;
        RunPc(host, [&] {
            PrepareDocument();
            ScrollPos = -25;
            InstallKeyHook();
            cpu_start = CpuSeconds();
            wall_start = host.NowUs();
            if (viewer == 1) ViewText();
            if (viewer == 2) ViewOverview320();
            if (viewer == 3) ViewOverview640();
            cpu_end = CpuSeconds();
            wall_end = host.NowUs();
            RemoveKeyHook();
            FreeStore();
        });
        const double wall = static_cast<double>(wall_end - wall_start) * 1e-6;
        state.counters["host_cpu_percent"] = 100.0 * (cpu_end - cpu_start) / wall;
        state.counters["wall_s"] = wall;
        state.counters["sleeps"] = static_cast<double>(host.waits());
        state.counters["presents"] = static_cast<double>(host.presents());
    }
}

BENCHMARK(IdleViewer)->Arg(1)->Arg(2)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
