// The browser screen: keys and the positions they give, the list rows and
// their colours, the status line, and the exits into files, directories and
// drives.
#include <cstring>
#include <vector>

#include "browser/browser_screen.h"
#include "browser/listing.h"
#include "browser/title_screen.h"
#include "browser_fixture.h"
#include "main/main_program.h"
#include "platform/console.h"

namespace browser_test {
namespace {

// A listing of n files named F001.ANS, F002.ANS, ... without records.
void FillFiles(int n) {
    for (int i = 1; i <= ListingSize; ++i) {
        EntryName[i].Clear();
        EntryTitle[i].Clear();
        EntryAuthor[i].Clear();
        EntryKind[i] = 0;
    }
    char name[32];
    for (int i = 1; i <= n; ++i) {
        std::snprintf(name, sizeof name, "F%03d.ANS    ", i);
        EntryName[i] = name;
        std::snprintf(name, sizeof name, "Title %03d       ", i);
        EntryTitle[i] = name;
        std::snprintf(name, sizeof name, "Author %03d    ", i);
        EntryAuthor[i] = name;
        EntryKind[i] = KindFile;
    }
    EntryCount = static_cast<int16_t>(n);
}

struct Result {
    std::string answer;
    int16_t cursor = 0, top = 0;
    int code = -1;
};

class BrowserScreenTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        VideoMode = 1;
    }
    // One call of RunBrowser from the given position, the keys typed by the script.
    Result Browse(int16_t cursor, int16_t top, const std::function<void(HeadlessHost&)>& script,
                  const std::function<void()>& before = {}) {
        Result res;
        res.code = RunOnPc(
            [&] {
                if (before) before();
                res.cursor = cursor;
                res.top = top;
                const Text<255> answer = RunBrowser(res.cursor, res.top);
                res.answer = Str(answer);
            },
            script);
        return res;
    }
};

// Keys as the BIOS reads them; an extended key is its scan code after a 0.
struct Key {
    uint16_t code;
    char typed;  // or a character typed with the keyboard layout (Shift as needed)
};
const Key Down{kDown, 0}, Up{kUp, 0}, PgDn{kPgDn, 0}, PgUp{kPgUp, 0}, End{kEnd, 0}, Home{kHome, 0};
Key Typed(char c) { return {0, c}; }

void Press(HeadlessHost& host, const std::vector<Key>& keys) {
    for (const Key& k : keys) {
        if (k.typed)
            host.Type(std::string(1, k.typed));
        else
            host.Tap(k.code);
    }
}

TEST_F(BrowserScreenTest, KeysMoveCursorAndTop) {
    struct Case {
        const char* what;
        int count;
        int16_t cursor, top;
        std::vector<Key> keys;
        int16_t wantCursor, wantTop;
    };
    const Case cases[] = {
        {"down", 30, 1, 1, {Down}, 2, 1},
        {"down past the page scrolls by one", 30, 12, 1, {Down}, 13, 2},
        {"down on the last entry", 30, 30, 19, {Down}, 30, 19},
        {"up", 30, 5, 1, {Up}, 4, 1},
        {"up above the page scrolls by one", 30, 13, 13, {Up}, 12, 12},
        {"up on the first entry", 30, 1, 1, {Up}, 1, 1},
        {"pgdn within the page", 30, 1, 1, {PgDn}, 12, 1},
        {"pgdn twice", 30, 1, 1, {PgDn, PgDn}, 23, 12},
        {"pgdn three times stops at the end", 30, 1, 1, {PgDn, PgDn, PgDn}, 30, 19},
        {"pgup from the end", 30, 30, 19, {PgUp}, 19, 19},
        {"pgup twice", 30, 30, 19, {PgUp, PgUp}, 8, 8},
        {"pgup three times", 30, 30, 19, {PgUp, PgUp, PgUp}, 1, 1},
        {"pgdn with few entries", 5, 1, 1, {PgDn}, 5, 1},
        {"pgup near the top", 30, 6, 3, {PgUp}, 1, 1},
        {"end", 30, 3, 1, {End}, 30, 19},
        {"end with few entries keeps the view", 7, 2, 1, {End}, 7, 1},
        {"end within the page", 30, 20, 19, {End}, 30, 19},
        {"home", 30, 25, 19, {Home}, 1, 1},
        {"typed P is down", 30, 12, 1, {Typed('P')}, 13, 2},
        {"typed H is up", 30, 13, 13, {Typed('H')}, 12, 12},
        {"typed Q is pgdn", 30, 1, 1, {Typed('Q')}, 12, 1},
        {"typed I is pgup", 30, 30, 19, {Typed('I'), Typed('I')}, 8, 8},
        {"typed O is end", 30, 3, 1, {Typed('O')}, 30, 19},
        {"typed G is home", 30, 25, 19, {Typed('G')}, 1, 1},
        {"lower case letters do nothing", 30, 12, 1, {Typed('p'), Typed('h'), Typed('o'), Typed('g')}, 12, 1},
        {"other keys do nothing", 30, 12, 1, {Typed('x'), Typed('2'), Typed(' ')}, 12, 1},
    };
    for (const Case& c : cases) {
        const Result r = Browse(c.cursor, c.top, [&](HeadlessHost& host) {
            Press(host, c.keys);
            host.Tap(kEnter);
        }, [&] { FillFiles(c.count); });
        ASSERT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.cursor, c.wantCursor) << c.what;
        EXPECT_EQ(r.top, c.wantTop) << c.what;
        char want[32];
        std::snprintf(want, sizeof want, "F%03d.ANS    ", c.wantCursor);
        EXPECT_EQ(r.answer, want) << c.what;
    }
}

