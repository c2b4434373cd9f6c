// DOS file services over the host file system: drives and current
// directories, file handles and directory searches, with DOS's result layouts
// and error codes; archive files are directories whose members are read from
// memory. Nothing here writes to the host.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_archive.h"
#include "platform/dos_dir.h"
#include "platform/host_interface.h"

namespace {

constexpr uint8_t kDriveC = 2;     // drive numbers count from 0 = A:
constexpr uint8_t kLastDrive = 5;  // drive letters A: to E:, DOS's default
constexpr int kHandles = 20;       // the handle table of a DOS process
constexpr int kFirstFileHandle = 5;  // 0-4 are the standard devices
constexpr int kSearches = 16;      // searches that can run side by side
// The current directory text, without drive and leading backslash, must fit
// the 64-byte buffer of AH=47h with its zero.
constexpr size_t kMaxDirText = 63;
// DOS takes paths of up to 128 bytes; a longer text names nothing.
constexpr size_t kMaxNameText = 128;

constexpr uint16_t kErrInvalidFunction = 1;
constexpr uint16_t kErrFileNotFound = 2;
constexpr uint16_t kErrPathNotFound = 3;
constexpr uint16_t kErrTooManyFiles = 4;
constexpr uint16_t kErrAccessDenied = 5;
constexpr uint16_t kErrInvalidHandle = 6;
constexpr uint16_t kErrInvalidAccess = 12;
constexpr uint16_t kErrInvalidDrive = 15;
constexpr uint16_t kErrNoMoreFiles = 18;
// The run-time library's number for critical error 0Bh (read fault): 150 + 11.
// The user is never asked to retry, so the call fails with it.
constexpr uint16_t kErrReadFault = 161;

// Search record (disk transfer area) offsets.
constexpr int kDtaDrive = 0x00, kDtaPattern = 0x01, kDtaMask = 0x0C, kDtaSlot = 0x0D, kDtaSerial = 0x0F;
constexpr int kDtaAttr = 0x15, kDtaTime = 0x16, kDtaDate = 0x18, kDtaSize = 0x1A, kDtaName = 0x1E;

struct DirStep {
    Name83 name;
    std::string host;
    bool archive = false;  // a host file holding an archive; the steps after it lie inside
};
using DirPath = std::vector<DirStep>;  // from the root of C: down

struct OpenFile {
    int fd = -1;  // the host file, or the archive a member not kept is read from
    // A member of an archive: its table entry and, once read, its contents.
    std::shared_ptr<const Archive> archive;
    const ArchiveItem* member = nullptr;
    std::shared_ptr<const std::string> memory;
    uint64_t pos = 0;   // host position; beyond 4 GiB for a file read as a stream
    uint32_t size = 0;  // size as DOS sees it, cut to 32 bits
    // Read-ahead of a host file: aheadLen bytes from host position aheadPos.
    // A read of up to 64 KB costs at most one host read for the buffer.
    std::unique_ptr<uint8_t[]> ahead;
    uint64_t aheadPos = 0;
    size_t aheadLen = 0;
    bool Used() const { return fd >= 0 || member; }
};

constexpr size_t kReadAhead = 64 * 1024;  // no DOS read is longer

struct Search {
    uint32_t serial = 0;  // 0: free
    std::shared_ptr<const DirTable> table;
    std::shared_ptr<const Archive> archive;  // set for a directory inside an archive
    uint32_t dir = 0;         // that directory in the archive
    int dirFd = -1;           // a host directory, so that each entry is looked at without a path walk
    std::string host;         // that host directory's path below the root
    std::string parent;       // path below the root of its DOS parent (a host directory, or an archive's file)
    bool dots = false;        // "." and ".." come first (every directory but the root)
    size_t textLen = 0;       // of the directory's DOS path: no subdirectory is shown past 63
    Name83 pattern{};
    uint8_t mask = 0;
    size_t next = 0;
};

struct DosState {
    uint8_t drive = kDriveC;
    DirPath cwd;  // current directory of C:
    OpenFile files[kHandles];
    Search searches[kSearches];
    uint32_t serial = 0;
    int nextSearch = 0;
    uint8_t defaultDta[128] = {};
    uint8_t* dta = nullptr;
};

DosState g;

void Fail(Regs& r, uint16_t code) {
    r.cf = true;
    r.ax = code;
}

void SetAl(Regs& r, uint8_t al) { r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | al); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool DriveExists(uint8_t drive) { return drive == kDriveC; }

// The host path below the root of the first `depth` steps.
std::string HostPath(const DirPath& path, size_t depth) {
    std::string s;
    for (size_t i = 0; i < depth; ++i) s = JoinPath(s, path[i].host);
    return s;
}
std::string HostPath(const DirPath& path) { return HostPath(path, path.size()); }

std::string DirText(const DirPath& path) {
    std::string s;
    for (const DirStep& step : path) {
        if (!s.empty()) s += '\\';
        s += ShownName(step.name);
    }
    return s;
}

// A DOS path as typed: optional drive, optional leading backslash, then the
// components between backslashes (or slashes), empty ones included.
struct DosName {
    bool tooLong = false;
    bool hasDrive = false;
    uint8_t drive = 0;
    bool absolute = false;
    std::vector<std::string> parts;
};

DosName ParseName(const uint8_t* text) {
    const char* s = reinterpret_cast<const char*>(text);
    const size_t n = strnlen(s, kMaxNameText + 1);
    DosName name;
    if (n > kMaxNameText) {
        name.tooLong = true;
        return name;
    }
    size_t i = 0;
    if (n >= 2 && s[1] == ':') {
        name.hasDrive = true;
        const char letter = Upper(s[0]);
        name.drive = letter >= 'A' && letter <= 'Z' ? static_cast<uint8_t>(letter - 'A') : 0xFF;
        i = 2;
    }
    if (i < n && (s[i] == '\\' || s[i] == '/')) {
        name.absolute = true;
        ++i;
    }
    if (i < n) {
        std::string part;
        for (; i < n; ++i) {
            if (s[i] == '\\' || s[i] == '/') {
                name.parts.push_back(part);
                part.clear();
            } else {
                part += s[i];
            }
        }
        name.parts.push_back(part);
    }
    return name;
}

std::string TrimBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The step of a path that is an archive file, path.size() when there is none.
size_t ArchiveStep(const DirPath& path) {
    size_t i = 0;
    while (i < path.size() && !path[i].archive) ++i;
    return i;
}

// Where the directory of a DOS path lives: a host directory, or a directory
// inside an archive file.
struct Place {
    std::string host;  // the host directory, or the archive's file
    std::shared_ptr<const Archive> archive;
    uint32_t dir = 0;  // the directory in the archive
    std::shared_ptr<const DirTable> table;
    OwnedFd dirFd{-1};  // a host directory, open: the one the table was read from
};

// False when the directory cannot be read or is no longer there: each step
// inside an archive must still name the same member directory.
bool Locate(const DirPath& path, Place& place) {
    const size_t a = ArchiveStep(path);
    if (a == path.size()) {
        place.host = HostPath(path);
        place.table = LoadDirTable(place.host, &place.dirFd.fd);
        return place.table != nullptr;
    }
    place.host = HostPath(path, a + 1);
    place.archive = LoadArchive(place.host);
    if (!place.archive) return false;
    place.dir = 0;
    for (size_t i = a + 1; i < path.size(); ++i) {
        const ArchiveDir& d = place.archive->dirs[place.dir];
        const DirEntry* e = FindEntry(d.table, path[i].name);
        if (!e || !(e->attr & AttrDirectory) || e->host != path[i].host) return false;
        place.dir = d.items[static_cast<size_t>(e - d.table.entries.data())].dir;
    }
    place.table = std::shared_ptr<const DirTable>(place.archive, &place.archive->dirs[place.dir].table);
    return true;
}

// Follows the first `count` components from `dir`: "." stays, ".." goes up
// (and stays at the root: nothing above it can be reached), every other
// component must name a directory that DOS sees. False when one does not.
bool WalkDirs(DirPath& dir, const std::vector<std::string>& parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const std::string p = TrimBlanks(parts[i]);
        if (p == ".") continue;
        if (p == "..") {
            if (!dir.empty()) dir.pop_back();
            continue;
        }
        Name83 name;
        if (!PackName(p.data(), p.size(), name)) return false;
        Place place;
        if (!Locate(dir, place)) return false;
        const DirEntry* e = FindEntry(*place.table, name);
        if (!e || !(e->attr & AttrDirectory)) return false;
        dir.push_back(DirStep{e->name, e->host, e->archive});
    }
    return true;
}

