// The browser screen: the title picture, the listing in its frame, the view
// mode status line and the keys that walk the list, change directory or drive
// and choose a file.
#pragma once

#include <cstdint>

#include "platform/text.h"

// Names of the view modes, indexed by VideoMode 1 to 3.
extern const Text<10> ModeNames[4];

// Rows 1 to 23 of the text screen from TitleScreen, in one block move.
void ShowTitleScreen();

// Walks the listing from the given position until Enter or Esc. Returns the
// empty text (Esc), "*" (a directory or drive was entered; both positions 1)
// or the 12-character name of the chosen file.
Text<255> RunBrowser(int16_t& ListCursor, int16_t& ListTop);
