// Archive files seen as directories, read through libarchive from the host
// file; every member's contents live in memory only.
#include "platform/dos_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "platform/host_interface.h"
#include "platform/machine.h"

namespace {

// The archive being looked at and the last few before it.
constexpr int kArchiveSlots = 4;
// A FAT directory holds at most 65535 entries; an archive shows no more in
// all its directories together, so a hostile table cannot grow without end.
constexpr uint32_t kMaxItems = 65535;
constexpr size_t kBlock = 64 * 1024;
// Headers read between two looks at the clock.
constexpr uint32_t kTimeCheckStep = 64;

struct ArchiveSlot {
    std::string path;
    std::shared_ptr<const Archive> archive;
    uint64_t lastUse = 0;
};

ArchiveSlot gSlots[kArchiveSlots];
uint64_t gUseCount = 0;
// Member data is read through this block (a member at a time, so one will do).
char gBlock[kBlock];

// libarchive turns each ZIP and LHA member's DOS time into a time_t with
// mktime, and the C library reads the time zone file again at every mktime
// while TZ is unset: a stat per member. Naming the file it reads anyway makes
// that once per process. Done before main, while no other thread runs.
[[maybe_unused]] const bool kTimeZoneNamed = [] {
    if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 0);
    return true;
}();

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

ArchiveStamp StampOf(const struct stat& st) {
    return ArchiveStamp{st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
}

// The leading bytes of the formats read here: ZIP (a local header, or the end
// record alone of an empty archive), LHA (the method "-lh?-" or "-lz?-" after
// the header's size and sum), RAR 1.5 to 5, 7z.
bool Signed(const unsigned char* b, size_t n) {
    if (n >= 4 && b[0] == 'P' && b[1] == 'K' && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6))) return true;
    if (n >= 7 && b[2] == '-' && b[3] == 'l' && (b[4] == 'h' || b[4] == 'z') && b[6] == '-') return true;
    if (n >= 6 && std::memcmp(b, "Rar!\x1a\x07", 6) == 0) return true;
    if (n >= 6 && std::memcmp(b, "7z\xbc\xaf\x27\x1c", 6) == 0) return true;
    return false;
}

// The host file as libarchive reads it: positioned reads of one block, so the
// file's own offset is never used, and seeks for the formats that look at the
// end first.
struct Source {
    int fd;
    off_t size;
    off_t pos = 0;
    std::unique_ptr<char[]> block = std::make_unique<char[]>(kBlock);
};

la_ssize_t ReadBlock(archive*, void* data, const void** out) {
    Source& s = *static_cast<Source*>(data);
    for (;;) {
        const ssize_t k = pread(s.fd, s.block.get(), kBlock, s.pos);
        if (k < 0 && errno == EINTR) continue;
        if (k < 0) return ARCHIVE_FATAL;
        s.pos += k;
        *out = s.block.get();
        return k;
    }
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
    Source& s = *static_cast<Source*>(data);
    const la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s.pos : s.size;
    if (offset < -base || offset > s.size) return ARCHIVE_FATAL;
    s.pos = base + offset;
    return s.pos;
}

la_int64_t SkipOver(archive*, void* data, la_int64_t request) {
    Source& s = *static_cast<Source*>(data);
    const la_int64_t step = std::clamp<la_int64_t>(request, 0, std::max<la_int64_t>(0, s.size - s.pos));
    s.pos += step;
    return step;
}

// libarchive open on a host file, for the formats that have a signature above.
struct Reader {
    Source source;
    archive* a = nullptr;
    Reader(int fd, off_t size) : source{fd, size} {}
    ~Reader() {
        if (a) archive_read_free(a);
    }
    bool Open() {
        a = archive_read_new();
        if (!a) return false;
        archive_read_support_format_zip(a);
        archive_read_support_format_lha(a);
        archive_read_support_format_rar(a);
        archive_read_support_format_rar5(a);
        archive_read_support_format_7zip(a);
        archive_read_set_callback_data(a, &source);
        archive_read_set_read_callback(a, ReadBlock);
        archive_read_set_seek_callback(a, SeekTo);
        archive_read_set_skip_callback(a, SkipOver);
        return archive_read_open1(a) == ARCHIVE_OK;
    }
    // The next header: ARCHIVE_EOF at the end, ARCHIVE_FATAL when nothing
    // more can be read, ARCHIVE_FAILED for a header that is passed over.
    int Next(archive_entry*& entry) {
        const int got = archive_read_next_header(a, &entry);
        if (got == ARCHIVE_OK || got == ARCHIVE_WARN || got == ARCHIVE_EOF || got == ARCHIVE_FATAL) return got;
        return ARCHIVE_FAILED;
    }
};

