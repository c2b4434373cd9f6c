// What one host directory shows to DOS: its visible entries in byte order of
// the host names, with their short names and attributes (a file holding an
// archive is a directory); tables are kept per directory and made again when
// the directory changes, with the short names the directory's book has given.
// Also the mapped root of drive C: and the lookups that never leave it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos_names.h"

constexpr uint8_t AttrHidden = 0x02;
constexpr uint8_t AttrDirectory = 0x10;
constexpr uint8_t AttrArchive = 0x20;

struct DirEntry {
    std::string host;  // the host name
    Name83 name;       // the name DOS sees
    uint8_t attr;      // AttrDirectory or AttrArchive, plus AttrHidden for ".name"
    bool archive;      // a host file that holds an archive, seen as a directory
};

// A host directory entry as read, seen or not; a table is still right while
// the directory reads back the same list.
struct HostEntry {
    std::string name;
    ino_t ino;
    unsigned char type;
    friend bool operator==(const HostEntry&, const HostEntry&) = default;
};

struct DirTable {
    std::vector<DirEntry> entries;
    std::unordered_map<std::string, uint32_t> byName;  // the 11 bytes of a Name83 -> index
    std::vector<HostEntry> read;                       // in the order the directory gave them
    // Some entries are links (or of a kind the directory does not tell): a
    // link made anew can take the inode number of the one it replaces, so
    // such a table is made again whenever its directory may have changed.
    bool links = false;
};

// A descriptor closed when it goes out of scope unless released: a DOS call
// that runs long can end the program from inside (LongCallPoint).
struct OwnedFd {
    int fd;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() {
        if (fd >= 0) close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

// Maps drive C: to a host directory (made canonical) and forgets every table.
void MapRoot(const std::string& hostDir);
const std::string& RootPath();

// Paths below the root are host names joined by "/", "" for the root itself.
std::string JoinPath(const std::string& dir, const std::string& name);
// The path below the root of an absolute host path (taken as it is, links not
// followed); false when it does not lie at or below the root.
bool BelowRoot(const std::string& absolute, std::string& below);
// Opens a path below the root with open(2)'s flags, resolved so that no
// component, link or ".." leads outside the root, even while the directories
// on the way are changed: by the kernel (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS) where it can, else one component at a time with
// O_NOFOLLOW, following links inside the root itself. -1 with errno else.
int OpenInRoot(const std::string& path, int flags);
// False makes OpenInRoot walk as on a kernel without openat2 (for tests).
void ResolveInKernel(bool kernel);

// The table of a directory below the root, nullptr when it is none; an
// empty table for one that can be reached but not read.
// With `dirFd`, the directory stays open there (the caller closes it), so
// that its entries are looked at in the directory the table was read from.
std::shared_ptr<const DirTable> LoadDirTable(const std::string& dir, int* dirFd = nullptr);
// The entry of a table with a given DOS name, nullptr when there is none.
const DirEntry* FindEntry(const DirTable& table, const Name83& name);
