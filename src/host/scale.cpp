// The two-step scaling's taps and mixing.
#include "host/scale.h"

#include <algorithm>
#include <cstring>

int PrescaleFactor(int native, int target, int max_size) {
    if (native <= 0) return 1;
    int k = std::max(1, (target + native - 1) / native);
    if (max_size > 0) k = std::min(k, std::max(1, max_size / native));
    return k;
}

ScaleTap TapAt(int o, int native, int target, int k) {
    const int64_t scaled = static_cast<int64_t>(native) * k;
    // The output pixel's centre in the blown-up picture, in 1/256ths, less
    // half a pixel: where a linear filter takes its two samples.
    int64_t p = ((2 * int64_t{o} + 1) * scaled * 256) / (2 * static_cast<int64_t>(target)) - 128;
    if (p < 0) p = 0;
    const int64_t i0 = std::min<int64_t>(p >> 8, scaled - 1), i1 = std::min<int64_t>(i0 + 1, scaled - 1);
    ScaleTap t;
    t.a = static_cast<uint32_t>(i0 / k);
    t.b = static_cast<uint32_t>(i1 / k);
    t.w = t.a == t.b ? 0 : static_cast<uint16_t>(p & 255);
    return t;
}

void BuildScaleTaps(std::vector<ScaleTap>& taps, int native, int target, int k) {
    taps.resize(static_cast<size_t>(std::max(target, 0)));
    for (int o = 0; o < target; ++o) taps[static_cast<size_t>(o)] = TapAt(o, native, target, k);
}

void ScaleRowAcross(const std::vector<ScaleTap>& taps, const uint32_t* src, uint32_t* out) {
    // Without a branch: a weight of 0 gives pixel a as it is.
    for (size_t x = 0; x < taps.size(); ++x) out[x] = Mix(src[taps[x].a], src[taps[x].b], taps[x].w);
}

// Two pixels at a time, their bytes in the lanes of kByteLanes.
void MixRows(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t w) {
    const uint64_t v = 256 - w;
    int x = 0;
    for (; x + 2 <= n; x += 2) {
        uint64_t pa, pb;
        std::memcpy(&pa, a + x, 8);
        std::memcpy(&pb, b + x, 8);
        const uint64_t rb = (((pa & kByteLanes) * v + (pb & kByteLanes) * w) >> 8) & kByteLanes;
        const uint64_t g = ((((pa >> 8) & kByteLanes) * v + ((pb >> 8) & kByteLanes) * w) >> 8) & kByteLanes;
        const uint64_t p = rb | g << 8;
        std::memcpy(out + x, &p, 8);
    }
    for (; x < n; ++x) out[x] = Mix(a[x], b[x], w);
}
