// The terminal's input bytes to set-1 key events. Plain bytes and the legacy
// sequences only say that a key was typed: each becomes a make, and its break
// one display refresh later, so the viewers see it held for a frame. With the
// keyboard protocol pushed, presses and releases are reported and map to makes
// and breaks; the terminal's own repeats are dropped, since the emulated
// keyboard repeats a held key by itself.
#include "host/tty/tty_keys.h"

#include <cstring>

namespace {

enum Mod : uint8_t { ModShift = 1, ModAlt = 2, ModCtrl = 4 };
// Modifier bits of the keyboard protocol and of xterm's "1;m" parameters (m - 1).
constexpr int BitShift = 1, BitAlt = 2, BitCtrl = 4, BitCapsLock = 64, BitNumLock = 128;

constexpr uint16_t KeyEsc = 0x01, KeyBackspace = 0x0E, KeyTab = 0x0F, KeyEnter = 0x1C, KeyLeftCtrl = 0x1D,
                   KeyLeftShift = 0x2A, KeyLeftAlt = 0x38, KeySpace = 0x39, KeyBreak = 0xE046;

// The US layout: the key of each printable character, unshifted and shifted.
struct LayoutKey {
    uint8_t key;
    char plain;
    char shifted;
};
constexpr LayoutKey kLayout[] = {
    {0x29, '`', '~'},  {0x02, '1', '!'},  {0x03, '2', '@'},  {0x04, '3', '#'},  {0x05, '4', '$'},
    {0x06, '5', '%'},  {0x07, '6', '^'},  {0x08, '7', '&'},  {0x09, '8', '*'},  {0x0A, '9', '('},
    {0x0B, '0', ')'},  {0x0C, '-', '_'},  {0x0D, '=', '+'},  {0x10, 'q', 'Q'},  {0x11, 'w', 'W'},
    {0x12, 'e', 'E'},  {0x13, 'r', 'R'},  {0x14, 't', 'T'},  {0x15, 'y', 'Y'},  {0x16, 'u', 'U'},
    {0x17, 'i', 'I'},  {0x18, 'o', 'O'},  {0x19, 'p', 'P'},  {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x2B, '\\', '|'}, {0x1E, 'a', 'A'},  {0x1F, 's', 'S'},  {0x20, 'd', 'D'},  {0x21, 'f', 'F'},
    {0x22, 'g', 'G'},  {0x23, 'h', 'H'},  {0x24, 'j', 'J'},  {0x25, 'k', 'K'},  {0x26, 'l', 'L'},
    {0x27, ';', ':'},  {0x28, '\'', '"'}, {0x2C, 'z', 'Z'},  {0x2D, 'x', 'X'},  {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},  {0x31, 'n', 'N'},  {0x32, 'm', 'M'},  {0x33, ',', '<'},
    {0x34, '.', '>'},  {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// The layout entry that types `c`, and whether it takes shift.
const LayoutKey* FindLayoutKey(uint32_t c, bool& shifted) {
    for (const LayoutKey& k : kLayout) {
        if (static_cast<uint8_t>(k.plain) == c) {
            shifted = false;
            return &k;
        }
        if (static_cast<uint8_t>(k.shifted) == c) {
            shifted = true;
            return &k;
        }
    }
    return nullptr;
}

bool Push(TermInput& in, const HostEvent& ev, TermInput::Wait wait = TermInput::Now) {
    if (in.queue_count == TermInput::QueueSize) return false;
    in.queue[(in.queue_head + in.queue_count) % TermInput::QueueSize] = {ev, wait};
    ++in.queue_count;
    return true;
}

HostEvent KeyEvent(uint16_t key, bool down, uint8_t ascii) {
    HostEvent ev;
    ev.kind = HostEvent::Key;
    ev.key = key;
    ev.down = down;
    ev.ascii = down ? ascii : 0;
    return ev;
}

// A typed key of a terminal that reports no releases: the modifiers it was
// typed with go down around it.
void Tap(TermInput& in, uint16_t key, uint8_t ascii, uint8_t mods) {
    // A full queue drops the whole key, never half of it.
    if (TermInput::QueueSize - in.queue_count < 8) return;
    if (mods & ModCtrl) Push(in, KeyEvent(KeyLeftCtrl, true, 0));
    if (mods & ModAlt) Push(in, KeyEvent(KeyLeftAlt, true, 0));
    if (mods & ModShift) Push(in, KeyEvent(KeyLeftShift, true, 0));
    Push(in, KeyEvent(key, true, ascii), TermInput::FramePhase);
    Push(in, KeyEvent(key, false, 0), TermInput::Refresh);
    if (mods & ModShift) Push(in, KeyEvent(KeyLeftShift, false, 0));
    if (mods & ModAlt) Push(in, KeyEvent(KeyLeftAlt, false, 0));
    if (mods & ModCtrl) Push(in, KeyEvent(KeyLeftCtrl, false, 0));
}

uint8_t ModsOfBits(int bits) {
    uint8_t m = 0;
    if (bits & BitShift) m |= ModShift;
    if (bits & BitAlt) m |= ModAlt;
    if (bits & BitCtrl) m |= ModCtrl;
    return m;
}

// Ctrl+C is the Break key; a second one within a second ends the program.
void Interrupt(TermInput& in, uint64_t now) {
    if (in.had_interrupt && now - in.last_interrupt < DoubleInterruptUs) {
        in.had_interrupt = false;
        QueueQuit(in);
        return;
    }
    in.had_interrupt = true;
    in.last_interrupt = now;
    Push(in, KeyEvent(KeyBreak, true, 0));
}

// Alt+I is the host's iCE colour key: it goes to the machine, not as a key.
void IceToggle(TermInput& in) {
    HostEvent ev;
    ev.kind = HostEvent::IceToggle;
    Push(in, ev);
}

// One plain byte (not Esc), typed with `mods` (Alt when it came after an Esc).
void TakeByte(TermInput& in, uint8_t b, uint8_t mods, uint64_t now) {
    if (b == 0x03) {
        Interrupt(in, now);
        return;
    }
    if ((mods & ModAlt) && (b == 'i' || b == 'I')) {
        IceToggle(in);
        return;
    }
    switch (b) {
    case 0x0D:
    case 0x0A: Tap(in, KeyEnter, 0x0D, mods); return;
    case 0x09: Tap(in, KeyTab, 0x09, mods); return;
    case 0x08:
    case 0x7F: Tap(in, KeyBackspace, 0x08, mods); return;
    case 0x00: Tap(in, KeySpace, 0, mods | ModCtrl); return;
    default: break;
    }
    bool shifted = false;
    const LayoutKey* k = nullptr;
    if (b < 0x20) {
        // Ctrl with a letter or with one of \ ] 6 -.
        static const char kCtrlOthers[] = "\\]6-";
        const char c = b <= 0x1A ? static_cast<char>('a' + b - 1) : kCtrlOthers[b - 0x1C];
        k = FindLayoutKey(static_cast<uint8_t>(c), shifted);
        if (k != nullptr) Tap(in, k->key, b, mods | ModCtrl);
        return;
    }
    k = FindLayoutKey(b, shifted);
    if (k != nullptr) Tap(in, k->key, b, static_cast<uint8_t>(mods | (shifted ? ModShift : 0)));
}

// ---- Sequences ----------------------------------------------------------------

// The numbers of a CSI sequence: fields split by ";", sub-fields by ":".
struct CsiParams {
    static constexpr int MaxFields = 8, MaxSubs = 4;
    int value[MaxFields][MaxSubs] = {};
    bool given[MaxFields][MaxSubs] = {};
    int fields = 0;

    int Get(int field, int sub, int fallback) const {
        return field < fields && given[field][sub] ? value[field][sub] : fallback;
    }
};

void ParseParams(const uint8_t* p, int n, CsiParams& out) {
    out = CsiParams();
    int field = 0, sub = 0;
    out.fields = n > 0 ? 1 : 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        if (c == ';') {
            if (++field >= CsiParams::MaxFields) return;
            out.fields = field + 1;
            sub = 0;
        } else if (c == ':') {
            if (++sub >= CsiParams::MaxSubs) sub = CsiParams::MaxSubs - 1;
        } else if (c >= '0' && c <= '9') {
            int& v = out.value[field][sub];
            if (v < 10000000) v = v * 10 + (c - '0');
            out.given[field][sub] = true;
        }
    }
}

// Keys of the keyboard protocol's own numbers (the private-use range).
struct NumberedKey {
    int number;
    uint16_t key;
    uint8_t ascii;        // given always
    uint8_t numlock_ascii;  // given only with Num Lock on
};
constexpr NumberedKey kNumbered[] = {
    {27, KeyEsc, 0x1B, 0},        {13, KeyEnter, 0x0D, 0},     {9, KeyTab, 0x09, 0},
    {127, KeyBackspace, 0x08, 0}, {8, KeyBackspace, 0x08, 0},
    {57358, 0x3A, 0, 0},  // Caps Lock
    {57359, 0x46, 0, 0},  // Scroll Lock
    {57360, 0x45, 0, 0},  // Num Lock
    {57361, 0xE037, 0, 0},  // Print Screen
    {57362, 0xE11D, 0, 0},  // Pause
    {57363, 0xE05D, 0, 0},  // Menu
    {57399, 0x52, 0, '0'},  {57400, 0x4F, 0, '1'}, {57401, 0x50, 0, '2'}, {57402, 0x51, 0, '3'},
    {57403, 0x4B, 0, '4'},  {57404, 0x4C, 0, '5'}, {57405, 0x4D, 0, '6'}, {57406, 0x47, 0, '7'},
    {57407, 0x48, 0, '8'},  {57408, 0x49, 0, '9'}, {57409, 0x53, 0, '.'}, {57410, 0xE035, '/', 0},
    {57411, 0x37, '*', 0},  {57412, 0x4A, '-', 0}, {57413, 0x4E, '+', 0}, {57414, 0xE01C, 0x0D, 0},
    {57417, 0x4B, 0, 0},  // keypad Left
    {57418, 0x4D, 0, 0},  {57419, 0x48, 0, 0},  {57420, 0x50, 0, 0}, {57421, 0x49, 0, 0},
    {57422, 0x51, 0, 0},  {57423, 0x47, 0, 0},  {57424, 0x4F, 0, 0}, {57425, 0x52, 0, 0},
    {57426, 0x53, 0, 0},  {57427, 0x4C, 0, 0},  // keypad Begin
    {57441, KeyLeftShift, 0, 0}, {57442, KeyLeftCtrl, 0, 0}, {57443, KeyLeftAlt, 0, 0},
    {57444, 0xE05B, 0, 0},  // left Super: the left Windows key
    {57447, 0x36, 0, 0},    {57448, 0xE01D, 0, 0}, {57449, 0xE038, 0, 0},
    {57450, 0xE05C, 0, 0},
};

// A key that the sequence names, with the character it types; false for a key
// the PC keyboard lacks.
bool KeyOfNumber(int number, int bits, uint16_t& key, uint8_t& ascii) {
    for (const NumberedKey& k : kNumbered) {
        if (k.number != number) continue;
        key = k.key;
        ascii = k.ascii != 0 ? k.ascii : (bits & BitNumLock) ? k.numlock_ascii : 0;
        return true;
    }
    if (number < 0x20 || number > 0x7E) return false;
    bool shifted = false;
    const LayoutKey* k = FindLayoutKey(static_cast<uint32_t>(number), shifted);
    if (k == nullptr) return false;
    key = k->key;
    // The protocol names the key by its unshifted character; the one typed
    // follows shift, and Caps Lock for letters.
    bool upper = shifted || (bits & BitShift);
    if (k->plain >= 'a' && k->plain <= 'z' && (bits & BitCapsLock)) upper = !upper;
    ascii = static_cast<uint8_t>(upper ? k->shifted : k->plain);
    return true;
}

int HeldSlot(uint16_t key) {
    if ((key >> 8) == 0x00) return key & 0x7F;
    if ((key >> 8) == 0xE0) return 128 + (key & 0x7F);
    return -1;  // Pause: no release to wait for
}

// A key of a sequence, with the modifier bits and the event type of the
// keyboard protocol (1 press, 2 repeat, 3 release).
void SequenceKey(TermInput& in, uint16_t key, uint8_t ascii, int bits, int event) {
    if (!in.key_events) {
        if (event == 3) return;
        Tap(in, key, ascii, ModsOfBits(bits));
        return;
    }
    const int slot = HeldSlot(key);
    if (event == 1) {
        Push(in, KeyEvent(key, true, ascii));
        if (slot >= 0) in.held[slot] = true;
    } else if (event == 3) {
        Push(in, KeyEvent(key, false, 0));
        if (slot >= 0) in.held[slot] = false;
    }
}

// The terminal lost the focus: the keys still down will report no release.
void ReleaseHeld(TermInput& in) {
    for (int slot = 0; slot < 256; ++slot) {
        if (!in.held[slot]) continue;
        in.held[slot] = false;
        const uint16_t key = static_cast<uint16_t>(slot < 128 ? slot : 0xE000 | (slot - 128));
        Push(in, KeyEvent(key, false, 0));
    }
}

// The legacy keys of the cursor block, keypad and function keys: CSI finals
// with the parameter 1, and CSI n ~.
uint16_t KeyOfFinal(uint8_t final) {
    switch (final) {
    case 'A': return 0xE048;
    case 'B': return 0xE050;
    case 'C': return 0xE04D;
    case 'D': return 0xE04B;
    case 'H': return 0xE047;
    case 'F': return 0xE04F;
    case 'E': return 0x4C;  // keypad 5 without Num Lock
    case 'P': return 0x3B;
    case 'Q': return 0x3C;
    case 'R': return 0x3D;
    case 'S': return 0x3E;
    default: return 0;
    }
}

uint16_t KeyOfTilde(int n) {
    switch (n) {
    case 1:
    case 7: return 0xE047;
    case 2: return 0xE052;
    case 3: return 0xE053;
    case 4:
    case 8: return 0xE04F;
    case 5: return 0xE049;
    case 6: return 0xE051;
    case 11: case 12: case 13: case 14: case 15: return static_cast<uint16_t>(0x3B + n - 11);  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return static_cast<uint16_t>(0x40 + n - 17);  // F6-F10
    case 23: return 0x57;
    case 24: return 0x58;
    case 29: return 0xE05D;
    default: return 0;
    }
}

// True when the numbers of a colour-setting reply hold the test colour 1;2;3
// as a 24-bit background (48;2 with or without a colour space field).
bool HoldsTestColour(const uint8_t* p, int n) {
    int numbers[32];
    int count = 0;
    int v = -1;
    for (int i = 0; i <= n; ++i) {
        const uint8_t c = i < n ? p[i] : ';';
        if (c >= '0' && c <= '9') {
            v = (v < 0 ? 0 : v * 10) + (c - '0');
            if (v > 100000) v = 100000;
        } else {
            if (v >= 0 && count < 32) numbers[count++] = v;
            v = -1;
        }
    }
    for (int i = 0; i + 4 < count; ++i) {
        if (numbers[i] != 48 || numbers[i + 1] != 2) continue;
        const int* rgb = numbers + i + 2;
        if (rgb[0] == 1 && rgb[1] == 2 && rgb[2] == 3) return true;
        if (i + 5 < count && rgb[1] == 1 && rgb[2] == 2 && rgb[3] == 3) return true;
    }
    return false;
}

bool Contains(const uint8_t* p, int n, const char* s) {
    const int m = static_cast<int>(std::strlen(s));
    for (int i = 0; i + m <= n; ++i)
        if (std::memcmp(p + i, s, static_cast<size_t>(m)) == 0) return true;
    return false;
}

// A string sequence (DCS, APC, OSC...) from its introducer to its end: the
// replies to the colour, cursor style and graphics queries.
void TakeString(TermInput& in, uint8_t kind, const uint8_t* body, int n) {
    if (kind == 'P' && n >= 3 && body[0] == '1' && body[1] == '$' && body[2] == 'r') {
        if (n >= 5 && body[n - 2] == ' ' && body[n - 1] == 'q') {
            // The cursor style: one digit, none meaning 0.
            if (n == 5) in.replies.cursor_style = 0;
            if (n == 6 && body[3] >= '0' && body[3] <= '6') in.replies.cursor_style = body[3] - '0';
        } else if (HoldsTestColour(body + 3, n - 3)) {
            in.replies.true_colour = true;
        }
    } else if (kind == '_' && n >= 1 && body[0] == 'G') {
        if (Contains(body, n, "i=31") && Contains(body, n, ";OK")) in.replies.kitty_graphics = true;
    }
}

void TakeCsi(TermInput& in, uint8_t marker, const uint8_t* params, int n, uint8_t final, uint64_t now) {
    CsiParams p;
    ParseParams(params, n, p);
    if (marker == '?') {
        if (final == 'c') {
            in.replies.attributes = true;
            for (int f = 0; f < p.fields; ++f)
                if (p.Get(f, 0, 0) == 4) in.replies.sixel = true;
        } else if (final == 'u') {
            in.replies.keyboard_flags = p.Get(0, 0, 0);
        }
        return;
    }
    if (marker != 0) return;
    if (final == 'O' && n == 0) {
        ReleaseHeld(in);
        return;
    }
    if (final == 't') {
        if (p.Get(0, 0, 0) == 6) {
            in.replies.cell_h = p.Get(1, 0, 0);
            in.replies.cell_w = p.Get(2, 0, 0);
        }
        return;
    }
    const int m = p.Get(1, 0, 1);
    const int bits = m >= 1 ? m - 1 : 0;
    const int event = p.Get(1, 1, 1);
    if (final == 'u') {
        const int number = p.Get(0, 0, 0);
        const bool c_key = number == 'c' || number == 'C';
        if (c_key && event == 3 && in.swallow_c_release) {
            // The C of a Ctrl+C that became Break: its release, with or
            // without Ctrl still down, goes with it.
            in.swallow_c_release = false;
            return;
        }
        if (c_key && (bits & BitCtrl)) {
            if (event == 1) {
                Interrupt(in, now);
                in.swallow_c_release = in.key_events;
            }
            return;
        }
        const bool i_key = number == 'i' || number == 'I';
        if (i_key && event == 3 && in.swallow_i_release) {
            in.swallow_i_release = false;
            return;
        }
        if (i_key && (bits & BitAlt)) {
            if (event == 1) {
                IceToggle(in);
                in.swallow_i_release = in.key_events;
            }
            return;
        }
        uint16_t key;
        uint8_t ascii;
        if (KeyOfNumber(number, bits, key, ascii)) SequenceKey(in, key, ascii, bits, event);
        return;
    }
    if (final == '~') {
        if (const uint16_t key = KeyOfTilde(p.Get(0, 0, 0))) SequenceKey(in, key, 0, bits, event);
        return;
    }
    if (final == 'Z') {
        SequenceKey(in, KeyTab, 0x09, bits | BitShift, event);
        return;
    }
    // These keys carry 1 (or nothing) first; other numbers are replies such
    // as a cursor position report.
    if (p.Get(0, 0, 1) != 1) return;
    if (const uint16_t key = KeyOfFinal(final)) SequenceKey(in, key, 0, bits, event);
}

// SS3 keys: the cursor keys in application mode, F1-F4, and the keypad in
// application mode.
void TakeSs3(TermInput& in, uint8_t c) {
    if (const uint16_t key = KeyOfFinal(c)) {
        Tap(in, key, 0, 0);
        return;
    }
    struct Pad {
        char c;
        uint16_t key;
        uint8_t ascii;
    };
    static const Pad kPad[] = {
        {'M', 0xE01C, 0x0D}, {'j', 0x37, '*'}, {'k', 0x4E, '+'}, {'l', 0x53, ','}, {'m', 0x4A, '-'},
        {'n', 0x53, '.'},    {'o', 0xE035, '/'}, {'p', 0x52, '0'}, {'q', 0x4F, '1'}, {'r', 0x50, '2'},
        {'s', 0x51, '3'},    {'t', 0x4B, '4'},   {'u', 0x4C, '5'}, {'v', 0x4D, '6'}, {'w', 0x47, '7'},
        {'x', 0x48, '8'},    {'y', 0x49, '9'},
    };
    for (const Pad& k : kPad)
        if (k.c == static_cast<char>(c)) Tap(in, k.key, k.ascii, 0);
}

// Takes one input item from the start of p[0..n): returns the bytes used, or
// 0 when the item has not ended yet. With `flush` nothing waits any more: a
// lone Esc is the Esc key, and an escape sequence cut short is dropped, so
// the rest of a late reply never turns into typed keys.
int TakeItem(TermInput& in, const uint8_t* p, int n, uint64_t now, bool flush) {
    const uint8_t b = p[0];
    if (b == 0x1B) {
        if (n == 1) {
            if (!flush) return 0;
            Tap(in, KeyEsc, 0x1B, 0);
            return 1;
        }
        const uint8_t c = p[1];
        if (c == '[') {
            if (n >= 3 && p[2] == '[') {
                // The Linux console's F1-F5: ESC [ [ A..E.
                if (n < 4) return flush ? n : 0;
                if (p[3] >= 'A' && p[3] <= 'E') Tap(in, static_cast<uint16_t>(0x3B + p[3] - 'A'), 0, 0);
                return 4;
            }
            int i = 2;
            uint8_t marker = 0;
            if (i < n && p[i] >= '<' && p[i] <= '?') marker = p[i++];
            const int params = i;
            while (i < n && p[i] >= 0x30 && p[i] <= 0x3F) ++i;
            const int params_end = i;
            while (i < n && p[i] >= 0x20 && p[i] <= 0x2F) ++i;
            if (i == n) return flush ? n : 0;
            if (p[i] < 0x40 || p[i] > 0x7E) return i;  // broken off: dropped up to the stray byte
            if (params_end == i) TakeCsi(in, marker, p + params, params_end - params, p[i], now);
            return i + 1;
        }
        if (c == 'O') {
            if (n < 3) return flush ? n : 0;
            TakeSs3(in, p[2]);
            return 3;
        }
        if (c == 'P' || c == '_' || c == ']' || c == '^' || c == 'X') {
            for (int i = 2; i < n; ++i) {
                if (p[i] == 0x07) {
                    TakeString(in, c, p + 2, i - 2);
                    return i + 1;
                }
                if (p[i] == 0x1B && i + 1 < n && p[i + 1] == '\\') {
                    TakeString(in, c, p + 2, i - 2);
                    return i + 2;
                }
            }
            return flush ? n : 0;
        }
        if (c >= 0x20 && c < 0x7F) {
            // Esc and a character at once: the character typed with Alt.
            TakeByte(in, c, ModAlt, now);
            return 2;
        }
        // Esc and then a control byte, another Esc or a non-ASCII character:
        // the Esc key, and the next byte on its own.
        Tap(in, KeyEsc, 0x1B, 0);
        return 1;
    }
    if (b >= 0x80) {
        // A character outside ASCII names no key of the US layout: its bytes go.
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (n < length) return flush ? n : 0;
        return length;
    }
    TakeByte(in, b, 0, now);
    return 1;
}

void TakePending(TermInput& in, uint64_t now, bool flush) {
    int used = 0;
    while (used < in.pending_count) {
        const int n = TakeItem(in, in.pending + used, in.pending_count - used, now, flush);
        if (n == 0) break;
        used += n;
    }
    if (used > 0) {
        std::memmove(in.pending, in.pending + used, static_cast<size_t>(in.pending_count - used));
        in.pending_count -= used;
    }
}

}  // namespace

void TakeBytes(TermInput& in, const uint8_t* bytes, int count, uint64_t now) {
    while (count > 0) {
        const int room = static_cast<int>(sizeof in.pending) - in.pending_count;
        const int n = count < room ? count : room;
        std::memcpy(in.pending + in.pending_count, bytes, static_cast<size_t>(n));
        in.pending_count += n;
        bytes += n;
        count -= n;
        in.pending_since = now;
        TakePending(in, now, false);
        // A sequence longer than the whole buffer is nothing a terminal sends.
        if (in.pending_count == static_cast<int>(sizeof in.pending)) in.pending_count = 0;
    }
}

void TakeTimeouts(TermInput& in, uint64_t now) {
    if (in.pending_count > 0 && now - in.pending_since >= EscTimeoutUs) TakePending(in, now, true);
}

namespace {

// When the first queued event may go out.
uint64_t FrontDue(const TermInput& in, uint64_t refresh_us, uint64_t phase_end) {
    switch (in.queue[in.queue_head].wait) {
    case TermInput::Refresh: return in.last_taken + refresh_us;
    case TermInput::FramePhase: return phase_end;
    default: return 0;
    }
}

}  // namespace

uint64_t NextInputMoment(const TermInput& in, uint64_t refresh_us, uint64_t phase_end) {
    if (in.quit) return 0;
    uint64_t next = UINT64_MAX;
    if (in.pending_count > 0) next = in.pending_since + EscTimeoutUs;
    if (in.queue_count > 0) {
        const uint64_t due = FrontDue(in, refresh_us, phase_end);
        if (due < next) next = due;
    }
    return next;
}

bool TakeEvent(TermInput& in, uint64_t now, uint64_t refresh_us, uint64_t phase_end, HostEvent& ev) {
    if (in.quit) {
        ev = HostEvent{HostEvent::Quit};
        return true;
    }
    if (in.queue_count == 0 || FrontDue(in, refresh_us, phase_end) > now) return false;
    ev = in.queue[in.queue_head].event;
    in.queue_head = (in.queue_head + 1) % TermInput::QueueSize;
    --in.queue_count;
    in.last_taken = now;
    return true;
}

void QueueQuit(TermInput& in) { in.quit = true; }