// The DOS current directory for a host directory: its path below the root,
// each step mapped to its short name; the root when it lies outside the root
// or cannot be named within DOS's limits.
DirPath StartDir() {
    std::string start = Settings().start_dir;
    if (start.empty()) {
        std::error_code ec;
        start = std::filesystem::current_path(ec).string();
    }
    char* real = start.empty() ? nullptr : realpath(start.c_str(), nullptr);
    if (!real) return {};
    const std::string canonical = real;
    std::free(real);
    std::string rel;
    if (!BelowRoot(canonical, rel)) return {};
    DirPath dir;
    size_t i = 0;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        if (j > i) {
            const std::string host = rel.substr(i, j - i);
            const std::shared_ptr<const DirTable> table = LoadDirTable(HostPath(dir));
            if (!table) return {};
            const DirEntry* found = nullptr;
            for (const DirEntry& e : table->entries)
                if (e.host == host && (e.attr & AttrDirectory)) found = &e;
            if (!found) return {};
            dir.push_back(DirStep{found->name, found->host});
        }
        i = j + 1;
    }
    if (DirText(dir).size() > kMaxDirText) return {};
    return dir;
}

// ---- drives and directories -----------------------------------------------

void SelectDrive(Regs& r) {
    const uint8_t drive = r.dx & 0xFF;
    if (DriveExists(drive)) g.drive = drive;
    SetAl(r, kLastDrive);
}

