// Drives and directories (AH=0Eh, 19h, 29h, 3Bh, 47h): the one drive C:,
// the drive test, changes of directory with their failures, the start state,
// and aliases that lead back to their host entries.
#include <unistd.h>

#include <algorithm>

#include "platform/archive_fixture.h"
#include "platform/dos_fixture.h"

namespace dos_test {
namespace {

class DosDirs : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        MakeTree(root_);
    }
};

uint8_t Drive() {
    Regs r;
    r.ax = 0x1900;
    Call(r);
    return r.al();
}

TEST_F(DosDirs, OnlyDriveCExists) {
    Start();
    EXPECT_EQ(Drive(), 2);
    for (uint8_t dl : {0, 1, 3, 25, 26, 0xFF, 2}) {
        Regs r;
        r.ax = 0x0E00;
        r.dx = dl;
        Call(r);
        EXPECT_EQ(r.al(), 5) << int(dl);  // the number of drive letters, not a result
        EXPECT_EQ(Drive(), 2) << int(dl);
    }
    Result res;
    EXPECT_EQ(CurrentDir(0, &res), "");
    EXPECT_FALSE(res.cf);
    EXPECT_EQ(CurrentDir(3, &res), "");
    EXPECT_FALSE(res.cf);
    for (uint8_t dl : {1, 2, 4, 26, 27, 0xFF}) {
        CurrentDir(dl, &res);
        EXPECT_TRUE(res.cf) << int(dl);
        EXPECT_EQ(res.ax, 15) << int(dl);
    }
}

struct FcbCase {
    std::string text;
    uint8_t al;
    uint8_t drive;     // FCB byte 0 after the call
    std::string name;  // FCB bytes 1-11
    int parsed;        // characters taken
};

// AX=2906h: the listing's drive test, and the name fields it fills. The
// scratch FCB starts as drive 9, name "KEEPNAMEEXT": option 06h keeps the
// drive and the name when the text has none, never the extension.
TEST_F(DosDirs, ParseIntoFcb) {
    Start();
    const FcbCase cases[] = {
        {"C:", 0x00, 3, "KEEPNAME   ", 2},
        {"c:", 0x00, 3, "KEEPNAME   ", 2},
        {"A:", 0xFF, 9, "KEEPNAME   ", 2},
        {"D:", 0xFF, 9, "KEEPNAME   ", 2},
        {"Z:", 0xFF, 9, "KEEPNAME   ", 2},
        {"1:", 0xFF, 9, "KEEPNAME   ", 2},
        {"C:ART.ANS", 0x00, 3, "ART     ANS", 9},
        {"C:*.ANS", 0x01, 3, "????????ANS", 7},
        {"A?.T*", 0x01, 9, "A?      T??", 5},
        {"readme", 0x00, 9, "README     ", 6},
        {"  C:X\\Y", 0x00, 3, "X          ", 5},
    };
    for (const FcbCase& c : cases) {
        uint8_t fcb[37];
        std::memset(fcb, 0x55, sizeof fcb);
        fcb[0] = 9;
        std::memcpy(fcb + 1, "KEEPNAMEEXT", 11);
        std::vector<uint8_t> text(c.text.begin(), c.text.end());
        text.push_back(0);
        Regs r;
        r.ax = 0x2906;
        r.si = 0x100;
        r.data = text.data();
        r.extra = fcb;
        Call(r);
        EXPECT_EQ(r.al(), c.al) << c.text;
        EXPECT_EQ(fcb[0], c.drive) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(fcb + 1), 11), c.name) << c.text;
        EXPECT_EQ(r.si, 0x100 + c.parsed) << c.text;
        EXPECT_EQ(r.data, text.data() + c.parsed) << c.text;
        EXPECT_EQ(fcb[12], 0x55) << c.text;  // nothing past the name fields
    }
}

struct CdCase {
    std::string from;  // made current first ("" = the root)
    std::string path;
    std::string after;  // current directory after the call; "-" for error 3
};

