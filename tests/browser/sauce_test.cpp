// The SAUCE reader on files built in a temporary drive C:.
#include <cstring>

#include "browser/sauce.h"
#include "browser_fixture.h"
#include "platform/trace.h"

namespace browser_test {
namespace {

using SauceTest = BrowserTest;

// What an earlier file left in the record: must survive a file that has none.
void PrimeRecord() {
    // Bytes 80h to FFh, a different one at each position, so a byte that was moved or overwritten
    // by the ASCII test data cannot pass for a kept one.
    for (int i = 0; i < 128; ++i) SauceRecord[i] = static_cast<uint8_t>(0x80 + i);
}

// Checks position as well as value from the given index on; callers pass 5 to skip the bytes that
// "FOUT!" replaces.
bool KeptFromPrime(int from) {
    for (int i = from; i < 128; ++i)
        if (SauceRecord[i] != static_cast<uint8_t>(0x80 + i)) return false;
    return true;
}

// The size boundary lies between 128 and 129 bytes: a file must be longer than a record before its
// tail is read. Reading and identifying are checked apart, since a tail that is no record still
// replaces all of SauceRecord.
TEST_F(SauceTest, TailsOfFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        bool read;        // SauceRecord holds the last 128 bytes
        bool identified;  // and they are a record
    };
    const std::string record = Sauce("Title", "Author");
    // With "tail" appended the file has 133 bytes, so the last 128 start at offset 5 and begin
    // with "E00", not "SAUCE". The one-off case keeps 129 bytes but its tail begins with "AUCE0".
    const Case cases[] = {
        {"empty file", "", false, false},
        {"record alone, 128 bytes", record, false, false},
        {"one byte before the record", "x" + record, true, true},
        {"art, end of file, record", std::string(5000, 'A') + "\x1a" + record, true, true},
        {"lower-case identification", "x" + Sauce("Title", "Author", "sauce"), true, false},
        {"bytes after the record", "x" + record + "tail", true, false},
        {"identification one byte off", "x" + record.substr(1) + " ", true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "F" + std::to_string(n++) + ".ANS";
        WriteFile(root_ / name, c.bytes);
        bool identified = false;
        ASSERT_EQ(RunOnPc([&] {
                      PrimeRecord();
                      ReadSauce(Text<255>(name.c_str()));
                      identified = SauceIdentified();
                  }),
                  0)
            << c.what;
        EXPECT_EQ(identified, c.identified) << c.what;
        if (c.read) {
            EXPECT_EQ(std::memcmp(SauceRecord, c.bytes.data() + c.bytes.size() - 128, 128), 0) << c.what;
        } else {
            EXPECT_EQ(std::memcmp(SauceRecord, "FOUT!", 5), 0) << c.what;
            EXPECT_TRUE(KeptFromPrime(5)) << c.what;
        }
    }
}

TEST_F(SauceTest, FieldsAreTakenAsStored) {
    // The pieces add up to the full field width, 4 + 4 + 27 = 35, so none of the blanks Sauce()
    // pads with remain. The explicit length 4 is needed because a plain literal would end at its
    // first zero byte.
    std::string title = "Zero";
    title += std::string("\0\0\x07\x0d", 4);
    title += std::string(27, '\0');
    std::string author(20, '\0');
    author.replace(0, 3, "Ann");
    WriteFile(root_ / "Z.ANS", "art" + Sauce(title, author));
    Text<35> gotTitle;
    Text<20> gotAuthor;
    ASSERT_EQ(RunOnPc([&] {
                  ReadSauce("Z.ANS");
                  gotTitle = SauceTitle();
                  gotAuthor = SauceAuthor();
              }),
              0);
    EXPECT_EQ(Str(gotTitle), title);
    EXPECT_EQ(Str(gotAuthor), author);
}

// A name that cannot be read as a file shows as a file without a record, and
// the program goes on.
TEST_F(SauceTest, UnreadableNamesLeaveNoRecord) {
    fs::create_directory(root_ / "DIR.ANS");
    WriteFile(root_ / "GOOD.ANS", "x" + Sauce("Good", "Me"));
    for (const char* name : {"DIR.ANS", "GONE.ANS", "NO\\SUCH.ANS"}) {
        bool identified = true;
        ASSERT_EQ(RunOnPc([&] {
                      // A good read comes first, so a success left over from it would show up as
                      // identified; priming afterwards replaces its bytes with the known pattern.
                      ReadSauce("GOOD.ANS");
                      PrimeRecord();
                      ReadSauce(name);
                      identified = SauceIdentified();
                  }),
                  0)
            << name;
        EXPECT_FALSE(identified) << name;
        EXPECT_EQ(std::memcmp(SauceRecord, "FOUT!", 5), 0) << name;
        EXPECT_TRUE(KeptFromPrime(5)) << name;
    }
}

// Open read-only, the size by position, end and back, the seek to the tail,
// one read of 128 bytes, close.
TEST_F(SauceTest, DosCallsOfOneRead) {
    // 300 bytes take the path that reads a tail, 100 the one that gives up after measuring the
    // size.
    WriteFile(root_ / "A.ANS", std::string(300, 'a'));
    WriteFile(root_ / "S.ANS", std::string(100, 's'));
    std::vector<TraceEntry> longFile, shortFile;
    ASSERT_EQ(RunOnPc([&] {
                  TraceStart();
                  ReadSauce("A.ANS");
                  longFile = TraceStop();
                  TraceStart();
                  ReadSauce("S.ANS");
                  shortFile = TraceStop();
              }),
              0);
    auto ints = [](const std::vector<TraceEntry>& trace) {
        std::vector<uint16_t> ax;
        // Keeps the AX values of the INT 21h calls alone, in the order they were made.
        for (const TraceEntry& e : trace)
            if (e.kind == TraceEntry::Int && e.where == 0x21) ax.push_back(e.value);
        return ax;
    };
    EXPECT_EQ(ints(longFile), (std::vector<uint16_t>{0x3D00, 0x4201, 0x4202, 0x4200, 0x4200, 0x3F00, 0x3E00}));
    // The short file is still rewound and closed, but the seek to the tail (the second 4200h) and
    // the read (3F00h) do not happen.
    EXPECT_EQ(ints(shortFile), (std::vector<uint16_t>{0x3D00, 0x4201, 0x4202, 0x4200, 0x3E00}));
    EXPECT_EQ(std::memcmp(SauceRecord, "FOUT!", 5), 0);
    // Left from the long file: the short one overwrote just bytes 0 to 4.
    EXPECT_EQ(SauceRecord[5], 'a');
}

}  // namespace
}  // namespace browser_test
