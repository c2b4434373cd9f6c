// Directory searches (AH=1Ah, 4Eh, 4Fh): what is seen and under which name,
// the attribute mask, patterns with and without a path, the search record's
// bytes, side-by-side searches, the error codes.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include "platform/dos_fixture.h"

namespace dos_test {
namespace {

class DosFind : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        MakeTree(root_);
        Start();
    }
};

TEST_F(DosFind, RootShowsEveryVisibleEntryInHostByteOrder) {
    uint16_t first = 0xFFFF, last = 0;
    const std::vector<Found> all = FindAll("*.*", 0x16, &first, &last);
    const std::vector<Found> want = {
        {"HIDDEN~1", 0x12},     {"SECRET~1.ANS", 0x22}, {"ART.ANS", 0x10}, {"LONGNA~1.ANS", 0x20},
        {"README~1.TXT", 0x20}, {"EMPTY", 0x10},        {"LINK.ANS", 0x20}, {"LINKDIR", 0x10},
        {"README~2.TXT", 0x20}, {"SUB", 0x10},
    };
    EXPECT_EQ(all, want);  // no "." or ".." in the root; FIFO, socket, dangling and outside links unseen
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 18);
}

TEST_F(DosFind, SubdirectoriesReportDotAndDotDotFirst) {
    EXPECT_EQ(FindAll("SUB\\*.*", 0x16),
              (std::vector<Found>{{".", 0x10}, {"..", 0x10}, {"B.TXT", 0x20}, {"C.ANS", 0x20}, {"DEEP", 0x10}}));
    EXPECT_EQ(FindAll("EMPTY\\*.*", 0x10), (std::vector<Found>{{".", 0x10}, {"..", 0x10}}));
    EXPECT_EQ(FindAll("HIDDEN~1\\*.*", 0x10), (std::vector<Found>{{".", 0x10}, {"..", 0x10}, {"INSIDE.TXT", 0x20}}));
}

struct MaskCase {
    uint8_t mask;
    std::vector<std::string> names;
};

TEST_F(DosFind, AttributeMaskAsDosAppliesIt) {
    const std::vector<std::string> plain = {"LONGNA~1.ANS", "README~1.TXT", "LINK.ANS", "README~2.TXT"};
    const MaskCase cases[] = {
        {0x00, plain},
        {0x01, plain},  // read-only and archive bits never select
        {0x20, plain},
        {0x04, plain},  // no system entries here
        {0x02, {"SECRET~1.ANS", "LONGNA~1.ANS", "README~1.TXT", "LINK.ANS", "README~2.TXT"}},
        {0x10, {"ART.ANS", "LONGNA~1.ANS", "README~1.TXT", "EMPTY", "LINK.ANS", "LINKDIR", "README~2.TXT", "SUB"}},
        {0x12,
         {"HIDDEN~1", "SECRET~1.ANS", "ART.ANS", "LONGNA~1.ANS", "README~1.TXT", "EMPTY", "LINK.ANS", "LINKDIR",
          "README~2.TXT", "SUB"}},
        {0x3F,
         {"HIDDEN~1", "SECRET~1.ANS", "ART.ANS", "LONGNA~1.ANS", "README~1.TXT", "EMPTY", "LINK.ANS", "LINKDIR",
          "README~2.TXT", "SUB"}},
        {0x08, {}},  // the volume label alone: there is none
    };
    for (const MaskCase& c : cases) {
        uint16_t first = 0;
        EXPECT_EQ(Names(FindAll("*.*", c.mask, &first)), c.names) << "mask " << int(c.mask);
        EXPECT_EQ(first, c.names.empty() ? 2 : 0) << "mask " << int(c.mask);
    }
}

struct PatternCase {
    std::string pattern;
    uint8_t mask;
    std::vector<std::string> names;
};

