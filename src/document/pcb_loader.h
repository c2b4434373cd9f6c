// The PCBoard interpreter: text with "@X" colour codes into the line store.
#pragma once

#include <cstdint>

#include "platform/text.h"

// Clears the store and interprets the named file into it in chunks of 1000
// bytes. A failed open shows at the first read, as run-time error 103.
void LoadPcb(const Text<255>& name);
// The same load with every byte through the one-byte rule that LoadPcb takes
// whole runs of bytes past: what tests and fuzzing hold LoadPcb to.
void LoadPcbByteByByte(const Text<255>& name);

// A code's digit: c - 55 from "A" on, c - 48 below it, modulo 256.
inline uint8_t HexDigit(uint8_t c) { return static_cast<uint8_t>(c >= 'A' ? c - 55 : c - 48); }
