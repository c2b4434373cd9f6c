// The page's key events as the PC's key events. Keys are named by
// KeyboardEvent.code, which gives the key's place on the keyboard whatever the
// layout; the browser's own repeats are dropped (the emulated keyboard makes
// the typematic), a release the PC never saw pressed stays away, and every
// held key is let go when the page loses the focus. Alt+I is the page's iCE
// colour key, as in the window.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host_interface.h"

// The set-1 key code of a KeyboardEvent.code, 0 for a key the 102-key PC
// keyboard (and its Japanese variant) lacks.
uint16_t PcKeyOfCode(std::string_view code);

struct WebKeys {
    std::array<bool, 128> held{};  // by place in the key table, as the PC saw it
    std::array<bool, 128> kept{};  // pressed as the page's own key: its release stays too
};

// One keydown or keyup. `typed` is the code point the layout gives for a
// press (KeyboardEvent.key when it is one character, else 0); `altGraph`
// that AltGr is down, which keeps the character where Ctrl or the left Alt
// would drop it for the BIOS's own codes. I with an Alt key held gives
// HostEvent::IceToggle instead of a key. False when the PC gets nothing.
bool TakeWebKey(WebKeys& keys, std::string_view code, bool down, bool repeat, char32_t typed, bool altGraph,
                HostEvent& ev);
// The breaks of every key still down, appended to `out`.
void ReleaseAllWebKeys(WebKeys& keys, std::vector<HostEvent>& out);
