// File handles (AH=3Dh, 3Eh, 3Fh, 42h): opening by DOS name, reading,
// seeking and sizes, 32-bit sizes of very large files, and every error code.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos_fixture.h"

namespace dos_test {
namespace {

class DosFiles : public DosTest {
protected:
    void SetUp() override {
        DosTest::SetUp();
        MakeTree(root_);
        std::string data;
        for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
        WriteFile(root_ / "data.bin", data);
        data_ = data;
        Start();
    }

    // Everything a handle reads from its position on, in reads of `chunk`.
    std::string ReadAll(uint16_t handle, uint16_t chunk) {
        std::string got;
        std::vector<uint8_t> buf(chunk);
        for (;;) {
            const Result res = Read(handle, buf.data(), chunk);
            EXPECT_FALSE(res.cf);
            if (res.cf) break;
            got.append(reinterpret_cast<char*>(buf.data()), res.ax);
            if (res.ax < chunk) break;
        }
        return got;
    }

    std::string data_;
};

TEST_F(DosFiles, OpenReadCloseByDosName) {
    struct Case {
        std::string name;
        std::string contents;
    };
    const Case cases[] = {
        {"DATA.BIN", data_},
        {"data.bin", data_},
        {"DATA.BIN    ", data_},  // as the listing pads its names
        {"C:DATA.BIN", data_},
        {"c:\\data.bin", data_},
        {"LONGNA~1.ANS", "long name contents"},
        {"README~1.TXT", "upper"},
        {"readme~2.txt", "lower"},
        {"SECRET~1.ANS", "secret"},  // hidden files open like any other
        {"LINK.ANS", "sea"},
        {"SUB\\C.ANS", "sea"},
        {"sub/b.txt", "bee"},
        {"LINKDIR\\B.TXT", "bee"},
        {"\\SUB\\DEEP\\..\\C.ANS", "sea"},
        {"..\\..\\DATA.BIN", data_},  // nothing above the root
        {"HIDDEN~1\\INSIDE.TXT", "x"},
    };
    for (const Case& c : cases) {
        const Result open = Open(c.name);
        ASSERT_FALSE(open.cf) << c.name << " error " << open.ax;
        EXPECT_EQ(open.ax, 5) << c.name;  // the first handle after the standard devices
        EXPECT_EQ(ReadAll(open.ax, 333), c.contents) << c.name;
        EXPECT_FALSE(Close(open.ax).cf) << c.name;
    }
}

TEST_F(DosFiles, HandlesAreTheLowestFree) {
    const uint16_t a = Open("DATA.BIN").ax, b = Open("SUB\\B.TXT").ax, c = Open("SUB\\C.ANS").ax;
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
    EXPECT_EQ(c, 7);
    ASSERT_FALSE(Close(b).cf);
    EXPECT_EQ(Open("README~1.TXT").ax, 6);
    uint8_t buf[8];
    ASSERT_EQ(Read(6, buf, 8).ax, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "upper");
    ASSERT_EQ(Read(7, buf, 8).ax, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "sea");
}

// Reads in chunks: a full chunk, a short one at the end, then reads of 0.
TEST_F(DosFiles, ReadsEndWithShortThenEmptyReads) {
    const uint16_t h = Open("DATA.BIN").ax;
    uint8_t buf[600];
    EXPECT_EQ(Read(h, buf, 600).ax, 600);
    EXPECT_EQ(std::memcmp(buf, data_.data(), 600), 0);
    EXPECT_EQ(Read(h, buf, 600).ax, 400);
    EXPECT_EQ(std::memcmp(buf, data_.data() + 600, 400), 0);
    EXPECT_EQ(Read(h, buf, 600).ax, 0);
    EXPECT_EQ(Read(h, buf, 0).ax, 0);
}

struct SeekCase {
    uint8_t origin;
    int64_t offset;
    uint32_t position;
};

TEST_F(DosFiles, SeekOriginsAndPositions) {
    const uint16_t h = Open("DATA.BIN").ax;
    uint8_t buf[16];
    ASSERT_EQ(Read(h, buf, 10).ax, 10);
    const SeekCase cases[] = {
        {1, 0, 10},            // where it stands
        {2, 0, 1000},          // the size
        {0, 500, 500},
        {1, 12, 512},
        {1, -512, 0},
        {2, -128, 872},
        {0, 70000, 70000},     // past the end is a position
        {1, -70001, 0xFFFFFFFF},  // before the start wraps, as DOS keeps 32 bits
        {0, 0xFFFFFF00, 0xFFFFFF00},
    };
    for (const SeekCase& c : cases) {
        uint32_t pos = 0;
        const Result res = Seek(h, c.origin, c.offset, &pos);
        EXPECT_FALSE(res.cf) << int(c.origin) << " " << c.offset;
        EXPECT_EQ(pos, c.position) << int(c.origin) << " " << c.offset;
    }
    // Reading past the end, or "before the start", gives nothing.
    EXPECT_EQ(Read(h, buf, 16).ax, 0);
    Seek(h, 0, 70000);
    EXPECT_EQ(Read(h, buf, 16).ax, 0);
    // The SAUCE reader's steps: size, back, the last 128 bytes.
    uint32_t size = 0, saved = 0;
    Seek(h, 0, 3);
    Seek(h, 1, 0, &saved);
    Seek(h, 2, 0, &size);
    Seek(h, 0, saved);
    EXPECT_EQ(saved, 3u);
    EXPECT_EQ(size, 1000u);
    Seek(h, 0, size - 128);
    uint8_t tail[128];
    ASSERT_EQ(Read(h, tail, 128).ax, 128);
    EXPECT_EQ(std::memcmp(tail, data_.data() + 872, 128), 0);
    uint32_t pos = 0;
    EXPECT_TRUE(Seek(h, 3, 0, &pos).cf);
    EXPECT_EQ(Seek(h, 3, 0).ax, 1);  // no such origin
}

// Reads are served from a read-ahead of the host file; whatever the seeks in
// between, every read gives exactly the file's bytes at its position.
TEST_F(DosFiles, ReadAheadGivesTheBytesAtEveryPosition) {
    std::string big;
    for (uint32_t i = 0; i < 200000; ++i) big += static_cast<char>(i * 7 ^ i >> 9);
    WriteFile(root_ / "big.bin", big);
    const uint16_t h = Open("BIG.BIN").ax;
    struct Step {
        int64_t seekTo;  // -1: read on from where the last read ended
        uint16_t count;
    } steps[] = {
        {-1, 1000},    {-1, 65535}, {-1, 65535}, {-1, 1000},   // across the 64 KB buffers
        {10, 20},      {-1, 65535}, {65530, 12}, {131071, 2},  // back into one, astride two
        {199990, 64},  {-1, 16},                               // the short read at the end, then nothing
        {199872, 128}, {0, 128},                               // the SAUCE reader's read, then the start
        {300000, 10},                                          // past the end
    };
    std::vector<uint8_t> buf(65535);
    uint32_t pos = 0;
    for (const Step& step : steps) {
        if (step.seekTo >= 0) {
            ASSERT_FALSE(Seek(h, 0, step.seekTo, &pos).cf);
        }
        const Result res = Read(h, buf.data(), step.count);
        ASSERT_FALSE(res.cf);
        const size_t want = pos < big.size() ? std::min<size_t>(step.count, big.size() - pos) : 0;
        ASSERT_EQ(res.ax, want) << "at " << pos;
        EXPECT_EQ(std::memcmp(buf.data(), big.data() + std::min<size_t>(pos, big.size()), want), 0)
            << "at " << pos;
        pos += res.ax;
    }
    ASSERT_FALSE(Seek(h, 1, 0, &pos).cf);
    EXPECT_EQ(pos, 300000u);
    // A file that grows after its end was read is read on.
    Seek(h, 0, 200000);
    EXPECT_EQ(Read(h, buf.data(), 10).ax, 0);
    { std::ofstream(root_ / "big.bin", std::ios::binary | std::ios::app) << "tail"; }
    ASSERT_EQ(Read(h, buf.data(), 10).ax, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), 4), "tail");
}

