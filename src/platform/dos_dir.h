// What one host directory shows to DOS: its visible entries in byte order of
// the host names, with their short names and attributes (a file holding an
// archive is a directory); tables are kept per directory and made again when
// the directory changes, with the short names the directory's book has given. Also the mapped root of drive C: and the test that a
// host path lies inside it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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

// Maps drive C: to a host directory (made canonical) and forgets every table.
void MapRoot(const std::string& hostDir);
const std::string& RootPath();
// True when a canonical host path is the root or lies below it.
bool InsideRoot(const std::string& canonical);
// The canonical form of a host path when it exists and lies inside the root.
bool CanonicalInsideRoot(const std::string& path, std::string& canonical);

// The table of a host directory, or nullptr when it cannot be read or lies
// outside the root.
std::shared_ptr<const DirTable> LoadDirTable(const std::string& hostDir);
// The entry of a table with a given DOS name, nullptr when there is none.
const DirEntry* FindEntry(const DirTable& table, const Name83& name);
