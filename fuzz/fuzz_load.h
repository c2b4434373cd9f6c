// What both loader fuzz targets share: the input bytes become a file on a
// temporary drive C:, the loader reads it in bulk and byte by byte on a fresh
// PC each time, and the two results must agree to the byte: the store,
// LineCount, the cursor and the spinner's cell; the store's tails stay zero.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

struct FuzzOutcome {
    bool loaded = false;  // false when the load ended the program (a file DOS cannot open)
    std::vector<uint8_t> store;
    int16_t lineCount = 0;
    TextCursor cursor;
    uint8_t spinner[2] = {};
};

inline FuzzOutcome FuzzRun(const char* name, void (*load)(const Text<255>&), int16_t firstRow) {
    FuzzOutcome out;
    HeadlessHost host;
    host.Ms(1 << 30);
    RunPc(host, [&] {
        AllocStore();
        // The store starts dirty, as it does after an earlier load.
        for (int b = 1; b <= 4; ++b) std::memset(LineStore[b], 0xA5, StoreBlockSize);
        StoreFirstRow = firstRow;
        load(Text<255>(name));
        out.loaded = true;
        out.lineCount = LineCount;
        out.cursor = Cursor;
        for (int b = 1; b <= 4; ++b)
            out.store.insert(out.store.end(), LineStore[b], LineStore[b] + StoreBlockSize);
        out.spinner[0] = ReadByte(0xB800, 23 * 160);
        out.spinner[1] = ReadByte(0xB800, 23 * 160 + 1);
        FreeStore();
    });
    return out;
}

inline void FuzzLoad(const uint8_t* data, size_t size, const char* name, void (*load)(const Text<255>&),
                     void (*byteByByte)(const Text<255>&)) {
    static const std::string dir = [] {
        char templ[] = "/tmp/tarn_fuzz_XXXXXX";
        std::string d = mkdtemp(templ);
        Settings().drive_root = d;
        Settings().start_dir = d;
        return d;
    }();
    std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // The first byte, when there is one, also picks a window of the store.
    const int16_t firstRow = size > 0 && data[0] % 4 == 0 ? static_cast<int16_t>(data[0] * 8 + 1) : 1;
    const FuzzOutcome bulk = FuzzRun(name, load, firstRow);
    const FuzzOutcome ref = FuzzRun(name, byteByByte, firstRow);
    StoreFirstRow = 1;
    if (bulk.loaded != ref.loaded) {
        std::fprintf(stderr, "only one of the bulk and byte-by-byte loads ended the program\n");
        abort();
    }
    if (!bulk.loaded) return;
    if (bulk.lineCount < 0) {
        std::fprintf(stderr, "LineCount %d\n", bulk.lineCount);
        abort();
    }
    for (int b = 0; b < 4; ++b)
        for (size_t i = 40000; i < StoreBlockSize; ++i)
            if (bulk.store[b * StoreBlockSize + i] != 0) {
                std::fprintf(stderr, "block %d is not zero from 40000 on\n", b + 1);
                abort();
            }
    if (bulk.store != ref.store || bulk.lineCount != ref.lineCount || bulk.cursor.row != ref.cursor.row ||
        bulk.cursor.column != ref.cursor.column || bulk.cursor.attribute != ref.cursor.attribute ||
        std::memcmp(bulk.spinner, ref.spinner, 2) != 0) {
        std::fprintf(stderr,
                     "bulk load differs from the byte-by-byte load: LineCount %d/%d, cursor %d,%d/%d,%d\n",
                     bulk.lineCount, ref.lineCount, bulk.cursor.row, bulk.cursor.column, ref.cursor.row,
                     ref.cursor.column);
        abort();
    }
}
