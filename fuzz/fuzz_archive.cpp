// Fuzzes archive files seen as directories: whatever bytes a file holds, it
// is a file or a directory; inside, every name is a distinct 8.3 name after
// "." and "..", every member opens and reads to exactly its listed size within
// the member limit, all of them together within the archive's limit, and
// nothing appears on the host beside the file itself.
#include <dirent.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "platform/dos_names.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

// Four members at the full 1 MiB already use up the 4 MiB total.
constexpr uint32_t kMemberLimit = 1u << 20;
constexpr uint32_t kTotalLimit = 4u << 20;

std::string Root() {
    // Runs once per process: every input reuses the same directory and limits. mkdtemp writes the
    // final name into its argument, so the template must be a writable array.
    static const std::string root = [] {
        char tmpl[] = "/tmp/tarn-fuzz-archive-XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        Settings().drive_root = dir;
        Settings().start_dir = dir;
        Settings().archive_member_bytes = kMemberLimit;
        Settings().archive_total_bytes = kTotalLimit;
        return dir;
    }();
    return root;
}

void Check(bool ok) {
    // A trap does not depend on NDEBUG, and libFuzzer reports it as a crash with the input kept.
    if (!ok) __builtin_trap();
}

Regs Call(uint16_t ax, const std::string& text, uint16_t cx = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    // Only the pointer is passed, so `text` must outlive the interrupt; a temporary argument does,
    // until the caller's full expression ends.
    r.data = reinterpret_cast<uint8_t*>(const_cast<char*>(text.c_str()));
    Interrupt(0x21, r);
    return r;
}

uint64_t ReadWhole(const std::string& path) {
    Regs r = Call(0x3D00, path);
    Check(!r.cf);
    const uint16_t h = r.ax;
    // 65535 is the largest count CX can hold. A 1 MiB member takes 16 full reads, one of 16 bytes,
    // and a last one returning 0 that ends the loop.
    static uint8_t buf[65535];
    uint64_t total = 0;
    for (;;) {
        r = Regs();
        r.ax = 0x3F00;
        r.bx = h;
        r.cx = sizeof buf;
        r.data = buf;
        Interrupt(0x21, r);
        Check(!r.cf);
        if (r.ax == 0) break;
        total += r.ax;
    }
    r = Regs();
    r.ax = 0x3E00;
    r.bx = h;
    Interrupt(0x21, r);
    return total;
}

struct Found {
    std::string name;
    uint8_t attr;
    uint32_t size;
};

std::vector<Found> List(const std::string& dir) {
    // One buffer serves every search, and find-next continues from what it holds. The loop below
    // therefore finishes before Walk() descends and lists again.
    static uint8_t dta[43];
    Regs r;
    r.ax = 0x1A00;
    r.data = dta;
    Interrupt(0x21, r);
    std::vector<Found> found;
    // Mask 16h adds hidden, system and directory entries to the plain files.
    r = Call(0x4E00, dir + "\\*.*", 0x16);
    while (!r.cf) {
        found.push_back({reinterpret_cast<char*>(dta + 0x1E), dta[0x15],
                         static_cast<uint32_t>(dta[0x1A] | dta[0x1B] << 8 | dta[0x1C] << 16) |
                             static_cast<uint32_t>(dta[0x1D]) << 24});
        r = Regs();
        r.ax = 0x4F00;
        Interrupt(0x21, r);
    }
    return found;
}

// Walks one directory of the archive; paths past DOS's 128 bytes are not
// followed.
void Walk(const std::string& dir, uint64_t& total) {
    const std::vector<Found> found = List(dir);
    Check(found.size() >= 2 && found[0].name == "." && found[1].name == "..");
    std::set<std::string> names;
    for (size_t i = 2; i < found.size(); ++i) {
        const Found& f = found[i];
        Name83 packed;
        // Packing and unpacking must give back the same text, so a name that is merely convertible
        // to 8.3 fails.
        Check(PackName(f.name.data(), f.name.size(), packed) && ShownName(packed) == f.name);
        Check(names.insert(f.name).second);
        // Hidden (02h) is the one extra bit tolerated: 12h and 22h pass, 21h traps.
        Check((f.attr & ~0x02) == 0x10 || (f.attr & ~0x02) == 0x20);
        const std::string path = dir + "\\" + f.name;
        // The 4 leaves room for the "\*.*" that List() appends: a path of 124 characters is
        // followed, one of 125 is skipped and left out of `total`. This also bounds the recursion.
        if (path.size() + 4 > 128) continue;
        if (f.attr & 0x10) {
            Check(f.size == 0);
            Walk(path, total);
        } else {
            Check(f.size <= kMemberLimit);
            Check(ReadWhole(path) == f.size);
            total += f.size;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The settings must be in place before PcReset() and the first listing.
    const std::string root = Root();
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // DOS looks.
    std::ofstream(root + "/F.ZIP", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    PcReset();
    const std::vector<Found> top = List("");
    Check(top.size() == 1 && top[0].name == "F.ZIP");
    if (top[0].attr == 0x10) {
        uint64_t total = 0;
        Walk("F.ZIP", total);
        Check(total <= kTotalLimit);
        Check(!Call(0x3B00, "F.ZIP").cf);
        Check(!Call(0x3B00, "..").cf);
    } else {
        Check(top[0].attr == 0x20 && top[0].size == size);
    }
    // Counted through the host's own calls, so files DOS would not list are caught too.
    DIR* d = opendir(root.c_str());
    int entries = 0;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
    closedir(d);
    Check(entries == 1);
    return 0;
}
