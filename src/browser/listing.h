// The directory listing behind the browser: drives, plain subdirectories and
// the files matching the art masks, sorted, with name, title and author columns.
#pragma once

#include <cstdint>

#include "platform/text.h"

constexpr int ListingSize = 300;

constexpr uint8_t KindDrive = 95;
constexpr uint8_t KindDirectory = 16;  // the directory search's attribute mask
constexpr uint8_t KindFile = 63;       // the file search's attribute mask

// Positions 1 to 300; position 0 is never used.
extern Text<12> EntryName[ListingSize + 1];
extern Text<16> EntryTitle[ListingSize + 1];
extern Text<14> EntryAuthor[ListingSize + 1];
extern uint8_t EntryKind[ListingSize + 1];
extern int16_t EntryCount;

extern const Text<5> FileMasks[5];

// Rebuilds the listing for the current directory of the current drive and
// writes the directory line, centred, on row 1.
void BuildListing();
// The valid drive letters, in alphabetical order.
Text<26> ListDrives();
// A listed name without the blanks that fill it to 12 characters: the
// characters before the first blank, the whole name when it has none.
Text<255> BareName(const Text<12>& name);
