// Short names of host entries: which names stay, how aliases are made and
// numbered, names typed by the program, search templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace {

std::vector<std::string> Shown(std::vector<std::string> hostNames) {
    std::sort(hostNames.begin(), hostNames.end());
    std::vector<std::string> shown;
    for (const Name83& n : ShortNames(hostNames)) shown.push_back(ShownName(n));
    return shown;
}

struct AliasCase {
    std::vector<std::string> host;  // any order; numbered in byte order
    std::vector<std::string> dos;   // for the host names in byte order
};

TEST(DosNames, DirectoryAliasTables) {
    const AliasCase cases[] = {
        // valid 8.3 names keep their upper-case selves
        {{"readme", "ART.ANS", "x.c", "Mixed.Txt", "12345678.123"}, {"12345678.123", "ART.ANS", "MIXED.TXT", "README", "X.C"}},
        {{"!#$%&'()", "-@^_{}~`.a"}, {"!#$%&'()", "-@^_{}~`.A"}},
        // too long, or not an 8.3 shape
        {{"This is a long name.ans"}, {"THISIS~1.ANS"}},
        {{"ver +1.2.text"}, {"VER_12~1.TEX"}},
        {{"hot+cold"}, {"HOT_CO~1"}},
        {{"MyTestFile.txt", "MyTestFile1.txt"}, {"MYTEST~1.TXT", "MYTEST~2.TXT"}},
        {{"123456789"}, {"123456~1"}},
        {{"a.html"}, {"A~1.HTM"}},
        {{"a.b.c"}, {"AB~1.C"}},
        {{"a b.txt"}, {"AB~1.TXT"}},
        {{"x;y=z[1],2.ans"}, {"X_Y_Z_~1.ANS"}},
        // leading dots go, trailing dots are ignored, the extension is the last one's
        {{".bashrc"}, {"BASHRC~1"}},
        {{"..hidden.ans"}, {"HIDDEN~1.ANS"}},
        {{"trail.ans."}, {"TRAIL~1.ANS"}},
        {{"noext."}, {"NOEXT~1"}},
        // nothing usable in the base: the tail alone
        {{"   .txt"}, {"~1.TXT"}},
        {{"..."}, {"~1"}},
        // UTF-8: characters of code page 437 become its bytes, upper-cased where
        // it has the capital (e to E acute 90h, o diaeresis 94h to 99h; i
        // diaeresis 8Bh has none); a name that converts whole and fits keeps
        // itself
        {{"caf\xc3\xa9.ans"}, {"CAF\x90.ANS"}},
        {{"na\xc3\xafve.txt"}, {"NA\x8bVE.TXT"}},
        {{"\xc3\x9f.txt", "\xe2\x94\x80x.ans"}, {"\xe1.TXT", "\xc4X.ANS"}},
        {{"\xc3\x9cn\xc3\xaf" "c\xc3\xb6" "d\xc3\xa9 Name.ans"}, {"\x9aN\x8b" "C\x99" "D~1.ANS"}},
        {{"caf\xc3\xa9.ans", "CAF\xc3\x89.ANS"}, {"CAF\x90~1.ANS", "CAF\x90~2.ANS"}},
        // characters the code page lacks: one "_" each, whatever their UTF-8 length
        {{"\xe2\x82\xac\xf0\x9f\x98\x80.txt"}, {"__~1.TXT"}},
        {{"\xe6\x97\xa5\xc3\xa9.txt"}, {"_\x90~1.TXT"}},
        // not UTF-8 (a Latin-1 byte, a cut sequence, an overlong form): every
        // byte 80h-FFh, or lead byte with what follows it, is one "_"
        {{"n\xe4me.txt"}, {"N_ME~1.TXT"}},
        {{"abc\xc3.txt"}, {"ABC_~1.TXT"}},
        {{"\xc0\xaf\xc3\xa9.txt"}, {"__~1.TXT"}},
        // names equal without regard to case: none keeps itself, byte order numbers them
        {{"a.txt", "A.TXT"}, {"A~1.TXT", "A~2.TXT"}},
        {{"Readme", "README", "readme"}, {"README~1", "README~2", "README~3"}},
        {{"zz long one.txt", "aa long one.txt", "Zz Long One.txt"}, {"ZZLONG~1.TXT", "AALONG~1.TXT", "ZZLONG~2.TXT"}},
        // an alias never takes a name that a host entry keeps, even one later in order
        {{"longnames.txt", "LONGNA~1.TXT"}, {"LONGNA~1.TXT", "LONGNA~2.TXT"}},
        {{"LONGNA~2.TXT", "longname1.txt", "longname2.txt"}, {"LONGNA~2.TXT", "LONGNA~1.TXT", "LONGNA~3.TXT"}},
        // the same six characters share the numbers; a shorter base does not
        {{"abcdefgh1.x", "abcdefzzz.x", "abc de.x"}, {"ABCDE~1.X", "ABCDEF~1.X", "ABCDEF~2.X"}},
    };
    for (const AliasCase& c : cases) {
        std::vector<std::string> sorted = c.host;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(Shown(c.host), c.dos) << "first host name: " << sorted.front();
    }
}

