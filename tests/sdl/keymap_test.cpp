// The scan-code table: physical keys of the window system to the bytes that
// the emulated keyboard then sends on port 60h, make and break.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/sdl/keymap.h"

#include <SDL_keyboard.h>
#include "platform/pc.h"

namespace {

std::vector<uint8_t> Seen;

// What a program's own INT 09h handler reads: one byte per interrupt.
void RecordingHandler() {
    Seen.push_back(PortIn(0x60));
    PortOut(0x20, 0x20);
}

void RecordKeys() {
    const FarPtr handler = CodeAddress(RecordingHandler);
    Regs r;
    r.ax = 0x2509;
    r.ds = handler.seg;
    r.dx = handler.off;
    Interrupt(0x21, r);
    for (;;) PortIn(0x3DA);  // until the script ends the program
}

std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", bytes[i]);
        s += b;
    }
    return s;
}

struct KeyBytes {
    SDL_Scancode scancode;
    const char* make;
    const char* brk;
};

// Grey keys carry E0 in both directions, the keypad's own keys do not, Pause
// sends everything at the press.
const KeyBytes kKeyBytes[] = {
    {SDL_SCANCODE_ESCAPE, "01", "81"},
    {SDL_SCANCODE_A, "1E", "9E"},
    {SDL_SCANCODE_RETURN, "1C", "9C"},
    {SDL_SCANCODE_KP_ENTER, "E0 1C", "E0 9C"},
    {SDL_SCANCODE_MINUS, "0C", "8C"},
    {SDL_SCANCODE_EQUALS, "0D", "8D"},
    {SDL_SCANCODE_KP_MINUS, "4A", "CA"},
    {SDL_SCANCODE_KP_PLUS, "4E", "CE"},
    {SDL_SCANCODE_KP_DIVIDE, "E0 35", "E0 B5"},
    {SDL_SCANCODE_KP_MULTIPLY, "37", "B7"},
    {SDL_SCANCODE_LCTRL, "1D", "9D"},
    {SDL_SCANCODE_RCTRL, "E0 1D", "E0 9D"},
    {SDL_SCANCODE_LALT, "38", "B8"},
    {SDL_SCANCODE_RALT, "E0 38", "E0 B8"},
    {SDL_SCANCODE_LSHIFT, "2A", "AA"},
    {SDL_SCANCODE_RSHIFT, "36", "B6"},
    {SDL_SCANCODE_UP, "E0 48", "E0 C8"},
    {SDL_SCANCODE_KP_8, "48", "C8"},
    {SDL_SCANCODE_DOWN, "E0 50", "E0 D0"},
    {SDL_SCANCODE_KP_2, "50", "D0"},
    {SDL_SCANCODE_LEFT, "E0 4B", "E0 CB"},
    {SDL_SCANCODE_RIGHT, "E0 4D", "E0 CD"},
    {SDL_SCANCODE_HOME, "E0 47", "E0 C7"},
    {SDL_SCANCODE_KP_7, "47", "C7"},
    {SDL_SCANCODE_END, "E0 4F", "E0 CF"},
    {SDL_SCANCODE_KP_1, "4F", "CF"},
    {SDL_SCANCODE_PAGEUP, "E0 49", "E0 C9"},
    {SDL_SCANCODE_KP_9, "49", "C9"},
    {SDL_SCANCODE_PAGEDOWN, "E0 51", "E0 D1"},
    {SDL_SCANCODE_KP_3, "51", "D1"},
    {SDL_SCANCODE_INSERT, "E0 52", "E0 D2"},
    {SDL_SCANCODE_KP_0, "52", "D2"},
    {SDL_SCANCODE_DELETE, "E0 53", "E0 D3"},
    {SDL_SCANCODE_KP_PERIOD, "53", "D3"},
    {SDL_SCANCODE_KP_5, "4C", "CC"},
    {SDL_SCANCODE_F1, "3B", "BB"},
    {SDL_SCANCODE_F10, "44", "C4"},
    {SDL_SCANCODE_F11, "57", "D7"},
    {SDL_SCANCODE_F12, "58", "D8"},
    {SDL_SCANCODE_NUMLOCKCLEAR, "45", "C5"},
    {SDL_SCANCODE_SCROLLLOCK, "46", "C6"},
    {SDL_SCANCODE_CAPSLOCK, "3A", "BA"},
    {SDL_SCANCODE_NONUSBACKSLASH, "56", "D6"},
    {SDL_SCANCODE_NONUSHASH, "2B", "AB"},
    {SDL_SCANCODE_LGUI, "E0 5B", "E0 DB"},
    {SDL_SCANCODE_APPLICATION, "E0 5D", "E0 DD"},
    {SDL_SCANCODE_PAUSE, "E1 1D 45 E1 9D C5", ""},
};

