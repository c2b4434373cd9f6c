// The emulated PC as the program sees it: I/O ports, memory by segment and
// offset, software interrupts with registers, the interrupt flag, the heap and
// the one end path. One PC per process; PcReset() gives the power-on state.
#pragma once

#include <cstdint>

// ---- Power-on -------------------------------------------------------------

// Power-on state: mode 03h with the font in plane 2, empty BIOS keyboard
// buffer, vectors pointing at the BIOS, interrupts enabled, empty heap, DOS
// drives as configured by the settings below (kept across resets).
void PcReset();

// ---- I/O ports ------------------------------------------------------------

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
// A word out to an index port: index in the low byte, value in the high byte.
void PortOutWord(uint16_t port, uint16_t value);

// ---- Memory ---------------------------------------------------------------
// Real-mode addresses (segment * 16 + offset, 20 bits). A0000h-BFFFFh goes
// through the VGA memory path as the graphics controller maps it, 400h-4FFh is
// the BIOS data area. Everything else reads as FFh and ignores writes: the
// program keeps its own data in C++ objects.

uint8_t ReadByte(uint16_t seg, uint16_t off);
uint16_t ReadWord(uint16_t seg, uint16_t off);
uint32_t ReadDword(uint16_t seg, uint16_t off);
void WriteByte(uint16_t seg, uint16_t off, uint8_t value);
void WriteWord(uint16_t seg, uint16_t off, uint16_t value);
// Block moves (REP MOVSB / REP MOVSD): the same result as byte moves, in
// ascending order; they may take a fast path.
void MoveToMemory(uint16_t seg, uint16_t off, const void* src, uint32_t bytes);
void MoveDwordsToMemory(uint16_t seg, uint16_t off, const void* src, uint32_t dwords);
void MoveFromMemory(void* dst, uint16_t seg, uint16_t off, uint32_t bytes);

// ---- Interrupts -----------------------------------------------------------

struct FarPtr {
    uint16_t seg = 0;
    uint16_t off = 0;
    friend bool operator==(FarPtr a, FarPtr b) { return a.seg == b.seg && a.off == b.off; }
};

// Registers of a software interrupt call. Memory operands that DOS takes as
// DS:DX, DS:SI or ES:DI point into the program's own data, so they travel as
// host pointers: `data` for DS:DX / DS:SI, `extra` for ES:DI. Segment values
// travel in ds/es where a call takes a far pointer (vectors: DS:DX in, ES:BX out).
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    bool cf = false;  // carry: error on return from DOS
    bool zf = false;  // zero flag: INT 16h AH=01h sets it when no key waits
    uint8_t* data = nullptr;
    uint8_t* extra = nullptr;

    uint8_t al() const { return ax & 0xFF; }
    uint8_t ah() const { return ax >> 8; }
    void set_ax(uint8_t hi, uint8_t lo) { ax = static_cast<uint16_t>(hi << 8 | lo); }
};

// INT n: 10h video BIOS, 16h keyboard BIOS, 21h DOS, 2Fh multiplex.
void Interrupt(uint8_t n, Regs& r);

// Code the program installs as an interrupt handler gets a code address, so
// that it can live in the vector table like any far pointer.
using InterruptHandler = void (*)();
FarPtr CodeAddress(InterruptHandler handler);

void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI

// ---- Heap -----------------------------------------------------------------

// GetMem: a block of 1..65535 bytes from the conventional-memory heap;
// exhaustion ends the program with run-time error 203. FreeMem gives it back.
void* HeapAlloc(uint32_t bytes);
void HeapFree(void* block, uint32_t bytes);

// ---- Program end ----------------------------------------------------------

// Thrown by every end of the program and caught by the entry point (RunPc).
struct ProgramEnd {
    int code;
};

// Normal end with an exit code (INT 21h AH=4Ch).
[[noreturn]] void EndProgram(int code);
// "Runtime error N at SSSS:OOOO." on the console and standard error, exit N.
[[noreturn]] void RunError(int code);
// Program errors carrying a DOS error code are reported as run-time errors with
// that code: the usual {$I+} check after a DOS call.
inline void CheckDos(const Regs& r) {
    if (r.cf) RunError(r.ax);
}
