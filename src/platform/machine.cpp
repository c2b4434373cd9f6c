// The PC as a whole: settings, power-on, software interrupt dispatch, and the
// one end path (normal end, run-time error, Ctrl+Break, closed window) that
// RunPc catches so the host is always restored.
#include <cstdio>

#include "platform/dos.h"
#include "platform/machine.h"

namespace {

Host* RunningHost = nullptr;

// Where the run-time library reports its errors from.
const char ErrorAddress[] = "0001:0A7C";

}  // namespace

PcSettings& Settings() {
    static PcSettings settings;
    return settings;
}

Host* CurrentHost() {
    return RunningHost;
}

void PcReset() {
    ClockReset(RunningHost != nullptr ? RunningHost->NowUs() : 0);
    VgaResetRegisters();
    KeyboardReset();
    BiosReset();
    HeapReset();
    ConsoleReset();
    ServiceReset();
    DosReset();
    Touched = false;
    VideoDirty = true;
}

int RunPc(Host& host, const std::function<void()>& program) {
    RunningHost = &host;
    int code = 0;
    try {
        PcReset();
        program();
    } catch (const ProgramEnd& end) {
        code = end.code;
    } catch (...) {
        HeapReset();
        host.Restore();
        RunningHost = nullptr;
        throw;
    }
    // An ended program's memory goes back to DOS, whatever it still held.
    HeapReset();
    host.Restore();
    RunningHost = nullptr;
    return code;
}

void EndProgram(int code) {
    throw ProgramEnd{code};
}

void RunError(int code) {
    char report[64];
    std::snprintf(report, sizeof report, "Runtime error %d at %s.", code, ErrorAddress);
    if (VgaCard.mode == 0x03) {
        ConsoleWriteRaw(report);
        ConsoleWriteRaw("\r\n");
    }
    std::fprintf(stderr, "%s\n", report);
    std::fflush(stderr);
    throw ProgramEnd{code};
}

void Interrupt(uint8_t n, Regs& r) {
    TraceInterrupt(n, r.ax);
    switch (n) {
    case 0x10:
        Touched = true;
        BiosVideo(r);
        break;
    case 0x16:
        BiosKeyboard(r);
        break;
    case 0x21:
        Touched = true;
        switch (r.ah()) {
        case 0x25: SetVector(r.al(), {r.ds, r.dx}); break;
        case 0x35: {
            const FarPtr v = GetVector(r.al());
            r.es = v.seg;
            r.bx = v.off;
            break;
        }
        case 0x4C: EndProgram(r.al());
        default:
            ServicePoint();
            DosService(r);
            break;
        }
        break;
    case 0x2F:
        if (r.ax == 0x1600) r.set_ax(r.ah(), Settings().windows_answer);
        break;
    default: break;
    }
}