TEST_F(DosDirs, ChangeDirectory) {
    fs::create_directory(root_ / "My Art Collection");
    fs::create_directory(root_ / "My Art Collection" / "Pack Number One");
    Start();
    const CdCase cases[] = {
        {"", "SUB", "SUB"},
        {"", "sub", "SUB"},
        {"", "SUB   ", "SUB"},
        {"", "SUB\\DEEP", "SUB\\DEEP"},
        {"", "sub/deep", "SUB\\DEEP"},
        {"", "\\SUB", "SUB"},
        {"", "C:\\SUB\\DEEP", "SUB\\DEEP"},
        {"", "C:SUB", "SUB"},
        {"", "SUB\\..\\SUB\\.\\DEEP", "SUB\\DEEP"},
        {"", "HIDDEN~1", "HIDDEN~1"},
        {"", "ART.ANS", "ART.ANS"},
        {"", "LINKDIR", "LINKDIR"},
        {"", "MYARTC~1\\PACKNU~1", "MYARTC~1\\PACKNU~1"},
        {"", "..", ""},  // the root of C: has nothing above it
        {"", "..\\..\\SUB", "SUB"},
        {"", ".", ""},
        {"", "C:\\", ""},
        {"", "\\", ""},
        {"", "C:", ""},
        {"SUB\\DEEP", "..", "SUB"},
        {"SUB\\DEEP", "..\\..", ""},
        {"SUB\\DEEP", "..\\..\\..\\..", ""},
        {"SUB\\DEEP", "\\", ""},
        {"SUB\\DEEP", "C:", "SUB\\DEEP"},  // a bare drive changes nothing
        {"SUB", "DEEP", "SUB\\DEEP"},
        {"SUB", "C:DEEP", "SUB\\DEEP"},
        {"LINKDIR", "..", ""},  // ".." is the DOS parent, not the link target's
        {"SUB", "NOPE", "-"},
        {"", "NOPE", "-"},
        {"", "", "-"},
        {"", "D:", "-"},
        {"", "A:", "-"},
        {"", "D:\\SUB", "-"},
        {"", "README~1.TXT", "-"},
        {"", "FIFO", "-"},
        {"", "SOCK", "-"},
        {"", "DANGLING", "-"},
        {"", "HOSTROOT", "-"},
        {"", "ESCAPE", "-"},
        {"", "SUB\\\\DEEP", "-"},
        {"", "SUB\\", "-"},
        {"", "S*", "-"},
        {"", "SUB\\NOPE", "-"},
        {"", "My Art Collection", "-"},  // host names are not DOS names
    };
    for (const CdCase& c : cases) {
        ASSERT_FALSE(ChangeDir("\\" + c.from).cf) << c.from;
        const Result res = ChangeDir(c.path);
        if (c.after == "-") {
            EXPECT_TRUE(res.cf) << c.from << " + " << c.path;
            EXPECT_EQ(res.ax, 3) << c.from << " + " << c.path;
            EXPECT_EQ(CurrentDir(), c.from) << c.from << " + " << c.path;  // unchanged
        } else {
            EXPECT_FALSE(res.cf) << c.from << " + " << c.path;
            EXPECT_EQ(CurrentDir(), c.after) << c.from << " + " << c.path;
        }
    }
}

// Aliases lead back to their host entries: a long-named directory found by a
// search is entered by its alias, and a long-named file in it opened by its.
TEST_F(DosDirs, AliasesRoundTrip) {
    fs::create_directory(root_ / "My Art Collection");
    WriteFile(root_ / "My Art Collection" / "Sunset over the bay.ans", "sunset");
    WriteFile(root_ / "My Art Collection" / "sunset over the hills.ans", "hills");
    Start();
    const std::vector<Found> top = FindAll("MY*.*", 0x10);
    ASSERT_EQ(top, (std::vector<Found>{{"MYARTC~1", 0x10}}));
    ASSERT_FALSE(ChangeDir(top[0].name).cf);
    EXPECT_EQ(CurrentDir(), "MYARTC~1");
    const std::vector<std::string> files = Names(FindAll("*.ANS", 0x3F));
    ASSERT_EQ(files, (std::vector<std::string>{"SUNSET~1.ANS", "SUNSET~2.ANS"}));
    const std::string want[] = {"sunset", "hills"};
    for (int i = 0; i < 2; ++i) {
        for (const std::string& name : {files[i], "\\MYARTC~1\\" + files[i], "..\\MYARTC~1\\" + files[i]}) {
            const Result open = Open(name);
            ASSERT_FALSE(open.cf) << name;
            uint8_t buf[16];
            const Result read = Read(open.ax, buf, sizeof buf);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), read.ax), want[i]) << name;
            Close(open.ax);
        }
    }
}

