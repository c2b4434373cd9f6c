// Physical keys of the window system (SDL scancodes, which name key positions
// whatever the layout) as the PC keyboard's set-1 key codes of host_interface.h.
#pragma once

#include <SDL_scancode.h>
#include <cstdint>

// 0 for a key that the 102-key PC keyboard (and its Japanese variant) lacks.
uint16_t PcKeyCode(SDL_Scancode scancode);