void CurrentDrive(Regs& r) { SetAl(r, g.drive); }

void CurrentDir(Regs& r) {
    const uint8_t dl = r.dx & 0xFF;
    const uint8_t drive = dl == 0 ? g.drive : static_cast<uint8_t>(dl - 1);
    if (!DriveExists(drive)) return Fail(r, kErrInvalidDrive);
    const std::string text = DirText(g.cwd);
    std::memcpy(r.data, text.c_str(), text.size() + 1);
}

void ChangeDir(Regs& r) {
    const DosName n = ParseName(r.data);
    if (n.tooLong || (n.hasDrive && !DriveExists(n.drive))) return Fail(r, kErrPathNotFound);
    if (!n.absolute && n.parts.empty()) {
        // A bare "X:" names that drive's current directory: valid, nothing changes.
        if (n.hasDrive) return;
        return Fail(r, kErrPathNotFound);
    }
    DirPath dir = n.absolute ? DirPath() : g.cwd;
    if (!WalkDirs(dir, n.parts, n.parts.size()) || DirText(dir).size() > kMaxDirText)
        return Fail(r, kErrPathNotFound);
    if (ArchiveStep(dir) < dir.size()) {
        Place place;
        if (!Locate(dir, place)) return Fail(r, kErrPathNotFound);
    } else {
        // Entered when it can be looked into, read or not.
        const int fd = OpenInRoot(HostPath(dir), O_PATH | O_DIRECTORY);
        if (fd < 0) return Fail(r, kErrPathNotFound);
        close(fd);
    }
    g.cwd = std::move(dir);
}

// AX=2906h and the other option bits: the drive and the 8.3 name of a text in
// the drive, name and extension fields of a file control block.
void ParseFcb(Regs& r) {
    const char* s = reinterpret_cast<const char*>(r.data);
    uint8_t* fcb = r.extra;
    const uint8_t options = r.al();
    auto isTerminator = [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
    };
    size_t i = 0;
    if (options & 0x01)
        while (s[i] != 0 && std::strchr(":.;,=+ \t", s[i]) != nullptr) ++i;
    else
        while (s[i] == ' ' || s[i] == '\t') ++i;
    uint8_t result = 0;
    if (s[i] != 0 && s[i + 1] == ':') {
        const char letter = Upper(s[i]);
        const uint8_t drive = letter >= 'A' && letter <= 'Z' ? static_cast<uint8_t>(letter - 'A') : 0xFF;
        if (DriveExists(drive))
            fcb[0] = static_cast<uint8_t>(drive + 1);
        else
            result = 0xFF;
        i += 2;
    } else if (!(options & 0x02)) {
        fcb[0] = 0;
    }
    bool wild = false;
    auto field = [&](uint8_t* out, size_t width, bool keep) {
        if (s[i] == 0 || isTerminator(s[i])) {
            if (!keep) std::memset(out, ' ', width);
            return;
        }
        std::memset(out, ' ', width);
        size_t pos = 0;
        for (; s[i] != 0 && !isTerminator(s[i]); ++i) {
            if (s[i] == '*') {
                wild = true;
                while (pos < width) out[pos++] = '?';
            } else if (pos < width) {
                if (s[i] == '?') wild = true;
                out[pos++] = static_cast<uint8_t>(Upper(s[i]));
            }
        }
    };
    field(fcb + 1, 8, options & 0x04);
    if (s[i] == '.') {
        ++i;
        field(fcb + 9, 3, false);
    } else if (!(options & 0x08)) {
        std::memset(fcb + 9, ' ', 3);
    }
    SetAl(r, result == 0xFF ? 0xFF : wild ? 0x01 : 0x00);
    r.si = static_cast<uint16_t>(r.si + i);
    r.data += i;
}