enum class DataRead { Whole, Damaged, Fatal };

// Up to `allow` bytes of the member whose header was read last; Whole also
// when the member goes on past them (it is cut there).
DataRead ReadData(archive* a, uint64_t allow, std::string& data) {
    data.clear();
    while (data.size() < allow) {
        LongCallPoint();
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlock, allow - data.size()));
        const la_ssize_t k = archive_read_data(a, gBlock, want);
        if (k == 0) break;
        if (k < 0) return k <= ARCHIVE_FATAL ? DataRead::Fatal : DataRead::Damaged;
        data.append(gBlock, static_cast<size_t>(k));
    }
    return DataRead::Whole;
}

// libarchive 3.6 loses its place in a 7z stream when it skips a member of a
// whole number of megabytes (the next member then reads as truncated), so a
// 7z member is passed over by reading it through; the bytes count to the
// archive's expansion. False when the limit is reached or the data is bad.
bool PassOver(archive* a, uint64_t& expanded, uint64_t limit) {
    if (archive_format(a) != ARCHIVE_FORMAT_7ZIP) return true;
    while (expanded < limit) {
        LongCallPoint();
        const la_ssize_t k = archive_read_data(a, gBlock, static_cast<size_t>(std::min<uint64_t>(kBlock, limit - expanded)));
        if (k == 0) return true;
        if (k < 0) return false;
        expanded += static_cast<uint64_t>(k);
    }
    return false;
}

// A member's place below the top: the components between slashes or
// backslashes (DOS tools stored either), without empty, "." and ".." ones. So
// an absolute name, or one that climbs, is placed inside the archive's own
// tree (ETC\PASSWD for "../../etc/passwd"), as unzip places it.
std::vector<std::string> Parts(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (!part.empty() && part != "." && part != "..") parts.push_back(part);
            part.clear();
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// The directories of an archive while its headers are read: items in the
// order they were placed, found by their names.
struct Tree {
    std::vector<ArchiveDir> dirs;
    std::vector<std::vector<std::string>> names;
    std::vector<std::unordered_map<std::string, uint32_t>> lookup;
    uint32_t count = 0;
    time_t fileTime;

    explicit Tree(time_t t) : fileTime(t) { NewDir(kNoDir); }

    uint32_t NewDir(uint32_t parent) {
        dirs.emplace_back();
        dirs.back().parent = parent;
        dirs.back().time = fileTime;
        names.emplace_back();
        lookup.emplace_back();
        return static_cast<uint32_t>(dirs.size() - 1);
    }
    void Add(uint32_t dir, const std::string& name, ArchiveItem item) {
        lookup[dir].emplace(name, static_cast<uint32_t>(dirs[dir].items.size()));
        names[dir].push_back(name);
        dirs[dir].items.push_back(std::move(item));
        ++count;
    }
    // The items the first `n` parts would add, or -1 when a file stands where
    // one of them must be a directory.
    int64_t Missing(const std::vector<std::string>& parts, size_t n) const {
        uint32_t d = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto it = lookup[d].find(parts[i]);
            if (it == lookup[d].end()) return static_cast<int64_t>(n - i);
            d = dirs[d].items[it->second].dir;
            if (d == kNoDir) return -1;
        }
        return 0;
    }
    // The directory of the first `n` parts, made where it is missing; only
    // after Missing() has said it can be.
    uint32_t DirOf(const std::vector<std::string>& parts, size_t n) {
        uint32_t d = 0;
        for (size_t i = 0; i < n; ++i) {
            const auto it = lookup[d].find(parts[i]);
            if (it != lookup[d].end()) {
                d = dirs[d].items[it->second].dir;
                continue;
            }
            const uint32_t made = NewDir(d);
            ArchiveItem item;
            item.dir = made;
            Add(d, parts[i], std::move(item));
            d = made;
        }
        return d;
    }
    bool Has(uint32_t dir, const std::string& name) const { return lookup[dir].count(name) != 0; }

    // The tables DOS sees: each directory's entries in byte order of their
    // names, with short names by the host file system's rules, kept for each
    // member directory of the archive at `hostPath` as for a host directory.
    std::shared_ptr<Archive> Finish(const std::string& hostPath, const ArchiveStamp& stamp) {
        auto out = std::make_shared<Archive>();
        out->stamp = stamp;
        // A parent is made before its subdirectories, so its key is known first.
        std::vector<std::string> keys(dirs.size());
        keys[0] = JoinPath(RootPath(), hostPath) + '\0';
        for (size_t d = 0; d < dirs.size(); ++d)
            for (size_t i = 0; i < dirs[d].items.size(); ++i)
                if (dirs[d].items[i].dir != kNoDir) keys[dirs[d].items[i].dir] = keys[d] + '/' + names[d][i];
        for (size_t d = 0; d < dirs.size(); ++d) {
            ArchiveDir& dir = dirs[d];
            std::vector<uint32_t> order(dir.items.size());
            std::iota(order.begin(), order.end(), 0u);
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return names[d][a] < names[d][b]; });
            std::vector<std::string> hostNames;
            std::vector<ArchiveItem> items;
            hostNames.reserve(order.size());
            items.reserve(order.size());
            for (uint32_t i : order) {
                hostNames.push_back(names[d][i]);
                items.push_back(std::move(dir.items[i]));
            }
            const std::vector<Name83> shortNames = ShortNames(BookOf(keys[d]), hostNames);
            DirTable& table = dir.table;
            table.entries.reserve(items.size());
            table.byName.reserve(items.size());
            for (size_t i = 0; i < items.size(); ++i) {
                uint8_t attr = items[i].dir != kNoDir ? AttrDirectory : AttrArchive;
                if (hostNames[i][0] == '.') attr |= AttrHidden;
                table.entries.push_back(DirEntry{std::move(hostNames[i]), shortNames[i], attr, false});
                table.byName.emplace(std::string(shortNames[i].c, sizeof shortNames[i].c), static_cast<uint32_t>(i));
            }
            dir.items = std::move(items);
        }
        for (ArchiveDir& dir : dirs)
            for (ArchiveItem& item : dir.items)
                if (item.dir != kNoDir) item.time = dirs[item.dir].time;
        out->dirs = std::move(dirs);
        return out;
    }
};

