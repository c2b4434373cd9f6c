// Archive files (ZIP, LHA, RAR, 7z) seen by DOS as directories: the test that
// a host file holds one, the member tables of an archive, kept while its file
// stays the same, and member contents in memory. Nothing is written anywhere.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos_dir.h"

constexpr uint32_t kNoDir = 0xFFFFFFFF;

// One entry of a directory inside an archive.
struct ArchiveItem {
    uint32_t dir = kNoDir;  // the directory it is; kNoDir for a file
    uint32_t ordinal = 0;   // a file's header, counted from 0 in the archive's order
    uint32_t size = 0;      // bytes a file gives, after any cut
    time_t time = 0;
    std::shared_ptr<const std::string> kept;  // a file's contents, when kept with the table
    std::string tail;  // else its last bytes, up to 128: what the SAUCE reader reads
};

struct ArchiveDir {
    DirTable table;                  // the names DOS sees; `host` is the member's own name
    std::vector<ArchiveItem> items;  // index for index with table.entries
    uint32_t parent = kNoDir;        // kNoDir at the top
    time_t time = 0;
};

// The stamps of the host file an archive was read from.
struct ArchiveStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtime = 0, ctime = 0;
    friend bool operator==(const ArchiveStamp&, const ArchiveStamp&) = default;
};

struct Archive {
    std::vector<ArchiveDir> dirs;  // dirs[0] is the top
    ArchiveStamp stamp;
    uint64_t keptBytes = 0;
};

constexpr size_t kTailBytes = 128;

// True for the names of files that may hold an archive: those ending in
// .ZIP, .LZH, .LHA, .RAR or .7Z in any case.
bool ArchiveName(const std::string& hostName);
// True when the file open at fd starts with the signature of an archive of
// those formats. A file with such a name and such bytes is a directory; its
// members are read only when DOS looks into it.
bool ArchiveSigned(int fd);

// The table of the archive in a host file (a path below the root), made when
// the file is new or has changed since: as many members as can be read within
// the member and time limits, none when the archive turns out unreadable.
// nullptr when the path no longer names a file with an archive's signature.
std::shared_ptr<const Archive> LoadArchive(const std::string& hostPath);

// The host file of an archive opened for reading its members again; -1 when
// it is no longer the file the table was made from.
int OpenArchiveFile(const std::string& hostPath, const Archive& archive);
// A file that is not kept, read again from the archive open at fd; nullptr
// when it cannot be read whole.
std::shared_ptr<const std::string> MemberContents(int fd, const ArchiveItem& item);

// Forgets every archive table (power-on).
void ForgetArchives();
