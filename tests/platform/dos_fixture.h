// Shared pieces of the DOS service tests: a temporary directory mapped as drive
// C:, files and special entries made in it, and INT 21h calls with their
// results.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_interface.h"
#include "platform/pc.h"

namespace dos_test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// A Unix socket bound at a path (closed again: the entry stays).
inline bool MakeSocket(const fs::path& p) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string s = p.string();
    if (s.size() >= sizeof addr.sun_path) {
        close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// The tree most tests look at: mixed names, a hidden directory and file, a
// directory named like an art file, an empty directory, links inside and
// outside the root, and special entries that DOS must not see.
//   .hidden/            HIDDEN~1      12h
//   .secret.ans         SECRET~1.ANS  22h
//   ART.ANS/            ART.ANS       10h
//   Long Name File.ans  LONGNA~1.ANS  20h
//   README.TXT          README~1.TXT  20h  (collides with readme.txt)
//   empty/              EMPTY         10h
//   link.ans -> sub/c.ans  LINK.ANS   20h
//   linkdir -> sub      LINKDIR       10h
//   readme.txt          README~2.TXT  20h
//   sub/                SUB           10h  (B.TXT, c.ans, deep/)
//   unseen: dangling, escape -> .., fifo, hostroot -> /, sock
inline void MakeTree(const fs::path& root) {
    fs::create_directory(root / ".hidden");
    WriteFile(root / ".hidden" / "inside.txt", "x");
    WriteFile(root / ".secret.ans", "secret");
    fs::create_directory(root / "ART.ANS");
    WriteFile(root / "Long Name File.ans", "long name contents");
    WriteFile(root / "README.TXT", "upper");
    fs::create_directory(root / "empty");
    fs::create_directory(root / "sub");
    fs::create_directory(root / "sub" / "deep");
    WriteFile(root / "sub" / "B.TXT", "bee");
    WriteFile(root / "sub" / "c.ans", "sea");
    fs::create_symlink("sub/c.ans", root / "link.ans");
    fs::create_directory_symlink("sub", root / "linkdir");
    WriteFile(root / "readme.txt", "lower");
    fs::create_symlink("no such target", root / "dangling");
    fs::create_directory_symlink("..", root / "escape");
    fs::create_directory_symlink("/", root / "hostroot");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);
    ASSERT_TRUE(MakeSocket(root / "sock"));
}

struct Result {
    bool cf;
    uint16_t ax;
};

inline Result Call(Regs& r) {
    Interrupt(0x21, r);
    return {r.cf, r.ax};
}

// Calls that take an ASCIZ text in DS:DX.
inline Result WithText(uint16_t ax, const std::string& text, uint16_t cx = 0) {
    std::vector<uint8_t> buf(text.begin(), text.end());
    buf.push_back(0);
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.data = buf.data();
    return Call(r);
}

inline Result ChangeDir(const std::string& path) { return WithText(0x3B00, path); }
inline Result Open(const std::string& name, uint8_t mode = 0) {
    return WithText(static_cast<uint16_t>(0x3D00 | mode), name);
}

inline Result Close(uint16_t handle) {
    Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    return Call(r);
}

inline Result Read(uint16_t handle, uint8_t* buf, uint16_t count) {
    Regs r;
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.data = buf;
    return Call(r);
}

// Seek; on success the new position is DX:AX, returned as one number.
inline Result Seek(uint16_t handle, uint8_t origin, int64_t offset, uint32_t* position = nullptr) {
    Regs r;
    r.ax = static_cast<uint16_t>(0x4200 | origin);
    r.bx = handle;
    const uint32_t raw = static_cast<uint32_t>(offset);
    r.cx = static_cast<uint16_t>(raw >> 16);
    r.dx = static_cast<uint16_t>(raw);
    Result res = Call(r);
    if (position) *position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
    return res;
}

// The current directory of a drive (0 = default) as AH=47h reports it.
inline std::string CurrentDir(uint8_t drive = 0, Result* res = nullptr) {
    uint8_t path[64];
    std::memset(path, 0xEE, sizeof path);
    Regs r;
    r.ax = 0x4700;
    r.dx = drive;
    r.data = path;
    Result got = Call(r);
    if (res) *res = got;
    if (got.cf) return "<error>";
    return std::string(reinterpret_cast<char*>(path), strnlen(reinterpret_cast<char*>(path), sizeof path));
}

// The whole contents of a file through open, read in pieces and close;
// "<error N>" when the open fails.
inline std::string ReadWhole(const std::string& name) {
    const Result opened = Open(name);
    if (opened.cf) return "<error " + std::to_string(opened.ax) + ">";
    std::string all;
    uint8_t buf[60000];
    for (;;) {
        const Result got = Read(opened.ax, buf, sizeof buf);
        if (got.cf) return "<read error " + std::to_string(got.ax) + ">";
        if (got.ax == 0) break;
        all.append(reinterpret_cast<char*>(buf), got.ax);
    }
    Close(opened.ax);
    return all;
}

struct Found {
    std::string name;
    uint8_t attr;
    friend bool operator==(const Found&, const Found&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << f.name << "/" << std::hex << int(f.attr) << std::dec;
}

inline void SetDta(uint8_t* dta) {
    Regs r;
    r.ax = 0x1A00;
    r.data = dta;
    Call(r);
}

// Every entry a search finds, in order; `first` gets the error of the find
// first call (0 when it found something), `last` the one that ended it.
inline std::vector<Found> FindAll(const std::string& pattern, uint8_t mask, uint16_t* first = nullptr,
                                  uint16_t* last = nullptr) {
    static uint8_t dta[43];  // stays the disk transfer area after the call
    std::memset(dta, 0, sizeof dta);
    SetDta(dta);
    std::vector<Found> found;
    Result res = WithText(0x4E00, pattern, mask);
    if (first) *first = res.cf ? res.ax : 0;
    while (!res.cf) {
        found.push_back({reinterpret_cast<char*>(dta + 0x1E), dta[0x15]});
        Regs r;
        r.ax = 0x4F00;
        res = Call(r);
    }
    if (last) *last = res.ax;
    return found;
}

inline std::vector<std::string> Names(const std::vector<Found>& found) {
    std::vector<std::string> names;
    for (const Found& f : found) names.push_back(f.name);
    return names;
}

// A temporary directory as drive C:, current at start.
class DosTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarn-dos-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        saved_ = Settings();
        Settings().drive_root = root_.string();
        Settings().start_dir = root_.string();
    }
    void TearDown() override {
        PcReset();  // closes what a test left open
        Settings() = saved_;
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    // Power-on with the fixture in place.
    void Start() { PcReset(); }

    fs::path root_;
    PcSettings saved_;
};

}  // namespace dos_test
