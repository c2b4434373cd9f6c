// Directory tables of the host directories that DOS looks into.
#include "platform/dos_dir.h"

#include <dirent.h>
#include <fcntl.h>
#ifdef __linux__
#include <linux/magic.h>
#endif
#ifdef __linux__
#include <linux/openat2.h>
#endif
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>

#include "platform/dos_archive.h"
#include "platform/machine.h"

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
int gRootFd = -1;  // the root opened as a path: every lookup starts here
bool gKernelResolves = true;
TableSlot gSlots[kTableSlots];
uint64_t gUseCount = 0;

int64_t Ns(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return Ns(t);
}

// File systems whose files are the kernel's state: a read can have effects
// and an archive is never there, so none of their files is looked into.
bool PseudoFileSystem(int fd) {
#ifndef __linux__
    // Elsewhere (the web page's file system in memory) there are none.
    (void)fd;
    return false;
#else
    static constexpr unsigned long kPseudo[] = {
        PROC_SUPER_MAGIC, SYSFS_MAGIC,        DEBUGFS_MAGIC,   TRACEFS_MAGIC,       SECURITYFS_MAGIC,
        SELINUX_MAGIC,    SMACK_MAGIC,        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEVPTS_SUPER_MAGIC,
        BPF_FS_MAGIC,     PSTOREFS_MAGIC,     EFIVARFS_MAGIC,  BINFMTFS_MAGIC,      NSFS_MAGIC,
        RDTGROUP_SUPER_MAGIC, USBDEVICE_SUPER_MAGIC, 0x62656570 /* configfs */, 0x65735543 /* fusectl */,
    };
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return true;
    const unsigned long type = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(kPseudo), std::end(kPseudo), type) != std::end(kPseudo);
#endif
}

// The attribute of one host entry, 0 when DOS must not see it: anything but a
// directory or a regular file, a dangling link, a link whose target lies
// outside the root. A regular file with an archive's name and leading bytes
// is a directory; no other file is opened. A link is looked at only through
// OpenInRoot, never followed by the kernel from its directory.
uint8_t SeenAttr(int dirFd, bool pseudo, const std::string& dir, const HostEntry& h, bool& archive) {
    mode_t mode;
    int target = -1;  // a link's target
    if (h.type == DT_DIR) {
        mode = S_IFDIR;
    } else if (h.type == DT_REG) {
        mode = S_IFREG;
    } else if (h.type == DT_LNK || h.type == DT_UNKNOWN) {
        target = OpenInRoot(JoinPath(dir, h.name), O_PATH);
        struct stat st;
        if (target < 0 || fstat(target, &st) != 0) {
            if (target >= 0) close(target);
            return 0;
        }
        mode = st.st_mode;
    } else {
        return 0;
    }
    archive = false;
    if (S_ISREG(mode) && ArchiveName(h.name) && !(target >= 0 ? PseudoFileSystem(target) : pseudo)) {
        constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
        const int fd = target >= 0 ? OpenInRoot(JoinPath(dir, h.name), kFlags)
                                   : openat(dirFd, h.name.c_str(), kFlags | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            archive = ArchiveSigned(fd);
            close(fd);
        }
    }
    if (target >= 0) close(target);
    if (!S_ISDIR(mode) && !S_ISREG(mode)) return 0;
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
    const bool pseudo = PseudoFileSystem(dirFd);
    for (const HostEntry* h : sorted) {
        if (hostNames.size() == kMaxEntries) break;
        LongCallPoint();
        bool archive = false;
        const uint8_t attr = SeenAttr(dirFd, pseudo, dir, *h, archive);
        if (attr == 0) continue;
        hostNames.push_back(h->name);
        attrs.push_back(attr);
        archives.push_back(archive);
    }
    const std::vector<Name83> names = ShortNames(BookOf(JoinPath(gRoot, dir)), hostNames);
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
    if (gRootFd >= 0) close(gRootFd);
    gRootFd = open(gRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (TableSlot& s : gSlots) s = TableSlot();
    gUseCount = 0;
}

const std::string& RootPath() { return gRoot; }

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + '/' + name;
}

bool BelowRoot(const std::string& absolute, std::string& below) {
    if (gRoot != "/" && (absolute.compare(0, gRoot.size(), gRoot) != 0 ||
                         (absolute.size() > gRoot.size() && absolute[gRoot.size()] != '/')))
        return false;
    below = absolute.substr(gRoot == "/" ? 1 : gRoot.size());
    return true;
}

void ResolveInKernel(bool kernel) { gKernelResolves = kernel; }

