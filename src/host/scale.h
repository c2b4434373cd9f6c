// The two-step scaling of the monitor's picture, shared by the window and the
// PNG exporter: whole multiples with nearest-neighbour sampling first, so
// every source pixel becomes an even block, then a linear step that only ever
// shrinks by less than one multiple.
#pragma once

#include <cstdint>
#include <vector>

// One output pixel along an axis: source pixels a and b of the native
// picture, b weighing w/256 (w is 0 when a is b).
struct ScaleTap {
    uint32_t a, b;
    uint16_t w;
};

// The whole multiple of `native` that first reaches `target` (so the smooth
// step only ever shrinks a little), at least 1 and within `max_size` (0: none).
int PrescaleFactor(int native, int target, int max_size);
// The tap of output pixel `o` of `target`: `native` pixels blown up `k` times
// with nearest-neighbour sampling, then sampled linearly at the output
// pixel's centre. Taps are in order: a and b never go back as o grows.
ScaleTap TapAt(int o, int native, int target, int k);
void BuildScaleTaps(std::vector<ScaleTap>& taps, int native, int target, int k);

// One row of native pixels scaled across to taps.size() pixels (each of the
// four bytes mixed on its own, the top one too).
void ScaleRowAcross(const std::vector<ScaleTap>& taps, const uint32_t* src, uint32_t* out);

// Pixels a and b mixed byte by byte with b weighing w/256, over a row of n.
void MixRows(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t w);
// Every other byte of 64 bits: each byte mixed in a 16-bit lane of its own,
// where the weighted sum cannot overflow.
constexpr uint64_t kByteLanes = 0x00FF00FF00FF00FFull;
// Two multiplications for the four bytes.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint64_t la = (a & 0x00FF00FFu) | uint64_t{a & 0xFF00FF00u} << 24;
    const uint64_t lb = (b & 0x00FF00FFu) | uint64_t{b & 0xFF00FF00u} << 24;
    const uint64_t m = ((la * (256 - w) + lb * w) >> 8) & kByteLanes;
    return static_cast<uint32_t>(m) | static_cast<uint32_t>(m >> 24);
}
