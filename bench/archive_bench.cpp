// Art packs: going into an archive of 300 art files with SAUCE records and
// building the browser's listing there (every record read), with the
// archive's table made anew (cold) or kept from before (warm), with member
// contents kept in memory or not (then the records come from the members'
// tails); packs of ZIP and solid 7z with members of 16 KB and 64 KB (19 MB in
// all). Opening and reading one member against a host file of its size. And
// going into a small archive that expands past the 256 MB limit. A folder of
// 300 links to one ZIP of 50,000 members: listing it, and going into one.
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "browser/listing.h"
#include "host/headless/headless_host.h"
#include "platform/dos.h"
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

// Art-like bytes: colour changes and runs of block characters, compressing
// about as well as real ANSI art does.
std::string Art(int seed, size_t bytes) {
    std::string s;
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 16; };
    static const char blocks[] = "\xdb\xdc\xdf\xb0\xb1\xb2 ";
    while (s.size() < bytes) {
        s += "\x1b[" + std::to_string(30 + next() % 8) + ";" + std::to_string(40 + next() % 8) + "m";
        s.append(1 + next() % 6, blocks[next() % 7]);
        if (next() % 20 == 0) s += "\r\n";
    }
    s.resize(bytes);
    return s;
}

la_ssize_t Append(archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
}

// An archive of files in a libarchive write format.
std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& files, const char* format) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, format);
    archive_write_set_bytes_in_last_block(a, 1);  // no padding after the archive
    archive_write_open(a, &out, nullptr, Append, nullptr);
    for (const auto& [name, data] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_mtime(e, 1000000000, 0);
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

struct Pack {
    fs::path dir;
    std::string art0;  // the first member, for the open benchmark
    const char* file;  // PACK.ZIP or PACK.7Z
    Pack(const char* format, size_t memberBytes) : file(std::strcmp(format, "7zip") == 0 ? "PACK.7Z" : "PACK.ZIP") {
        char tmpl[] = "/tmp/tarn-bench-archive-XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<std::pair<std::string, std::string>> members;
        static const char* const ext[] = {"ANS", "ASC", "TXT", "PCX", "PCB"};
        char name[40];
        for (int i = 0; i < 300; ++i) {
            std::snprintf(name, sizeof name, "Artist %03d - piece.%s", i, ext[i % 5]);
            members.emplace_back(name, Art(i, memberBytes) + '\x1a' + Record(i));
        }
        art0 = members[0].second;
        std::ofstream(dir / file, std::ios::binary) << MakeArchive(members, format);
        std::ofstream(dir / "HOST.ANS", std::ios::binary) << art0;
        Settings().drive_root = dir.string();
        Settings().start_dir = dir.string();
    }
    ~Pack() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void ChangeDir(const char* path) {
    Regs r;
    r.ax = 0x3B00;
    r.data = reinterpret_cast<uint8_t*>(const_cast<char*>(path));
    Interrupt(0x21, r);
}

const char* const kFormats[] = {"zip", "7zip"};

// range(0): format, range(1): member KB, range(2): 1 when the table is
// kept, range(3): 1 when member contents are kept (the default budget).
void EnterAndList(benchmark::State& state) {
    const char* format = kFormats[state.range(0)];
    const bool warm = state.range(2) == 1;
    Pack pack(format, static_cast<size_t>(state.range(1)) << 10);
    Settings().archive_kept_bytes = state.range(3) == 1 ? PcSettings().archive_kept_bytes : 0;
    HeadlessHost host;
    host.Ms(1 << 30);
    RunPc(host, [&] {
        ChangeDir(pack.file);
        BuildListing();
        ChangeDir("..");
        for (auto _ : state) {
            if (!warm) {
                state.PauseTiming();
                DosReset();  // no table of the archive (nor of the host directory)
                state.ResumeTiming();
            }
            ChangeDir(pack.file);
            BuildListing();
            ChangeDir("..");
        }
    });
    Settings().archive_kept_bytes = PcSettings().archive_kept_bytes;
    state.SetLabel(format);
    state.counters["entries"] = EntryCount;
    // [-C-], "." and ".." and the first 297 members fill the listing's 300.
    if (EntryCount != 300 || EntryKind[300] != KindFile) state.SkipWithError("the listing is not the pack's");
}
BENCHMARK(EnterAndList)
    ->ArgsProduct({{0, 1}, {16, 64}, {0, 1}, {0, 1}})
    ->ArgNames({"format", "KB", "warm", "kept"})
    ->Unit(benchmark::kMillisecond);

// Open, read 64 KB at a time to the end, close: a member once its archive is
// listed, and the same bytes as a host file. range(0): 0 host, 1 member, 2
// member not kept (read from the archive at its first read), of the first and
// of the last members of a 300-member ZIP (range(1): 0 first, 1 last).
void OpenAndRead(benchmark::State& state) {
    Pack pack("zip", 16 << 10);
    const bool member = state.range(0) >= 1;
    if (state.range(0) == 2) Settings().archive_kept_bytes = 0;
    Settings().drive_root = pack.dir.string();
    PcReset();
    ChangeDir(pack.file);  // listed: the table is made
    const char* name = !member ? "..\\HOST.ANS" : state.range(1) == 0 ? "ARTIST~1.ANS" : "ARTIS~60.PCB";
    static uint8_t buf[65535];
    size_t total = 0;
    for (auto _ : state) {
        Regs r;
        r.ax = 0x3D00;
        r.data = reinterpret_cast<uint8_t*>(const_cast<char*>(name));
        Interrupt(0x21, r);
        if (r.cf) {
            state.SkipWithError("open failed");
            break;
        }
        const uint16_t h = r.ax;
        total = 0;
        for (;;) {
            r = Regs();
            r.ax = 0x3F00;
            r.bx = h;
            r.cx = sizeof buf;
            r.data = buf;
            Interrupt(0x21, r);
            if (r.cf || r.ax == 0) break;
            total += r.ax;
        }
        r = Regs();
        r.ax = 0x3E00;
        r.bx = h;
        Interrupt(0x21, r);
    }
    Settings().archive_kept_bytes = PcSettings().archive_kept_bytes;
    if (total != pack.art0.size()) state.SkipWithError("wrong size read");
    state.SetLabel(!member ? "host file" : state.range(0) == 1 ? "member" : "member not kept");
}
BENCHMARK(OpenAndRead)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 1})->Unit(benchmark::kMicrosecond);