TEST_F(DosFind, PatternsWithoutRegardToCase) {
    const PatternCase cases[] = {
        {"*.ans", 0x3F, {"SECRET~1.ANS", "ART.ANS", "LONGNA~1.ANS", "LINK.ANS"}},
        {"*.ANS", 0x3F, {"SECRET~1.ANS", "ART.ANS", "LONGNA~1.ANS", "LINK.ANS"}},
        {"*.ans", 0x10, {"ART.ANS", "LONGNA~1.ANS", "LINK.ANS"}},
        {"*.txt", 0x00, {"README~1.TXT", "README~2.TXT"}},
        {"readme~?.txt", 0x00, {"README~1.TXT", "README~2.TXT"}},
        {"*.", 0x10, {"EMPTY", "LINKDIR", "SUB"}},
        {"l*.*", 0x10, {"LONGNA~1.ANS", "LINK.ANS", "LINKDIR"}},
        {"art.ans", 0x10, {"ART.ANS"}},
        {"art.ans", 0x00, {}},  // a directory needs the directory bit
        {"sub\\*.ans", 0x00, {"C.ANS"}},
        {"SUB/*.TXT", 0x00, {"B.TXT"}},
        {"\\SUB\\*.*", 0x00, {"B.TXT", "C.ANS"}},
        {"C:\\sub\\*.*", 0x10, {".", "..", "B.TXT", "C.ANS", "DEEP"}},
        {"c:*.txt", 0x00, {"README~1.TXT", "README~2.TXT"}},
        {"LINKDIR\\*.*", 0x00, {"B.TXT", "C.ANS"}},
        {"SUB\\DEEP\\..\\..\\*.TXT", 0x00, {"README~1.TXT", "README~2.TXT"}},
        {"..\\*.TXT", 0x00, {"README~1.TXT", "README~2.TXT"}},  // ".." at the root stays there
        {"*.xyz", 0x3F, {}},
    };
    for (const PatternCase& c : cases) {
        uint16_t first = 0;
        EXPECT_EQ(Names(FindAll(c.pattern, c.mask, &first)), c.names) << c.pattern;
        EXPECT_EQ(first, c.names.empty() ? 2 : 0) << c.pattern;
    }
}

TEST_F(DosFind, PathsThatDoNotLeadToADirectoryFailWith3) {
    for (const char* pattern : {"NOPE\\*.*", "README~1.TXT\\*.*", "FIFO\\*.*", "DANGLING\\*.*", "HOSTROOT\\*.*",
                                "ESCAPE\\*.*", "SOCK\\*.*", "D:*.*", "A:\\*.*", "SUB\\\\*.*", "*\\*.*"}) {
        uint16_t first = 0;
        EXPECT_TRUE(FindAll(pattern, 0x3F, &first).empty()) << pattern;
        EXPECT_EQ(first, 3) << pattern;
    }
}

TEST_F(DosFind, SearchRecordBytes) {
    WriteFile(root_ / "sub" / "dated.ans", std::string(300, 'x'));
    tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 4;
    local.tm_mday = 17;
    local.tm_hour = 13;
    local.tm_min = 45;
    local.tm_sec = 37;
    local.tm_isdst = -1;
    const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "sub" / "dated.ans").c_str(), times, 0), 0);

    uint8_t dta[43];
    std::memset(dta, 0xEE, sizeof dta);
    SetDta(dta);
    ASSERT_FALSE(WithText(0x4E00, "sub\\DATED.*", 0x20).cf);
    EXPECT_EQ(dta[0x00], 3);  // drive C: counted from 1
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 1), 11), "DATED   ???");
    EXPECT_EQ(dta[0x0C], 0x20);
    EXPECT_EQ(dta[0x15], 0x20);
    EXPECT_EQ(dta[0x16] | dta[0x17] << 8, 13 << 11 | 45 << 5 | 18);
    EXPECT_EQ(dta[0x18] | dta[0x19] << 8, (2024 - 1980) << 9 | 5 << 5 | 17);
    EXPECT_EQ(dta[0x1A] | dta[0x1B] << 8 | dta[0x1C] << 16 | dta[0x1D] << 24, 300);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 0x1E), 13), std::string("DATED.ANS\0\0\0\0", 13));

    // A directory: size 0. A name of 12 characters fills the field to its zero.
    fs::create_directory(root_ / "sub" / "ABCDEFGH.ABC");
    ASSERT_FALSE(WithText(0x4E00, "sub\\abcdefgh.abc", 0x10).cf);
    EXPECT_EQ(dta[0x15], 0x10);
    EXPECT_EQ(dta[0x1A] | dta[0x1B] << 8 | dta[0x1C] << 16 | dta[0x1D] << 24, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dta + 0x1E), 13), std::string("ABCDEFGH.ABC\0", 13));
}

// Dates before 1980 cannot be written in a DOS date: they show as its first day.
TEST_F(DosFind, OldTimesShowAsTheFirstDosDay) {
    const timespec times[2] = {{86400 * 365, 0}, {86400 * 365, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "readme.txt").c_str(), times, 0), 0);
    uint8_t dta[43] = {};
    SetDta(dta);
    ASSERT_FALSE(WithText(0x4E00, "README~2.TXT", 0).cf);
    EXPECT_EQ(dta[0x16] | dta[0x17] << 8, 0);
    EXPECT_EQ(dta[0x18] | dta[0x19] << 8, 1 << 5 | 1);
}