// The twelve rows from the top position: the highlighted one light magenta,
// the others dark grey, title and author on black.
TEST_F(BrowserScreenTest, ListRowsAndColours) {
    std::vector<std::string> rows(25);
    std::vector<uint8_t> nameAttr(25), titleAttr(25), authorAttr(25);
    std::string beyond;
    const Result r = Browse(
        6, 3,
        [&](HeadlessHost& host) {
            host.Frames(1);
            host.At([&] {
                for (int row = 11; row <= 22; ++row) {
                    rows[row] = ScreenText(row, 1, 80);
                    nameAttr[row] = ScreenAttr(row, 10);
                    titleAttr[row] = ScreenAttr(row, 32);
                    authorAttr[row] = ScreenAttr(row, 54);
                }
            });
            host.Tap(kEsc);
        },
        [&] {
            FillFiles(10);
            SetTextBackground(3);
            ShowTitleScreen();
        });
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.answer, "");
    EXPECT_EQ(r.cursor, 6);
    EXPECT_EQ(r.top, 3);
    for (int row = 11; row <= 22; ++row) {
        const int i = row - 11 + 3;
        if (i <= 10) {
            char name[32];
            std::snprintf(name, sizeof name, "F%03d.ANS    ", i);
            EXPECT_EQ(rows[row].substr(9, 12), name) << row;
            std::snprintf(name, sizeof name, "Title %03d       ", i);
            EXPECT_EQ(rows[row].substr(31, 16), name) << row;
            std::snprintf(name, sizeof name, "Author %03d    ", i);
            EXPECT_EQ(rows[row].substr(53, 14), name) << row;
            const uint8_t fg = i == 6 ? 13 : 8;
            EXPECT_EQ(nameAttr[row] & 0x0F, fg) << row;
            EXPECT_EQ(titleAttr[row], fg) << row;
            EXPECT_EQ(authorAttr[row], fg) << row;
        } else {
            // Past the count the title picture's empty lanes show.
            for (int col : {10, 32, 54})
                EXPECT_EQ(rows[row][col - 1], static_cast<char>(TitleScreen[((row - 1) * 80 + col - 1) * 2])) << row;
        }
    }
    // The first name is written on the background in force.
    EXPECT_EQ(nameAttr[11], 0x38);
}

// A key that does not move the cursor draws nothing; one that does draws the
// whole list again.
TEST_F(BrowserScreenTest, RedrawOnlyWhenTheCursorMoves) {
    auto mark = [] { WriteByte(0xB800, ((14 - 1) * 80 + 10 - 1) * 2, '#'); };
    auto marked = [] { return ReadByte(0xB800, ((14 - 1) * 80 + 10 - 1) * 2) == '#'; };
    std::vector<bool> seen;
    const Result r = Browse(
        1, 1,
        [&](HeadlessHost& host) {
            host.Frames(1);
            host.At(mark);
            for (const Key& k : {Up, Home, Typed('+'), Typed('-'), Typed('x'), PgUp}) {
                Press(host, {k});
                host.Frames(1);
                host.At([&] { seen.push_back(marked()); });
            }
            host.Tap(kDown);
            host.Frames(1);
            host.At([&] { seen.push_back(marked()); });
            host.Tap(kEsc);
        },
        [] { FillFiles(20); });
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true, true, true, false}));
}

