// The PC's sense of time from the host clock: display refreshes and the
// vertical retrace of the current mode, and the BIOS tick count.
#include <sys/time.h>
#include <time.h>

#include "platform/machine.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

// Dot clock and dots per frame (total dots per line times total lines).
struct DisplayTiming {
    uint64_t dot_clock_hz;
    uint64_t dots_per_frame;
};
constexpr DisplayTiming Text400 = {28322000, 900 * 449};     // mode 03h: 70.086 Hz
constexpr DisplayTiming Graphics400 = {25175000, 800 * 449}; // mode 13h: 70.086 Hz
constexpr DisplayTiming Graphics480 = {25175000, 800 * 525}; // mode 12h: 59.940 Hz

constexpr uint64_t TickNumerator = 1193182;            // timer input, Hz
constexpr uint64_t TickDenominator = 65536ull * 1000000;  // divisor times us per s
constexpr uint32_t TicksPerDay = 0x1800B0;

uint64_t HostAtPowerOn = 0;
DisplayTiming Timing = Text400;
uint64_t FrameBase = 0;    // frame that starts at FrameOrigin
uint64_t FrameOrigin = 0;  // elapsed us
uint64_t StartTicks = 0;
uint64_t DaysSeen = 0;

// Status register answers: a retrace that fell between two reads is still
// reported once, so a wait for the retrace ends even when the host woke late.
bool StatusLastClear = false;
uint64_t StatusLastFrame = 0;

uint64_t TicksFromLocalTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    const uint64_t us_of_day =
        (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000000 + tv.tv_usec;
    return static_cast<uint64_t>(static_cast<Wide>(us_of_day) * TickNumerator / TickDenominator);
}

}  // namespace

uint64_t ElapsedUs() {
    Host* host = CurrentHost();
    if (host == nullptr) return 0;
    const uint64_t now = host->NowUs();
    return now > HostAtPowerOn ? now - HostAtPowerOn : 0;
}

uint64_t HostTime(uint64_t elapsed) {
    return HostAtPowerOn + elapsed;
}

void ClockReset(uint64_t host_now) {
    HostAtPowerOn = host_now;
    Timing = Text400;
    FrameBase = 0;
    FrameOrigin = 0;
    const int64_t start = Settings().start_ticks;
    StartTicks = start >= 0 ? static_cast<uint64_t>(start) % TicksPerDay : TicksFromLocalTime();
    DaysSeen = 0;
    StatusLastClear = false;
    StatusLastFrame = 0;
}

void ClockModeSet(uint8_t mode) {
    const DisplayTiming next = mode == 0x12 ? Graphics480 : mode == 0x13 ? Graphics400 : Text400;
    if (next.dot_clock_hz == Timing.dot_clock_hz && next.dots_per_frame == Timing.dots_per_frame) return;
    // The CRTC starts a new frame with the new timing.
    const uint64_t now = ElapsedUs();
    FrameBase = FrameAt(now) + 1;
    FrameOrigin = now;
    Timing = next;
}

uint64_t FrameAt(uint64_t t) {
    if (t < FrameOrigin) return FrameBase;
    const Wide n = static_cast<Wide>(t - FrameOrigin) * Timing.dot_clock_hz / (Timing.dots_per_frame * 1000000);
    return FrameBase + static_cast<uint64_t>(n);
}

uint64_t FrameStart(uint64_t frame) {
    if (frame <= FrameBase) return FrameOrigin;
    const Wide dots = static_cast<Wide>(frame - FrameBase) * Timing.dots_per_frame * 1000000;
    return FrameOrigin + static_cast<uint64_t>((dots + Timing.dot_clock_hz - 1) / Timing.dot_clock_hz);
}

bool InRetrace(uint64_t t) {
    return t - FrameStart(FrameAt(t)) < RetraceUs;
}

uint64_t DisplayFrame() {
    return FrameAt(ElapsedUs());
}

double RefreshRate() {
    return static_cast<double>(Timing.dot_clock_hz) / static_cast<double>(Timing.dots_per_frame);
}

uint64_t NextTickAfter(uint64_t t) {
    const uint64_t n = static_cast<uint64_t>(static_cast<Wide>(t) * TickNumerator / TickDenominator) + 1;
    const Wide us = static_cast<Wide>(n) * TickDenominator;
    return static_cast<uint64_t>((us + TickNumerator - 1) / TickNumerator);
}

void UpdateTickBytes(uint64_t t) {
    const uint64_t total = StartTicks + static_cast<uint64_t>(static_cast<Wide>(t) * TickNumerator / TickDenominator);
    const uint64_t days = total / TicksPerDay;
    const uint32_t ticks = static_cast<uint32_t>(total % TicksPerDay);
    for (int i = 0; i < 4; ++i) Bda[0x6C + i] = static_cast<uint8_t>(ticks >> (8 * i));
    if (days > DaysSeen) {
        DaysSeen = days;
        Bda[0x70] = 1;  // midnight passed
    }
}

void TakeRetraceAsSeen(uint64_t t) {
    StatusLastClear = true;
    StatusLastFrame = FrameAt(t);
}

uint8_t InputStatusRead() {
    PollBegin(PollStatus);
    const uint64_t t = ElapsedUs();
    const uint64_t frame = FrameAt(t);
    const bool in_window = InRetrace(t);
    const bool set = in_window || (StatusLastClear && frame != StatusLastFrame);
    if (set == StatusLastClear) NoteRetraceEdge();
    StatusLastClear = !set;
    StatusLastFrame = frame;
    // A retrace reported late turns to "clear" at the very next read.
    PollEnd(PollStatus, set && !in_window);
    // Bit 3 vertical retrace; bit 0 (display inactive) follows it.
    return set ? 0x09 : 0x00;
}
