// I/O ports of the PC, dispatched to the VGA, the keyboard controller and the
// interrupt controller, and the trace of what the program asked of them.
#include <vector>

#include "platform/machine.h"
#include "platform/trace.h"

namespace {

bool Tracing = false;
std::vector<TraceEntry> TraceLog;

// Drops the entry unless a trace is running, so callers can record unconditionally.
inline void Record(TraceEntry::Kind kind, uint16_t where, uint16_t value) {
    if (Tracing) TraceLog.push_back({kind, where, value});
}

bool IsVgaPort(uint16_t port) {
    return port == 0x3C4 || port == 0x3C5 || port == 0x3CE || port == 0x3CF || port == 0x3DA;
}

void PortWrite(uint16_t port, uint8_t value) {
    // Set even when no device below takes the port, so every port write counts as activity to the
    // polling rule.
    Touched = true;
    if (IsVgaPort(port)) {
        VgaPortWrite(port, value);
    } else if (port == 0x20 || port == 0x60 || port == 0x61) {
        KeyboardPortWrite(port, value);
    }
}

}  // namespace

void TraceStart() {
    TraceLog.clear();
    Tracing = true;
}

std::vector<TraceEntry> TraceStop() {
    Tracing = false;
    std::vector<TraceEntry> out;
    // The swap hands the entries over and leaves the log empty.
    out.swap(TraceLog);
    return out;
}

void TraceInterrupt(uint8_t n, uint16_t ax) {
    Record(TraceEntry::Int, n, ax);
}

void TraceFlag(bool enable) {
    Record(enable ? TraceEntry::Sti : TraceEntry::Cli, 0, 0);
}

uint8_t PortIn(uint16_t port) {
    uint8_t value = 0xFF;
    if (IsVgaPort(port)) {
        value = VgaPortRead(port);
    } else if (port == 0x20 || port == 0x60 || port == 0x61) {
        value = KeyboardPortRead(port);
    }
    // Recorded after the read, because the entry holds the answer; a port that no branch takes
    // answers FFh.
    Record(TraceEntry::PortInByte, port, value);
    return value;
}

void PortOut(uint16_t port, uint8_t value) {
    Record(TraceEntry::PortOutByte, port, value);
    PortWrite(port, value);
}

void PortOutWord(uint16_t port, uint16_t value) {
    Record(TraceEntry::PortOutWord, port, value);
    // The low byte must go first, as it selects the register: 0F02h to 3C4h writes 02h to 3C4h,
    // then 0Fh to 3C5h. PortWrite records nothing, so the word stays one trace entry.
    PortWrite(port, static_cast<uint8_t>(value));
    PortWrite(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}