// From ~10 on the base is cut to five characters, from ~100 to four.
TEST(DosNames, TailsShortenTheBase) {
    std::vector<std::string> host;
    for (int i = 0; i < 120; ++i) {
        const std::string number = std::to_string(i);
        host.push_back("longfilename" + std::string(3 - number.size(), '0') + number + ".ans");
    }
    const std::vector<std::string> dos = Shown(host);
    EXPECT_EQ(dos[0], "LONGFI~1.ANS");
    EXPECT_EQ(dos[8], "LONGFI~9.ANS");
    EXPECT_EQ(dos[9], "LONGF~10.ANS");
    EXPECT_EQ(dos[98], "LONGF~99.ANS");
    EXPECT_EQ(dos[99], "LONG~100.ANS");
    EXPECT_EQ(dos[119], "LONG~120.ANS");
    std::vector<std::string> unique = dos;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
}

struct PackCase {
    std::string typed;
    bool ok;
    std::string stored;  // 11 characters
};

TEST(DosNames, TypedNamesPack) {
    const PackCase cases[] = {
        {"ART.ANS", true, "ART     ANS"},
        {"art.ans", true, "ART     ANS"},
        {"ART.ANS     ", true, "ART     ANS"},  // as the listing pads it
        {"README", true, "README     "},
        {"README.", true, "README     "},
        {"LONGFILENAME.TEXT", true, "LONGFILETEX"},  // DOS cuts to 8.3
        {"THISIS~1.ANS", true, "THISIS~1ANS"},
        {"A.B.C", false, ""},
        {".ANS", false, ""},
        {"", false, ""},
        {"   ", false, ""},
        {"*.ANS", false, ""},
        {"A?.TXT", false, ""},
        {"A.T*", false, ""},
    };
    for (const PackCase& c : cases) {
        Name83 n;
        ASSERT_EQ(PackName(c.typed.data(), c.typed.size(), n), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(std::string(n.c, 11), c.stored) << c.typed;
        }
    }
}

struct TemplateCase {
    std::string pattern;
    std::string tmpl;
};

TEST(DosNames, SearchTemplates) {
    const TemplateCase cases[] = {
        {"*.*", "???????????"},
        {"*.ans", "????????ANS"},
        {"*.", "????????   "},
        {"*", "????????   "},
        {"FIL*NAM.*", "FIL????????"},
        {"a?.txt", "A?      TXT"},
        {"ART.ANS", "ART     ANS"},
        {"LONGFILENAME.TEXT", "LONGFILETEX"},
        {"", "           "},
    };
    for (const TemplateCase& c : cases) {
        const Name83 t = SearchTemplate(c.pattern.data(), c.pattern.size());
        EXPECT_EQ(std::string(t.c, 11), c.tmpl) << c.pattern;
    }
}

TEST(DosNames, TemplateMatching) {
    auto matches = [](const std::string& pattern, const std::string& name) {
        const Name83 t = SearchTemplate(pattern.data(), pattern.size());
        Name83 n;
        if (name == "." || name == "..") {
            std::string s = name + std::string(11 - name.size(), ' ');
            std::copy(s.begin(), s.end(), n.c);
        } else {
            EXPECT_TRUE(PackName(name.data(), name.size(), n)) << name;
        }
        return TemplateMatches(t, n);
    };
    EXPECT_TRUE(matches("*.*", "README"));
    EXPECT_TRUE(matches("*.*", "."));
    EXPECT_TRUE(matches("*.*", ".."));
    EXPECT_FALSE(matches("*.ans", ".."));
    EXPECT_TRUE(matches("*.ans", "ART.ANS"));
    EXPECT_FALSE(matches("*.ans", "ART.AN"));
    EXPECT_TRUE(matches("*.", "README"));
    EXPECT_FALSE(matches("*.", "READ.ME"));
    EXPECT_TRUE(matches("A?.TXT", "A.TXT"));  // "?" also matches a blank
    EXPECT_TRUE(matches("A?.TXT", "AB.TXT"));
    EXPECT_FALSE(matches("A?.TXT", "ABC.TXT"));
}

}  // namespace
