// Archive files seen as directories: which host files are archives, member
// names and attributes, changes of directory into, within and out of an
// archive, member files opened, read and sought, and the limits that keep a
// hostile archive harmless.
#include <unistd.h>

#include <cstdlib>

#include "browser/sauce.h"
#include "platform/archive_fixture.h"
#include "platform/dos_fixture.h"

namespace dos_test {
namespace {

using archive_test::Make;
using archive_test::MakeLha;
using archive_test::Member;

struct Listed {
    std::string name;
    uint8_t attr;
    uint32_t size;
    friend bool operator==(const Listed&, const Listed&) = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& f) {
    return os << f.name << "/" << std::hex << int(f.attr) << std::dec << "/" << f.size;
}

// Every entry of a search with its attribute and size.
std::vector<Listed> ListAll(const std::string& pattern, uint8_t mask = 0x16, uint16_t* first = nullptr) {
    static uint8_t dta[43];
    SetDta(dta);
    std::vector<Listed> found;
    Result res = WithText(0x4E00, pattern, mask);
    if (first) *first = res.cf ? res.ax : 0;
    while (!res.cf) {
        found.push_back({reinterpret_cast<char*>(dta + 0x1E), dta[0x15],
                         static_cast<uint32_t>(dta[0x1A] | dta[0x1B] << 8 | dta[0x1C] << 16) |
                             static_cast<uint32_t>(dta[0x1D]) << 24});
        Regs r;
        r.ax = 0x4F00;
        res = Call(r);
    }
    return found;
}

std::string SauceOf(const std::string& title, const std::string& author) {
    std::string r(128, ' ');
    r.replace(0, 7, "SAUCE00");
    r.replace(7, title.size(), title);
    r.replace(42, author.size(), author);
    return r;
}

// out.zip as the system's zip tool makes it from files in a scratch
// directory by a shell command run there.
std::string ZipTool(const fs::path& scratch, const std::vector<std::pair<std::string, std::string>>& files,
                    const std::string& command) {
    fs::create_directories(scratch);
    for (const auto& [name, data] : files) WriteFile(scratch / name, data);
    const std::string line = "cd '" + scratch.string() + "' && " + command;
    EXPECT_EQ(std::system(line.c_str()), 0) << line;
    std::ifstream in(scratch / "out.zip", std::ios::binary);
    std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(scratch);
    return zip;
}

class DosArchive : public DosTest {
protected:
    void Put(const std::string& name, const std::string& bytes) { WriteFile(root_ / name, bytes); }
};

const std::string kArt = "\x1b[1;33mart\x1b[0m\r\n";

// Host files by name and leading bytes: only a file named as an archive
// (.ZIP, .LZH, .LHA, .RAR, .7Z in any case) whose first bytes carry that
// signature is a directory; its size shows as 0. One that cannot be read is
// entered and empty.
TEST_F(DosArchive, ArchivesAreDirectoriesByNameAndLeadingBytes) {
    const std::string zip = Make({{"A.ANS", kArt}});
    Put("PACK1996.ZIP", zip);
    Put("Long Pack Name.zip", zip);
    Put("PACK.ANS", zip);  // not a name of an archive: a file
    Put("mixed.Lha", MakeLha({{"A.ANS", kArt}}));
    Put("EMPTY.ZIP", Make({}));
    Put("SEVEN.7Z", Make({{"A.ANS", kArt}}, "7zip"));
    Put("OLD.LZH", MakeLha({{"A.ANS", kArt}, {"SUB\\B.ANS", "bee"}}));
    Put("TEXT.ZIP", "not an archive at all");
    Put("PLAIN.TXT", "PK");
    Put("BROKEN.ZIP", "PK\x03\x04" + std::string(200, '\xee'));
    Put("RARLIKE.RAR", std::string("Rar!\x1a\x07\x00", 7) + std::string(100, '\0'));
    Put(".hidden.zip", zip);
    fs::create_directory(root_ / "DIR");
    Start();
    const std::vector<Listed> want = {
        {"HIDDEN~1.ZIP", 0x12, 0}, {"BROKEN.ZIP", 0x10, 0},   {"DIR", 0x10, 0},        {"EMPTY.ZIP", 0x10, 0},
        {"LONGPA~1.ZIP", 0x10, 0}, {"OLD.LZH", 0x10, 0},      {"PACK.ANS", 0x20, static_cast<uint32_t>(zip.size())},
        {"PACK1996.ZIP", 0x10, 0}, {"PLAIN.TXT", 0x20, 2},    {"RARLIKE.RAR", 0x10, 0}, {"SEVEN.7Z", 0x10, 0},
        {"TEXT.ZIP", 0x20, 21},    {"MIXED.LHA", 0x10, 0},
    };
    EXPECT_EQ(ListAll("*.*"), want);
    EXPECT_EQ(ListAll("*.ANS", 63), (std::vector<Listed>{{"PACK.ANS", 0x20, static_cast<uint32_t>(zip.size())}}));
    EXPECT_EQ(ReadWhole("PACK.ANS"), zip);
    // Damaged ones are entered, and hold nothing.
    for (const char* dir : {"BROKEN.ZIP", "RARLIKE.RAR"}) {
        EXPECT_EQ(Names(FindAll(std::string(dir) + "\\*.*", 0x16)), (std::vector<std::string>{".", ".."})) << dir;
        EXPECT_FALSE(ChangeDir(dir).cf) << dir;
        EXPECT_FALSE(ChangeDir("..").cf);
    }
    // An archive is a directory: it cannot be opened as a file.
    const Result opened = Open("PACK1996.ZIP");
    EXPECT_TRUE(opened.cf);
    EXPECT_EQ(opened.ax, 5);
    for (const char* dir : {"PACK1996.ZIP", "LONGPA~1.ZIP", "SEVEN.7Z", "OLD.LZH", "MIXED.LHA", "HIDDEN~1.ZIP"}) {
        EXPECT_EQ(ReadWhole(std::string(dir) + "\\A.ANS"), kArt) << dir;
    }
    EXPECT_EQ(ReadWhole("OLD.LZH\\SUB\\B.ANS"), "bee");
}

// A truncated archive shows the members before the damage; one cut inside
// its first header is an empty directory.
TEST_F(DosArchive, TruncatedArchivesShowWhatCanBeRead) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += static_cast<char>('a' + (i * 7919) % 26);
    const std::string zip = Make({{"ONE.TXT", text}, {"TWO.TXT", text}, {"THREE.TXT", text}});
    const size_t third = zip.find("THREE.TXT");
    ASSERT_NE(third, std::string::npos);
    struct Case {
        const char* what;
        size_t keep;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"end of the central directory lost", zip.size() - 30, {".", "..", "ONE.TXT", "THREE.TXT", "TWO.TXT"}},
        {"third member's data cut", third + 9 + 10, {".", "..", "ONE.TXT", "TWO.TXT"}},
        {"first header cut", 40, {".", ".."}},
    };
    for (const Case& c : cases) {
        Put("CUT.ZIP", zip.substr(0, c.keep));
        Start();
        EXPECT_EQ(Names(FindAll("CUT.ZIP\\*.*", 0x10)), c.names) << c.what;
        if (c.names.size() == 2) continue;
        EXPECT_EQ(ReadWhole("CUT.ZIP\\TWO.TXT"), text) << c.what;
    }
}