// Each search keeps its own place: two records used in turn, as a program
// walking a tree does.
TEST_F(DosFind, SearchesSideBySide) {
    uint8_t a[43] = {}, b[43] = {};
    SetDta(a);
    ASSERT_FALSE(WithText(0x4E00, "*.TXT", 0).cf);
    SetDta(b);
    ASSERT_FALSE(WithText(0x4E00, "SUB\\*.*", 0).cf);
    std::vector<std::string> fromA = {reinterpret_cast<char*>(a + 0x1E)};
    std::vector<std::string> fromB = {reinterpret_cast<char*>(b + 0x1E)};
    Regs r;
    SetDta(a);
    r.ax = 0x4F00;
    ASSERT_FALSE(Call(r).cf);
    fromA.push_back(reinterpret_cast<char*>(a + 0x1E));
    SetDta(b);
    r = Regs();
    r.ax = 0x4F00;
    ASSERT_FALSE(Call(r).cf);
    fromB.push_back(reinterpret_cast<char*>(b + 0x1E));
    SetDta(a);
    r = Regs();
    r.ax = 0x4F00;
    EXPECT_EQ(Call(r).ax, 18);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(fromA, (std::vector<std::string>{"README~1.TXT", "README~2.TXT"}));
    EXPECT_EQ(fromB, (std::vector<std::string>{"B.TXT", "C.ANS"}));
}

// A record that no find first has filled, or one whose search has ended,
// gives "no more files".
TEST_F(DosFind, FindNextWithoutASearchIs18) {
    uint8_t dta[43] = {};
    SetDta(dta);
    Regs r;
    r.ax = 0x4F00;
    EXPECT_EQ(Call(r).ax, 18);
    EXPECT_TRUE(r.cf);
    ASSERT_FALSE(WithText(0x4E00, "SUB\\B.TXT", 0).cf);
    for (int i = 0; i < 2; ++i) {
        r = Regs();
        r.ax = 0x4F00;
        EXPECT_EQ(Call(r).ax, 18);
        EXPECT_TRUE(r.cf);
    }
}

// The table follows the directory: entries made or removed after a search
// are seen by the next one, at once; an unchanged directory keeps its names.
TEST_F(DosFind, ChangesToADirectoryAreSeen) {
    const std::vector<std::string> before = Names(FindAll("SUB\\*.*", 0));
    EXPECT_EQ(Names(FindAll("SUB\\*.*", 0)), before);
    WriteFile(root_ / "sub" / "a new long name.ans", "new");
    fs::remove(root_ / "sub" / "B.TXT");
    EXPECT_EQ(Names(FindAll("SUB\\*.*", 0)), (std::vector<std::string>{"ANEWLO~1.ANS", "C.ANS"}));
    fs::rename(root_ / "sub" / "c.ans", root_ / "sub" / "renamed.ans");
    EXPECT_EQ(Names(FindAll("SUB\\*.*", 0)), (std::vector<std::string>{"ANEWLO~1.ANS", "RENAMED.ANS"}));
}

// A file replaced by a FIFO of the same name is not reported, even when the
// directory table was made before.
TEST_F(DosFind, EntriesThatChangedKindArePassedOver) {
    EXPECT_EQ(Names(FindAll("SUB\\*.*", 0)), (std::vector<std::string>{"B.TXT", "C.ANS"}));
    fs::remove(root_ / "sub" / "B.TXT");
    ASSERT_EQ(mkfifo((root_ / "sub" / "B.TXT").c_str(), 0644), 0);
    EXPECT_EQ(Names(FindAll("SUB\\*.*", 0)), (std::vector<std::string>{"C.ANS"}));
}

// With the host root as drive C: the links to "/" and ".." lead inside it and
// are seen; special files stay unseen, wherever they are.
TEST_F(DosFind, HostRootAsDriveC) {
    Settings().drive_root = "/";
    Start();
    EXPECT_NE(CurrentDir(), "");  // the fixture, named from the root down
    EXPECT_EQ(FindAll("*.*", 0x16),
              (std::vector<Found>{{".", 0x10},
                                  {"..", 0x10},
                                  {"HIDDEN~1", 0x12},
                                  {"SECRET~1.ANS", 0x22},
                                  {"ART.ANS", 0x10},
                                  {"LONGNA~1.ANS", 0x20},
                                  {"README~1.TXT", 0x20},
                                  {"EMPTY", 0x10},
                                  {"ESCAPE", 0x10},
                                  {"HOSTROOT", 0x10},
                                  {"LINK.ANS", 0x20},
                                  {"LINKDIR", 0x10},
                                  {"README~2.TXT", 0x20},
                                  {"SUB", 0x10}}));
    uint16_t first = 0;
    EXPECT_TRUE(FindAll("\\DEV\\NULL", 0x3F, &first).empty());
    EXPECT_EQ(first, 2);
}

}  // namespace
}  // namespace dos_test
