// What both loader fuzz targets share: the input bytes become a file on a
// temporary drive C:, one loader reads it on a fresh PC, and the store it
// leaves is checked.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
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
        for (int b = 1; b <= 4; ++b)
            for (uint32_t i = 0; i < StoreBlockSize; ++i) LineStore[b][i] = static_cast<uint8_t>(i * 7 + b);
        load(Text<255>(name));
        if (LineCount < 0) {
            std::fprintf(stderr, "LineCount %d\n", LineCount);
            abort();
        }
        for (int b = 1; b <= 4; ++b)
            for (uint32_t i = 40000; i < StoreBlockSize; ++i)
                if (LineStore[b][i] != 0) {
                    std::fprintf(stderr, "block %d byte %u is %u\n", b, i, LineStore[b][i]);
                    abort();
                }
        FreeStore();
    });
}
