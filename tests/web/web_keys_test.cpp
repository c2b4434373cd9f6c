// The page's key events to PC key events: the code table, the browser's
// repeats, releases on focus loss and the layout's characters.
#include <gtest/gtest.h>

#include <vector>

#include "host/web/web_keys.h"

namespace {

TEST(WebKeys, CodesNameTheirPcKeys) {
    const struct {
        const char* code;
        uint16_t key;
    } cases[] = {
        {"Escape", 0x01},      {"Digit1", 0x02},      {"Digit0", 0x0B},         {"Equal", 0x0D},
        {"Backspace", 0x0E},   {"KeyQ", 0x10},        {"Enter", 0x1C},          {"ControlLeft", 0x1D},
        {"KeyA", 0x1E},        {"Backquote", 0x29},   {"ShiftLeft", 0x2A},      {"Backslash", 0x2B},
        {"KeyM", 0x32},        {"Slash", 0x35},       {"ShiftRight", 0x36},     {"NumpadMultiply", 0x37},
        {"AltLeft", 0x38},     {"Space", 0x39},       {"F1", 0x3B},             {"F10", 0x44},
        {"Numpad7", 0x47},     {"NumpadSubtract", 0x4A}, {"NumpadAdd", 0x4E},   {"NumpadDecimal", 0x53},
        {"IntlBackslash", 0x56}, {"F11", 0x57},       {"F12", 0x58},            {"IntlRo", 0x73},
        {"IntlYen", 0x7D},
        // The grey keys send E0 first; the keypad's own cursor keys do not.
        {"NumpadEnter", 0xE01C}, {"ControlRight", 0xE01D}, {"NumpadDivide", 0xE035}, {"AltRight", 0xE038},
        {"Home", 0xE047},      {"ArrowUp", 0xE048},   {"PageUp", 0xE049},       {"ArrowLeft", 0xE04B},
        {"ArrowRight", 0xE04D}, {"End", 0xE04F},      {"ArrowDown", 0xE050},    {"PageDown", 0xE051},
        {"Insert", 0xE052},    {"Delete", 0xE053},    {"MetaLeft", 0xE05B},     {"ContextMenu", 0xE05D},
        {"Pause", 0xE11D},
        // Keys the PC keyboard lacks, and what is no code at all.
        {"AudioVolumeMute", 0}, {"F13", 0},           {"", 0},                  {"arrowdown", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PcKeyOfCode(c.code), c.key) << c.code;
}

TEST(WebKeys, PressAndReleaseGoToThePcButBrowserRepeatsAndStrayReleasesDoNot) {
    WebKeys keys;
    HostEvent ev;
    ASSERT_TRUE(TakeWebKey(keys, "PageDown", true, false, 0, false, ev));
    EXPECT_EQ(ev.kind, HostEvent::Key);
    EXPECT_EQ(ev.key, 0xE051);
    EXPECT_TRUE(ev.down);
    EXPECT_FALSE(TakeWebKey(keys, "PageDown", true, true, 0, false, ev));
    ASSERT_TRUE(TakeWebKey(keys, "PageDown", false, false, 0, false, ev));
    EXPECT_EQ(ev.key, 0xE051);
    EXPECT_FALSE(ev.down);
    // A key that went down before the page had the focus.
    EXPECT_FALSE(TakeWebKey(keys, "KeyQ", false, false, 0, false, ev));
    EXPECT_FALSE(TakeWebKey(keys, "AudioVolumeMute", true, false, 0, false, ev));
}

// Alt+I toggles iCE colours, as in the window: the I never reaches the PC,
// its release neither; the Alt key does.
TEST(WebKeys, AltAndIIsTheIceColourKey) {
    for (const char* alt : {"AltLeft", "AltRight"}) {
        SCOPED_TRACE(alt);
        WebKeys keys;
        HostEvent ev;
        ASSERT_TRUE(TakeWebKey(keys, alt, true, false, 0, false, ev));
        EXPECT_EQ(ev.kind, HostEvent::Key);
        ASSERT_TRUE(TakeWebKey(keys, "KeyI", true, false, U'i', false, ev));
        EXPECT_EQ(ev.kind, HostEvent::IceToggle);
        EXPECT_FALSE(TakeWebKey(keys, "KeyI", true, true, U'i', false, ev));
        EXPECT_FALSE(TakeWebKey(keys, "KeyI", false, false, 0, false, ev));
        ASSERT_TRUE(TakeWebKey(keys, alt, false, false, 0, false, ev));
        EXPECT_FALSE(ev.down);
        // Without Alt, I is a key again.
        ASSERT_TRUE(TakeWebKey(keys, "KeyI", true, false, U'i', false, ev));
        EXPECT_EQ(ev.kind, HostEvent::Key);
        EXPECT_EQ(ev.key, 0x17);
        EXPECT_EQ(ev.ascii, 'i');
    }
    // Focus lost between the press and the release: only Alt goes up, and the
    // next I is a key.
    WebKeys keys;
    HostEvent ev;
    ASSERT_TRUE(TakeWebKey(keys, "AltLeft", true, false, 0, false, ev));
    ASSERT_TRUE(TakeWebKey(keys, "KeyI", true, false, U'i', false, ev));
    std::vector<HostEvent> out;
    ReleaseAllWebKeys(keys, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, 0x38);
    EXPECT_FALSE(TakeWebKey(keys, "KeyI", false, false, 0, false, ev));
    ASSERT_TRUE(TakeWebKey(keys, "KeyI", true, false, U'i', false, ev));
    EXPECT_EQ(ev.kind, HostEvent::Key);
}

TEST(WebKeys, LosingTheFocusReleasesEveryHeldKeyOnce) {
    WebKeys keys;
    HostEvent ev;
    ASSERT_TRUE(TakeWebKey(keys, "ShiftLeft", true, false, 0, false, ev));
    ASSERT_TRUE(TakeWebKey(keys, "ArrowDown", true, false, 0, false, ev));
    ASSERT_TRUE(TakeWebKey(keys, "KeyA", true, false, 'A', false, ev));
    ASSERT_TRUE(TakeWebKey(keys, "KeyA", false, false, 0, false, ev));
    std::vector<HostEvent> out;
    ReleaseAllWebKeys(keys, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].key, 0x2A);
    EXPECT_EQ(out[1].key, 0xE050);
    for (const HostEvent& e : out) EXPECT_FALSE(e.down);
    // Their real releases come after the focus is back: the PC has them already.
    EXPECT_FALSE(TakeWebKey(keys, "ArrowDown", false, false, 0, false, ev));
    out.clear();
    ReleaseAllWebKeys(keys, out);
    EXPECT_TRUE(out.empty());
}

TEST(WebKeys, LayoutCharacterRidesWithThePressUnlessCtrlOrLeftAltMakeTheirOwn) {
    const struct {
        const char* modifier;  // held before the key, or nullptr
        bool altGraph;
        char32_t typed;
        uint8_t ascii;
    } cases[] = {
        {nullptr, false, U'z', 'z'},         {"ShiftLeft", false, U'Z', 'Z'},
        {nullptr, false, U'\u00E9', 0x82},   // é of a French layout in code page 437
        {nullptr, false, U'\u20AC', 0},      // € is no code page 437 glyph
        {"AltRight", false, U'z', 'z'},      {"ControlLeft", false, U'z', 0},
        {"ControlRight", false, U'z', 0},    {"AltLeft", false, U'z', 0},
        // AltGr that holds Ctrl too keeps the layout's character.
        {"ControlLeft", true, U'@', '@'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modifier ? c.modifier : "none");
        WebKeys keys;
        HostEvent ev;
        if (c.modifier) {
            ASSERT_TRUE(TakeWebKey(keys, c.modifier, true, false, 0, false, ev));
        }
        ASSERT_TRUE(TakeWebKey(keys, "KeyY", true, false, c.typed, c.altGraph, ev));
        EXPECT_EQ(ev.key, 0x15);
        EXPECT_EQ(ev.ascii, c.ascii);
        ASSERT_TRUE(TakeWebKey(keys, "KeyY", false, false, c.typed, c.altGraph, ev));
        EXPECT_EQ(ev.ascii, 0);
    }
}

}  // namespace
