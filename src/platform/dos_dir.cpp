// Directory tables of the host directories that DOS looks into.
#include "platform/dos_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos_archive.h"

namespace {

// A few directories are in use at once: the current one, its parent, one
// being looked at by a search with a path.
constexpr int kTableSlots = 8;
// A FAT directory holds at most 65535 entries; more are not shown.
constexpr size_t kMaxEntries = 65535;
// File systems stamp times in steps: the kernel's coarse clock (a tick of at
// most 10 ms) where stamps carry nanoseconds, up to 2 s where they hold whole
// seconds. A directory changed in the same step as its table was made can
// keep the same stamps afterwards, so such a table is checked against the
// directory's list until its stamps are older than one step.
constexpr int64_t kSettleFineNs = 20'000'000;
constexpr int64_t kSettleCoarseNs = 2'000'000'000;

struct TableSlot {
    std::string path;
    std::shared_ptr<const DirTable> table;
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtime = 0, ctime = 0;
    int64_t madeAt = 0;
    uint64_t lastUse = 0;
};

std::string gRoot = "/";
TableSlot gSlots[kTableSlots];
uint64_t gUseCount = 0;

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return Ns(t);
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + '/' + name;
}

// The attribute of one host entry, 0 when DOS must not see it: anything but a
// directory or a regular file, a dangling link, a link whose target lies
// outside the root. A regular file that holds an archive is a directory.
uint8_t SeenAttr(int dirFd, const std::string& dir, const HostEntry& h, bool& archive) {
    struct stat st;
    bool link = h.type == DT_LNK;
    if (h.type == DT_UNKNOWN) {
        if (fstatat(dirFd, h.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
        link = S_ISLNK(st.st_mode);
    }
    mode_t mode;
    if (h.type == DT_DIR) {
        mode = S_IFDIR;
    } else if (h.type == DT_REG) {
        mode = S_IFREG;
    } else if (link) {
        if (fstatat(dirFd, h.name.c_str(), &st, 0) != 0) return 0;
        mode = st.st_mode;
    } else if (h.type == DT_UNKNOWN) {
        mode = st.st_mode;
    } else {
        return 0;
    }
    if (!S_ISDIR(mode) && !S_ISREG(mode)) return 0;
    std::string target;
    if (link && !CanonicalInsideRoot(Join(dir, h.name), target)) return 0;
    archive = S_ISREG(mode) && HoldsArchive(dirFd, h.name.c_str());
    uint8_t attr = S_ISDIR(mode) || archive ? AttrDirectory : AttrArchive;
    if (h.name[0] == '.') attr |= AttrHidden;
    return attr;
}

std::shared_ptr<const DirTable> MakeTable(int dirFd, const std::string& dir, std::vector<HostEntry> read) {
    auto table = std::make_shared<DirTable>();
    std::vector<const HostEntry*> sorted;
    sorted.reserve(read.size());
    for (const HostEntry& h : read) sorted.push_back(&h);
    std::sort(sorted.begin(), sorted.end(), [](const HostEntry* a, const HostEntry* b) { return a->name < b->name; });
    std::vector<std::string> hostNames;
    std::vector<uint8_t> attrs;
    std::vector<bool> archives;
    for (const HostEntry* h : sorted) {
        if (hostNames.size() == kMaxEntries) break;
        bool archive = false;
        const uint8_t attr = SeenAttr(dirFd, dir, *h, archive);
        if (attr == 0) continue;
        hostNames.push_back(h->name);
        attrs.push_back(attr);
        archives.push_back(archive);
    }
    const std::vector<Name83> names = ShortNames(BookOf(dir), hostNames);
    table->entries.reserve(names.size());
    table->byName.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        table->entries.push_back(DirEntry{std::move(hostNames[i]), names[i], attrs[i], archives[i]});
        table->byName.emplace(std::string(names[i].c, sizeof names[i].c), static_cast<uint32_t>(i));
    }
    for (const HostEntry& h : read)
        if (h.type == DT_LNK || h.type == DT_UNKNOWN) table->links = true;
    table->read = std::move(read);
    return table;
}

}  // namespace

void MapRoot(const std::string& hostDir) {
    char* canonical = realpath(hostDir.c_str(), nullptr);
    if (canonical) {
        gRoot = canonical;
        std::free(canonical);
    } else {
        gRoot = hostDir;
        while (gRoot.size() > 1 && gRoot.back() == '/') gRoot.pop_back();
    }
    for (TableSlot& s : gSlots) s = TableSlot();
    gUseCount = 0;
}

const std::string& RootPath() { return gRoot; }

bool InsideRoot(const std::string& canonical) {
    if (gRoot == "/") return !canonical.empty() && canonical[0] == '/';
    return canonical.compare(0, gRoot.size(), gRoot) == 0 &&
           (canonical.size() == gRoot.size() || canonical[gRoot.size()] == '/');
}

bool CanonicalInsideRoot(const std::string& path, std::string& canonical) {
    char* p = realpath(path.c_str(), nullptr);
    if (!p) return false;
    canonical = p;
    std::free(p);
    if (InsideRoot(canonical)) return true;
    errno = ENOENT;
    return false;
}

std::shared_ptr<const DirTable> LoadDirTable(const std::string& hostDir) {
    const int64_t now = NowNs();
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    TableSlot* slot = nullptr;
    for (TableSlot& s : gSlots)
        if (s.table && s.path == hostDir) slot = &s;
    const bool sameDir = slot && slot->dev == st.st_dev && slot->ino == st.st_ino;
    const int64_t mtime = Ns(st.st_mtim), ctime = Ns(st.st_ctim);
    // Only the modification time follows the entries; a change of the
    // directory's own mode or times moves the change time alone.
    const int64_t settle = st.st_mtim.tv_nsec == 0 ? kSettleCoarseNs : kSettleFineNs;
    if (sameDir && slot->mtime == mtime && slot->ctime == ctime && mtime + settle < slot->madeAt) {
        slot->lastUse = ++gUseCount;
        return slot->table;
    }
    // Checked whenever the stamps are not trusted: a directory moved out of
    // the root keeps its device and inode but not its change time.
    std::string canonical;
    if (!CanonicalInsideRoot(hostDir, canonical)) return nullptr;
    DIR* d = opendir(hostDir.c_str());
    if (!d) return nullptr;
    std::vector<HostEntry> read;
    while (const dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
        read.push_back(HostEntry{e->d_name, e->d_ino, e->d_type});
    }
    if (!sameDir || slot->table->links || slot->table->read != read) {
        std::shared_ptr<const DirTable> table = MakeTable(dirfd(d), hostDir, std::move(read));
        if (!slot) {
            slot = &gSlots[0];
            for (TableSlot& s : gSlots)
                if (s.lastUse < slot->lastUse) slot = &s;
        }
        slot->path = hostDir;
        slot->table = std::move(table);
    }
    closedir(d);
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    slot->mtime = mtime;
    slot->ctime = ctime;
    slot->madeAt = now;
    slot->lastUse = ++gUseCount;
    return slot->table;
}

const DirEntry* FindEntry(const DirTable& table, const Name83& name) {
    auto it = table.byName.find(std::string(name.c, sizeof name.c));
    return it == table.byName.end() ? nullptr : &table.entries[it->second];
}
