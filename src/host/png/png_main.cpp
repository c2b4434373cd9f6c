// tarnview-png: whole pieces to PNG as the viewer shows them, many at once.
//   tarnview-png [OPTIONS] FILE...
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/png/png_jobs.h"

namespace fs = std::filesystem;

namespace {

// Exit status for a bad command line; main returns 1 when a job failed and 0 otherwise.
constexpr int kUsageError = 2;
// Progress is worth a line from this many files on.
constexpr size_t kProgressFrom = 4;

const char kUsage[] =
    "usage: tarnview-png [OPTIONS] FILE...\n"
    "Draws each piece whole, as the viewer's text view shows it, into FILE.png.\n"
    "  -o DIR       write the PNGs into DIR (- for standard output, one FILE only)\n"
    "  -j N         draw N files at once (default: one per core)\n"
    "  -r           walk directories and art packs for the files the browser lists\n"
    "  --8dot       8-dot character cells (640 pixels wide)\n"
    "  --ice        attribute bit 7 as a bright background instead of blink\n"
    "  --aspect     rows stretched to the 4:3 picture of a VGA monitor\n"
    "  --scale N    whole multiples of the picture (1-8)\n"
    "  --overview   the overviews' picture: each character 1x2 pixels, 80 wide\n"
    "  --blink      an animated FILE.gif of both blink phases instead\n"
    "  --help, --version\n";

int Usage(const std::string& why) {
    std::fprintf(stderr, "tarnview-png: %s\n%s", why.c_str(), kUsage);
    return kUsageError;
}

// Accepts a whole decimal number within low..high and leaves `out` alone otherwise. "4x" fails
// because `end` stops at the x, and an empty text because `end` never moves. errno is cleared
// first since strtol sets it only on overflow.
bool ParseCount(const char* text, int low, int high, int& out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < low || v > high) return false;
    out = static_cast<int>(v);
    return true;
}

// A job for a file: the directory DOS maps is where the file really lies, the
// PNG goes where it was named.
ExportJob FileJob(const std::string& shown, const fs::path& named, const std::string& outDir, bool byMask) {
    // Trouble found here goes into job.error instead of stopping the program: RunJobs reports such
    // a job without drawing it, and the other files still get their turn.
    ExportJob job;
    job.shown = shown;
    job.by_mask = byMask;
    job.out_name = named.filename().string();
    // Without -o the picture lands beside the named file: art/LOGO.ANS gives out_dir "art" and
    // out_name "LOGO.ANS", and the extension is added when the job runs. A bare name gives ".".
    job.out_dir = outDir.empty() ? (named.has_parent_path() ? named.parent_path().string() : ".") : outDir;
    struct stat st;
    if (stat(named.c_str(), &st) != 0) {
        job.error = std::strerror(errno);
        return job;
    }
    if (S_ISDIR(st.st_mode)) {
        job.error = "a directory (give -r to draw the pieces in it)";
        return job;
    }
    if (!S_ISREG(st.st_mode)) {
        job.error = "not a regular file";
        return job;
    }
    // A trial open, so that an unreadable file is reported with the system's reason before the PC
    // starts. O_NONBLOCK keeps it from waiting should the name have become a FIFO since the stat.
    const int fd = open(named.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        job.error = std::strerror(errno);
        return job;
    }
    close(fd);
    std::error_code ec;
    // Links are resolved for reading only. If pics/a.ans links to /art/A.ANS, DOS gets /art and
    // A.ANS while the picture still goes to pics.
    const fs::path real = fs::canonical(named, ec);
    if (ec) {
        job.error = ec.message();
        return job;
    }
    job.host_dir = real.parent_path().string();
    job.host_name = real.filename().string();
    return job;
}

// The files below a directory, in name order; with -o their PNGs go into the
// same subdirectories of DIR.
void WalkJobs(const std::string& shown, const fs::path& dir, const std::string& outDir,
              std::vector<ExportJob>& jobs) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(it->path());
    }
    // A walk that broke off adds a job that carries only the error, so the run ends as failed; the
    // files found before it are still drawn.
    if (ec) {
        ExportJob job;
        job.shown = shown;
        job.error = ec.message();
        jobs.push_back(job);
    }
    // The iterator's order is unspecified; sorting makes the job list the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        const fs::path rel = f.lexically_relative(dir);
        // For art/old/A.ANS walked from art with -o out, `rel` is old/A.ANS and the picture goes
        // to out/old. An empty outDir stays empty, which makes FileJob choose the file's own
        // directory.
        const std::string out = outDir.empty() ? "" : (fs::path(outDir) / rel).parent_path().string();
        jobs.push_back(FileJob((fs::path(shown) / rel).string(), f, out, true));
    }
}