// Five members of 60 MB of zeros in a ZIP of about 300 KB: going in reads up
// to the 256 MB limit.
void EnterBomb(benchmark::State& state) {
    char tmpl[] = "/tmp/tarn-bench-archive-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const std::string zeros(60u << 20, '\0');
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 5; ++i) members.emplace_back("ZERO" + std::to_string(i) + ".BIN", zeros);
    const std::string zip = MakeArchive(members, "zip");
    std::ofstream(dir / "BOMB.ZIP", std::ios::binary) << zip;
    Settings().drive_root = dir.string();
    Settings().start_dir = dir.string();
    PcReset();
    for (auto _ : state) {
        state.PauseTiming();
        DosReset();
        state.ResumeTiming();
        ChangeDir("BOMB.ZIP");
    }
    state.counters["zip_KB"] = static_cast<double>(zip.size() >> 10);
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(EnterBomb)->Unit(benchmark::kMillisecond);

// A directory of 300 links to one ZIP of 50,000 small members (as a
// collection linked into many folders would be): building the browser's
// listing there, and going into one of the links and listing that, each with
// no table yet (power-on before every run).
struct LinkedPack {
    fs::path dir;
    LinkedPack() {
        char tmpl[] = "/tmp/tarn-bench-archive-XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<std::pair<std::string, std::string>> members;
        char name[40];
        for (int i = 0; i < 50000; ++i) {
            std::snprintf(name, sizeof name, "group%02d/piece%05d.ans", i / 1000, i);
            members.emplace_back(name, "art");
        }
        std::ofstream(dir / "BIG.ZIP", std::ios::binary) << MakeArchive(members, "zip");
        fs::create_directory(dir / "LINKS");
        for (int i = 0; i < 300; ++i) {
            std::snprintf(name, sizeof name, "pack%03d.zip", i);
            fs::create_symlink("../BIG.ZIP", dir / "LINKS" / name);
        }
        // Unchanged for an hour, as such a folder is.
        const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        utimensat(AT_FDCWD, (dir / "LINKS").c_str(), old, 0);
        Settings().drive_root = dir.string();
        Settings().start_dir = (dir / "LINKS").string();
    }
    ~LinkedPack() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// range(0): 0 lists the folder of links, 1 goes into one and lists it.
void LinksToABigPack(benchmark::State& state) {
    LinkedPack pack;
    const bool enter = state.range(0) == 1;
    HeadlessHost host;
    host.Ms(1 << 30);
    RunPc(host, [&] {
        for (auto _ : state) {
            state.PauseTiming();
            DosReset();
            state.ResumeTiming();
            if (enter) ChangeDir("PACK000.ZIP");
            BuildListing();
        }
    });
    state.SetLabel(enter ? "enter one" : "list the links");
    state.counters["entries"] = EntryCount;
    // [-C-], "." and ".." and the first 297 links fill the listing's 300;
    // inside, they are followed by the pack's 50 folders.
    if (EntryCount != (enter ? 53 : 300)) state.SkipWithError("the listing is not the expected one");
}
BENCHMARK(LinksToABigPack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
