// Terminal input as PC keys: the bytes a terminal sends (plain characters,
// escape sequences, or the progressive keyboard protocol with press, repeat
// and release) turned into set-1 key events with their timing, and the
// terminal's answers to the start-up queries picked out of the same stream.
#pragma once

#include <cstdint>

#include "platform/host_interface.h"

// A lone Esc is told apart from the start of a sequence by this much silence.
constexpr uint64_t EscTimeoutUs = 100000;
// A second Ctrl+C this soon after the first ends the program from anywhere.
constexpr uint64_t DoubleInterruptUs = 1000000;
// A typed key's make waits this long into a display frame: a program that
// polls its keys once a frame does so right after the retrace, and a make
// in those first moments could land before or after that poll.
constexpr uint64_t FramePhaseUs = 4000;

// What the terminal said about itself.
struct TermReplies {
    bool attributes = false;    // the primary device attributes came: every earlier query is answered
    bool sixel = false;         // those attributes list sixel graphics
    int keyboard_flags = -1;    // the progressive keyboard protocol's flags, -1 without the protocol
    bool kitty_graphics = false;  // the graphics protocol answered the test image
    int cell_w = 0, cell_h = 0;   // pixels of one cell, 0 when not told
    bool true_colour = false;     // the 24-bit colour set for the test came back as set
    int cursor_style = -1;        // the cursor's DECSCUSR style (0-6) as found, -1 when not told
};

struct TermInput {
    // Bytes of a sequence that has not ended yet, and when the last came.
    uint8_t pending[512];
    int pending_count = 0;
    uint64_t pending_since = 0;
    // The terminal reports presses and releases (the keyboard protocol is pushed).
    bool key_events = false;
    // Events for the PC, in order. For a key whose release the terminal
    // does not report, the make waits for the frame phase and the break goes
    // out one display refresh after it: every frame's poll from the make on
    // sees the key down exactly once.
    enum Wait : uint8_t { Now, FramePhase, Refresh };
    struct Queued {
        HostEvent event;
        Wait wait;
    };
    static constexpr int QueueSize = 1024;
    Queued queue[QueueSize];
    int queue_head = 0;
    int queue_count = 0;
    uint64_t last_taken = 0;  // when the PC took the previous event
    bool quit = false;
    bool had_interrupt = false;
    uint64_t last_interrupt = 0;
    bool swallow_c_release = false;  // the press of Ctrl+C became Break
    bool swallow_i_release = false;  // the press of Alt+I toggled iCE colours
    // Keys made and not broken while the terminal reports releases, by
    // scan code (E0 keys from 128 on): let go when the terminal loses the
    // focus, which takes the releases with it.
    bool held[256] = {};
    TermReplies replies;
};

// The bytes of one read, at host time `now`.
void TakeBytes(TermInput& in, const uint8_t* bytes, int count, uint64_t now);
// Ends, at `now`, a sequence that has been waiting longer than EscTimeoutUs:
// a lone Esc becomes the Esc key, and what followed it counts as typed.
void TakeTimeouts(TermInput& in, uint64_t now);
// The next moment at which the input changes without a new byte (an Esc
// timeout, an event due); UINT64_MAX when none. `refresh_us` is the length of
// a display refresh, `phase_end` the host time from which a typed key's make
// may go (the current frame's start plus FramePhaseUs).
uint64_t NextInputMoment(const TermInput& in, uint64_t refresh_us, uint64_t phase_end);
// The next event due at `now`; false when none is.
bool TakeEvent(TermInput& in, uint64_t now, uint64_t refresh_us, uint64_t phase_end, HostEvent& ev);
// The program is to end (a signal, the terminal gone): Quit comes next.
void QueueQuit(TermInput& in);
