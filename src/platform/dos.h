// DOS file services over the host file system (inside the platform).
#pragma once

#include "platform/pc.h"

// Power-on: drive C: mapped to Settings().drive_root, the current directory
// from Settings().start_dir or the working directory, no open handles.
void DosReset();
// INT 21h functions other than 25h, 35h and 4Ch (which the PC itself serves):
// 0Eh, 19h, 1Ah, 29h, 3Bh, 3Dh, 3Eh, 3Fh, 42h, 47h, 4Eh, 4Fh.
void DosService(Regs& r);