// A UTF-8 host name in code page 437 is found under it and opened by it,
// typed in either case, as on a VFAT volume.
TEST_F(DosTest, CodePageNamesRoundTrip) {
    WriteFile(root_ / "caf\xc3\xa9.ans", "coffee");
    fs::create_directory(root_ / "\xc3\xbc" "ber");
    WriteFile(root_ / "\xc3\xbc" "ber" / "x.txt", "over");
    Start();
    EXPECT_EQ(Names(FindAll("*.*", 0x10)), (std::vector<std::string>{"CAF\x90.ANS", "\x9a" "BER"}));
    for (const char* name : {"CAF\x90.ANS", "caf\x82.ans", "\x9a" "BER\\X.TXT", "\x81" "ber\\x.txt"}) {
        const Result open = Open(name);
        EXPECT_FALSE(open.cf) << name;
        if (!open.cf) Close(open.ax);
    }
    ASSERT_FALSE(ChangeDir("\x81" "ber").cf);
    EXPECT_EQ(CurrentDir(), "\x9a" "BER");
}

// The current directory text fits AH=47h's 64 bytes with its zero: a change
// that would make it longer fails, as on DOS.
TEST_F(DosDirs, CurrentDirectoryStaysWithin63Characters) {
    fs::path p = root_;
    std::string dos;
    for (char c = 'A'; c <= 'H'; ++c) {
        p /= std::string(8, c);
        fs::create_directory(p);
    }
    Start();
    for (char c = 'A'; c <= 'G'; ++c) {
        ASSERT_FALSE(ChangeDir(std::string(8, c)).cf) << c;
        dos += (dos.empty() ? "" : "\\") + std::string(8, c);
    }
    EXPECT_EQ(CurrentDir(), dos);
    EXPECT_EQ(dos.size(), 62u);
    const Result res = ChangeDir("HHHHHHHH");
    EXPECT_TRUE(res.cf);
    EXPECT_EQ(res.ax, 3);
    EXPECT_EQ(CurrentDir(), dos);
    // Files below it can still be named with a path.
    WriteFile(p / "x.txt", "deep");
    EXPECT_FALSE(Open("HHHHHHHH\\X.TXT").cf);
    // Started there, DOS is at the root.
    Settings().start_dir = p.string();
    Start();
    EXPECT_EQ(CurrentDir(), "");
}

struct StartCase {
    std::string start;  // below the fixture, or an absolute host path
    std::string dos;
};

TEST_F(DosDirs, StartDirectory) {
    fs::create_directory(root_ / "My Art Collection");
    const StartCase cases[] = {
        {"sub/deep", "SUB\\DEEP"},
        {"sub/deep/", "SUB\\DEEP"},
        {"sub/../sub", "SUB"},
        {"My Art Collection", "MYARTC~1"},
        {".hidden", "HIDDEN~1"},
        {"linkdir", "SUB"},  // the host's own path of it
        {"", ""},
        {"/tmp", ""},  // outside the root: the root
        {"/", ""},
        {"no such dir", ""},
    };
    for (const StartCase& c : cases) {
        Settings().start_dir = c.start.empty() || c.start[0] == '/' ? (c.start.empty() ? root_.string() : c.start)
                                                                    : (root_ / c.start).string();
        Start();
        EXPECT_EQ(CurrentDir(), c.dos) << c.start;
        EXPECT_EQ(Drive(), 2) << c.start;
    }
}

// Without a start directory setting, the host working directory is used.
TEST_F(DosDirs, StartDirectoryIsTheWorkingDirectory) {
    const fs::path saved = fs::current_path();
    Settings().start_dir.clear();
    fs::current_path(root_ / "sub");
    Start();
    fs::current_path(saved);
    EXPECT_EQ(CurrentDir(), "SUB");
}

// A directory made after the start can be entered at once.
TEST_F(DosDirs, NewDirectoriesAreSeenAtOnce) {
    Start();
    EXPECT_TRUE(ChangeDir("LATER").cf);
    fs::create_directory(root_ / "later");
    EXPECT_FALSE(ChangeDir("LATER").cf);
    EXPECT_EQ(CurrentDir(), "LATER");
}

