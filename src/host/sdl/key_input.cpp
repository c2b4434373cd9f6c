// Window keys to PC keys.
#include "host/sdl/key_input.h"

#include "host/scanout.h"
#include "host/sdl/keymap.h"

namespace {

bool IsEnter(SDL_Scancode s) { return s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER; }

// One UTF-8 sequence to its code point; false when the text is not exactly one.
bool SingleCodePoint(const char* s, char32_t& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    int extra;
    char32_t c;
    if (p[0] < 0x80) {
        c = p[0];
        extra = 0;
    } else if ((p[0] & 0xE0) == 0xC0) {
        c = p[0] & 0x1F;
        extra = 1;
    } else if ((p[0] & 0xF0) == 0xE0) {
        c = p[0] & 0x0F;
        extra = 2;
    } else if ((p[0] & 0xF8) == 0xF0) {
        c = p[0] & 0x07;
        extra = 3;
    } else {
        return false;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) return false;
        c = c << 6 | (p[i] & 0x3F);
    }
    if (p[0] == 0 || p[extra + 1] != 0) return false;
    out = c;
    return true;
}

}  // namespace

KeyOutcome TakeKey(KeyInput& in, const SDL_KeyboardEvent& key, uint8_t ascii, HostEvent& ev) {
    const SDL_Scancode sc = key.keysym.scancode;
    if (sc < 0 || sc >= SDL_NUM_SCANCODES) return KeyIgnored;
    const bool down = key.type == SDL_KEYDOWN;
    if (down) {
        if (key.repeat != 0) return KeyIgnored;
        if ((key.keysym.mod & KMOD_ALT) != 0 && (IsEnter(sc) || sc == SDL_SCANCODE_I)) {
            in.kept[sc] = true;
            return IsEnter(sc) ? KeyFullScreen : KeyIceToggle;
        }
    } else if (in.kept[sc]) {
        in.kept[sc] = false;
        return KeyIgnored;
    }
    const uint16_t code = PcKeyCode(sc);
    if (code == 0) return KeyIgnored;
    // A release the PC never saw pressed (the key went down before the
    // window had the focus) stays away.
    if (!down && !in.held[sc]) return KeyIgnored;
    in.held[sc] = down;
    ev = HostEvent{HostEvent::Key, code, down, uint8_t{0}};
    // With Ctrl or the left Alt the BIOS makes its own codes; AltGr is part
    // of the layout and keeps its character.
    if (down && (key.keysym.mod & (KMOD_CTRL | KMOD_LALT)) == 0) ev.ascii = ascii;
    return KeyForPc;
}

void ReleaseAllKeys(KeyInput& in, std::vector<HostEvent>& out) {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        in.kept[sc] = false;
        if (!in.held[sc]) continue;
        in.held[sc] = false;
        out.push_back(HostEvent{HostEvent::Key, PcKeyCode(static_cast<SDL_Scancode>(sc)), false, uint8_t{0}});
    }
}

uint8_t LayoutChar(const char* utf8) {
    char32_t c;
    if (utf8 == nullptr || !SingleCodePoint(utf8, c)) return 0;
    return Cp437Of(c);
}
