// Listing speed: BuildListing over a directory of 300 art files with SAUCE
// records, and over one of 10,000 files, on a temporary drive C: (warm cache:
// the files were just written and every iteration reads them again).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "browser/listing.h"
#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

namespace fs = std::filesystem;

std::string Record(int i) {
    std::string r(128, ' ');
    r.replace(0, 7, "SAUCE00");
    const std::string title = "Piece number " + std::to_string(i);
    r.replace(7, title.size(), title);
    r.replace(42, 11, "Bench Maker");
    return r;
}

// A directory of `files` art files (a few KB of art, then the record), with
// the five extensions in turn, and a few subdirectories.
fs::path MakeDirectory(int files) {
    char tmpl[] = "/tmp/tarn-bench-listing-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    static const char* const ext[] = {"ANS", "ASC", "TXT", "PCX", "PCB"};
    const std::string art(4000, '\xdb');
    char name[32];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "P%07d.%s", (i * 7919) % files, ext[i % 5]);
        std::ofstream(dir / name, std::ios::binary) << art << '\x1a' << Record(i);
    }
    for (int i = 0; i < 8; ++i) fs::create_directory(dir / ("SUB" + std::to_string(i)));
    return dir;
}

void ListDirectory(benchmark::State& state) {
    const fs::path dir = MakeDirectory(static_cast<int>(state.range(0)));
    Settings().drive_root = dir.string();
    Settings().start_dir = dir.string();
    HeadlessHost host;
    host.Ms(1 << 30);
    RunPc(host, [&] {
        BuildListing();  // warms the cache and the directory table
        for (auto _ : state) {
            BuildListing();
            benchmark::DoNotOptimize(EntryCount);
        }
    });
    state.counters["entries"] = EntryCount;
    fs::remove_all(dir);
}
BENCHMARK(ListDirectory)->Arg(300)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