TEST_F(BrowserScreenTest, StatusLineAndModes) {
    struct Case {
        uint8_t start;
        char key;
        uint8_t want;
    };
    const Case cases[] = {{1, '+', 2}, {2, '+', 3}, {3, '+', 1}, {1, '-', 3}, {3, '-', 2}, {2, '-', 1}};
    for (const Case& c : cases) {
        std::string before, after;
        uint8_t attr = 0;
        int16_t cursorRow = 0, cursorColumn = 0;
        const Result r = Browse(
            1, 1,
            [&](HeadlessHost& host) {
                host.Frames(1);
                host.At([&] { before = ScreenText(24, 1, 80); });
                host.Type(std::string(1, c.key));
                host.Frames(1);
                host.At([&] {
                    after = ScreenText(24, 1, 80);
                    attr = ScreenAttr(24, 30);
                    cursorRow = CursorRow();
                    cursorColumn = CursorColumn();
                });
                host.Tap(kEsc);
            },
            [&] {
                FillFiles(3);
                VideoMode = c.start;
                // The status line is 46 characters long and writes over what it covers.
                for (int column = 1; column <= 80; ++column) WriteByte(0xB800, (23 * 80 + column - 1) * 2, '#');
            });
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(VideoMode, c.want);
        const std::string left(29, '#'), right(5, '#');
        EXPECT_EQ(before, left + "Video Mode : " + Str(ModeNames[c.start]) + " (Use +/- to change)      " + right);
        EXPECT_EQ(after, left + "Video Mode : " + Str(ModeNames[c.want]) + " (Use +/- to change)      " + right);
        EXPECT_EQ(attr & 0x0F, 7);
        EXPECT_EQ(cursorRow, 25);
        EXPECT_EQ(cursorColumn, 1);
    }
    EXPECT_EQ(Str(ModeNames[1]), "Text   ");
    EXPECT_EQ(Str(ModeNames[2]), "320x200");
    EXPECT_EQ(Str(ModeNames[3]), "640x480");
}

// Enter on a file answers its 12-character name and keeps the position; the
// next call shows the same entry highlighted on the same row.
TEST_F(BrowserScreenTest, EnterOnAFileKeepsThePlace) {
    uint8_t attr = 0;
    const Result first = Browse(1, 1, [](HeadlessHost& host) {
        Press(host, {PgDn, PgDn, Up});
        host.Tap(kEnter);
    }, [] { FillFiles(30); });
    ASSERT_EQ(first.code, 0);
    EXPECT_EQ(first.answer, "F022.ANS    ");
    EXPECT_EQ(first.cursor, 22);
    EXPECT_EQ(first.top, 12);
    const Result again = Browse(first.cursor, first.top, [&](HeadlessHost& host) {
        host.Frames(1);
        host.At([&] { attr = ScreenAttr(21, 32); });
        host.Tap(kEnter);
    });
    EXPECT_EQ(attr, 13);
    EXPECT_EQ(again.answer, "F022.ANS    ");
}

// Enter on a directory or a drive changes it and answers "*" with both
// positions 1.
TEST_F(BrowserScreenTest, EnterOnDirectoriesAndDrives) {
    fs::create_directories(root_ / "ART" / "SUB");
    fs::create_directories(root_ / "ART" / "TWELVE78.DIR");
    WriteFile(root_ / "ART" / "A.ANS", "");
    StartIn(root_ / "ART");
    struct Case {
        const char* what;
        std::string entry;  // the name of the entry to choose
        std::string dir;    // the current directory after it
    };
    const Case cases[] = {
        {"subdirectory", "SUB", "ART\\SUB"},
        {"12-character directory name", "TWELVE78.DIR", "ART\\TWELVE78.DIR"},
        {"parent", "..", ""},
        {"itself", ".", "ART"},
        {"drive keeps its directory", "[-C-]", "ART"},
    };
    for (const Case& c : cases) {
        const Result r = Browse(
            7, 2,
            [](HeadlessHost& host) {
                host.Tap(kHome);
                host.Tap(kEnter);
            },
            [&] {
                BuildListing();
                // Move the chosen entry to position 1, where Home puts the cursor.
                const std::string name = (c.entry + std::string(12, ' ')).substr(0, 12);
                int i = 1;
                while (i < EntryCount && Str(EntryName[i]) != name) ++i;
                ASSERT_EQ(Str(EntryName[i]), name) << c.what;
                std::swap(EntryName[1], EntryName[i]);
                std::swap(EntryKind[1], EntryKind[i]);
            });
        // After the run the PC keeps its DOS state until the next power-on.
        const std::string dir = CurrentDosDir();
        const uint8_t drive = CurrentDrive();
        ASSERT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.answer, "*") << c.what;
        EXPECT_EQ(r.cursor, 1) << c.what;
        EXPECT_EQ(r.top, 1) << c.what;
        EXPECT_EQ(dir, c.dir) << c.what;
        EXPECT_EQ(drive, 2) << c.what;
    }
}

