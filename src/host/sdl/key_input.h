// The window's key events as the PC's key events: the host's own repeats
// dropped (the emulated keyboard repeats by itself), Alt+Enter and Alt+I kept
// for the window, every held key let go when the window loses the focus, and the
// character the user's layout gives for a key.
#pragma once

#include <SDL_events.h>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host_interface.h"

struct KeyInput {
    std::array<bool, SDL_NUM_SCANCODES> held{};  // made and not yet broken, as the PC saw it
    std::array<bool, SDL_NUM_SCANCODES> kept{};  // pressed as a window key: its release stays too
};

enum KeyOutcome : uint8_t { KeyIgnored, KeyForPc, KeyFullScreen, KeyIceToggle };

// One SDL key event; `ascii` is the layout's character for a press (0: none).
// KeyForPc fills `ev`.
KeyOutcome TakeKey(KeyInput& in, const SDL_KeyboardEvent& key, uint8_t ascii, HostEvent& ev);
// The breaks of every key still down, appended to `out`.
void ReleaseAllKeys(KeyInput& in, std::vector<HostEvent>& out);
// The code page 437 character of a typed text that is one printable character,
// 0 for anything else.
uint8_t LayoutChar(const char* utf8);
