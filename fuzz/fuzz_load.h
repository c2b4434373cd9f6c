// What both loader fuzz targets share: the input bytes become a file on a
// temporary drive C:, one loader reads it on a fresh PC, and the store it
// leaves is checked.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

inline void FuzzLoad(const uint8_t* data, size_t size, const char* name, void (*load)(const Text<255>&)) {
    static const std::string dir = [] {
        char templ[] = "/tmp/tarn_fuzz_XXXXXX";
        std::string d = mkdtemp(templ);
        Settings().drive_root = d;
        Settings().start_dir = d;
        return d;
    }();
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    HeadlessHost host;
    host.Ms(1 << 30);
    RunPc(host, [&] {
        AllocStore();
        // The store starts dirty, as it does after an earlier load.
        for (int b = 1; b <= 4; ++b) std::memset(LineStore[b], 0xA5, StoreBlockSize);
        load(Text<255>(name));
        if (LineCount < 0) {
            std::fprintf(stderr, "LineCount %d\n", LineCount);
            abort();
        }
        static const uint8_t zeros[StoreBlockSize - 40000] = {};
        for (int b = 1; b <= 4; ++b)
            if (std::memcmp(LineStore[b] + 40000, zeros, sizeof zeros) != 0) {
                std::fprintf(stderr, "block %d is not zero from 40000 on\n", b);
                abort();
            }
        FreeStore();
    });
}