// A link that comes to point outside the root while DOS is inside it leads
// nowhere from then on: nothing under it can be listed or opened.
TEST_F(DosDirs, LinksThatTurnOutwardsLeadNowhere) {
    char outsideTmpl[] = "/tmp/tarn-dos-outside-XXXXXX";
    ASSERT_NE(mkdtemp(outsideTmpl), nullptr);
    const fs::path outside = outsideTmpl;
    WriteFile(outside / "B.TXT", "outside");
    fs::create_directory_symlink("sub", root_ / "moving");
    Start();
    ASSERT_FALSE(ChangeDir("MOVING").cf);
    EXPECT_EQ(Names(FindAll("*.TXT", 0)), std::vector<std::string>{"B.TXT"});
    fs::remove(root_ / "moving");
    fs::create_directory_symlink(outside, root_ / "moving");
    uint16_t first = 0;
    EXPECT_TRUE(FindAll("*.TXT", 0, &first).empty());
    EXPECT_EQ(first, 3);
    EXPECT_TRUE(Open("B.TXT").cf);
    EXPECT_TRUE(Open("\\MOVING\\B.TXT").cf);
    EXPECT_TRUE(ChangeDir("\\MOVING").cf);
    EXPECT_FALSE(ChangeDir("\\").cf);
    EXPECT_EQ(Names(FindAll("MOVING", 0x10)), std::vector<std::string>{});
    fs::remove_all(outside);
}

// The main program's shut-down: select the drive of "C:\SUB\DEEP", see it is
// current, change to the whole text.
TEST_F(DosDirs, StartDirectoryMadeCurrentAgain) {
    Settings().start_dir = (root_ / "sub" / "deep").string();
    Start();
    const std::string start = std::string(1, static_cast<char>('A' + Drive())) + ":\\" + CurrentDir();
    EXPECT_EQ(start, "C:\\SUB\\DEEP");
    ASSERT_FALSE(ChangeDir("\\").cf);
    ASSERT_FALSE(ChangeDir("ART.ANS").cf);
    Regs r;
    r.ax = 0x0E00;
    r.dx = static_cast<uint16_t>(start[0] - 'A');
    Call(r);
    EXPECT_EQ(Drive(), 2);
    EXPECT_FALSE(ChangeDir(start).cf);
    EXPECT_EQ(CurrentDir(), "SUB\\DEEP");
}


// Short names stay with their host names while siblings with the same first
// six characters come, go and are renamed: a listed name opens the entry it
// was listed for or nothing, never another; the start directory's text names
// the start directory throughout. Each change is made to files "longname
// X.txt" and to directories "longname X" (each with a MARK.TXT holding X).
void MakeSibling(const fs::path& dir, const std::string& name, const std::string& ext, const std::string& mark) {
    if (ext.empty()) {
        fs::create_directory(dir / name);
        WriteFile(dir / name / "mark.txt", mark);
    } else {
        WriteFile(dir / (name + ext), mark);
    }
}

struct SiblingChange {
    const char* what;
    void (*change)(const fs::path& dir, const std::string& ext);
    std::vector<std::string> listed;  // base names, in the host names' byte order
};

