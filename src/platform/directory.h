// The run-time library's directory routines over INT 21h.
#pragma once

#include "platform/text.h"

// A path that starts with a drive letter and ":" first selects that drive
// (INT 21h AH=0Eh) and checks that it became current (AH=19h), else run-time
// error 15; the rest of the path, when there is more than "X:", then goes to
// AH=3Bh, whose failure is the run-time error of its DOS code.
void ChangeDir(const Text<255>& path);

// "C:\" followed by the current directory of the current drive (AH=19h, then
// AH=47h); only "C:\" when DOS cannot say.
Text<255> CurrentDir();
