// libFuzzer target: any bytes through the ANSI loader, in bulk and byte by byte.
#include "document/ansi_loader.h"
#include "fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLoad(data, size, "FUZZ.ANS", LoadAnsi, LoadAnsiByteByByte);
    return 0;
}
