/*
 * Runs the whole program on a fake host that logs every wake-up time asked for, then prints those
 * between the third and fourth second; it checks nothing.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "main/main_program.h"
#include "platform/fake_host.h"
#include "platform/host_interface.h"
struct LogHost : FakeHost {
    std::vector<uint64_t> at;
    void WaitUntil(uint64_t t) override { at.push_back(t); FakeHost::WaitUntil(t); }
};
TEST(TmpWakes, TextView) {
    PcSettings saved = Settings();
    Settings().drive_root = TARN_SOURCE_DIR "/samples";
    Settings().start_dir = TARN_SOURCE_DIR "/samples";
    LogHost host;
    host.Tap(500000, 0xE050);
    host.Tap(1000000, 0x1C);
    host.Quit(6000000);
    RunPc(host, RunMain);
    int n = 0;
    uint64_t prev = 0;
    // The first gap printed is the time itself, as prev starts at 0.
    for (uint64_t t : host.at) if (t > 3000000 && t < 4000000) { ++n; if (n < 40) std::printf("%llu (+%llu)\n", (unsigned long long)t, (unsigned long long)(t - prev)); prev = t; }
    std::printf("waits in 1 s: %d\n", n);
    Settings() = saved;
}
