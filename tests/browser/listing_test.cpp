// The directory listing on fixture directories in a temporary drive C:.
#include <algorithm>
#include <vector>

#include "browser/listing.h"
#include "browser/sauce.h"
#include "browser_fixture.h"

namespace browser_test {
namespace {

using ListingTest = BrowserTest;

struct Shown {
    std::string name, title, author;
    uint8_t kind;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> Listing() {
    std::vector<Shown> out;
    for (int i = 1; i <= EntryCount; ++i)
        out.push_back({Str(EntryName[i]), Str(EntryTitle[i]), Str(EntryAuthor[i]), EntryKind[i]});
    return out;
}

std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 1; i <= EntryCount; ++i) {
        std::string n = Str(EntryName[i]);
        out.push_back(n.substr(0, n.find(' ')));
    }
    return out;
}

const std::string kDrive = "[-C-]       ";
const std::string kDriveTitle = "Drive           ";
const std::string kDirTitle = "Directory       ";
const std::string kNoTitle(16, ' ');
const std::string kNoAuthor(14, ' ');

void ExpectRestEmpty() {
    for (int i = EntryCount + 1; i <= ListingSize; ++i) {
        ASSERT_TRUE(EntryName[i].Empty() && EntryTitle[i].Empty() && EntryAuthor[i].Empty() && EntryKind[i] == 0)
            << "position " << i;
    }
}

TEST_F(ListingTest, RootGroupsSortsAndColumns) {
    fs::create_directory(root_ / "ZED");
    fs::create_directory(root_ / "ALPHA");
    WriteFile(root_ / "B.ANS", "b" + Sauce("Bee title that is long", "Bee author is long"));
    WriteFile(root_ / "A.TXT", "plain text, no record, but longer than one hundred and twenty-eight bytes " +
                                   std::string(100, '.'));
    WriteFile(root_ / "E.PCB", "@X0Fpcb" + Sauce("Pcb", "P"));
    WriteFile(root_ / "C.ASC", "c");
    WriteFile(root_ / "D.PCX", "d");
    WriteFile(root_ / "F.DOC", "not art" + Sauce("Doc", "D"));
    WriteFile(root_ / "ABCDEFGH.ANS", "12" + Sauce("Twelve", "Chars"));
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    const std::vector<Shown> expected = {
        {kDrive, kDriveTitle, kNoAuthor, KindDrive},
        {"ALPHA       ", kDirTitle, kNoAuthor, KindDirectory},
        {"ZED         ", kDirTitle, kNoAuthor, KindDirectory},
        {"A.TXT       ", kNoTitle, kNoAuthor, KindFile},
        {"ABCDEFGH.ANS", "Twelve          ", "Chars         ", KindFile},
        {"B.ANS       ", "Bee title that i", "Bee author is ", KindFile},
        {"C.ASC       ", kNoTitle, kNoAuthor, KindFile},
        {"D.PCX       ", kNoTitle, kNoAuthor, KindFile},
        {"E.PCB       ", "Pcb             ", "P             ", KindFile},
    };
    EXPECT_EQ(Listing(), expected);
    ExpectRestEmpty();
}

// In a subdirectory "." and ".." are listed like any directory and sort ahead
// of letters and digits; a name below the dot sorts ahead of them.
TEST_F(ListingTest, SubdirectoryNameOrder) {
    const fs::path sub = root_ / "SUB";
    fs::create_directory(sub);
    for (const char* d : {"ZZ", "9LIVES", "!BANG", "A", "AB", "~TILDE"}) fs::create_directory(sub / d);
    for (const char* f : {"AB.ANS", "A.TXT", "A.ANS", "!.PCB", "B.ASC"}) WriteFile(sub / f, "");
    StartIn(sub);
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"[-C-]", "!BANG", ".", "..", "9LIVES", "A", "AB", "ZZ", "~TILDE",
                                                 "!.PCB", "A.ANS", "A.TXT", "AB.ANS", "B.ASC"}));
}

// Only directories whose attribute byte is 10h exactly are listed; files
// are listed whatever their attributes, and a directory matching a mask is
// listed both ways, its file entry without a record instead of a stop.
TEST_F(ListingTest, AttributesAndTheUnreadableFile) {
    fs::create_directory(root_ / ".hidden");
    fs::create_directory(root_ / "SHOWN");
    fs::create_directory(root_ / "B.ANS");
    WriteFile(root_ / ".secret.ans", "x" + Sauce("Secret", "S"));
    WriteFile(root_ / "A.ANS", "a" + Sauce("Alpha", "Ann"));
    WriteFile(root_ / "C.ANS", "c" + Sauce("Gamma", "Cid"));
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    const std::vector<Shown> got = Listing();
    ASSERT_EQ(got.size(), 7u) << ::testing::PrintToString(Names());
    EXPECT_EQ(got[1], (Shown{"B.ANS       ", kDirTitle, kNoAuthor, KindDirectory}));
    EXPECT_EQ(got[2], (Shown{"SHOWN       ", kDirTitle, kNoAuthor, KindDirectory}));
    EXPECT_EQ(got[3], (Shown{"A.ANS       ", "Alpha           ", "Ann           ", KindFile}));
    EXPECT_EQ(got[4], (Shown{"B.ANS       ", kNoTitle, kNoAuthor, KindFile}));
    EXPECT_EQ(got[5], (Shown{"C.ANS       ", "Gamma           ", "Cid           ", KindFile}));
    // The hidden file, under its short alias, sorts after the plain names.
    EXPECT_EQ(got[6].kind, KindFile);
    EXPECT_EQ(got[6].name.substr(got[6].name.size() - 4), ".ANS") << got[6].name;
    EXPECT_EQ(got[6].title, "Secret          ");
}