namespace {

// The lookup RESOLVE_BENEATH makes, in user space: one component at a time
// from the directory reached so far, never following a link in the kernel. A
// link's text is walked in its place ("..", back to the directory before,
// never above the root; an absolute one only when it names the root or a
// path below it), so a component swapped for a link while the walk runs
// leads nowhere outside.
int WalkInRoot(const std::string& path, int flags) {
    constexpr int kMaxLinks = 40;  // as the kernel allows
    std::deque<std::string> todo;
    auto push = [&todo](const std::string& text, bool front) {
        std::deque<std::string> parts;
        size_t i = 0;
        while (i <= text.size()) {
            size_t j = text.find('/', i);
            if (j == std::string::npos) j = text.size();
            if (j > i) parts.push_back(text.substr(i, j - i));
            i = j + 1;
        }
        todo.insert(front ? todo.begin() : todo.end(), parts.begin(), parts.end());
    };
    push(path, false);
    std::vector<int> dirs;  // opened below the root, innermost last
    auto closeAll = [&dirs] {
        for (int fd : dirs) close(fd);
        dirs.clear();
    };
    int links = 0;
    int result = -1;
    int error = 0;
    for (;;) {
        const int at = dirs.empty() ? gRootFd : dirs.back();
        if (todo.empty()) {  // the path named a directory already reached
            result = openat(at, ".", flags | O_CLOEXEC);
            error = errno;
            break;
        }
        const std::string part = todo.front();
        todo.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            if (!dirs.empty()) {
                close(dirs.back());
                dirs.pop_back();
            } else if (gRoot != "/") {
                error = EXDEV;
                break;
            }
            continue;
        }
        const bool last = todo.empty();
        int fd = openat(at, part.c_str(), (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (flags & O_PATH) && last && fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
            close(fd);  // O_PATH opens the link itself
            fd = -1;
            errno = ELOOP;
        }
        if (fd >= 0) {
            if (last) {
                result = fd;
                break;
            }
            dirs.push_back(fd);
            continue;
        }
        error = errno;
        if (error != ELOOP && error != ENOTDIR) break;
        char target[4096];
        const ssize_t n = readlinkat(at, part.c_str(), target, sizeof target);
        if (n < 0 || n == static_cast<ssize_t>(sizeof target)) break;  // no link: the open's own error
        if (++links > kMaxLinks) {
            error = ELOOP;
            break;
        }
        std::string text(target, static_cast<size_t>(n));
        if (!text.empty() && text[0] == '/') {
            if (!BelowRoot(std::string(text), text)) {
                error = EXDEV;
                break;
            }
            closeAll();
        }
        push(text, true);
    }
    closeAll();
    errno = error;
    return result;
}

#ifdef __linux__
long Openat2(const std::string& path, int flags, uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.resolve = resolve;
    return syscall(SYS_openat2, gRootFd, path.empty() ? "." : path.c_str(), &how, sizeof how);
}
#else
// Elsewhere (the web page) the walk in user space does it.
constexpr uint64_t RESOLVE_NO_MAGICLINKS = 0, RESOLVE_IN_ROOT = 0, RESOLVE_BENEATH = 0;
long Openat2(const std::string&, int, uint64_t) {
    errno = ENOSYS;
    return -1;
}
#endif

}  // namespace

int OpenInRoot(const std::string& path, int flags) {
    if (gRootFd < 0) {
        errno = ENOENT;
        return -1;
    }
    if (gKernelResolves) {
        // At the host's root, an absolute link means what it says; below it,
        // the kernel refuses every absolute link, and those that lead back
        // inside are walked.
        const uint64_t resolve = RESOLVE_NO_MAGICLINKS | (gRoot == "/" ? RESOLVE_IN_ROOT : RESOLVE_BENEATH);
        const long fd = Openat2(path, flags, resolve);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno == ENOSYS) gKernelResolves = false;
        if (errno != ENOSYS && errno != EXDEV && errno != EAGAIN) return -1;
    }
    return WalkInRoot(path, flags);
}

std::shared_ptr<const DirTable> LoadDirTable(const std::string& dir, int* dirFdOut) {
    const int64_t now = NowNs();
    OwnedFd fd(OpenInRoot(dir, O_RDONLY | O_DIRECTORY));
    std::shared_ptr<const DirTable> table;
    if (fd.fd < 0 && errno == EACCES) {
        // A directory that can be reached but not read: entered and listed,
        // with nothing in it but the way back.
        fd.fd = OpenInRoot(dir, O_PATH | O_DIRECTORY);
        table = std::make_shared<const DirTable>();
    }
    struct stat st;
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0) return nullptr;
    if (!table) {
        TableSlot* slot = nullptr;
        for (TableSlot& s : gSlots)
            if (s.table && s.path == dir) slot = &s;
        const bool sameDir = slot && slot->dev == st.st_dev && slot->ino == st.st_ino;
        const int64_t mtime = Ns(st.st_mtim), ctime = Ns(st.st_ctim);
        // Only the modification time follows the entries; a change of the
        // directory's own mode or times moves the change time alone.
        const int64_t settle = st.st_mtim.tv_nsec == 0 ? kSettleCoarseNs : kSettleFineNs;
        if (!(sameDir && slot->mtime == mtime && slot->ctime == ctime && mtime + settle < slot->madeAt)) {
            // The directory is read through its own descriptor (the list, then
            // each entry by name from it), so what is listed is what was opened.
            DIR* d = fdopendir(dup(fd.fd));
            if (!d) return nullptr;
            std::vector<HostEntry> read;
            while (const dirent* e = readdir(d)) {
                if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0))) continue;
                read.push_back(HostEntry{e->d_name, e->d_ino, e->d_type});
            }
            closedir(d);
            if (!sameDir || slot->table->links || slot->table->read != read) {
                std::shared_ptr<const DirTable> made = MakeTable(fd.fd, dir, std::move(read));
                if (!slot) {
                    slot = &gSlots[0];
                    for (TableSlot& s : gSlots)
                        if (s.lastUse < slot->lastUse) slot = &s;
                }
                slot->path = dir;
                slot->table = std::move(made);
            }
            slot->dev = st.st_dev;
            slot->ino = st.st_ino;
            slot->mtime = mtime;
            slot->ctime = ctime;
            slot->madeAt = now;
        }
        slot->lastUse = ++gUseCount;
        table = slot->table;
    }
    if (dirFdOut) *dirFdOut = fd.Release();
    return table;
}

const DirEntry* FindEntry(const DirTable& table, const Name83& name) {
    auto it = table.byName.find(std::string(name.c, sizeof name.c));
    return it == table.byName.end() ? nullptr : &table.entries[it->second];
}
