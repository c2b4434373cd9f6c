// Scan-out of one frame in each display mode, on screens full of varied
// characters, attributes and pixels.
#include <benchmark/benchmark.h>

#include "host/scanout.h"
#include "platform/pc.h"

namespace {

void SetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
}

void FillScreen(uint8_t mode) {
    PcReset();
    SetMode(mode);
    uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return static_cast<uint8_t>(x >> 16);
    };
    if (mode == 0x03) {
        for (uint16_t off = 0; off < 4000; ++off) WriteByte(0xB800, off, next());
    } else if (mode == 0x13) {
        for (uint32_t off = 0; off < 64000; ++off) WriteByte(0xA000, static_cast<uint16_t>(off), next());
    } else {
        for (uint8_t plane = 0; plane < 4; ++plane) {
            PortOutWord(0x3C4, static_cast<uint16_t>((1 << plane) << 8 | 0x02));
            for (uint32_t off = 0; off < 38400; ++off) WriteByte(0xA000, static_cast<uint16_t>(off), next());
        }
        PortOutWord(0x3C4, 0x0F02);
    }
}

void ScanOutFrame(benchmark::State& state, uint8_t mode) {
    FillScreen(mode);
    Picture picture;
    ScanOut(picture);
    for (auto _ : state) {
        ScanOut(picture);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picture.pixels.size()));
}

BENCHMARK_CAPTURE(ScanOutFrame, Mode03h, 0x03)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScanOutFrame, Mode13h, 0x13)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScanOutFrame, Mode12h, 0x12)->Unit(benchmark::kMicrosecond);

}  // namespace
