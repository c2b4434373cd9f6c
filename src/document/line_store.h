// The document store: 1000 lines of 80 cells in four 64001-byte heap blocks,
// the text cursor the loaders share, the chunked reading loop and the spinner.
#pragma once

#include <cstdint>

#include "platform/text.h"

constexpr uint16_t StoreBlockSize = 64001;
constexpr int StoreLinesPerBlock = 250;
constexpr int StoreLineBytes = 160;

extern uint8_t* LineStore[5];  // blocks 1 to 4; entry 0 is unused
extern int16_t LineCount;

void AllocStore();
void FreeStore();
void ClearStore();
void PutCell(uint8_t ch, int16_t row, int16_t column, int16_t attribute);

// Start of stored line L (0..999) inside its block.
inline uint8_t* StoreLine(int16_t line) {
    return LineStore[line / StoreLinesPerBlock + 1] + (line % StoreLinesPerBlock) * StoreLineBytes;
}
