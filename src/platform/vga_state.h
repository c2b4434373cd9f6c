// Read-only view of the VGA card for the scan-out, screenshots and dumps.
#pragma once

#include <cstdint>

struct VgaState {
    uint8_t planes[4][65536];
    uint8_t seq[5];        // sequencer registers 00h-04h
    uint8_t gc[9];         // graphics controller registers 00h-08h
    uint8_t latch[4];
    uint8_t ac[21];        // attribute controller 00h-14h (palette, mode control...)
    uint8_t dac[256][3];   // 6-bit R, G, B
    uint8_t misc_output;
    uint8_t crtc_cursor_start;  // CRTC 0Ah (bit 5 hides the cursor)
    uint8_t crtc_cursor_end;    // CRTC 0Bh
    uint16_t cursor_address;    // CRTC 0Eh:0Fh, in character cells
    uint8_t mode;               // last BIOS mode set: 03h, 12h or 13h
};

const VgaState& Vga();

// Display refreshes since power-on, from the platform clock: drives attribute
// blink (32 frames) and cursor blink (16 frames).
uint64_t DisplayFrame();
// Refresh rate of the current mode in frames per second (70.086 or 59.940).
double RefreshRate();
