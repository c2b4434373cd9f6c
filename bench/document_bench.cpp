// Loading speed of the two interpreters on generated 8 MB files, through the
// real reading loop and the DOS read path on a temporary drive C:.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/ansi_loader.h"
#include "document/line_store.h"
#include "document/pcb_loader.h"
#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

constexpr size_t FileBytes = 8u << 20;

// A small fixed generator, so every run loads the same files.
struct Lcg {
    uint32_t s = 12345;
    uint32_t Next(uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    }
};

char Printable(Lcg& g) { return static_cast<char>(' ' + g.Next(95)); }

// Lines of 20 to 79 printable characters with CR LF.
std::string PlainText() {
    Lcg g;
    std::string s;
    s.reserve(FileBytes + 100);
    while (s.size() < FileBytes) {
        const uint32_t n = 20 + g.Next(60);
        for (uint32_t i = 0; i < n; ++i) s += Printable(g);
        s += "\r\n";
    }
    s.resize(FileBytes);
    return s;
}

// An SGR every few characters, relative and absolute moves, and a home now and
// then so that the text keeps landing inside the store.
std::string EscapeHeavyAnsi() {
    Lcg g;
    static const char* const sgr[] = {"\x1b[0m", "\x1b[1;33m", "\x1b[0;1;34;47m", "\x1b[31m", "\x1b[5;42m", "\x1b[7m",
                                      "\x1b[m",  "\x1b[1;30;40m"};
    static const char* const moves[] = {"\x1b[2C", "\x1b[A", "\x1b[3B", "\x1b[10D", "\x1b[12;40H", "\x1b[s", "\x1b[u"};
    std::string s;
    s.reserve(FileBytes + 100);
    uint32_t line = 0;
    while (s.size() < FileBytes) {
        s += sgr[g.Next(8)];
        const uint32_t n = 2 + g.Next(5);
        for (uint32_t i = 0; i < n; ++i) s += static_cast<char>(g.Next(2) ? 0xDB - g.Next(4) : 'a' + g.Next(26));
        const uint32_t pick = g.Next(8);
        if (pick < 7) s += moves[pick];
        if (g.Next(6) == 0) {
            s += "\r\n";
            if (++line % 900 == 0) s += "\x1b[2J";
        }
    }
    s.resize(FileBytes);
    return s;
}

// A colour code every few characters.
std::string CodeHeavyPcb() {
    Lcg g;
    static const char hex[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(FileBytes + 100);
    while (s.size() < FileBytes) {
        s += "@X";
        s += hex[g.Next(16)];
        s += hex[g.Next(16)];
        const uint32_t n = 2 + g.Next(5);
        for (uint32_t i = 0; i < n; ++i) s += static_cast<char>('a' + g.Next(26));
        if (g.Next(10) == 0) s += "\r\n";
    }
    s.resize(FileBytes);
    return s;
}

struct Drive {
    std::string dir;
    Drive() {
        char templ[] = "/tmp/tarn_bench_XXXXXX";
        dir = mkdtemp(templ);
        Write("PLAIN.TXT", PlainText());
        Write("HEAVY.ANS", EscapeHeavyAnsi());
        Write("CODES.PCB", CodeHeavyPcb());
        Settings().drive_root = dir;
        Settings().start_dir = dir;
    }
    ~Drive() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const char* name, const std::string& bytes) {
        std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << bytes;
    }
};

Drive& TheDrive() {
    static Drive d;
    return d;
}

void LoadLoop(benchmark::State& state, const char* name, bool pcb) {
    TheDrive();
    HeadlessHost host;
    host.Ms(1 << 30);
    int16_t lines = 0;
    RunPc(host, [&] {
        AllocStore();
        const Text<255> listed(name);
        for (auto _ : state) {
            if (pcb)
                LoadPcb(listed);
            else
                LoadAnsi(listed);
            benchmark::DoNotOptimize(LineStore[1][0]);
        }
        lines = LineCount;
        FreeStore();
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileBytes));
    state.counters["LineCount"] = lines;
}

void BM_LoadPlainText(benchmark::State& state) { LoadLoop(state, "PLAIN.TXT", false); }
void BM_LoadEscapeHeavyAnsi(benchmark::State& state) { LoadLoop(state, "HEAVY.ANS", false); }
void BM_LoadCodeHeavyPcb(benchmark::State& state) { LoadLoop(state, "CODES.PCB", true); }

BENCHMARK(BM_LoadPlainText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadEscapeHeavyAnsi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCodeHeavyPcb)->Unit(benchmark::kMillisecond);

}  // namespace