// Members under 8.3 names by the host's alias rules, directories implied by
// member paths or stored, "." and ".." first, nested archives as files.
TEST_F(DosArchive, MembersAreSeenUnderShortNames) {
    const std::string inner = Make({{"IN.TXT", "inner"}});
    Put("PACK.ZIP", Make({
                        {"Long Member Name.ans", kArt},
                        {"README.TXT", "upper"},
                        {"readme.txt", "lower"},
                        {".secret.ans", "hidden"},
                        {"sub/deep/x.txt", "deep x"},
                        {"sub/", "", Member::Dir, "", 1100000000},
                        {"sub/B.TXT", "bee"},
                        {"INNER.ZIP", inner},
                        {"empty/", "", Member::Dir},
                        {"./dot/./y.txt", "why"},
                    }));
    Start();
    // In byte order of the member names: upper case before lower case.
    const std::vector<Listed> top = {
        {".", 0x10, 0},
        {"..", 0x10, 0},
        {"SECRET~1.ANS", 0x22, 6},
        {"INNER.ZIP", 0x20, static_cast<uint32_t>(inner.size())},
        {"LONGME~1.ANS", 0x20, static_cast<uint32_t>(kArt.size())},
        {"README~1.TXT", 0x20, 5},
        {"DOT", 0x10, 0},
        {"EMPTY", 0x10, 0},
        {"README~2.TXT", 0x20, 5},
        {"SUB", 0x10, 0},
    };
    EXPECT_EQ(ListAll("PACK.ZIP\\*.*"), top);
    EXPECT_EQ(ListAll("PACK.ZIP\\SUB\\*.*"),
              (std::vector<Listed>{{".", 0x10, 0}, {"..", 0x10, 0}, {"B.TXT", 0x20, 3}, {"DEEP", 0x10, 0}}));
    EXPECT_EQ(ListAll("PACK.ZIP\\EMPTY\\*.*"), (std::vector<Listed>{{".", 0x10, 0}, {"..", 0x10, 0}}));
    EXPECT_EQ(ListAll("PACK.ZIP\\*.TXT", 0), (std::vector<Listed>{{"README~1.TXT", 0x20, 5}, {"README~2.TXT", 0x20, 5}}));
    uint16_t first = 0;
    EXPECT_TRUE(ListAll("PACK.ZIP\\*.PCB", 0x16, &first).empty());
    EXPECT_EQ(first, 2);
    EXPECT_EQ(ReadWhole("PACK.ZIP\\README~1.TXT"), "upper");
    EXPECT_EQ(ReadWhole("pack.zip\\readme~2.txt"), "lower");
    EXPECT_EQ(ReadWhole("PACK.ZIP\\LONGME~1.ANS"), kArt);
    EXPECT_EQ(ReadWhole("PACK.ZIP\\SUB\\DEEP\\X.TXT"), "deep x");
    EXPECT_EQ(ReadWhole("PACK.ZIP\\DOT\\Y.TXT"), "why");
    EXPECT_EQ(ReadWhole("PACK.ZIP\\INNER.ZIP"), inner);
    EXPECT_EQ(ChangeDir("PACK.ZIP\\INNER.ZIP").ax, 3);
    EXPECT_EQ(ReadWhole("PACK.ZIP\\SUB"), "<error 5>");
    EXPECT_EQ(ReadWhole("PACK.ZIP\\NOPE.TXT"), "<error 2>");
    EXPECT_EQ(ReadWhole("PACK.ZIP\\NOPE\\X.TXT"), "<error 3>");

    // Stamps: a stored directory has its own time, a member its own.
    static uint8_t dta[43];
    SetDta(dta);
    ASSERT_FALSE(WithText(0x4E00, "PACK.ZIP\\SUB", 0x10).cf);
    tm lt{};
    const time_t subTime = 1100000000;
    localtime_r(&subTime, &lt);
    EXPECT_EQ(dta[0x18] | dta[0x19] << 8, (lt.tm_year - 80) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
    ASSERT_FALSE(WithText(0x4E00, "PACK.ZIP\\SUB\\B.TXT", 0).cf);
    const time_t fileTime = 1000000000;
    localtime_r(&fileTime, &lt);
    EXPECT_EQ(dta[0x18] | dta[0x19] << 8, (lt.tm_year - 80) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
    EXPECT_EQ(dta[0x16] | dta[0x17] << 8, lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
}

// Into, within and out of an archive; ".." from its top back to the host
// directory that holds it; the current directory through it.
TEST_F(DosArchive, ChangesOfDirectoryGoThroughTheArchive) {
    fs::create_directory(root_ / "ART");
    WriteFile(root_ / "ART" / "pack1996.zip", Make({{"sub/deep/x.txt", "x"}, {"a.ans", kArt}}));
    Start();
    EXPECT_FALSE(ChangeDir("ART\\PACK1996.ZIP").cf);
    EXPECT_EQ(CurrentDir(), "ART\\PACK1996.ZIP");
    EXPECT_EQ(ReadWhole("A.ANS"), kArt);
    EXPECT_FALSE(ChangeDir("SUB").cf);
    EXPECT_EQ(CurrentDir(), "ART\\PACK1996.ZIP\\SUB");
    EXPECT_EQ(ReadWhole("..\\A.ANS"), kArt);
    EXPECT_EQ(ReadWhole("DEEP\\X.TXT"), "x");
    EXPECT_EQ(Names(FindAll("..\\..\\*.*", 0x10)), (std::vector<std::string>{".", "..", "PACK1996.ZIP"}));
    EXPECT_FALSE(ChangeDir("DEEP").cf);
    EXPECT_EQ(CurrentDir(), "ART\\PACK1996.ZIP\\SUB\\DEEP");
    EXPECT_EQ(ChangeDir("X.TXT").ax, 3);
    EXPECT_EQ(ChangeDir("NOPE").ax, 3);
    EXPECT_EQ(CurrentDir(), "ART\\PACK1996.ZIP\\SUB\\DEEP");
    EXPECT_FALSE(ChangeDir("..\\..").cf);
    EXPECT_EQ(CurrentDir(), "ART\\PACK1996.ZIP");
    EXPECT_FALSE(ChangeDir("..").cf);
    EXPECT_EQ(CurrentDir(), "ART");
    EXPECT_FALSE(ChangeDir("C:\\ART\\PACK1996.ZIP\\SUB\\DEEP\\..").cf);
    EXPECT_EQ(CurrentDir(), "ART\\PACK1996.ZIP\\SUB");
    EXPECT_FALSE(ChangeDir("\\").cf);
    EXPECT_EQ(CurrentDir(), "");
    EXPECT_FALSE(ChangeDir("art\\pack1996.zip\\.").cf);
    EXPECT_EQ(CurrentDir(), "ART\\PACK1996.ZIP");
    // The archive replaced by a plain file: the directory is gone.
    WriteFile(root_ / "ART" / "pack1996.zip", "plain now, and longer than before");
    EXPECT_EQ(ChangeDir("SUB").ax, 3);
    EXPECT_EQ(ReadWhole("A.ANS"), "<error 3>");
    EXPECT_FALSE(ChangeDir("..").cf);
    EXPECT_EQ(CurrentDir(), "ART");
}

// Open, read, seek, size and close on members as on host files; the SAUCE
// reader finds a member's record.
TEST_F(DosArchive, MembersReadAndSeekLikeHostFiles) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += "\x1b[" + std::to_string(30 + i % 8) + "mline " + std::to_string(i) + "\r\n";
    const std::string art = body + "\x1a" + SauceOf("Packed title", "Packer");
    Put("PACK.ZIP", Make({{"ART.ANS", art}, {"TINY.TXT", "t"}}));
    Start();
    const Result opened = Open("PACK.ZIP\\ART.ANS");
    ASSERT_FALSE(opened.cf);
    const uint16_t h = opened.ax;
    uint32_t pos = 0;
    EXPECT_FALSE(Seek(h, 2, 0, &pos).cf);
    EXPECT_EQ(pos, art.size());
    EXPECT_FALSE(Seek(h, 2, -128, &pos).cf);
    uint8_t buf[200];
    Result got = Read(h, buf, 200);
    EXPECT_EQ(got.ax, 128);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 128), art.substr(art.size() - 128));
    EXPECT_EQ(Read(h, buf, 10).ax, 0);  // at the end
    EXPECT_FALSE(Seek(h, 0, 100, &pos).cf);
    EXPECT_FALSE(Seek(h, 1, -40, &pos).cf);
    EXPECT_EQ(pos, 60u);
    EXPECT_EQ(Read(h, buf, 20).ax, 20);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 20), art.substr(60, 20));
    EXPECT_FALSE(Seek(h, 0, 0x7FFFFFFF, &pos).cf);  // far past the end
    EXPECT_EQ(Read(h, buf, 20).ax, 0);
    // Handles of members and host files side by side; closed is closed.
    Put("HOST.TXT", "host");
    const Result other = Open("HOST.TXT");
    ASSERT_FALSE(other.cf);
    EXPECT_NE(other.ax, h);
    EXPECT_FALSE(Close(h).cf);
    EXPECT_EQ(Read(h, buf, 1).ax, 6);
    EXPECT_EQ(Close(h).ax, 6);
    EXPECT_EQ(Read(other.ax, buf, 10).ax, 4);
    Close(other.ax);

    EXPECT_FALSE(ChangeDir("PACK.ZIP").cf);
    ReadSauce("ART.ANS");
    EXPECT_TRUE(SauceIdentified());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(SauceTitle().ch), 12), "Packed title");
    ReadSauce("TINY.TXT");
    EXPECT_FALSE(SauceIdentified());
    // Open for writing: nothing is written, inside an archive neither.
    EXPECT_EQ(Open("ART.ANS", 1).ax, 5);
    EXPECT_EQ(Open("ART.ANS", 2).ax, 5);
}

