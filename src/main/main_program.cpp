// The entry point: start-up, the browse-load-view cycle and the shut-down.
#include "main/main_program.h"

#include "browser/browser_screen.h"
#include "browser/listing.h"
#include "document/ansi_loader.h"
#include "document/line_store.h"
#include "document/pcb_loader.h"
#include "keyboard/key_hook.h"
#include "main/type_out.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/pc.h"
#include "view/font_density.h"
#include "view/overview.h"
#include "view/text_viewer.h"

bool UnderWindows = false;
uint8_t VideoMode = 1;
Text<255> StartDir;
int16_t ListCursor = 1;
int16_t ListTop = 1;
Text<255> Selection;
Text<3> SelectionExt;

namespace {

const char kProductLine[] = " Tarnwick ANSI Viewer v. 1.1";
const char kWindowsLine[] = " Windows Suxx :( Use plain dos to get some better viewing results";
// 24 characters with the leading square and blank.
const char kCreditLine[] = " made in Tarnwick, 2026";

void SetVideoMode3() {
    Regs r;
    r.ax = 0x0003;
    Interrupt(0x10, r);
}

// The high byte of the shape is the cursor's first scan line and the low byte its last; bit 5 of
// the high byte switches the cursor off.
void SetCursorShape(uint16_t shape) {
    Regs r;
    r.ax = 0x0100;
    r.cx = shape;
    Interrupt(0x10, r);
}

void WriteSignOffLine(const char* text) {
    WriteChar(254);
    WriteText(text);
    EndLine();
}

}  // namespace

// The three characters after the first ".", or the first three when there is
// no ".".
Text<3> ExtensionOf(const Text<255>& name) {
    // Positions count from 1, so a dot left at 0 makes the copy start at the first character:
    // "README" gives "REA", "ART.PCB" gives "PCB" and "A.B.PCB" gives "B.P".
    int dot = 0;
    for (int i = 1; i <= name.len; ++i)
        if (name.At(i) == '.') {
            dot = i;
            break;
        }
    Text<3> ext;
    for (int i = dot + 1; i <= name.len && ext.len < 3; ++i) ext.Append(name.At(i));
    return ext;
}

void LoadSelected(const Text<255>& name) {
    SelectionExt = ExtensionOf(name);
    if (TextEqual(SelectionExt, "PCB"))
        LoadPcb(name);
    else
        LoadAnsi(name);
}

bool DetectWindows() {
    Regs r;
    r.ax = 0x1600;
    Interrupt(0x2F, r);
    return r.al() >= 3;
}

void HideCursor() { SetCursorShape(0xFFFF); }

void RestoreCursor() { SetCursorShape(0x0607); }

void WaitRetrace() {
    // Bit 3 is set during the vertical retrace. A retrace already under way is waited out first;
    // otherwise a second call within it would return at once and a loop would run more than once
    // per frame.
    while (PortIn(0x3DA) & 0x08) {
    }
    while (!(PortIn(0x3DA) & 0x08)) {
    }
}

uint32_t TickCount() { return ReadDword(0x40, 0x6C); }

// The comparison is strict: a stamp of 100 is still held at tick 103 and released at 104.
bool TicksPassed(uint32_t stamp) {
    return static_cast<int32_t>(stamp + 3u) < static_cast<int32_t>(TickCount());
}

void RunMain() {
    ConsoleStart();
    UnderWindows = DetectWindows();
    VideoMode = 1;
    CaptureFont();
    BuildDensity(400);
    StartDir = CurrentDir();
    ListCursor = 1;
    ListTop = 1;
    AllocStore();
    // Every later open for reading uses access mode 0; the loaders and the
    // SAUCE reader pass AL = 00h with INT 21h AH = 3Dh.
    Selection = "*";

    for (;;) {
        // Needed on every pass, because the mode set after each view brings back the BIOS default
        // cursor.
        HideCursor();
        // "*" asks for a fresh listing and another round of browsing, and an empty answer ends the
        // program. After a view Selection still holds the file name, so the listing is not
        // rebuilt.
        do {
            ClearScreen();
            ShowTitleScreen();
            if (TextEqual(Selection, "*")) BuildListing();
            Selection = RunBrowser(ListCursor, ListTop);
        } while (TextEqual(Selection, "*"));
        if (Selection.Empty()) break;

        ScrollPos = -25;
        LoadSelected(Selection);
        // Hooked only after loading, and from here to RemoveKeyHook keys show up in KeyDown alone,
        // so nothing in between may wait for a BIOS key.
        InstallKeyHook();
        if (LineCount > 1000) LineCount = 1000;
        if (VideoMode == 1) ViewText();
        if (VideoMode == 2) ViewOverview320();
        if (VideoMode == 3) ViewOverview640();
        SetVideoMode3();
        RemoveKeyHook();
    }

    SetVideoMode3();
    FreeStore();
    HideCursor();
    SetTextBackground(0);
    SetTextColor(8);
    WriteSignOffLine(kProductLine);
    if (UnderWindows) WriteSignOffLine(kWindowsLine);
    Text<255> credit;
    credit.Append(254);
    credit.Append(kCreditLine);
    TypeOut(credit);
    // The current directory outlives the program, so the one saved before browsing is put back.
    ChangeDir(StartDir);
    RestoreCursor();
    EndProgram(0);
}
