// The SAUCE reader: the last 128 bytes of a listed file, the identification
// test and the title and author fields of the record.
#pragma once

#include <cstdint>

#include "platform/text.h"

// The last 128 bytes of the file last examined.
extern uint8_t SauceRecord[128];

// Fills SauceRecord from the named file (relative to the current directory)
// when it is longer than 128 bytes; otherwise writes "FOUT!" over bytes 0-4 so
// that the identification fails. A file that cannot be opened or fully read is
// marked the same way: it shows as a file without a record.
void ReadSauce(const Text<255>& name);

// Bytes 0-4 are "SAUCE", byte for byte.
bool SauceIdentified();
// The 35-byte title (bytes 7-41) and 20-byte author (bytes 42-61), as stored.
Text<35> SauceTitle();
Text<20> SauceAuthor();
