// KeyboardEvent.code to PC keys.
#include "host/web/web_keys.h"

#include "platform/cp437.h"

namespace {

struct CodePair {
    std::string_view code;
    uint16_t key;
};

// The cursor block, Insert/Delete, keypad Enter and divide, the right Ctrl
// and Alt and the Windows keys are the grey keys that send E0 first. The key
// left of Enter on an ISO keyboard is "Backslash" too.
constexpr CodePair kCodes[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02}, {"Digit2", 0x03}, {"Digit3", 0x04}, {"Digit4", 0x05}, {"Digit5", 0x06},
    {"Digit6", 0x07}, {"Digit7", 0x08}, {"Digit8", 0x09}, {"Digit9", 0x0A}, {"Digit0", 0x0B},
    {"Minus", 0x0C}, {"Equal", 0x0D}, {"Backspace", 0x0E}, {"Tab", 0x0F},
    {"KeyQ", 0x10}, {"KeyW", 0x11}, {"KeyE", 0x12}, {"KeyR", 0x13}, {"KeyT", 0x14},
    {"KeyY", 0x15}, {"KeyU", 0x16}, {"KeyI", 0x17}, {"KeyO", 0x18}, {"KeyP", 0x19},
    {"BracketLeft", 0x1A}, {"BracketRight", 0x1B}, {"Enter", 0x1C}, {"ControlLeft", 0x1D},
    {"KeyA", 0x1E}, {"KeyS", 0x1F}, {"KeyD", 0x20}, {"KeyF", 0x21}, {"KeyG", 0x22},
    {"KeyH", 0x23}, {"KeyJ", 0x24}, {"KeyK", 0x25}, {"KeyL", 0x26},
    {"Semicolon", 0x27}, {"Quote", 0x28}, {"Backquote", 0x29}, {"ShiftLeft", 0x2A}, {"Backslash", 0x2B},
    {"KeyZ", 0x2C}, {"KeyX", 0x2D}, {"KeyC", 0x2E}, {"KeyV", 0x2F}, {"KeyB", 0x30},
    {"KeyN", 0x31}, {"KeyM", 0x32},
    {"Comma", 0x33}, {"Period", 0x34}, {"Slash", 0x35}, {"ShiftRight", 0x36}, {"NumpadMultiply", 0x37},
    {"AltLeft", 0x38}, {"Space", 0x39}, {"CapsLock", 0x3A},
    {"F1", 0x3B}, {"F2", 0x3C}, {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F},
    {"F6", 0x40}, {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"NumLock", 0x45}, {"ScrollLock", 0x46},
    {"Numpad7", 0x47}, {"Numpad8", 0x48}, {"Numpad9", 0x49}, {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B}, {"Numpad5", 0x4C}, {"Numpad6", 0x4D}, {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F}, {"Numpad2", 0x50}, {"Numpad3", 0x51}, {"Numpad0", 0x52}, {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56}, {"F11", 0x57}, {"F12", 0x58},
    // The Japanese keyboard's extra keys.
    {"KanaMode", 0x70}, {"IntlRo", 0x73}, {"Convert", 0x79}, {"NonConvert", 0x7B}, {"IntlYen", 0x7D},

    {"NumpadEnter", 0xE01C}, {"ControlRight", 0xE01D}, {"NumpadDivide", 0xE035},
    {"PrintScreen", 0xE037}, {"AltRight", 0xE038},
    {"Home", 0xE047}, {"ArrowUp", 0xE048}, {"PageUp", 0xE049}, {"ArrowLeft", 0xE04B},
    {"ArrowRight", 0xE04D}, {"End", 0xE04F}, {"ArrowDown", 0xE050}, {"PageDown", 0xE051},
    {"Insert", 0xE052}, {"Delete", 0xE053},
    {"MetaLeft", 0xE05B}, {"MetaRight", 0xE05C}, {"ContextMenu", 0xE05D},
    // Pause is E11Dh: the emulated keyboard sends Ctrl+Break instead while a
    // Ctrl key is down, as a real keyboard does.
    {"Pause", 0xE11D},
};
constexpr int kCodeCount = static_cast<int>(sizeof kCodes / sizeof kCodes[0]);
static_assert(kCodeCount <= static_cast<int>(std::tuple_size_v<decltype(WebKeys::held)>));

int PlaceOf(std::string_view code) {
    for (int i = 0; i < kCodeCount; ++i)
        if (kCodes[i].code == code) return i;
    return -1;
}

bool Held(const WebKeys& keys, std::string_view code) {
    const int place = PlaceOf(code);
    return place >= 0 && keys.held[static_cast<size_t>(place)];
}

}  // namespace

uint16_t PcKeyOfCode(std::string_view code) {
    const int place = PlaceOf(code);
    return place < 0 ? 0 : kCodes[place].key;
}

bool TakeWebKey(WebKeys& keys, std::string_view code, bool down, bool repeat, char32_t typed, bool altGraph,
                HostEvent& ev) {
    const int place = PlaceOf(code);
    if (place < 0 || (down && repeat)) return false;
    bool& kept = keys.kept[static_cast<size_t>(place)];
    if (down && code == "KeyI" && (Held(keys, "AltLeft") || Held(keys, "AltRight"))) {
        kept = true;
        ev = HostEvent{HostEvent::IceToggle};
        return true;
    }
    if (!down && kept) {
        kept = false;
        return false;
    }
    bool& held = keys.held[static_cast<size_t>(place)];
    if (!down && !held) return false;
    held = down;
    ev = HostEvent{HostEvent::Key, kCodes[place].key, down, uint8_t{0}};
    // With Ctrl or the left Alt the BIOS makes its own codes; AltGr is part
    // of the layout and keeps its character (on some systems it holds Ctrl
    // down too).
    const bool ownCodes = Held(keys, "ControlLeft") || Held(keys, "ControlRight") || Held(keys, "AltLeft");
    if (down && (altGraph || !ownCodes)) ev.ascii = Cp437Of(typed);
    return true;
}

void ReleaseAllWebKeys(WebKeys& keys, std::vector<HostEvent>& out) {
    keys.kept = {};
    for (int i = 0; i < kCodeCount; ++i) {
        if (!keys.held[static_cast<size_t>(i)]) continue;
        keys.held[static_cast<size_t>(i)] = false;
        out.push_back(HostEvent{HostEvent::Key, kCodes[i].key, false, uint8_t{0}});
    }
}
