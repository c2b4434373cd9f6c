// The ANSI interpreter: characters, cursor moves and colour sequences of a file
// into the line store, with the parameter helpers it splits sequences with.
#pragma once

#include <cstdint>

#include "platform/text.h"

// The characters that end a sequence; the first one after an escape ends it.
constexpr uint8_t SequenceEnders[16] = {14,  '@', 'A', 'B', 'C', 'D', 'H', 'J',
                                        'K', 'f', 'h', 'l', 'm', 'p', 's', 'u'};
// ANSI colour number to PC colour number.
constexpr int16_t AnsiColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Clears the store and interprets the named file into it in chunks of 10000
// bytes; LineCount holds the last counted row. A failed open ends the program
// with the DOS error code.
void LoadAnsi(const Text<255>& name);
// The same load with every byte through the one-byte rule that LoadAnsi takes
// whole runs of bytes past: what tests and fuzzing hold LoadAnsi to.
void LoadAnsiByteByByte(const Text<255>& name);

int16_t CountSemicolons(const uint8_t* chars, int count);
inline int16_t CountSemicolons(const Text<255>& text) { return CountSemicolons(text.ch, text.len); }
// The k-th parameter of a list that ends with its command character.
int16_t NthParam(const uint8_t* chars, int count, int16_t k);
inline int16_t NthParam(const Text<255>& text, int16_t k) { return NthParam(text.ch, text.len, k); }
// The number of one parameter: optional leading blanks and sign, then decimal
// digits within 32-bit signed range or "$" and hex digits within 32 bits; the
// low 16 bits of the value. Anything else is 0.
int16_t ParamNumber(const uint8_t* chars, int count);