// Absolute names and names that climb are placed inside the archive's own
// tree; nothing is ever seen or made outside it.
TEST_F(DosArchive, NamesThatClimbStayInside) {
    Put("EVIL.ZIP", Make({{"../../etc/passwd", "not yours"},
                          {"/abs/name.txt", "absolute"},
                          {"a/../../b.txt", "bee"},
                          {"..\\..\\win.ini", "dos style"}}));
    Start();
    EXPECT_EQ(Names(FindAll("EVIL.ZIP\\*.*", 0x10)), (std::vector<std::string>{".", "..", "A", "ABS", "ETC", "WIN.INI"}));
    EXPECT_EQ(ReadWhole("EVIL.ZIP\\ETC\\PASSWD"), "not yours");
    EXPECT_EQ(ReadWhole("EVIL.ZIP\\ABS\\NAME.TXT"), "absolute");
    EXPECT_EQ(ReadWhole("EVIL.ZIP\\A\\B.TXT"), "bee");
    EXPECT_EQ(ReadWhole("EVIL.ZIP\\WIN.INI"), "dos style");
    std::vector<std::string> hostNames;
    for (const auto& e : fs::recursive_directory_iterator(root_)) hostNames.push_back(e.path().filename().string());
    EXPECT_EQ(hostNames, (std::vector<std::string>{"EVIL.ZIP"}));
}

