// A record of what the program asked of the machine, for tests that check the
// order and the arguments of port writes, interrupt calls and the interrupt flag.
#pragma once

#include <cstdint>
#include <vector>

struct TraceEntry {
    enum Kind : uint8_t { PortOutByte, PortOutWord, PortInByte, Int, Cli, Sti } kind;
    uint16_t where;  // port, or interrupt number
    uint16_t value;  // value written or read, or AX of the interrupt call
    friend bool operator==(const TraceEntry&, const TraceEntry&) = default;
};

void TraceStart();
std::vector<TraceEntry> TraceStop();
