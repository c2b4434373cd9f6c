// Inside the emulated PC: the state and the routines that the platform's own
// files share (VGA card, BIOS data area, clock, keyboard, service points).
// Nothing outside src/platform includes this header.
#pragma once

#include <cstdint>

#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

// ---- Card and memory (vga.cpp) ----------------------------------------------

extern VgaState VgaCard;
// The graphics controller's memory map and addressing follow its registers;
// called after every write that changes them.
void VgaRecomputePath();
void VgaResetRegisters();
void VgaPortWrite(uint16_t port, uint8_t value);
uint8_t VgaPortRead(uint16_t port);

// Set by every write the program makes (memory, ports, BIOS calls): the
// polling rule only sleeps when nothing happened since the previous poll.
extern bool Touched;
// Set by every change to what the display shows; cleared when presented.
extern bool VideoDirty;

// ---- Trace (ports.cpp) -----------------------------------------------------

void TraceInterrupt(uint8_t n, uint16_t ax);
void TraceFlag(bool enable);

// ---- BIOS (bios.cpp) -------------------------------------------------------

extern uint8_t Bda[256];  // 0040:0000-00FF
uint8_t BdaRead(uint16_t off);
void BdaWrite(uint16_t off, uint8_t value);
// Reads `count` bytes from 0040:off; a read that touches the tick count is
// one polling service point.
void BdaReadBytes(uint16_t off, uint8_t* out, int count);
void BiosReset();
void BiosSetMode(uint8_t mode);
// The host's iCE key: flips Settings().ice_colours, and the blink bit in text mode.
void BiosToggleIce();
void BiosVideo(Regs& r);     // INT 10h
void BiosKeyboard(Regs& r);  // INT 16h
void BiosKeyboardInterrupt();  // the BIOS's own INT 09h handler
extern const FarPtr BiosInt09Address;
// Ctrl+Break seen by the BIOS handler, for the console.
extern bool CtrlBreakNoted;

// ---- Clock (clock.cpp) -----------------------------------------------------

// Microseconds since power-on on the host's clock (0 without a host).
uint64_t ElapsedUs();
void ClockReset(uint64_t host_now);
uint64_t HostTime(uint64_t elapsed);  // the host clock's reading at that moment
// A mode set restarts the display timing with that mode's refresh.
void ClockModeSet(uint8_t mode);
uint64_t FrameAt(uint64_t t);
uint64_t FrameStart(uint64_t frame);
bool InRetrace(uint64_t t);
constexpr uint64_t RetraceUs = 64;
uint64_t NextTickAfter(uint64_t t);
// The retrace of the frame at t counts as seen by the program: the next
// answer of 3DAh that shows a retrace is the next one.
void TakeRetraceAsSeen(uint64_t t);
// Brings the tick count and the midnight flag at 0040:006C..0070 up to time t.
void UpdateTickBytes(uint64_t t);
// Input status register 1 (3DAh), as a polling service point.
uint8_t InputStatusRead();

// ---- Keyboard, PIC, interrupt flag, vectors (keyboard.cpp) -----------------

void KeyboardReset();
void KeyboardHostEvent(const HostEvent& ev, uint64_t now);
// Typematic repeats due by `now` go into the controller's queue.
void KeyboardTypematic(uint64_t now);
// The moment of the next typematic repeat, or UINT64_MAX.
uint64_t KeyboardNextRepeat();
// Whether any key is down (Pause and Break never stay down).
bool KeyboardKeyHeld();
// Delivers pending scan bytes, one per interrupt, while IF is set and no
// keyboard interrupt is in service; says whether any were delivered and
// whether any of them came from a key going down or up.
enum Delivered { DeliveredNothing, DeliveredRepeats, DeliveredKeys };
Delivered DeliverKeyboardInterrupts();
// The character the host's layout gave for the make byte now at port 60h.
uint8_t LatchedHostAscii();
void KeyboardPortWrite(uint16_t port, uint8_t value);
uint8_t KeyboardPortRead(uint16_t port);
FarPtr GetVector(uint8_t n);
void SetVector(uint8_t n, FarPtr p);

// ---- Heap (heap.cpp) -------------------------------------------------------

void HeapReset();

// ---- Service points (service.cpp) ------------------------------------------

void ServiceReset();
// Takes host events, runs the typematic, delivers keyboard interrupts and
// presents a frame when one is due. Never blocks.
void ServicePoint();
// Called often by DOS calls that can run long (an archive read, a big
// directory): every 64th call is a service point, so that an end asked for
// meanwhile (the window closed, Ctrl+C twice) ends the program at once.
void LongCallPoint();
// The polling service points: 3DAh, each tick byte, INT 16h AH=01h.
enum PollKind : uint8_t { PollStatus, PollTick0, PollTick1, PollTick2, PollTick3, PollKey, PollKinds };
// Before a poll is answered: a service point, then the wait for the next
// refresh when the picture changed since it was last shown, or the sleep
// until the answer could change when the program is only polling.
void PollBegin(PollKind kind);
// After the answer: `answer_changes_now` tells that the next poll may already
// get another answer; otherwise it cannot change before the next retrace edge
// (3DAh) or tick (tick count, keyboard).
void PollEnd(PollKind kind, bool answer_changes_now);
// The program saw the retrace begin or end (3DAh's answer turned): news to
// its other polls, so that a frame loop that reads the tick count once a
// frame is not taken for a loop that only polls it.
void NoteRetraceEdge();
// One idle sleep of INT 16h AH=00h: until something may arrive (a host event,
// a typematic repeat) or a frame is due, then a service point.
void WaitForKeyEvent();
// Service points and sleeps until time t (the console's waits).
void WaitUntilElapsed(uint64_t t);

// ---- Console (console.cpp) -------------------------------------------------

void ConsoleReset();
// The run-time error report goes through the console without the Ctrl+Break
// rule.
void ConsoleWriteRaw(const char* s);