// A directory gone since the listing was built stops the program with DOS
// error 3; a drive that does not become current stops it with 15.
TEST_F(BrowserScreenTest, FailedChangesStopTheProgram) {
    fs::create_directory(root_ / "GONE");
    Result r = Browse(
        2, 1, [](HeadlessHost& host) { host.Tap(kEnter); },
        [&] {
            BuildListing();
            fs::remove(root_ / "GONE");
        });
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.answer, "");

    r = Browse(
        1, 1, [](HeadlessHost& host) { host.Tap(kEnter); },
        [] {
            FillFiles(0);
            EntryName[1] = "[-Q-]       ";
            EntryKind[1] = KindDrive;
            EntryCount = 1;
        });
    EXPECT_EQ(r.code, 15);
}

// SAUCE titles and authors holding every control byte are shown glyph for
// glyph: the title picture, the listing's other cells and the status line are
// as with plain ones, and each column keeps exactly its cells.
TEST_F(BrowserScreenTest, TitlesAndAuthorsAreShownNotObeyed) {
    std::string controls;
    for (int c = 0; c < 32; ++c) controls += static_cast<char>(c);
    controls += '\x7f';
    const std::string titles[2] = {controls.substr(0, 35), std::string(controls.rbegin(), controls.rend()).substr(0, 35)};
    const std::string authors[2] = {controls.substr(10, 20), std::string(20, '\n')};
    std::string screens[2];
    for (int hostile = 0; hostile < 2; ++hostile) {
        for (int f = 0; f < 2; ++f) {
            const std::string title = hostile ? titles[f] : std::string(35, 'T');
            const std::string author = hostile ? authors[f] : std::string(20, 'A');
            WriteFile(root_ / (std::string(1, static_cast<char>('a' + f)) + ".ans"),
                      std::string(200, 'x') + Sauce(title, author));
        }
        Browse(
            1, 1,
            [&](HeadlessHost& host) {
                host.Frames(1);
                host.At([&] {
                    screens[hostile].resize(4000);
                    MoveFromMemory(reinterpret_cast<uint8_t*>(screens[hostile].data()), 0xB800, 0, 4000);
                });
                host.Tap(kEsc);
            },
            [] {
                ShowTitleScreen();
                BuildListing();
            });
    }
    ASSERT_EQ(screens[0].size(), 4000u);
    ASSERT_EQ(screens[1].size(), 4000u);
    // [-C-] is row 11; the files are rows 12 and 13.
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            const size_t at = static_cast<size_t>(((row - 1) * 80 + col - 1) * 2);
            const int f = row - 12;
            const bool title = (f == 0 || f == 1) && col >= 32 && col < 32 + 16;
            const bool author = (f == 0 || f == 1) && col >= 54 && col < 54 + 14;
            EXPECT_EQ(screens[1][at + 1], screens[0][at + 1]) << "attribute at row " << row << " column " << col;
            if (title)
                EXPECT_EQ(screens[1][at], titles[f][static_cast<size_t>(col - 32)]) << row << "," << col;
            else if (author)
                EXPECT_EQ(screens[1][at], authors[f][static_cast<size_t>(col - 54)]) << row << "," << col;
            else
                EXPECT_EQ(screens[1][at], screens[0][at]) << "row " << row << " column " << col;
        }
    }
}

}  // namespace
}  // namespace browser_test
