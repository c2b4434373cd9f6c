// Loading speed of the two interpreters through the real reading loop and the
// DOS read path on a temporary drive C:, on generated 8 MB files and on 64 MB
// of real art, each beside a plain byte loop over the same bytes in memory.
// The art is read at run time from shared/art beside the source tree (or
// $TARN_ART_DIR): every piece cut at its Ctrl-Z, so that neither the SAUCE
// record nor the end-of-file mark stops the load, and repeated to 64 MB.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "document/ansi_loader.h"
#include "document/line_store.h"
#include "document/pcb_loader.h"
#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

constexpr size_t FileBytes = 8u << 20;
constexpr size_t ArtBytes = 64u << 20;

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

std::filesystem::path ArtDir() {
    if (const char* dir = getenv("TARN_ART_DIR")) return dir;
    return std::filesystem::path(TARN_SOURCE_DIR) / ".." / "shared" / "art";
}

// The pieces of the art directory with the given extension, in name order,
// each up to its Ctrl-Z, end to end until there are 64 MB; empty without art.
std::string RealArt(const char* extension) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(ArtDir(), ec))
        if (e.is_regular_file() && e.path().extension() == extension) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> pieces;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bytes.resize(std::min(bytes.find('\x1a'), bytes.size()));
        if (!bytes.empty()) pieces.push_back(bytes);
    }
    std::string s;
    if (pieces.empty()) return s;
    s.reserve(ArtBytes + (1u << 20));
    for (size_t i = 0; s.size() < ArtBytes; ++i) s += pieces[i % pieces.size()];
    s.resize(ArtBytes);
    return s;
}

struct Drive {
    std::string dir;
    std::map<std::string, std::string> files;
    Drive() {
        char templ[] = "/tmp/tarn_bench_XXXXXX";
        dir = mkdtemp(templ);
        Write("PLAIN.TXT", PlainText());
        Write("HEAVY.ANS", EscapeHeavyAnsi());
        Write("CODES.PCB", CodeHeavyPcb());
        Write("REALART.ANS", RealArt(".ANS"));
        Write("REALART.PCB", RealArt(".PCB"));
        Settings().drive_root = dir;
        Settings().start_dir = dir;
    }
    ~Drive() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Write(const char* name, std::string bytes) {
        if (bytes.empty()) return;
        std::ofstream(std::filesystem::path(dir) / name, std::ios::binary) << bytes;
        files[name] = std::move(bytes);
    }
};

Drive& TheDrive() {
    static Drive d;
    return d;
}

const std::string* FileOf(benchmark::State& state, const char* name) {
    const auto f = TheDrive().files.find(name);
    if (f != TheDrive().files.end()) return &f->second;
    state.SkipWithError("no art: shared/art not found beside the source tree, nor TARN_ART_DIR");
    return nullptr;
}

void Load(benchmark::State& state, const char* name, bool pcb) {
    const std::string* bytes = FileOf(state, name);
    if (!bytes) return;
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
    state.counters["LineCount"] = lines;
}

// The floor the interpreters are held against: every byte looked at once in a
// loop the compiler cannot vectorise (each step needs the one before it).
void ByteLoop(benchmark::State& state, const char* name) {
    const std::string* bytes = FileOf(state, name);
    if (!bytes) return;
    for (auto _ : state) {
        uint32_t h = 0;
        for (const char c : *bytes) h = h * 31 + static_cast<uint8_t>(c);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

BENCHMARK_CAPTURE(Load, RealArtAnsi, "REALART.ANS", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ByteLoop, RealArtAnsi, "REALART.ANS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, RealArtPcb, "REALART.PCB", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ByteLoop, RealArtPcb, "REALART.PCB")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, PlainText, "PLAIN.TXT", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ByteLoop, PlainText, "PLAIN.TXT")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, EscapeHeavyAnsi, "HEAVY.ANS", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ByteLoop, EscapeHeavyAnsi, "HEAVY.ANS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Load, CodeHeavyPcb, "CODES.PCB", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ByteLoop, CodeHeavyPcb, "CODES.PCB")->Unit(benchmark::kMillisecond);

}  // namespace
