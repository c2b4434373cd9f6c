// DOS file services: a whole search (find first, then find next to the end)
// over a directory of 10,000 long-named files with their aliases, and the
// SAUCE reader's open, size, seek, read 128 and close of 300 files. Each runs
// with no directory table yet (power-on), with a table of a directory that
// has not changed for a while, and with one just changed (its stamps cannot
// be trusted, so every use reads the directory back). And a whole 64 MB file
// read in the loaders' calls of 1000 and 10000 bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

namespace fs = std::filesystem;

// The values travel as benchmark arguments and are cast back from state.range(0), so a new state
// needs its own Arg on both benchmarks and, if it needs setting up, a branch in Prepare.
enum TableState { Cold, Settled, JustChanged };

// With `now`, UTIME_NOW in tv_nsec makes utimensat ignore tv_sec, so the hour-old seconds count
// only when `now` is false.
void SetDirTime(const fs::path& dir, bool now) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time(nullptr) - 3600;
    times[0].tv_nsec = times[1].tv_nsec = now ? UTIME_NOW : 0;
    utimensat(AT_FDCWD, dir.c_str(), times, 0);
}

struct Fixture {
    fs::path dir;
    explicit Fixture(int files, int bytes) {
        char tmpl[] = "/tmp/tarn-bench-dos-XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string body(static_cast<size_t>(bytes), 'x');
        char name[64];
        // 7919 is prime and divides neither 10000 nor 300, so the numbers 0 to files - 1 each come
        // up once, in scattered order: of 10000, first 0, 7919, 5838. With no files the loop body,
        // and so the modulo, never runs.
        for (int i = 0; i < files; ++i) {
            // Long names that share their first six characters: the worst
            // case for alias numbering.
            std::snprintf(name, sizeof name, "Artwork piece %05d by the bench.%s", (i * 7919) % files,
                          i % 2 ? "ans" : "txt");
            std::ofstream(dir / name, std::ios::binary) << body;
        }
        Settings().drive_root = dir.string();
        Settings().start_dir = dir.string();
        PcReset();
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Called with the timer paused. Settled does nothing here, so whatever table the previous
// iteration left stays in use; JustChanged stamps the directory again each time, since a stamp set
// once would grow old during the run.
void Prepare(TableState state, const fs::path& dir) {
    if (state == Cold) DosReset();
    if (state == JustChanged) SetDirTime(dir, true);
}

void BM_FindAll10000(benchmark::State& state) {
    const TableState tables = static_cast<TableState>(state.range(0));
    Fixture f(10000, 16);
    // Writing the files has just changed the directory's time, so without this Settled would start
    // out as a freshly changed directory.
    if (tables != JustChanged) SetDirTime(f.dir, false);
    // The size of a DOS search record: the name field starts at 0x1E and takes 13 bytes, 30 + 13 =
    // 43.
    uint8_t dta[43];
    const char pattern[] = "*.*";
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(tables, f.dir);
        state.ResumeTiming();
        Regs r;
        r.ax = 0x1A00;
        r.data = dta;
        Interrupt(0x21, r);
        r = Regs();
        r.ax = 0x4E00;
        // Hidden (2), system (4) and directory (0x10) entries are to be matched besides ordinary
        // files.
        r.cx = 0x16;
        r.data = reinterpret_cast<uint8_t*>(const_cast<char*>(pattern));
        Interrupt(0x21, r);
        found = 0;
        // Find next is given neither pattern nor buffer: it goes on with the search begun above,
        // and carry set marks its end.
        while (!r.cf) {
            ++found;
            r = Regs();
            r.ax = 0x4F00;
            Interrupt(0x21, r);
        }
        benchmark::DoNotOptimize(dta);
    }
    if (found != 10000) state.SkipWithError("the search did not find every file");
    state.counters["entries"] = found;
}
BENCHMARK(BM_FindAll10000)->Arg(Cold)->Arg(Settled)->Arg(JustChanged)->Unit(benchmark::kMillisecond);

// The names come from a search first, as the listing has them.
void BM_Sauce300(benchmark::State& state) {
    const TableState tables = static_cast<TableState>(state.range(0));
    Fixture f(300, 4096);
    if (tables != JustChanged) SetDirTime(f.dir, false);
    std::vector<std::string> names;
    uint8_t dta[43];
    Regs r;
    r.ax = 0x1A00;
    r.data = dta;
    Interrupt(0x21, r);
    r = Regs();
    r.ax = 0x4E00;
    r.data = reinterpret_cast<uint8_t*>(const_cast<char*>("*.*"));
    Interrupt(0x21, r);
    while (!r.cf) {
        names.emplace_back(reinterpret_cast<char*>(dta + 0x1E));
        r = Regs();
        r.ax = 0x4F00;
        Interrupt(0x21, r);
    }
    uint8_t record[128];
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(tables, f.dir);
        state.ResumeTiming();
        for (const std::string& name : names) {
            r = Regs();
            r.ax = 0x3D00;
            r.data = reinterpret_cast<uint8_t*>(const_cast<char*>(name.c_str()));
            Interrupt(0x21, r);
            const uint16_t h = r.ax;
            // Three seeks find the size and restore the position: by 0 from the current place, by
            // 0 from the end, then back to pos[0] from the start. For a 4096-byte file just
            // opened, pos is 0, 4096, 0. Offsets go in as CX:DX and positions come back as DX:AX.
            uint32_t pos[3];
            for (int i = 0; i < 3; ++i) {
                r = Regs();
                r.ax = static_cast<uint16_t>(0x4200 | (i == 0 ? 1 : i == 1 ? 2 : 0));
                r.bx = h;
                if (i == 2) {
                    r.cx = static_cast<uint16_t>(pos[0] >> 16);
                    r.dx = static_cast<uint16_t>(pos[0]);
                }
                Interrupt(0x21, r);
                pos[i] = static_cast<uint32_t>(r.dx) << 16 | r.ax;
            }
            r = Regs();
            r.ax = 0x4200;
            r.bx = h;
            // 4096 - 128 gives offset 3968. The subtraction is unsigned, so files under 128 bytes
            // would wrap round; the fixture's size rules that out.
            r.cx = static_cast<uint16_t>((pos[1] - 128) >> 16);
            r.dx = static_cast<uint16_t>(pos[1] - 128);
            Interrupt(0x21, r);
            r = Regs();
            r.ax = 0x3F00;
            r.bx = h;
            r.cx = 128;
            r.data = record;
            Interrupt(0x21, r);
            if (r.cf || r.ax != 128) state.SkipWithError("a read failed");
            r = Regs();
            r.ax = 0x3E00;
            r.bx = h;
            Interrupt(0x21, r);
        }
        benchmark::DoNotOptimize(record);
    }
    state.counters["files"] = static_cast<double>(names.size());
}
BENCHMARK(BM_Sauce300)->Arg(Cold)->Arg(Settled)->Arg(JustChanged)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFile(benchmark::State& state) {
    const uint16_t chunk = static_cast<uint16_t>(state.range(0));
    constexpr int kBytes = 64 << 20;
    // An empty directory; the one file is added below, and its temporary stream is closed at the
    // end of that statement, before any read.
    Fixture f(0, 0);
    std::ofstream(f.dir / "BIG.BIN", std::ios::binary) << std::string(kBytes, 'x');
    std::vector<uint8_t> buf(chunk);
    char name[] = "BIG.BIN";
    for (auto _ : state) {
        Regs r;
        r.ax = 0x3D00;
        r.data = reinterpret_cast<uint8_t*>(name);
        Interrupt(0x21, r);
        const uint16_t h = r.ax;
        // A short read ends the loop. In calls of 1000 the 67,108,864 bytes take 67,108 full reads
        // and one of 864; in calls of 10000, 6,710 and one of 8,864.
        do {
            r = Regs();
            r.ax = 0x3F00;
            r.bx = h;
            r.cx = chunk;
            r.data = buf.data();
            Interrupt(0x21, r);
        } while (!r.cf && r.ax == chunk);
        r = Regs();
        r.ax = 0x3E00;
        r.bx = h;
        Interrupt(0x21, r);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_ReadWholeFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