// Links, encrypted members, damaged members and second members of one name
// are not listed; the members beside them are.
TEST_F(DosArchive, MembersThatCannotBeServedAreLeftOut) {
    Put("LINKS.ZIP", Make({{"target.txt", "t"},
                           {"link.txt", "", Member::Link, "target.txt"},
                           {"up", "", Member::Link, "../.."},
                           {"dup.txt", "first"},
                           {"dup.txt", "second"},
                           {"f", "a file"},
                           {"f/under.txt", "cannot be"},
                           {"d/", "", Member::Dir},
                           {"d", "cannot be either"}}));
    // zip -P encrypts what it adds; a second run adds a plain member.
    Put("SECRET.ZIP", ZipTool(root_.string() + "-zip", {{"secret.ans", "hidden art"}, {"open.ans", "open art"}},
                              "zip -q -P pass out.zip secret.ans && zip -q out.zip open.ans"));
    // The second member's compressed bytes spoilt: its check fails.
    const std::string good(4000, 'g');
    std::string bad;
    for (int i = 0; i < 4000; ++i) bad += static_cast<char>('a' + (i * 7) % 26);
    std::string damaged = Make({{"good.txt", good}, {"bad.txt", bad}, {"after.txt", "after"}}, "zip", "zip:compression=store");
    const size_t at = damaged.find(bad);
    ASSERT_NE(at, std::string::npos);
    damaged[at + 100] ^= 0x55;
    Put("DAMAGED.ZIP", damaged);
    Start();
    EXPECT_EQ(Names(FindAll("LINKS.ZIP\\*.*", 0x10)), (std::vector<std::string>{".", "..", "D", "DUP.TXT", "F", "TARGET.TXT"}));
    EXPECT_EQ(ReadWhole("LINKS.ZIP\\DUP.TXT"), "first");
    EXPECT_EQ(ReadWhole("LINKS.ZIP\\F"), "a file");
    EXPECT_EQ(ListAll("LINKS.ZIP\\D\\*.*"), (std::vector<Listed>{{".", 0x10, 0}, {"..", 0x10, 0}}));
    EXPECT_EQ(Names(FindAll("SECRET.ZIP\\*.*", 0x10)), (std::vector<std::string>{".", "..", "OPEN.ANS"}));
    EXPECT_EQ(ReadWhole("SECRET.ZIP\\SECRET.ANS"), "<error 2>");
    EXPECT_EQ(Names(FindAll("DAMAGED.ZIP\\*.*", 0x10)), (std::vector<std::string>{".", "..", "AFTER.TXT", "GOOD.TXT"}));
    EXPECT_EQ(ReadWhole("DAMAGED.ZIP\\GOOD.TXT"), good);
}