// The read calls of this thread so far, as the kernel counts them.
uint64_t HostReadCalls() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return 0;
}

// Reading a file 1000 bytes a call, as the colour-code loader does, costs one
// host read per 64 KB, not one per call.
TEST_F(DosFiles, SmallReadsShareOneHostReadPer64KB) {
    WriteFile(root_ / "big.bin", std::string(1 << 20, 'x'));
    const uint16_t h = Open("BIG.BIN").ax;
    const uint64_t before = HostReadCalls();
    if (before == 0) GTEST_SKIP() << "no read counts in /proc/thread-self/io";
    EXPECT_EQ(ReadAll(h, 1000).size(), size_t{1} << 20);
    // 16 buffers and the empty read at the end, and the counts' own reads.
    EXPECT_LE(HostReadCalls() - before, 20u);
}

struct OpenErrorCase {
    std::string name;
    uint8_t mode;
    uint16_t error;
};

TEST_F(DosFiles, OpenErrors) {
    const OpenErrorCase cases[] = {
        {"NOPE.TXT", 0, 2},
        {"FIFO", 0, 2},        // not seen: never opened, so nothing blocks
        {"SOCK", 0, 2},
        {"DANGLING", 0, 2},
        {"*.ANS", 0, 2},
        {"", 0, 2},
        {"SUB\\NOPE", 0, 2},
        {"Long Name File.ans", 0, 2},  // host names are not DOS names
        {"\\DEV\\NULL", 0, 3},         // no such directory in this root
        {"HOSTROOT\\ETC\\PASSWD", 0, 3},
        {"ESCAPE\\DATA.BIN", 0, 3},
        {"NOPE\\A.TXT", 0, 3},
        {"DATA.BIN\\A.TXT", 0, 3},
        {"D:DATA.BIN", 0, 3},
        {"A:\\DATA.BIN", 0, 3},
        {"SUB\\\\C.ANS", 0, 3},
        {"SUB", 0, 5},  // a directory is not a file
        {"ART.ANS", 0, 5},
        {"EMPTY", 0, 5},
        {".", 0, 5},
        {"SUB\\..", 0, 5},
        {"DATA.BIN", 1, 5},  // nothing is written here
        {"DATA.BIN", 2, 5},
        {"DATA.BIN", 0x41, 5},
        {"NOPE.TXT", 1, 5},
        {"DATA.BIN", 3, 12},
        {"DATA.BIN", 7, 12},
    };
    for (const OpenErrorCase& c : cases) {
        const Result res = Open(c.name, c.mode);
        EXPECT_TRUE(res.cf) << c.name << " mode " << int(c.mode);
        EXPECT_EQ(res.ax, c.error) << c.name << " mode " << int(c.mode);
    }
    // Sharing bits do not matter for reading.
    const Result shared = Open("DATA.BIN", 0x40);
    EXPECT_FALSE(shared.cf);
}

