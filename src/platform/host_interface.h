// The platform's side facing a host front end: the host gives time, input and a
// place to show frames; the platform runs the program on its PC and says when a
// new frame should be shown. A host sees only this header, vga_state.h and
// cp437.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Physical keys as the keyboard's set-1 make code: 00xxh for plain keys,
// E0xxh for the E0-prefixed grey keys, E11Dh for Pause, E046h for Break
// (what Ctrl+Pause sends: E0 46 E0 C6 at the press, nothing at the release;
// Pause with a Ctrl key held sends the same).
// The emulated keyboard turns presses and releases into port 60h bytes and
// makes the typematic repeats itself; hosts never send repeats.
// IceToggle is the host's own key for iCE colours (Settings().ice_colours):
// the machine flips the setting and the card's blink bit with it; the
// program never sees it.
struct HostEvent {
    enum Kind : uint8_t { Key, Quit, IceToggle } kind = Key;
    uint16_t key = 0;
    bool down = false;
    // The character the host's keyboard layout gives for this key with the
    // current shift state, 0 when the host has none (the BIOS then uses its
    // US table).
    uint8_t ascii = 0;
};

class Host {
public:
    virtual ~Host() = default;
    // Monotonic time in microseconds.
    virtual uint64_t NowUs() = 0;
    // Returns at time t, or earlier when an event is waiting.
    virtual void WaitUntil(uint64_t t) = 0;
    // Takes the next input event; false when none is waiting.
    virtual bool NextEvent(HostEvent& ev) = 0;
    // A display refresh has come and the picture may have changed: show the
    // VGA state now (see vga_state.h).
    virtual void Present() = 0;
    // The program has ended: give the terminal or window back.
    virtual void Restore() {}
    // True for a host whose every wake is dear (a browser tab). A frame loop
    // that waits for the retrace with nothing new since the frame began is
    // then woken only for a frame to present, a key or typematic repeat, the
    // next tick while it may be waiting on the tick count (a key held, or it
    // acted within the last eight ticks), or after a second; a loop that only
    // reads the tick count and ignores it, after a second. What it shows is
    // unchanged for a program that keeps no count of retraces or ticks it
    // does not act on, as the viewer; one that counts retraces runs slow.
    virtual bool SleepsThroughSteadyFrames() { return false; }
};

// Settings of the machine, kept across PcReset. The programs' command lines
// (host/command_line.h) and tests change them.
struct PcSettings {
    std::string drive_root = "/";   // host directory seen as drive C:
    std::string start_dir;          // host directory current at start; empty: the working directory
    uint8_t windows_answer = 0;     // AL returned by INT 2Fh AX=1600h
    uint32_t heap_bytes = 589824;   // conventional memory left for the heap (576 KB)
    int64_t start_ticks = -1;       // BIOS tick count at power-on; -1: from the host's local time
    uint8_t start_mode = 0x03;      // video mode found at start
    // Mode 03h sets leave the attribute controller's blink bit off: bit 7 of
    // an attribute is background intensity (iCE colours), nothing blinks.
    bool ice_colours = false;
    // What an archive seen as a directory may give: one member is cut at the
    // first, the members of one archive together at the second. Member
    // contents up to the third stay in memory with the archives' tables.
    uint32_t archive_member_bytes = 64u << 20;
    uint32_t archive_total_bytes = 256u << 20;
    uint32_t archive_kept_bytes = 64u << 20;
    // Going into an archive reads its member headers for at most this long;
    // a bigger table shows the members read by then.
    uint32_t archive_read_ms = 2000;
};
PcSettings& Settings();

// Attaches the host, powers the PC on, runs the program until it ends, restores
// the host and returns the exit code.
int RunPc(Host& host, const std::function<void()>& program);

// How DOS shows the entry `hostName` of the host directory that is the current
// directory of C: (while the PC runs): its 8.3 name, and whether DOS sees a
// directory (a subdirectory, or a file that holds an art pack). False when
// DOS does not show the entry. Lets a front end hand a host file to the
// program under the name the program would find it by.
bool DosEntryOf(const std::string& hostName, std::string& dosName, bool& directory);

// The host that is running the PC (nullptr outside RunPc).
Host* CurrentHost();
