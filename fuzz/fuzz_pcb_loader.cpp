// libFuzzer target: any bytes through the PCB loader, in bulk and byte by byte.
#include "document/pcb_loader.h"
#include "fuzz_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzLoad(data, size, "FUZZ.PCB", LoadPcb, LoadPcbByteByByte);
    return 0;
}