// DOS takes paths of up to 128 bytes.
TEST_F(DosFiles, PathsUpTo128Bytes) {
    std::string dots;
    for (int i = 0; i < 60; ++i) dots += ".\\";
    const std::string longest = dots + "DATA.BIN";
    ASSERT_EQ(longest.size(), 128u);
    const Result open = Open(longest);
    EXPECT_FALSE(open.cf);
    Close(open.ax);
    const Result tooLong = Open("\\" + longest);
    EXPECT_TRUE(tooLong.cf);
    EXPECT_EQ(tooLong.ax, 3);
    EXPECT_FALSE(ChangeDir(dots + "SUB").cf) << "a change of directory takes the same length";
    EXPECT_EQ(CurrentDir(), "SUB");
    const Result cdTooLong = ChangeDir("\\" + dots + "SUB\\..\\SUB");
    EXPECT_TRUE(cdTooLong.cf);
    EXPECT_EQ(cdTooLong.ax, 3);
}

TEST_F(DosFiles, TooManyOpenFiles) {
    for (uint16_t h = 5; h < 20; ++h) {
        const Result res = Open("DATA.BIN");
        ASSERT_FALSE(res.cf);
        EXPECT_EQ(res.ax, h);
    }
    const Result full = Open("DATA.BIN");
    EXPECT_TRUE(full.cf);
    EXPECT_EQ(full.ax, 4);
    ASSERT_FALSE(Close(12).cf);
    EXPECT_EQ(Open("SUB\\B.TXT").ax, 12);
}

TEST_F(DosFiles, HandleErrors) {
    uint8_t buf[4];
    const uint16_t h = Open("DATA.BIN").ax;
    ASSERT_FALSE(Close(h).cf);
    struct Case {
        const char* what;
        Result res;
        uint16_t error;
    };
    const Case cases[] = {
        {"close twice", Close(h), 6},
        {"read closed", Read(h, buf, 4), 6},
        {"seek closed", Seek(h, 0, 0), 6},
        {"read 20", Read(20, buf, 4), 6},
        {"close 999", Close(999), 6},
        {"read 0xFFFF", Read(0xFFFF, buf, 4), 6},
        {"never opened", Read(9, buf, 4), 6},
        {"read stdin", Read(0, buf, 4), 5},  // the standard devices are not served here
        {"seek stdout", Seek(1, 0, 0), 5},
        {"close printer", Close(4), 5},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.res.cf) << c.what;
        EXPECT_EQ(c.res.ax, c.error) << c.what;
    }
}

