// Scan-out of one frame in each display mode, on screens full of varied
// characters, attributes and pixels.
#include <benchmark/benchmark.h>

#include "fill_screen.h"
#include "host/scanout.h"
#include "platform/pc.h"

namespace {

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

// The exporter's form of a text screen: colour numbers, four bits a pixel.
void ScanOutTextScreen(benchmark::State& state) {
    FillScreen(0x03);
    TextPicture picture;
    ScanOutText(picture, 0);
    for (auto _ : state) {
        ScanOutText(picture, 0);
        benchmark::DoNotOptimize(picture.pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * picture.width * picture.height);
}

BENCHMARK_CAPTURE(ScanOutFrame, Mode03h, 0x03)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanOutTextScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScanOutFrame, Mode13h, 0x13)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ScanOutFrame, Mode12h, 0x12)->Unit(benchmark::kMicrosecond);

}  // namespace