TEST_F(DosTest, ShortNamesStayWithTheirHostEntriesThroughSiblingChanges) {
    const SiblingChange cases[] = {
        {"one added before", [](const fs::path& d, const std::string& x) { MakeSibling(d, "longname b", x, "b"); },
         {"LONGNA~1", "LONGNA~3", "LONGNA~2"}},
        {"the first removed", [](const fs::path& d, const std::string& x) { fs::remove_all(d / ("longname a" + x)); },
         {"LONGNA~2"}},
        {"the first renamed after it",
         [](const fs::path& d, const std::string& x) { fs::rename(d / ("longname a" + x), d / ("longname d" + x)); },
         {"LONGNA~2", "LONGNA~3"}},
        {"its short name taken as a host name",
         [](const fs::path& d, const std::string& x) { MakeSibling(d, "LONGNA~2", x, "impostor"); },
         {"LONGNA~3", "LONGNA~1", "LONGNA~2"}},
        {"one removed, one added before",
         [](const fs::path& d, const std::string& x) {
             fs::remove_all(d / ("longname a" + x));
             MakeSibling(d, "longname 0", x, "0");
         },
         {"LONGNA~3", "LONGNA~2"}},
    };
    int n = 0;
    for (const SiblingChange& c : cases) {
        const fs::path dir = root_ / std::to_string(n++);
        fs::create_directory(dir);
        for (const std::string ext : {".txt", ""}) {
            MakeSibling(dir, "longname a", ext, "a");
            MakeSibling(dir, "longname c", ext, "c");
        }
        Settings().drive_root = dir.string();
        Settings().start_dir = (dir / "longname c").string();
        Start();
        const std::string start = "\\" + CurrentDir();
        ASSERT_EQ(start, "\\LONGNA~2") << c.what;
        ASSERT_EQ(Names(FindAll("\\LONG*.TXT", 0x3F)), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT"}));

        c.change(dir, ".txt");
        c.change(dir, "");

        std::vector<std::string> files, dirs;
        for (const std::string& name : Names(FindAll("\\LONG*.TXT", 0x3F))) files.push_back(name.substr(0, 8));
        for (const Found& f : FindAll("\\LONG*.", 0x10)) dirs.push_back(f.name);
        EXPECT_EQ(files, c.listed) << c.what;
        EXPECT_EQ(dirs, c.listed) << c.what;
        EXPECT_EQ(ReadWhole("\\LONGNA~2.TXT"), "c") << c.what;
        EXPECT_EQ(ReadWhole("\\LONGNA~2\\MARK.TXT"), "c") << c.what;
        ASSERT_FALSE(ChangeDir("\\").cf);
        ASSERT_FALSE(ChangeDir(start).cf) << c.what;
        EXPECT_EQ("\\" + CurrentDir(), start) << c.what;
        EXPECT_EQ(ReadWhole("MARK.TXT"), "c") << c.what;
    }
}

// Enters every directory a search lists below the current one, and back;
// the longest current directory text reached. A listed directory that cannot
// be entered is noted in `failed`.
size_t EnterEveryListed(std::string& failed) {
    size_t deepest = CurrentDir().size();
    for (const Found& f : FindAll("*.*", 0x10)) {
        if (!(f.attr & 0x10) || f.name == "." || f.name == "..") continue;
        if (ChangeDir(f.name).cf) {
            failed += CurrentDir() + "\\" + f.name + "; ";
            continue;
        }
        deepest = std::max(deepest, EnterEveryListed(failed));
        EXPECT_FALSE(ChangeDir("..").cf);
    }
    return deepest;
}

// Ten levels of eight-character names on disk and in a pack, and a link back
// to the root: every directory listed can be entered, down to 63 characters.
TEST_F(DosTest, EveryListedDirectoryCanBeEnteredDownTo63Characters) {
    fs::path p = root_ / "disk";
    std::string member;
    for (char c = 'A'; c <= 'J'; ++c) {
        p /= std::string(8, c);
        member += std::string(8, c) + "/";
    }
    fs::create_directories(p);
    WriteFile(p / "x.txt", "deep");
    using archive_test::Member;
    WriteFile(root_ / "deep.zip", archive_test::Make({Member(member + "x.txt", "deep")}));
    fs::create_directory_symlink(".", root_ / "loop");
    Start();
    std::string failed;
    EXPECT_EQ(EnterEveryListed(failed), 63u);  // LOOP\DISK\AAAAAAAA\ ... \FFFFFFFF
    EXPECT_EQ(failed, "");
    // The deepest listed of each tree, 58 and 62 characters: nothing more.
    ASSERT_FALSE(ChangeDir("DISK\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF").cf);
    EXPECT_EQ(Names(FindAll("*.*", 0x10)), (std::vector<std::string>{".", ".."}));
    ASSERT_FALSE(ChangeDir("\\DEEP.ZIP\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF").cf);
    EXPECT_EQ(CurrentDir().size(), 62u);
    EXPECT_EQ(Names(FindAll("*.*", 0x10)), (std::vector<std::string>{".", ".."}));
    // Files further down can still be named with a path.
    EXPECT_FALSE(Open("\\DISK\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH\\IIIIIIII\\JJJJJJJJ\\X.TXT").cf);
}

}  // namespace
}  // namespace dos_test
