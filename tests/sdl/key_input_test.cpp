// Window key events to PC key events: repeats, the window's own keys, releases
// on focus loss and the layout's characters.
#include <gtest/gtest.h>

#include <vector>

#include "host/sdl/key_input.h"

namespace {

SDL_KeyboardEvent Key(bool down, SDL_Scancode sc, uint16_t mod = KMOD_NONE, uint8_t repeat = 0) {
    SDL_KeyboardEvent k;
    SDL_zero(k);
    k.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    k.state = down ? SDL_PRESSED : SDL_RELEASED;
    k.repeat = repeat;
    k.keysym.scancode = sc;
    k.keysym.mod = mod;
    return k;
}

TEST(KeyInput, PressAndReleaseGoToThePcWithTheirCodes) {
    KeyInput in;
    HostEvent ev;
    ASSERT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_UP), 0, ev), KeyForPc);
    EXPECT_EQ(ev.kind, HostEvent::Key);
    EXPECT_EQ(ev.key, 0xE048);
    EXPECT_TRUE(ev.down);
    ASSERT_EQ(TakeKey(in, Key(false, SDL_SCANCODE_UP), 0, ev), KeyForPc);
    EXPECT_EQ(ev.key, 0xE048);
    EXPECT_FALSE(ev.down);
}

TEST(KeyInput, HostRepeatsAndUnknownKeysStayAway) {
    KeyInput in;
    HostEvent ev;
    ASSERT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_PAGEDOWN), 0, ev), KeyForPc);
    EXPECT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, 1), 0, ev), KeyIgnored);
    EXPECT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_AUDIOMUTE), 0, ev), KeyIgnored);
    // A key that went down before the window had the focus: its release is
    // no news to the PC.
    EXPECT_EQ(TakeKey(in, Key(false, SDL_SCANCODE_Q), 0, ev), KeyIgnored);
}

TEST(KeyInput, AltEnterAndAltIAreTheWindowsOwn) {
    const struct {
        SDL_Scancode key;
        KeyOutcome outcome;
    } keys[] = {
        {SDL_SCANCODE_RETURN, KeyFullScreen},
        {SDL_SCANCODE_KP_ENTER, KeyFullScreen},
        {SDL_SCANCODE_I, KeyIceToggle},
    };
    const uint16_t alts[] = {KMOD_LALT, KMOD_RALT};
    for (const auto& k : keys) {
        for (uint16_t alt : alts) {
            SCOPED_TRACE(k.key);
            KeyInput in;
            HostEvent ev;
            ASSERT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_LALT), 0, ev), KeyForPc);
            EXPECT_EQ(TakeKey(in, Key(true, k.key, alt), 0, ev), k.outcome);
            // Alt may go up first: the key's release still belongs to the window.
            ASSERT_EQ(TakeKey(in, Key(false, SDL_SCANCODE_LALT), 0, ev), KeyForPc);
            EXPECT_EQ(TakeKey(in, Key(false, k.key), 0, ev), KeyIgnored);
            // The key alone is the PC's again.
            EXPECT_EQ(TakeKey(in, Key(true, k.key), 0, ev), KeyForPc);
        }
    }
}

TEST(KeyInput, LayoutCharacterRidesWithThePressUnlessCtrlOrLeftAltMakeTheirOwn) {
    const struct {
        uint16_t mod;
        uint8_t expected;
    } cases[] = {
        {KMOD_NONE, 'z'}, {KMOD_LSHIFT, 'z'}, {KMOD_CAPS, 'z'}, {KMOD_RALT, 'z'},  // AltGr is part of the layout
        {KMOD_LCTRL, 0},  {KMOD_RCTRL, 0},   {KMOD_LALT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mod);
        KeyInput in;
        HostEvent ev;
        ASSERT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_Y, c.mod), 'z', ev), KeyForPc);
        EXPECT_EQ(ev.key, 0x15);
        EXPECT_EQ(ev.ascii, c.expected);
        ASSERT_EQ(TakeKey(in, Key(false, SDL_SCANCODE_Y, c.mod), 'z', ev), KeyForPc);
        EXPECT_EQ(ev.ascii, 0);
    }
}

TEST(KeyInput, FocusLossReleasesEveryHeldKeyOnce) {
    KeyInput in;
    HostEvent ev;
    TakeKey(in, Key(true, SDL_SCANCODE_LSHIFT), 0, ev);
    TakeKey(in, Key(true, SDL_SCANCODE_DOWN), 0, ev);
    TakeKey(in, Key(true, SDL_SCANCODE_ESCAPE), 0, ev);
    TakeKey(in, Key(false, SDL_SCANCODE_ESCAPE), 0, ev);
    TakeKey(in, Key(true, SDL_SCANCODE_LALT), 0, ev);
    EXPECT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_RETURN, KMOD_LALT), 0, ev), KeyFullScreen);

    std::vector<HostEvent> out;
    ReleaseAllKeys(in, out);
    std::vector<uint16_t> keys;
    for (const HostEvent& e : out) {
        EXPECT_FALSE(e.down);
        EXPECT_EQ(e.kind, HostEvent::Key);
        keys.push_back(e.key);
    }
    // In scancode order: Down, Left Shift, Left Alt.
    EXPECT_EQ(keys, (std::vector<uint16_t>{0xE050, 0x2A, 0x38}));

    // Releases that SDL reports afterwards find nothing held.
    EXPECT_EQ(TakeKey(in, Key(false, SDL_SCANCODE_DOWN), 0, ev), KeyIgnored);
    out.clear();
    ReleaseAllKeys(in, out);
    EXPECT_TRUE(out.empty());
    // The swallowed Enter was forgotten with the focus: a new press goes through.
    EXPECT_EQ(TakeKey(in, Key(true, SDL_SCANCODE_RETURN), 0, ev), KeyForPc);
}

TEST(KeyInput, TypedTextToCodePage437) {
    const struct {
        const char* text;
        uint8_t expected;
    } cases[] = {
        {"a", 'a'},           {"~", '~'},           {" ", ' '},
        {"\xC3\xA9", 0x82},   // é
        {"\xC3\x9F", 0xE1},   // ß
        {"\xC2\xA3", 0x9C},   // £
        {"\xE2\x96\x91", 0xB0},  // light shade
        {"\xE2\x82\xAC", 0},  // €: not in code page 437
        {"ab", 0},            {"", 0},              {"\x7F", 0},
        {"\xC3", 0},          // cut short
        {"\xC3\xA9x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LayoutChar(c.text), c.expected);
    }
    EXPECT_EQ(LayoutChar(nullptr), 0);
}

}  // namespace
