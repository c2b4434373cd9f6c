// DOS file services over the host file system: entry points. The services
// themselves are being filled in; until then every call reports DOS error 1
// (invalid function), which the program treats as a failed call.
#include "platform/dos.h"

void DosReset() {}

void DosService(Regs& r) {
    r.cf = true;
    r.ax = 1;
}