TEST(ScanCodeTable, KeysReachPortSixtyAsAKeyboardSendsThem) {
    HeadlessHost host;
    std::vector<size_t> marks;
    auto mark = [&] { marks.push_back(Seen.size()); };
    for (const KeyBytes& k : kKeyBytes) {
        const uint16_t key = PcKeyCode(k.scancode);
        host.At(mark);
        host.Press(key);
        host.Frames(1);
        host.At(mark);
        host.Release(key);
        host.Frames(1);
    }
    host.At(mark);
    Seen.clear();
    EXPECT_EQ(RunPc(host, RecordKeys), 255);
    ASSERT_EQ(marks.size(), 2 * std::size(kKeyBytes) + 1);
    for (size_t i = 0; i < std::size(kKeyBytes); ++i) {
        const KeyBytes& k = kKeyBytes[i];
        SCOPED_TRACE(SDL_GetScancodeName(k.scancode));
        EXPECT_EQ(Hex(Seen, marks[2 * i], marks[2 * i + 1]), k.make);
        EXPECT_EQ(Hex(Seen, marks[2 * i + 1], marks[2 * i + 2]), k.brk);
    }
}

TEST(ScanCodeTable, PauseWithCtrlHeldIsBreak) {
    HeadlessHost host;
    // A refresh first, so that the recording handler is in place before the
    // first key is delivered, whatever an earlier run in this process left.
    host.Frames(1);
    host.Press(PcKeyCode(SDL_SCANCODE_RCTRL));
    host.Tap(PcKeyCode(SDL_SCANCODE_PAUSE));
    host.Release(PcKeyCode(SDL_SCANCODE_RCTRL));
    host.Frames(1);
    Seen.clear();
    EXPECT_EQ(RunPc(host, RecordKeys), 255);
    EXPECT_EQ(Hex(Seen, 0, Seen.size()), "E0 1D E0 46 E0 C6 E0 9D");
}

TEST(ScanCodeTable, LettersAndDigitsFollowTheKeyRows) {
    const struct {
        const char* keys;
        uint16_t first;
    } rows[] = {{"1234567890", 0x02}, {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};
    for (const auto& row : rows) {
        for (int i = 0; row.keys[i] != '\0'; ++i) {
            const char name[2] = {row.keys[i], '\0'};
            SCOPED_TRACE(name);
            EXPECT_EQ(PcKeyCode(SDL_GetScancodeFromName(name)), row.first + i);
        }
    }
}

TEST(ScanCodeTable, EveryKeyCodeBelongsToOneKey) {
    std::map<uint16_t, std::vector<std::string>> owners;
    int mapped = 0;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const uint16_t key = PcKeyCode(static_cast<SDL_Scancode>(sc));
        if (key == 0) continue;
        ++mapped;
        const uint8_t prefix = key >> 8, code = key & 0xFF;
        EXPECT_TRUE(prefix == 0x00 || prefix == 0xE0 || key == 0xE11D) << std::hex << key;
        EXPECT_TRUE(code > 0 && code < 0x80) << std::hex << key;
        owners[key].push_back(SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)));
    }
    // The 104 keys of a PC keyboard and the ISO, Japanese and SysRq extras.
    EXPECT_GE(mapped, 104);
    for (const auto& [key, names] : owners) {
        // Only the US backslash and the ISO key left of Enter share a position.
        if (key == 0x2B) continue;
        EXPECT_EQ(names.size(), 1u) << std::hex << key << " " << names[0] << " " << names.back();
    }
    EXPECT_EQ(PcKeyCode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(PcKeyCode(SDL_SCANCODE_AUDIOMUTE), 0);
    EXPECT_EQ(PcKeyCode(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), 0);
}

}  // namespace
