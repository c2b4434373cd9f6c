// The run-time library's text console on the emulated 80x25 colour text screen.
// Positions count from 1. Writes go to text memory at B800h in the current
// attribute; key reads go through INT 16h. Ctrl+Break noted by the BIOS ends the
// program (^C, line end, exit code 255) at the next key read or text write.
#pragma once

#include <cstdint>

#include "platform/text.h"

void ConsoleStart();  // mode check, attribute from the cell at the cursor
void ClearScreen();
void SetTextColor(uint8_t colour);       // attribute := (attribute AND 70h) OR colour
void SetTextBackground(uint8_t colour);  // attribute bits 4-6 := colour
uint8_t TextAttribute();
void MoveCursor(int16_t column, int16_t row);
int16_t CursorColumn();
int16_t CursorRow();
void WriteChar(uint8_t ch);
void WriteText(const uint8_t* chars, int count);
template <int Max>
void WriteText(const Text<Max>& t) {
    WriteText(t.ch, t.len);
}
void WriteText(const char* s);
// Every byte as its glyph, control characters included: for text that comes
// from a file's data and must keep exactly its cells.
void WriteGlyphs(const uint8_t* chars, int count);
template <int Max>
void WriteGlyphs(const Text<Max>& t) {
    WriteGlyphs(t.ch, t.len);
}
void EndLine();  // carriage return and line feed
void WaitMs(uint16_t ms);
bool KeyWaiting();
uint8_t ReadKey();
