// The browser screen over the title picture: twelve listing rows, the view
// mode status line and the keys that walk the list and choose an entry.
#include "browser/browser_screen.h"

#include "browser/listing.h"
#include "browser/title_screen.h"
#include "main/main_program.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/pc.h"

const Text<10> ModeNames[4] = {"", "Text   ", "320x200", "640x480"};

namespace {

constexpr uint8_t KeyDown = 0x50;
constexpr uint8_t KeyUp = 0x48;
constexpr uint8_t KeyPageDown = 0x51;
constexpr uint8_t KeyPageUp = 0x49;
constexpr uint8_t KeyEnd = 0x4F;
constexpr uint8_t KeyHome = 0x47;
constexpr uint8_t KeyPlus = 0x2B;
constexpr uint8_t KeyMinus = 0x2D;
constexpr uint8_t KeyEnter = 0x0D;
constexpr uint8_t KeyEsc = 0x1B;

constexpr int16_t PageStep = 11;
constexpr int16_t ListRows = 12;

// Sum of two positions as 16-bit numbers wrap.
int16_t Plus(int16_t a, int32_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(a) + b));
}

void WriteStatusLine() {
    SetTextColor(7);
    MoveCursor(30, 24);
    WriteText("Video Mode : ");
    WriteText(ModeNames[VideoMode]);
    WriteText(" (Use +/- to change)      ");
    EndLine();
}

// Rows of positions past the tables show nothing, like those past the count.
// Titles and authors come from the files: each byte is shown as its glyph, so
// a line feed or backspace in one keeps to its cell and the screen stays.
template <int Max>
void WriteColumn(const Text<Max> (&column)[ListingSize + 1], int16_t i) {
    if (i >= 1 && i <= ListingSize) WriteGlyphs(column[i]);
}

void DrawList(int16_t c, int16_t t) {
    for (int16_t k = 0; k < ListRows; ++k) {
        const int16_t i = Plus(t, k);
        const int16_t row = static_cast<int16_t>(11 + k);
        SetTextColor(i == c ? 13 : 8);
        MoveCursor(10, row);
        WriteColumn(EntryName, i);
        SetTextBackground(0);
        MoveCursor(32, row);
        WriteColumn(EntryTitle, i);
        MoveCursor(54, row);
        WriteColumn(EntryAuthor, i);
    }
}

}  // namespace

void ShowTitleScreen() {
    MoveToMemory(0xB800, 0, TitleScreen, sizeof TitleScreen);
}

Text<255> RunBrowser(int16_t& ListCursor, int16_t& ListTop) {
    int16_t c = ListCursor;
    int16_t t = ListTop;
    bool drawn = false;
    int16_t drawnCursor = 0;
    WriteStatusLine();

    uint8_t key = 0;
    do {
        if (!drawn || c != drawnCursor) {
            DrawList(c, t);
            drawn = true;
            drawnCursor = c;
        }
        while (!KeyWaiting()) {
        }
        SetTextColor(7);
        key = ReadKey();

        if (key == KeyDown || key == 'P') {
            if (c < EntryCount) {
                c = Plus(c, 1);
                if (c > Plus(t, 11)) t = Plus(t, 1);
            }
        } else if (key == KeyUp || key == 'H') {
            if (c > 1) {
                c = Plus(c, -1);
                if (c < t) t = Plus(t, -1);
            }
        } else if (key == KeyPageDown || key == 'Q') {
            c = Plus(c, PageStep);
            if (c > EntryCount) c = EntryCount;
            if (c > Plus(t, 11)) t = Plus(c, -11);
        } else if (key == KeyPageUp || key == 'I') {
            c = Plus(c, -PageStep);
            if (c < 1) c = 1;
            if (c > EntryCount) c = EntryCount;
            if (c < t) t = c;
        } else if (key == KeyEnd || key == 'O') {
            c = EntryCount;
            if (c > Plus(t, 11)) t = Plus(c, -11);
        } else if (key == KeyHome || key == 'G') {
            c = 1;
            t = 1;
        } else if (key == KeyPlus) {
            VideoMode = VideoMode == 3 ? 1 : static_cast<uint8_t>(VideoMode + 1);
            WriteStatusLine();
        } else if (key == KeyMinus) {
            VideoMode = VideoMode == 1 ? 3 : static_cast<uint8_t>(VideoMode - 1);
            WriteStatusLine();
        }
    } while (key != KeyEnter && key != KeyEsc);

    ListCursor = c;
    ListTop = t;
    if (key == KeyEsc) return Text<255>();
    // Position 0 holds no entry; only an empty listing leaves the cursor there.
    const int16_t at = c >= 1 && c <= ListingSize ? c : 0;
    Text<255> result = EntryName[at];
    if (EntryKind[at] == KindDirectory) {
        ChangeDir(BareName(EntryName[at]));
        ListCursor = 1;
        ListTop = 1;
        result = "*";
    } else if (EntryKind[at] == KindDrive) {
        // Changing to "X:" selects drive X only; its own current directory stays.
        Text<255> drive;
        drive.Append(EntryName[at].At(3));
        drive.Append(':');
        ChangeDir(drive);
        ListCursor = 1;
        ListTop = 1;
        result = "*";
    }
    return result;
}