// The count is one line on standard error, redrawn in place by a carriage return. Print erases it
// before writing messages, so the caller calls Draw again afterwards.
struct Progress {
    bool shown = false;
    size_t total = 0, done = 0;
    void Draw() {
        if (shown) std::fprintf(stderr, "\r%zu of %zu files", done, total);
    }
    void Print(const std::string& lines) {
        if (lines.empty()) return;
        if (shown) std::fputs("\r\x1b[K", stderr);
        std::fputs(lines.c_str(), stderr);
    }
};

// A worker's report: job index, success, then the length and text of its
// lines; kept under the pipe's atomic size.
constexpr size_t kMaxLines = 3000;

// write may take fewer bytes than asked or be interrupted by a signal, so it goes on from where it
// stopped until all is out.
bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// False at the end of the pipe as well as on an error, also when the end comes partway through;
// RunWorkers uses this to leave its loop.
bool ReadAll(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Worker processes, each with a PC of its own, take the next job from a
// shared counter and send what came of it back through one pipe.
bool RunWorkers(const std::vector<ExportJob>& jobs, const JobSettings& settings, int workers,
                std::vector<int>& failed, Progress& progress) {
    // The counter must lie in a shared mapping: ordinary memory is copied by fork, and each worker
    // would then count from 0 and draw the whole list.
    auto* counter = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (counter == MAP_FAILED) return false;
    new (counter) std::atomic<int>(0);
    int pipeFd[2];
    if (pipe(pipeFd) != 0) return false;
    // Text still buffered in stdio would be copied into each child and written once more by its
    // own flush.
    std::fflush(nullptr);
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; ++w) {
        const pid_t pid = fork();
        // When fork fails, the workers already started share the whole list, since jobs are not
        // divided up beforehand.
        if (pid < 0) break;
        if (pid == 0) {
            close(pipeFd[0]);
            const int n = static_cast<int>(jobs.size());
            RunJobs(
                jobs, settings,
                [&] {
                    // Each index goes to one worker only. Once the list is used up the counter
                    // keeps growing, and each worker gets -1 and finishes.
                    const int i = counter->fetch_add(1);
                    return i < n ? i : -1;
                },
                [&](int i, const JobOutcome& o) {
                    // At most 3000 bytes of text and 12 of head make 3012, below the 4096 that
                    // Linux writes to a pipe in one piece, so records of different workers do not
                    // mix. Head and text must therefore go out in a single write.
                    std::string lines = o.lines.substr(0, kMaxLines);
                    const int32_t head[3] = {i, o.ok ? 1 : 0, static_cast<int32_t>(lines.size())};
                    std::string record(reinterpret_cast<const char*>(head), sizeof head);
                    record += lines;
                    WriteAll(pipeFd[1], record.data(), record.size());
                });
            std::fflush(nullptr);
            // Leaves without the exit handlers and static destructors inherited from the parent;
            // as _exit does not flush stdio either, that is done just before.
            _exit(0);
        }
        pids.push_back(pid);
    }
    // The parent's write end has to be closed, or the read loop would never see the end of the
    // pipe after the last worker exits.
    close(pipeFd[1]);
    // No worker started, so nothing was drawn; false makes main run the jobs in this process.
    if (pids.empty()) return false;
    std::vector<bool> reported(jobs.size(), false);
    int32_t head[3];
    // Records come in the order jobs finish, not in list order, which is why each carries its
    // index.
    while (ReadAll(pipeFd[0], head, sizeof head)) {
        std::string lines(static_cast<size_t>(head[2]), '\0');
        if (!ReadAll(pipeFd[0], lines.data(), lines.size())) break;
        reported[static_cast<size_t>(head[0])] = true;
        if (!head[1]) failed.push_back(head[0]);
        ++progress.done;
        progress.Print(lines);
        progress.Draw();
    }
    close(pipeFd[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    // A worker that died took its job with it.
    for (size_t i = 0; i < jobs.size(); ++i)
        if (!reported[i]) {
            // Besides the job a worker had in hand, this catches those nobody took because all
            // workers had died.
            failed.push_back(static_cast<int>(i));
            progress.Print(jobs[i].shown + ": the worker drawing it ended\n");
        }
    munmap(counter, sizeof(std::atomic<int>));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    JobSettings settings;
    std::string outDir;
    // sysconf gives -1 when the number is unknown; that becomes one worker.
    int workers = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    std::vector<std::string> inputs;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // -j4 and -oDIR as well as -j 4 and -o DIR.
        std::string attached;
        // "-j4" is split into "-j" and "4", and "-o-" into "-o" and "-". Long options begin with
        // two dashes and do not match here.
        if (options && arg.size() > 2 && (arg.rfind("-j", 0) == 0 || arg.rfind("-o", 0) == 0)) {
            attached = arg.substr(2);
            arg.resize(2);
        }
        const bool more = !attached.empty() || i + 1 < argc;
        // Moves on to the next argument only when nothing was attached. Test `more` before calling
        // it, or it would step past the last argument.
        auto value = [&] { return attached.empty() ? argv[++i] : attached.c_str(); };
        // After "--" each argument is an input, so a file whose name starts with a dash can be
        // given.
        if (!options || arg.empty() || arg[0] != '-') {
            inputs.push_back(arg);
        } else if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("tarnview-png 1.1");
            return 0;
        } else if (arg == "-o") {
            if (!more) return Usage("-o needs a directory");
            outDir = value();
        } else if (arg == "-j") {
            if (!more || !ParseCount(value(), 1, 1024, workers))
                return Usage("-j needs a number from 1 to 1024");
        } else if (arg == "--scale") {
            if (!more || !ParseCount(argv[++i], 1, 8, settings.options.scale))
                return Usage("--scale needs a number from 1 to 8");
        } else if (arg == "-r") {
            settings.recursive = true;
        } else if (arg == "--8dot") {
            settings.options.eight_dot = true;
        } else if (arg == "--ice") {
            settings.options.ice = true;
        } else if (arg == "--aspect") {
            settings.options.aspect = true;
        } else if (arg == "--overview") {
            settings.options.overview = true;
        } else if (arg == "--blink") {
            settings.options.blink = true;
        } else {
            return Usage("unknown option '" + arg + "'");
        }
    }
    if (inputs.empty()) return Usage("no file given");
    const ExportOptions& o = settings.options;
    // Checked after the loop because options may come in any order.
    if (o.blink && (o.ice || o.aspect || o.overview))
        return Usage("--blink animates the text view's 16 colours: not with --ice, --aspect or --overview");
    settings.to_stdout = outDir == "-";
    // Several pictures in one stream could not be told apart, and a walk may find any number of
    // files.
    if (settings.to_stdout && (inputs.size() != 1 || settings.recursive))
        return Usage("-o - writes one picture: give one file, without -r");
    if (!outDir.empty() && !settings.to_stdout) {
        struct stat st;
        if (stat(outDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return Usage("-o " + outDir + ": not a directory");
    }

    std::vector<ExportJob> jobs;
    for (const std::string& input : inputs) {
        std::error_code ec;
        // Without -r a directory goes to FileJob like a file and comes back as a job with an error
        // that suggests -r.
        if (settings.recursive && fs::is_directory(input, ec))
            WalkJobs(input, input, settings.to_stdout ? "" : outDir, jobs);
        else
            jobs.push_back(FileJob(input, input, settings.to_stdout ? "" : outDir, false));
    }

    Progress progress;
    progress.total = jobs.size();
    // Only a terminal gets the count, so that its control characters stay out of a log.
    progress.shown = !settings.to_stdout && jobs.size() >= kProgressFrom && isatty(STDERR_FILENO);
    std::vector<int> failed;
    // No more workers than jobs. A walk that found nothing gives 0, and RunJobs below then gets -1
    // at once and the program ends with 0.
    workers = std::min<int>(workers, static_cast<int>(jobs.size()));
    // One job, or no means to start workers, is run in this process. Output to standard output
    // always comes this way, as it allows just one job.
    if (workers <= 1 || !RunWorkers(jobs, settings, workers, failed, progress)) {
        int next = 0;
        RunJobs(
            jobs, settings, [&] { return next < static_cast<int>(jobs.size()) ? next++ : -1; },
            [&](int i, const JobOutcome& o) {
                // Same bookkeeping as the parent does in RunWorkers, but here the lines arrive
                // whole and in list order.
                if (!o.ok) failed.push_back(i);
                ++progress.done;
                progress.Print(o.lines);
                progress.Draw();
            });
    }
    if (progress.shown) std::fputs("\n", stderr);
    return failed.empty() ? 0 : 1;
}