// ---- files ----------------------------------------------------------------

// The status of a path below the root, followed only inside it.
bool StatPath(const std::string& path, struct stat& st) {
    const int fd = OpenInRoot(path, O_PATH);
    if (fd < 0) return false;
    const bool got = fstat(fd, &st) == 0;
    close(fd);
    return got;
}

// The status of an entry of the directory open at dirFd (`dir` below the
// root): its own, or for a link its target's, looked up from the root.
bool StatEntry(int dirFd, const std::string& dir, const std::string& name, struct stat& st) {
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return !S_ISLNK(st.st_mode) || StatPath(JoinPath(dir, name), st);
}

// Opens a regular file of a host directory for reading; never opens anything
// else (a FIFO, a device), so nothing blocks and nothing reacts to an open.
// The file is opened from the directory its table was read from; a link is
// resolved again from the root.
uint16_t OpenHostFile(const Place& place, const DirEntry& e, OpenFile& file) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    struct stat st;
    if (!StatEntry(place.dirFd.fd, place.host, e.host, st)) return errno == EACCES ? kErrAccessDenied : kErrFileNotFound;
    if (S_ISDIR(st.st_mode)) return kErrAccessDenied;
    if (!S_ISREG(st.st_mode)) return kErrFileNotFound;
    int fd = openat(place.dirFd.fd, e.host.c_str(), kFlags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) fd = OpenInRoot(JoinPath(place.host, e.host), kFlags);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) return kErrAccessDenied;
        if (errno == EMFILE || errno == ENFILE) return kErrTooManyFiles;
        return kErrFileNotFound;
    }
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kErrFileNotFound;
    }
    file.fd = fd;
    file.pos = 0;
    file.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    return 0;
}

// A member's contents are shared with the table that keeps them; one not
// kept is read whole from its archive at the first read past its tail, so
// the SAUCE reader costs no pass through the archive. The archive stays open
// with the member: what was opened is what is read, as with a host file.
uint16_t OpenMember(const Place& place, const DirEntry& e, OpenFile& file) {
    const ArchiveDir& dir = place.archive->dirs[place.dir];
    const ArchiveItem& item = dir.items[static_cast<size_t>(&e - dir.table.entries.data())];
    if (!item.kept) {
        file.fd = OpenArchiveFile(place.host, *place.archive);
        if (file.fd < 0) return kErrFileNotFound;
    }
    file.archive = place.archive;
    file.member = &item;
    file.memory = item.kept;
    file.pos = 0;
    file.size = item.size;
    return 0;
}

// Reads of a member: from its contents, or from its tail while they are not
// needed.
void ReadMember(Regs& r, OpenFile& f) {
    const ArchiveItem& m = *f.member;
    const uint64_t tailStart = m.size - m.tail.size();
    const size_t count = f.pos < m.size ? static_cast<size_t>(std::min<uint64_t>(r.cx, m.size - f.pos)) : 0;
    if (!f.memory && count > 0 && f.pos < tailStart) {
        f.memory = MemberContents(f.fd, m);
        if (!f.memory) return Fail(r, kErrReadFault);
    }
    if (count > 0) {
        const char* from = f.memory ? f.memory->data() + f.pos : m.tail.data() + (f.pos - tailStart);
        std::memcpy(r.data, from, count);
    }
    f.pos += count;
    r.ax = static_cast<uint16_t>(count);
}