// A read that the host cannot do is the critical error "read fault": 150 + 11.
// /proc/self/mem is a regular file whose read at address 0 fails with EIO.
TEST_F(DosFiles, HostReadErrorIsReadFault) {
    Settings().drive_root = "/proc/self";
    Settings().start_dir = "/proc/self";
    Start();
    const Result open = Open("MEM");
    ASSERT_FALSE(open.cf) << open.ax;
    uint8_t buf[16];
    const Result res = Read(open.ax, buf, 16);
    EXPECT_TRUE(res.cf);
    EXPECT_EQ(res.ax, 161);
}

// Sizes are 32-bit: a file of 5 GiB shows 0xFFFFFFFF, and reads go on past
// 4 GiB as a stream.
TEST_F(DosFiles, FilesOver4GiB) {
    const fs::path big = root_ / "big.bin";
    const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const off_t size = off_t{5} << 30;
    if (ftruncate(fd, size) != 0) {
        close(fd);
        GTEST_SKIP() << "no sparse 5 GiB file on this file system";
    }
    const char marker[] = "ABCDEFGH";
    ASSERT_EQ(pwrite(fd, marker, 8, (off_t{1} << 32) - 4), 8);
    close(fd);

    const uint16_t h = Open("BIG.BIN").ax;
    uint32_t pos = 0;
    ASSERT_FALSE(Seek(h, 2, 0, &pos).cf);
    EXPECT_EQ(pos, 0xFFFFFFFFu);
    ASSERT_FALSE(Seek(h, 0, 0xFFFFFFFC, &pos).cf);
    uint8_t buf[8];
    ASSERT_EQ(Read(h, buf, 8).ax, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "ABCDEFGH");
    ASSERT_FALSE(Seek(h, 1, 0, &pos).cf);
    EXPECT_EQ(pos, 0xFFFFFFFFu);  // the stream is past what 32 bits hold
    ASSERT_EQ(Read(h, buf, 8).ax, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), std::string(8, '\0'));

    uint8_t dta[43] = {};
    SetDta(dta);
    ASSERT_FALSE(WithText(0x4E00, "BIG.BIN", 0).cf);
    EXPECT_EQ(dta[0x1A] | dta[0x1B] << 8 | dta[0x1C] << 16 | static_cast<uint32_t>(dta[0x1D]) << 24, 0xFFFFFFFFu);
}

// Opening a file the host will not let us read is "access denied"; a
// directory that cannot be read can be entered and lists only "." and "..",
// the way back. Root reads everything whatever its mode, so as root the calls run in
// a child process that has given up root.
TEST_F(DosFiles, PermissionDenied) {
    WriteFile(root_ / "locked.ans", "locked");
    fs::create_directory(root_ / "closed");
    WriteFile(root_ / "closed" / "inside.ans", "inside");
    fs::permissions(root_ / "locked.ans", fs::perms::none);
    fs::permissions(root_ / "closed", fs::perms::none);
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // A bit for each call that did not give the expected answer.
    auto attempt = [] {
        PcReset();
        int failed = 0;
        Result res = Open("LOCKED.ANS");
        if (!res.cf || res.ax != 5) failed |= 1;
        if (Names(FindAll("CLOSED\\*.*", 0x16)) != std::vector<std::string>{".", ".."}) failed |= 2;
        res = Open("CLOSED\\INSIDE.ANS");
        if (!res.cf || res.ax != 2) failed |= 4;
        if (ChangeDir("CLOSED").cf || Names(FindAll("*.*", 0x16)) != std::vector<std::string>{".", ".."}) failed |= 8;
        if (ChangeDir("..").cf || CurrentDir() != "") failed |= 16;
        return failed;
    };
    if (geteuid() != 0) {
        EXPECT_EQ(attempt(), 0) << "calls that gave the wrong answer (bits)";
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
        _exit(attempt());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "running as root and cannot give it up here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "calls that gave the wrong answer (bits)";
}

}  // namespace
}  // namespace dos_test