// An archive shows at most 65535 entries in all its directories together,
// as a FAT directory holds: the rest are left out.
TEST_F(DosArchive, AtMost65535EntriesInAll) {
    std::vector<Member> members;
    members.reserve(65540);
    for (int i = 0; i < 10; ++i) members.emplace_back("d" + std::to_string(i) + "/f", "");
    for (int i = 0; i < 65520; ++i) members.emplace_back(std::to_string(i), "");
    Put("MANY.ZIP", Make(members, "zip", "zip:compression=store"));
    Settings().archive_read_ms = 600000;  // the entry limit, not the time limit, under any build
    Start();
    // 20 entries for the ten directories and their files, 65515 at the top.
    EXPECT_EQ(FindAll("MANY.ZIP\\*.*", 0x10).size(), 2u + 10 + 65515);
    EXPECT_EQ(ReadWhole("MANY.ZIP\\65514"), "");
    EXPECT_EQ(ReadWhole("MANY.ZIP\\65515"), "<error 2>");
    EXPECT_EQ(ReadWhole("MANY.ZIP\\D9\\F"), "");
}

// With no time to read headers, going into an archive still works and shows
// the members read before the first look at the clock.
TEST_F(DosArchive, ReadingATableStopsAtTheTimeLimit) {
    std::vector<Member> members;
    for (int i = 0; i < 1000; ++i) members.emplace_back(std::to_string(i), "x");
    Put("MANY.ZIP", Make(members, "zip", "zip:compression=store"));
    Settings().archive_read_ms = 0;
    Start();
    ASSERT_FALSE(ChangeDir("MANY.ZIP").cf);
    const size_t listed = FindAll("*.*", 0x10).size() - 2;
    EXPECT_GT(listed, 0u);
    EXPECT_LT(listed, 1000u);
    EXPECT_EQ(ReadWhole("0"), "x");
}

