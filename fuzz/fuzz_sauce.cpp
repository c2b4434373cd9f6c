// Fuzzes the SAUCE reader and the listing's column filling with arbitrary
// file contents: whatever a file ends with, its entry's columns are exactly
// 12, 16 and 14 bytes, they show the record's fields only when the last 128
// bytes are a record, and nothing else of the listing or the screen changes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "browser/listing.h"
#include "browser/sauce.h"
#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

std::string Root() {
    static const std::string root = [] {
        char tmpl[] = "/tmp/tarn-fuzz-sauce-XXXXXX";
        const std::string dir = mkdtemp(tmpl);
        Settings().drive_root = dir;
        Settings().start_dir = dir;
        return dir;
    }();
    return root;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string root = Root();
    std::ofstream(root + "/F.ANS", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                             static_cast<std::streamsize>(size));
    HeadlessHost host;
    host.Ms(1 << 30);
    static uint8_t before[4000], after[4000];
    RunPc(host, [] {
        MoveFromMemory(before, 0xB800, 160, sizeof before - 160);
        BuildListing();
        MoveFromMemory(after, 0xB800, 160, sizeof after - 160);
    });
    // Rows 2 to 25 are the browser's; the listing writes only the directory line.
    Check(std::memcmp(before, after, sizeof before - 160) == 0);
    // Whatever its bytes, F.ANS is a file: only names of archives are looked into.
    const int file = 2;
    Check(EntryCount == file);
    Check(EntryKind[file] == KindFile);
    for (int i = 1; i <= EntryCount; ++i)
        Check(EntryName[i].len == 12 && EntryTitle[i].len == 16 && EntryAuthor[i].len == 14);
    for (int i = file + 1; i <= ListingSize; ++i)
        Check(EntryName[i].Empty() && EntryTitle[i].Empty() && EntryAuthor[i].Empty() && EntryKind[i] == 0);
    const uint8_t* tail = size > 128 ? data + size - 128 : nullptr;
    const bool record = tail && std::memcmp(tail, "SAUCE", 5) == 0;
    for (int k = 0; k < 16; ++k) Check(EntryTitle[file].ch[k] == (record ? tail[7 + k] : ' '));
    for (int k = 0; k < 14; ++k) Check(EntryAuthor[file].ch[k] == (record ? tail[42 + k] : ' '));
    Check(tail ? std::memcmp(SauceRecord, tail, 128) == 0 : std::memcmp(SauceRecord, "FOUT!", 5) == 0);
    return 0;
}