void OpenFileHandle(Regs& r) {
    const uint8_t access = r.al() & 0x07;
    if (access == 1 || access == 2) return Fail(r, kErrAccessDenied);  // nothing is written to the host
    if (access != 0) return Fail(r, kErrInvalidAccess);
    const DosName n = ParseName(r.data);
    if (n.tooLong || (n.hasDrive && !DriveExists(n.drive))) return Fail(r, kErrPathNotFound);
    if (n.parts.empty()) return Fail(r, kErrFileNotFound);
    DirPath dir = n.absolute ? DirPath() : g.cwd;
    if (!WalkDirs(dir, n.parts, n.parts.size() - 1)) return Fail(r, kErrPathNotFound);
    const std::string last = TrimBlanks(n.parts.back());
    if (last == "." || last == "..") return Fail(r, kErrAccessDenied);
    Name83 name;
    if (!PackName(last.data(), last.size(), name)) return Fail(r, kErrFileNotFound);
    Place place;
    if (!Locate(dir, place)) return Fail(r, kErrPathNotFound);
    const DirEntry* e = FindEntry(*place.table, name);
    if (!e) return Fail(r, kErrFileNotFound);
    if (e->attr & AttrDirectory) return Fail(r, kErrAccessDenied);
    int handle = kFirstFileHandle;
    while (handle < kHandles && g.files[handle].Used()) ++handle;
    if (handle == kHandles) return Fail(r, kErrTooManyFiles);
    OpenFile& file = g.files[handle];
    const uint16_t err = place.archive ? OpenMember(place, *e, file) : OpenHostFile(place, *e, file);
    if (err) return Fail(r, err);
    r.ax = static_cast<uint16_t>(handle);
}

// The open file of BX, or the error code: the standard devices are not served
// here, so they deny access.
OpenFile* FileOf(Regs& r) {
    if (r.bx < kFirstFileHandle) {
        Fail(r, kErrAccessDenied);
        return nullptr;
    }
    if (r.bx >= kHandles || !g.files[r.bx].Used()) {
        Fail(r, kErrInvalidHandle);
        return nullptr;
    }
    return &g.files[r.bx];
}

void CloseFile(Regs& r) {
    OpenFile* f = FileOf(r);
    if (!f) return;
    if (f->fd >= 0) close(f->fd);
    *f = OpenFile();
}

// Fills the read-ahead buffer from host position `at`; false on a read error.
bool ReadAhead(OpenFile& f, uint64_t at) {
    if (!f.ahead) f.ahead = std::make_unique<uint8_t[]>(kReadAhead);
    f.aheadPos = at;
    f.aheadLen = 0;
    while (f.aheadLen < kReadAhead) {
        const ssize_t k = pread(f.fd, f.ahead.get() + f.aheadLen, kReadAhead - f.aheadLen,
                                static_cast<off_t>(at + f.aheadLen));
        if (k < 0) {
            if (errno == EINTR) continue;
            f.aheadLen = 0;
            return false;
        }
        if (k == 0) break;
        f.aheadLen += static_cast<size_t>(k);
    }
    return true;
}

void ReadFile(Regs& r) {
    OpenFile* f = FileOf(r);
    if (!f) return;
    if (f->member) return ReadMember(r, *f);
    size_t got = 0;
    while (got < r.cx) {
        const uint64_t at = f->pos + got;
        if (at < f->aheadPos || at >= f->aheadPos + f->aheadLen) {
            if (!ReadAhead(*f, at)) return Fail(r, kErrReadFault);
            if (f->aheadLen == 0) break;  // the end of the file
        }
        const size_t k = std::min<uint64_t>(r.cx - got, f->aheadPos + f->aheadLen - at);
        std::memcpy(r.data + got, f->ahead.get() + (at - f->aheadPos), k);
        got += k;
    }
    f->pos += got;
    r.ax = static_cast<uint16_t>(got);
}

void SeekFile(Regs& r) {
    OpenFile* f = FileOf(r);
    if (!f) return;
    const uint8_t origin = r.al();
    if (origin > 2) return Fail(r, kErrInvalidFunction);
    const uint32_t raw = static_cast<uint32_t>(r.cx) << 16 | r.dx;
    const int32_t offset = static_cast<int32_t>(raw);
    int64_t pos;
    if (origin == 0)
        pos = raw;
    else
        pos = (origin == 1 ? static_cast<int64_t>(f->pos) : static_cast<int64_t>(f->size)) + offset;
    // DOS keeps the position in 32 bits: before the start is far past the end.
    if (pos < 0) pos += int64_t{1} << 32;
    f->pos = static_cast<uint64_t>(pos);
    const uint32_t shown = f->pos > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(f->pos);
    r.dx = static_cast<uint16_t>(shown >> 16);
    r.ax = static_cast<uint16_t>(shown & 0xFFFF);
}