// A host that asks for the end at its second look for events once armed: the
// first is the service point every DOS call begins with, so the end is seen
// only by one inside a call.
class EndDuringCallHost : public Host {
public:
    bool armed = false;
    int looks = 0;
    uint64_t NowUs() override { return now_ += 10; }
    void WaitUntil(uint64_t t) override { now_ = std::max(now_, t); }
    bool NextEvent(HostEvent& ev) override {
        if (!armed || ++looks < 2) return false;
        ev = HostEvent();
        ev.kind = HostEvent::Quit;
        return true;
    }
    void Present() override {}

private:
    uint64_t now_ = 0;
};

// An end asked for (the window closed, Ctrl+C twice) while DOS reads a big
// archive's table ends the program there, not after the table is read.
TEST_F(DosArchive, AnEndAskedForDuringAnArchiveReadTakesEffectInIt) {
    std::vector<Member> members;
    for (int i = 0; i < 5000; ++i) members.emplace_back(std::to_string(i), "x");
    Put("MANY.ZIP", Make(members, "zip", "zip:compression=store"));
    EndDuringCallHost host;
    bool returned = false;
    const int code = RunPc(host, [&] {
        host.armed = true;
        Regs r;
        uint8_t name[] = "MANY.ZIP";
        r.ax = 0x3B00;
        r.data = name;
        Interrupt(0x21, r);
        returned = true;
    });
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(returned);
    EXPECT_GE(host.looks, 2);
}

