// A freshly powered-on PC in one display mode, its screen full of varied
// characters, attributes or pixels: the frame the scan-out benchmarks show.
#pragma once

#include <cstdint>

#include "platform/pc.h"

inline void FillScreen(uint8_t mode) {
    PcReset();
    Regs r;
    r.ax = mode;
    Interrupt(0x10, r);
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