// Every member is read once, so that only members that can be read whole are
// listed and each shows its true size: a damaged member is left out, one that
// needs a passphrase too, and so are links and anything but files and
// directories. A member past the member limit is cut there; when the archive
// has given the total limit in all, the member being read is cut and the rest
// is left out. Null when the archive cannot be read at all.
std::shared_ptr<const Archive> Build(const std::string& hostPath, int fd, const struct stat& st) {
    Reader reader(fd, st.st_size);
    if (!reader.Open()) return nullptr;
    const uint64_t memberLimit = Settings().archive_member_bytes;
    const uint64_t totalLimit = Settings().archive_total_bytes;
    const uint64_t keptLimit = Settings().archive_kept_bytes;
    Tree tree(st.st_mtim.tv_sec);
    uint64_t expanded = 0, kept = 0;
    std::string data;
    archive_entry* entry = nullptr;
    const auto start = std::chrono::steady_clock::now();
    const auto timeLimit = std::chrono::milliseconds(Settings().archive_read_ms);
    for (uint32_t ordinal = 0; expanded < totalLimit; ++ordinal) {
        LongCallPoint();
        // Past the time limit the members read so far are what the archive shows.
        if (ordinal % kTimeCheckStep == 0 && ordinal > 0 && std::chrono::steady_clock::now() - start >= timeLimit)
            break;
        const int got = reader.Next(entry);
        if (got == ARCHIVE_EOF) break;
        if (got == ARCHIVE_FATAL) {
            if (ordinal == 0) return nullptr;
            break;
        }
        if (got == ARCHIVE_FAILED) continue;
        const mode_t type = archive_entry_filetype(entry);
        const char* path = archive_entry_pathname(entry);
        if (!path) path = archive_entry_pathname_utf8(entry);
        const std::vector<std::string> parts = path ? Parts(path) : std::vector<std::string>();
        const bool dir = type == AE_IFDIR;
        const int64_t missing = parts.empty() ? -1 : tree.Missing(parts, dir ? parts.size() : parts.size() - 1);
        if (missing >= 0 && tree.count + missing + (dir ? 0 : 1) > kMaxItems) break;
        bool placed = missing >= 0 && !archive_entry_hardlink(entry) && !archive_entry_is_encrypted(entry);
        if (placed && !dir)  // a file, and the first of its name
            placed = type == AE_IFREG &&
                     (missing > 0 || !tree.Has(tree.DirOf(parts, parts.size() - 1), parts.back()));
        if (!placed) {
            PassOver(reader.a, expanded, totalLimit);
            continue;
        }
        const time_t time = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : tree.fileTime;
        if (dir) {
            tree.dirs[tree.DirOf(parts, parts.size())].time = time;
            continue;
        }
        const DataRead read = ReadData(reader.a, std::min(memberLimit, totalLimit - expanded), data);
        expanded += data.size();
        if (read == DataRead::Fatal) break;
        if (read == DataRead::Damaged) continue;
        if (data.size() == memberLimit) PassOver(reader.a, expanded, totalLimit);
        ArchiveItem item;
        item.ordinal = ordinal;
        item.size = static_cast<uint32_t>(data.size());
        item.time = time;
        // Kept contents spare the opening of a member a second pass through
        // the archive, which in a solid archive means all members before it.
        // Past the budget, the tail alone serves the SAUCE reader.
        if (kept + data.size() <= keptLimit) {
            kept += data.size();
            item.kept = std::make_shared<const std::string>(data);  // of its own size, not the buffer's
        } else {
            item.tail = data.substr(data.size() - std::min(data.size(), kTailBytes));
        }
        tree.Add(tree.DirOf(parts, parts.size() - 1), parts.back(), std::move(item));
    }
    std::shared_ptr<Archive> archive = tree.Finish(hostPath, StampOf(st));
    archive->keptBytes = kept;
    return archive;
}

