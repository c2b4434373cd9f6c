// The VGA memory path at the speeds the viewers need: a 4000-byte text frame
// to B800h, 16000 dword moves of a 320x200 picture to A000h, and the 640x480
// overview's repaint of 38,240 pixels (three register writes, a read and a
// write each) with tracing off.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace {

void SetMode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
}

void BM_TextFrameTo_B800(benchmark::State& state) {
    PcReset();
    std::vector<uint8_t> frame(4000);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    for (auto _ : state) {
        MoveToMemory(0xB800, 0, frame.data(), 4000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4000);
}
BENCHMARK(BM_TextFrameTo_B800);

void BM_Picture320DwordsTo_A000(benchmark::State& state) {
    PcReset();
    SetMode(0x13);
    std::vector<uint8_t> picture(64000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 16);
    for (auto _ : state) {
        MoveDwordsToMemory(0xA000, 0, picture.data(), 16000);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_Picture320DwordsTo_A000);

void BM_Overview640Repaint(benchmark::State& state) {
    PcReset();
    SetMode(0x12);
    for (auto _ : state) {
        for (int y = 2; y < 480; ++y) {
            for (int x = 280; x < 360; ++x) {
                const uint16_t colour = static_cast<uint16_t>((x ^ y) & 15);
                PortOutWord(0x3CE, static_cast<uint16_t>(colour << 8 | 0x00));
                PortOutWord(0x3CE, 0x0F01);
                PortOutWord(0x3CE, static_cast<uint16_t>((0x80 >> (x & 7)) << 8 | 0x08));
                const uint16_t off = static_cast<uint16_t>(y * 80 + x / 8);
                (void)ReadByte(0xA000, off);
                WriteByte(0xA000, off, 0);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 478 * 80);
}
BENCHMARK(BM_Overview640Repaint);

}  // namespace