// ---- directory searches ---------------------------------------------------

void PutWord(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutDword(uint8_t* p, uint32_t v) {
    PutWord(p, static_cast<uint16_t>(v));
    PutWord(p + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t GetDword(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// DOS's time and date words of a host time, local time, held to the years a
// DOS date can carry (1980 to 2107).
void PutStamp(uint8_t* dta, time_t t) {
    tm lt{};
    localtime_r(&t, &lt);
    const int year = lt.tm_year + 1900;
    uint16_t time, date;
    if (year < 1980) {
        time = 0;
        date = 1 << 5 | 1;
    } else if (year > 2107) {
        time = 23 << 11 | 59 << 5 | 29;
        date = 127 << 9 | 12 << 5 | 31;
    } else {
        time = static_cast<uint16_t>(lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
        date = static_cast<uint16_t>((year - 1980) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
    }
    PutWord(dta + kDtaTime, time);
    PutWord(dta + kDtaDate, date);
}

// DOS's mask rule: the hidden, system and directory bits of an entry must all
// be in the mask; a mask of only the volume label bit asks for the label,
// which no drive here has.
bool MaskAdmits(uint8_t mask, uint8_t attr) {
    if (mask == 0x08) return false;
    return (attr & 0x16 & ~mask) == 0;
}

Name83 DotName(int dots) {
    Name83 n;
    std::memset(n.c, ' ', sizeof n.c);
    for (int i = 0; i < dots; ++i) n.c[i] = '.';
    return n;
}

// Size and time of a host entry as they are now; false for an entry that has
// gone or changed kind since the table was made. An archive is a regular
// file shown as a directory.
bool HostSizeAndTime(const Search& s, size_t i, const DirEntry* e, uint32_t& size, time_t& time) {
    struct stat st;
    if (!(e ? StatEntry(s.dirFd, s.host, e->host, st) : i == 0 ? fstat(s.dirFd, &st) == 0 : StatPath(s.parent, st)))
        return false;
    const bool dir = e ? (e->attr & AttrDirectory) && !e->archive : true;
    if (dir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
    size = dir || (e && e->archive) ? 0 : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    time = st.st_mtim.tv_sec;
    return true;
}

// Inside an archive from the table; ".." of an archive's top is the host
// directory that holds it.
bool MemberSizeAndTime(const Search& s, size_t i, size_t dots, uint32_t& size, time_t& time) {
    const ArchiveDir& d = s.archive->dirs[s.dir];
    size = 0;
    if (i >= dots) {
        size = d.items[i - dots].size;
        time = d.items[i - dots].time;
    } else if (i == 0) {
        time = d.time;
    } else if (d.parent != kNoDir) {
        time = s.archive->dirs[d.parent].time;
    } else {
        struct stat st;
        if (!StatPath(s.parent, st) || !S_ISDIR(st.st_mode)) return false;
        time = st.st_mtim.tv_sec;
    }
    return true;
}

// Moves a search to its next matching entry and fills the search record.
bool NextMatch(Search& s) {
    const size_t dots = s.dots ? 2 : 0;
    while (s.next < dots + s.table->entries.size()) {
        const size_t i = s.next++;
        const DirEntry* e = i < dots ? nullptr : &s.table->entries[i - dots];
        const Name83 name = e ? e->name : DotName(static_cast<int>(i) + 1);
        const uint8_t attr = e ? e->attr : AttrDirectory;
        if (!TemplateMatches(s.pattern, name) || !MaskAdmits(s.mask, attr)) continue;
        // Only what can be entered is a directory: one whose path would not
        // fit the current directory text is left out (a link back to an
        // ancestor ends there).
        if (e && (attr & AttrDirectory) && s.textLen + (s.textLen ? 1 : 0) + ShownName(name).size() > kMaxDirText)
            continue;
        uint32_t size;
        time_t time;
        if (!(s.archive ? MemberSizeAndTime(s, i, dots, size, time) : HostSizeAndTime(s, i, e, size, time))) continue;
        uint8_t* dta = g.dta;
        dta[kDtaAttr] = attr;
        PutStamp(dta, time);
        PutDword(dta + kDtaSize, size);
        const std::string shown = ShownName(name);
        std::memset(dta + kDtaName, 0, 13);
        std::memcpy(dta + kDtaName, shown.data(), shown.size());
        return true;
    }
    return false;
}

void EndSearch(Search& s) {
    if (s.dirFd >= 0) close(s.dirFd);
    s = Search();
}

void SetDta(Regs& r) { g.dta = r.data; }

void FindFirst(Regs& r) {
    const DosName n = ParseName(r.data);
    if (n.tooLong || (n.hasDrive && !DriveExists(n.drive))) return Fail(r, kErrPathNotFound);
    DirPath dir = n.absolute ? DirPath() : g.cwd;
    const size_t dirParts = n.parts.empty() ? 0 : n.parts.size() - 1;
    if (!WalkDirs(dir, n.parts, dirParts)) return Fail(r, kErrPathNotFound);
    Place place;
    if (!Locate(dir, place)) return Fail(r, kErrPathNotFound);
    const std::string last = n.parts.empty() ? std::string() : n.parts.back();
    const int slot = g.nextSearch;
    g.nextSearch = (g.nextSearch + 1) % kSearches;
    if (++g.serial == 0) g.serial = 1;
    Search& s = g.searches[slot];
    EndSearch(s);
    s.serial = g.serial;
    s.table = std::move(place.table);
    s.archive = std::move(place.archive);
    s.dir = place.dir;
    s.dirFd = place.dirFd.Release();
    if (!s.archive) s.host = place.host;
    s.dots = !dir.empty();
    s.textLen = DirText(dir).size();
    if (s.dots) s.parent = HostPath(dir, dir.size() - 1);
    s.pattern = SearchTemplate(last.data(), last.size());
    s.mask = r.cx & 0xFF;
    // The reserved part of the record: what DOS keeps there, with the search's
    // place in the table instead of a directory position.
    uint8_t* dta = g.dta;
    std::memset(dta, 0, 0x15);
    dta[kDtaDrive] = kDriveC + 1;
    std::memcpy(dta + kDtaPattern, s.pattern.c, sizeof s.pattern.c);
    dta[kDtaMask] = s.mask;
    PutWord(dta + kDtaSlot, static_cast<uint16_t>(slot));
    PutDword(dta + kDtaSerial, s.serial);
    if (!NextMatch(s)) {
        EndSearch(s);
        return Fail(r, kErrFileNotFound);
    }
}

void FindNext(Regs& r) {
    const uint8_t* dta = g.dta;
    const uint16_t slot = static_cast<uint16_t>(dta[kDtaSlot] | dta[kDtaSlot + 1] << 8);
    const uint32_t serial = GetDword(dta + kDtaSerial);
    if (slot >= kSearches || serial == 0 || g.searches[slot].serial != serial) return Fail(r, kErrNoMoreFiles);
    Search& s = g.searches[slot];
    if (!NextMatch(s)) {
        EndSearch(s);
        return Fail(r, kErrNoMoreFiles);
    }
}

}  // namespace

void DosReset() {
    for (OpenFile& f : g.files)
        if (f.fd >= 0) close(f.fd);
    for (Search& s : g.searches) EndSearch(s);
    g = DosState();
    g.dta = g.defaultDta;
    MapRoot(Settings().drive_root);
    ForgetArchives();
    g.cwd = StartDir();
}

void DosService(Regs& r) {
    r.cf = false;
    switch (r.ah()) {
        case 0x0E: return SelectDrive(r);
        case 0x19: return CurrentDrive(r);
        case 0x1A: return SetDta(r);
        case 0x29: return ParseFcb(r);
        case 0x3B: return ChangeDir(r);
        case 0x3D: return OpenFileHandle(r);
        case 0x3E: return CloseFile(r);
        case 0x3F: return ReadFile(r);
        case 0x42: return SeekFile(r);
        case 0x47: return CurrentDir(r);
        case 0x4E: return FindFirst(r);
        case 0x4F: return FindNext(r);
        default: return Fail(r, kErrInvalidFunction);
    }
}

bool DosEntryOf(const std::string& hostName, std::string& dosName, bool& directory) {
    if (ArchiveStep(g.cwd) != g.cwd.size()) return false;
    const std::shared_ptr<const DirTable> table = LoadDirTable(HostPath(g.cwd));
    if (!table) return false;
    for (const DirEntry& e : table->entries) {
        if (e.host != hostName) continue;
        dosName = ShownName(e.name);
        directory = e.attr & AttrDirectory;
        return true;
    }
    return false;
}