// Opens a path below the root that must name a regular file, never anything
// that could block or react to an open.
int OpenRegular(const std::string& path, struct stat& st) {
    const int fd = OpenInRoot(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool ArchiveName(const std::string& hostName) {
    static const char* const kExtensions[] = {"zip", "lzh", "lha", "rar", "7z"};
    const size_t dot = hostName.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = hostName.substr(dot + 1);
    for (const char* e : kExtensions)
        if (strcasecmp(ext.c_str(), e) == 0) return true;
    return false;
}

bool ArchiveSigned(int fd) {
    unsigned char head[8];
    ssize_t k;
    do k = pread(fd, head, sizeof head, 0);
    while (k < 0 && errno == EINTR);
    return k > 0 && Signed(head, static_cast<size_t>(k));
}


std::shared_ptr<const Archive> LoadArchive(const std::string& hostPath) {
    struct stat st;
    const OwnedFd file(OpenRegular(hostPath, st));
    const int fd = file.fd;
    if (fd < 0) return nullptr;
    ArchiveSlot* slot = nullptr;
    for (ArchiveSlot& s : gSlots)
        if (s.archive && s.path == hostPath) slot = &s;
    if (!slot || !(slot->archive->stamp == StampOf(st))) {
        if (!ArchiveSigned(fd)) return nullptr;  // no longer listed as a directory
        std::shared_ptr<const Archive> archive = Build(hostPath, fd, st);
        // Listed as a directory by its name and leading bytes, so entered
        // even when nothing in it can be read.
        if (!archive) archive = Tree(st.st_mtim.tv_sec).Finish(hostPath, StampOf(st));
        if (!slot) {
            slot = &gSlots[0];
            for (ArchiveSlot& s : gSlots)
                if (s.lastUse < slot->lastUse) slot = &s;
        }
        slot->path = hostPath;
        slot->archive = std::move(archive);
        // Kept contents of all tables stay within the one budget: the tables
        // used longest ago go first.
        for (;;) {
            uint64_t kept = 0;
            ArchiveSlot* oldest = nullptr;
            for (ArchiveSlot& s : gSlots) {
                if (!s.archive) continue;
                kept += s.archive->keptBytes;
                if (&s != slot && (!oldest || s.lastUse < oldest->lastUse)) oldest = &s;
            }
            if (kept <= Settings().archive_kept_bytes || !oldest) break;
            *oldest = ArchiveSlot();
        }
    }
    slot->lastUse = ++gUseCount;
    return slot->archive;
}

int OpenArchiveFile(const std::string& hostPath, const Archive& archive) {
    struct stat st;
    const int fd = OpenRegular(hostPath, st);
    if (fd >= 0 && !(StampOf(st) == archive.stamp)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::shared_ptr<const std::string> MemberContents(int fd, const ArchiveItem& item) {
    struct stat st;
    if (fstat(fd, &st) != 0) return nullptr;
    Reader reader(fd, st.st_size);
    archive_entry* entry = nullptr;
    bool found = reader.Open();
    uint64_t passed = 0;
    for (uint32_t i = 0; found && i <= item.ordinal; ++i) {
        LongCallPoint();
        const int got = reader.Next(entry);
        found = got != ARCHIVE_EOF && got != ARCHIVE_FATAL && (i < item.ordinal || got != ARCHIVE_FAILED);
        if (found && i < item.ordinal) PassOver(reader.a, passed, Settings().archive_total_bytes);
    }
    auto data = std::make_shared<std::string>();
    if (!found || ReadData(reader.a, item.size, *data) != DataRead::Whole || data->size() != item.size) return nullptr;
    return data;
}

void ForgetArchives() {
    for (ArchiveSlot& s : gSlots) s = ArchiveSlot();
    gUseCount = 0;
}