// Title and author bytes reach the columns as stored: zero bytes, control
// characters and blanks stay, cut to 16 and 14.
TEST_F(ListingTest, ColumnsAreStoredBytes) {
    std::string title("\0\x01\x1b[0mTitle\r\n\x1a", 14);
    title += std::string(21, '\xdb');
    std::string author("  A\0", 4);
    author += std::string(16, '\xff');
    WriteFile(root_ / "X.ANS", "art" + Sauce(title, author));
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    ASSERT_EQ(EntryCount, 2);
    EXPECT_EQ(Str(EntryTitle[2]), title.substr(0, 16));
    EXPECT_EQ(Str(EntryAuthor[2]), author.substr(0, 14));
}

// The path is centred on row 1: column 40 - length div 2, in light grey.
TEST_F(ListingTest, DirectoryLine) {
    struct Case {
        fs::path dir;
        std::string path;
        int column;
    };
    fs::create_directories(root_ / "ART" / "DEEPER");
    const Case cases[] = {
        {root_, "C:\\", 39},
        {root_ / "ART", "C:\\ART", 37},
        {root_ / "ART" / "DEEPER", "C:\\ART\\DEEPER", 34},
    };
    for (const Case& c : cases) {
        StartIn(c.dir);
        std::string row;
        uint8_t attr = 0;
        ASSERT_EQ(RunOnPc([&] {
                      BuildListing();
                      row = ScreenText(1, 1, 80);
                      attr = ScreenAttr(1, c.column);
                  }),
                  0);
        EXPECT_EQ(row.find(c.path), static_cast<size_t>(c.column - 1)) << row;
        EXPECT_EQ(row.find_first_not_of(' ', c.column - 1 + c.path.size()), std::string::npos) << row;
        EXPECT_EQ(attr & 0x0F, 7);
    }
}

TEST_F(ListingTest, EmptyDirectories) {
    fs::create_directory(root_ / "EMPTY");
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"[-C-]", "EMPTY"}));
    fs::remove(root_ / "EMPTY");
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"[-C-]"}));
    ExpectRestEmpty();
    fs::create_directory(root_ / "EMPTY");
    StartIn(root_ / "EMPTY");
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"[-C-]", ".", ".."}));
}

// Only the current drive exists in the test machine.
TEST_F(ListingTest, DrivesAreTheValidLetters) {
    Text<26> drives;
    ASSERT_EQ(RunOnPc([&] { drives = ListDrives(); }), 0);
    EXPECT_EQ(Str(drives), "C");
}

// Past 300 entries the rest are left out: drives, then directories, then
// the files in mask order; what is kept is sorted as ever.
TEST_F(ListingTest, ThreeHundredEntriesAtMost) {
    char name[32];
    for (int i = 0; i < 20; ++i) {
        std::snprintf(name, sizeof name, "D%03d", 19 - i);
        fs::create_directory(root_ / name);
    }
    for (int i = 0; i < 200; ++i) {
        std::snprintf(name, sizeof name, "T%03d.TXT", i);
        WriteFile(root_ / name, i == 0 ? "x" + Sauce("First text", "T") : "");
    }
    for (int i = 0; i < 130; ++i) {
        std::snprintf(name, sizeof name, "Z%03d.ANS", 129 - i);
        WriteFile(root_ / name, "z" + Sauce("Zed " + std::to_string(129 - i), "Z"));
    }
    ASSERT_EQ(RunOnPc(BuildListing), 0);
    ASSERT_EQ(EntryCount, 300);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(names[0], "[-C-]");
    EXPECT_EQ(names[1], "D000");
    EXPECT_EQ(names[20], "D019");
    EXPECT_TRUE(std::is_sorted(names.begin() + 21, names.end())) << ::testing::PrintToString(names);
    // All 130 art files (the first mask) and the first 149 text files found.
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == 'Z'; }), 130);
    EXPECT_EQ(names[21], "T000.TXT");
    EXPECT_EQ(Str(EntryTitle[22]), "First text      ");
    EXPECT_EQ(names[169], "T148.TXT");
    EXPECT_EQ(names[170], "Z000.ANS");
    EXPECT_EQ(Str(EntryTitle[300]), "Zed 129         ");
}

// Each build reads the disk afresh.
TEST_F(ListingTest, RebuildReadsAgain) {
    WriteFile(root_ / "A.ANS", "a" + Sauce("Before", "B"));
    ASSERT_EQ(RunOnPc([&] {
                  BuildListing();
                  WriteFile(root_ / "A.ANS", "a" + Sauce("After", "A"));
                  WriteFile(root_ / "B.ANS", "");
                  BuildListing();
              }),
              0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"[-C-]", "A.ANS", "B.ANS"}));
    EXPECT_EQ(Str(EntryTitle[2]), "After           ");
}

}  // namespace
}  // namespace browser_test