// A zip bomb in miniature against limits of 1 MB a member and 3 MB in all:
// the big member is cut at the member limit, the member that reaches the
// total is cut there, and the rest is left out.
TEST_F(DosArchive, ExpansionIsCutAtTheLimits) {
    Settings().archive_member_bytes = 1u << 20;
    Settings().archive_total_bytes = 3u << 20;
    std::string big(5u << 20, '\0');
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
    const std::string mid(700u << 10, 'm');
    std::string bomb = Make({{"1big.bin", big}, {"2mid.bin", mid}, {"3big.bin", big}, {"4big.bin", big}, {"5small.txt", "s"}});
    EXPECT_LT(bomb.size(), 100u << 10);
    Put("BOMB.ZIP", bomb);
    Start();
    const std::vector<Listed> want = {
        {"1BIG.BIN", 0x20, 1u << 20},
        {"2MID.BIN", 0x20, 700u << 10},
        {"3BIG.BIN", 0x20, 1u << 20},
        {"4BIG.BIN", 0x20, (3u << 20) - (1u << 20) - (700u << 10) - (1u << 20)},
    };
    EXPECT_EQ(ListAll("BOMB.ZIP\\*.*", 0), want);
    EXPECT_EQ(ReadWhole("BOMB.ZIP\\1BIG.BIN"), big.substr(0, 1u << 20));
    EXPECT_EQ(ReadWhole("BOMB.ZIP\\4BIG.BIN"), big.substr(0, want[3].size));
    EXPECT_EQ(ReadWhole("BOMB.ZIP\\5SMALL.TXT"), "<error 2>");
}

