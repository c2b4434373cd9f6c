// Shared pieces of the viewer tests: documents whose lines tell their own
// number on screen, the three viewers behind one switch, pixels read from the
// card's planes, and runs on the headless host with a fixed tick count.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "keyboard/key_hook.h"
#include "main/main_program.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"
#include "view/font_density.h"
#include "view/overview.h"
#include "view/text_viewer.h"

namespace view_test {

// Key codes as a 101-key keyboard sends them: grey keys with E0, keypad without.
constexpr uint16_t kEsc = 0x01, kUp = 0xE048, kDown = 0xE050, kPgUp = 0xE049, kPgDn = 0xE051, kHome = 0xE047,
                   kEnd = 0xE04F;
constexpr uint16_t kPadUp = 0x48, kPadDown = 0x50, kPadPgUp = 0x49, kPadPgDn = 0x51;

enum class Viewer { Text, Overview320, Overview640 };

// What the tests need to know of each viewer.
struct ViewerShape {
    Viewer viewer;
    const char* name;
    int lineStep;     // Up and Down
    int pageStep;     // PgUp and PgDn
    int hidden;       // highest position = LineCount - hidden
    int leastLines;   // LineCount raised to at least this
    int windowLines;  // lines on screen
    int x0;           // left pixel column of the overviews
};

constexpr ViewerShape kText = {Viewer::Text, "text", 1, 25, 50, 25, 25, 0};
constexpr ViewerShape k320 = {Viewer::Overview320, "320x200", 3, 25, 125, 100, 99, 120};
constexpr ViewerShape k640 = {Viewer::Overview640, "640x480", 10, 80, 265, 240, 239, 280};
constexpr ViewerShape kViewers[] = {kText, k320, k640};
inline void PrintTo(const ViewerShape& s, std::ostream* os) { *os << s.name; }

// Cells 0-2 of line L hold L in their background nibbles under character 0
// (paper in both halves, whatever the font), cell 3 a marker in background 7;
// the other cells are a fixed mixture of characters and colours.
constexpr int kMarker = 7;
inline uint8_t DocChar(int line, int i) {
    if (i < 4) return 0;
    static const uint8_t chars[] = {0x00, 0x20, 0xDB, 0xDF, 0xDC, 'A', 'g', 0xB0, 0xB2, '_', '-', 0xC4};
    return chars[(line * 7 + i * 13) % 12];
}
inline uint8_t DocAttr(int line, int i) {
    if (i < 3) return static_cast<uint8_t>(((line >> (4 * i)) & 15) << 4);
    if (i == 3) return kMarker << 4;
    return static_cast<uint8_t>((line * 31 + i * 17) % 256);
}

// Allocates and clears the store, writes `lines` document lines, sets LineCount.
inline void FillDocument(int lines) {
    AllocStore();
    ClearStore();
    for (int line = 0; line < lines && line < 1000; ++line) {
        uint8_t* cells = StoreLine(static_cast<int16_t>(line));
        for (int i = 0; i < 80; ++i) {
            cells[i * 2] = DocChar(line, i);
            cells[i * 2 + 1] = DocAttr(line, i);
        }
    }
    LineCount = static_cast<int16_t>(lines);
}

inline uint8_t ViewerMode(const ViewerShape& s) {
    return s.viewer == Viewer::Text ? 0x03 : s.viewer == Viewer::Overview320 ? 0x13 : 0x12;
}

inline void RunViewer(Viewer v) {
    switch (v) {
    case Viewer::Text: ViewText(); break;
    case Viewer::Overview320: ViewOverview320(); break;
    case Viewer::Overview640: ViewOverview640(); break;
    }
}

// Pixel (x, y) of mode 13h (chain-4) and of mode 12h (planar), from the planes.
inline uint8_t Pixel13(int x, int y) {
    const uint32_t a = static_cast<uint32_t>(y * 320 + x);
    return Vga().planes[a & 3][a & 0xFFFC];
}
inline uint8_t Pixel12(int x, int y) {
    const uint32_t off = static_cast<uint32_t>(y * 80 + x / 8);
    const int bit = 7 - (x & 7);
    uint8_t c = 0;
    for (int p = 0; p < 4; ++p) c = static_cast<uint8_t>(c | ((Vga().planes[p][off] >> bit) & 1) << p);
    return c;
}
inline uint8_t Pixel(Viewer v, int x, int y) { return v == Viewer::Overview320 ? Pixel13(x, y) : Pixel12(x, y); }

// Background nibble of cell i of screen line k (1-based): the text row k, or
// window line k of an overview (its upper pixel).
inline int CellBackground(const ViewerShape& s, int k, int i) {
    if (s.viewer == Viewer::Text)
        return Vga().planes[1][((k - 1) * 80 + i) * 2] >> 4;
    return Pixel(s.viewer, s.x0 + i, 2 * k);
}

// The document line shown as screen line k, or -1 when it is no document line.
inline int ShownLine(const ViewerShape& s, int k) {
    if (CellBackground(s, k, 3) != kMarker) return -1;
    return CellBackground(s, k, 0) | CellBackground(s, k, 1) << 4 | CellBackground(s, k, 2) << 8;
}
// The viewer's position (first line shown minus 25) as the screen tells it.
inline int ShownPos(const ViewerShape& s) { return ShownLine(s, 1) - 25; }

// A press held for three refreshes. A viewer reads the keys once per frame,
// right after the retrace, so a press shorter than a refresh may fall between
// two reads and go unseen, as on the real machine.
inline void HoldTap(HeadlessHost& h, uint16_t key) {
    h.Press(key);
    h.Frames(3);
    h.Release(key);
}

// A headless host that runs a call at every presented frame.
class WatchingHost : public HeadlessHost {
public:
    std::function<void()> on_present;
    void Present() override {
        HeadlessHost::Present();
        if (on_present) on_present();
    }
};

class ViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings();
        Settings().start_ticks = 100000;
        ScrollPos = -25;
        PageLatch = false;
        PageStamp = 0;
        UnderWindows = false;
    }
    void TearDown() override { Settings() = saved_; }

    // Runs program code on a fresh PC with a script; a long wait closes the
    // script so that the program's own end decides.
    int Run(const std::function<void()>& program, const std::function<void(HeadlessHost&)>& script,
            HeadlessHost* host = nullptr) {
        HeadlessHost local;
        HeadlessHost& h = host ? *host : local;
        h.Frames(1);
        script(h);
        h.Ms(3600 * 1000);
        return RunPc(h, program);
    }

    // The program of a view: font and ink table as at start, a document of
    // `lines`, the hook, the viewer, then `after` (checks after the return).
    std::function<void()> ViewProgram(const ViewerShape& s, int lines, const std::function<void()>& after = {}) {
        return [&s, lines, after] {
            CaptureFont();
            BuildDensity(400);
            FillDocument(lines);
            ScrollPos = -25;
            InstallKeyHook();
            RunViewer(s.viewer);
            if (after) after();
        };
    }

    PcSettings saved_;
};

}  // namespace view_test