// Past the contents kept in memory (1 MB here), a member is read again from
// the archive at its first read before its last 128 bytes, which alone serve
// the SAUCE reader. What was opened is what is read, also after the archive
// file is replaced; a changed archive is read anew.
TEST_F(DosArchive, MembersNotKeptAreReadAgainAndChangesAreSeen) {
    Settings().archive_kept_bytes = 1u << 20;
    // A (1 MB, a size 7z once failed to pass over) is kept, B and C are not.
    std::string a(1u << 20, 'a'), b(300000, 'b');
    a[12345] = 'A';
    b[54321] = 'B';
    const std::string c = "c body" + SauceOf("Tail title", "Tail author");
    const std::vector<Member> members = {{"A.BIN", a}, {"sub/B.BIN", b}, {"C.ANS", c}};
    for (const char* format : {"zip", "7zip"}) {
        SCOPED_TRACE(format);
        Put("BIG.ZIP", Make(members, format));
        Start();
        EXPECT_EQ(ListAll("BIG.ZIP\\*.*", 0), (std::vector<Listed>{{"A.BIN", 0x20, 1u << 20}, {"C.ANS", 0x20, 134}}));
        EXPECT_TRUE(ReadWhole("BIG.ZIP\\SUB\\B.BIN") == b);
        EXPECT_TRUE(ReadWhole("BIG.ZIP\\A.BIN") == a);
        EXPECT_EQ(ReadWhole("BIG.ZIP\\C.ANS"), c);

        const Result held = Open("BIG.ZIP\\C.ANS");
        ASSERT_FALSE(held.cf);
        const Result kept = Open("BIG.ZIP\\A.BIN");
        ASSERT_FALSE(kept.cf);
        // A new archive under the old name: the listing is the new one's.
        const fs::path fresh = root_ / "fresh.tmp";
        WriteFile(fresh, Make({{"NEW.TXT", "new"}}, format));
        fs::rename(fresh, root_ / "BIG.ZIP");
        EXPECT_EQ(Names(FindAll("BIG.ZIP\\*.*", 0)), (std::vector<std::string>{"NEW.TXT"}));
        EXPECT_EQ(ReadWhole("BIG.ZIP\\C.ANS"), "<error 2>");
        uint8_t buf[200];
        EXPECT_FALSE(Seek(held.ax, 2, -128).cf);
        EXPECT_EQ(Read(held.ax, buf, 200).ax, 128);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 128), c.substr(6));
        EXPECT_FALSE(Seek(held.ax, 0, 2).cf);
        EXPECT_EQ(Read(held.ax, buf, 200).ax, 132);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 132), c.substr(2));
        EXPECT_EQ(Read(kept.ax, buf, 3).ax, 3);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "aaa");
        Close(held.ax);
        Close(kept.ax);
    }
}

// A member that is not there to be read when first needed is a read fault:
// the archive was rewritten in place after the open.
TEST_F(DosArchive, AMemberSpoiltAfterItsOpenIsAReadFault) {
    Settings().archive_kept_bytes = 0;
    const std::string body(5000, 'q');
    Put("PACK.ZIP", Make({{"ART.ANS", body}}));
    Start();
    const Result held = Open("PACK.ZIP\\ART.ANS");
    ASSERT_FALSE(held.cf);
    {
        std::fstream f(root_ / "PACK.ZIP", std::ios::in | std::ios::out | std::ios::binary);
        f.write(std::string(64, '\0').data(), 64);
    }
    uint8_t buf[16];
    EXPECT_FALSE(Seek(held.ax, 2, -16).cf);
    EXPECT_EQ(Read(held.ax, buf, 16).ax, 16);  // from the tail
    EXPECT_FALSE(Seek(held.ax, 0, 0).cf);
    const Result got = Read(held.ax, buf, 16);
    EXPECT_TRUE(got.cf);
    EXPECT_EQ(got.ax, 161);
    Close(held.ax);
}

// 7z members passed over in the first reading (one with no name left, a
// second of one name) do not spoil the members after them.
TEST_F(DosArchive, SevenZipMembersPassedOverLeaveTheNextWhole) {
    const std::string mb(1u << 20, 'm');
    Put("PACK.7Z", Make({{"../..", mb},
                         {"DUP.BIN", "first"},
                         {"DUP.BIN", mb},
                         {"LINK", "", Member::Link, "DUP.BIN"},
                         {"AFTER.TXT", "after"}},
                        "7zip"));
    Start();
    EXPECT_EQ(ListAll("PACK.7Z\\*.*", 0), (std::vector<Listed>{{"AFTER.TXT", 0x20, 5}, {"DUP.BIN", 0x20, 5}}));
    EXPECT_EQ(ReadWhole("PACK.7Z\\DUP.BIN"), "first");
    EXPECT_EQ(ReadWhole("PACK.7Z\\AFTER.TXT"), "after");
}
}  // namespace
}  // namespace dos_test
