// One worker's run through the export jobs.
#include "host/png/png_jobs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>

#include "browser/listing.h"
#include "main/main_program.h"
#include "platform/directory.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

// The PC runs only the loaders and draws no frame that anyone waits for:
// time stands still but for the waits it asks for.
class ExportHost : public Host {
public:
    uint64_t NowUs() override { return now_; }
    void WaitUntil(uint64_t t) override { now_ = std::max(now_, t); }
    bool NextEvent(HostEvent&) override { return false; }
    void Present() override {}

private:
    uint64_t now_ = 0;
};

const char* PictureExtension(const JobSettings& settings) {
    return settings.options.blink ? ".gif" : ".png";
}

// Whether a search with one of the browser's masks ("*.ans", ...) finds the
// name: DOS matches the extension after the dot, without regard to case.
bool ListedByMasks(const std::string& dosName) {
    const size_t dot = dosName.find('.');
    if (dot == std::string::npos) return false;
    const std::string ext = dosName.substr(dot + 1);
    for (const Text<5>& mask : FileMasks) {
        std::string wanted(reinterpret_cast<const char*>(mask.ch) + 2, mask.len - 2);
        for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (wanted == ext) return true;
    }
    return false;
}

void ExportTo(const std::string& shown, const Text<255>& dosName, const std::string& outPath,
              const JobSettings& settings, JobOutcome& outcome) {
    ExportResult result;
    std::string error;
    bool ok;
    if (settings.to_stdout) {
        ok = ExportPiece(dosName, settings.options, stdout, result) && std::fflush(stdout) == 0;
        if (!ok) error = result.error.empty() ? std::strerror(errno) : result.error;
    } else {
        // The subdirectories of -o DIR that -r mirrors appear with their first
        // picture.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(outPath).parent_path(), ec);
        ok = WriteAtomically(
            outPath,
            [&](FILE* f, std::string& why) {
                try {
                    if (ExportPiece(dosName, settings.options, f, result)) return true;
                    why = result.error;
                } catch (const std::bad_alloc&) {
                    why = "not enough memory for the picture";
                }
                return false;
            },
            error);
    }
    if (!ok) {
        outcome.ok = false;
        outcome.lines += shown + ": " + error + "\n";
    } else if (result.cut) {
        outcome.lines += shown + ": rows past " + std::to_string(ExportLastRow) + " are not drawn\n";
    }
}

// The pieces of the current DOS directory and its subdirectories, as the
// browser lists them, into PNGs named prefix-SUB-NAME.EXT.png; `shown` names
// the directory in messages.
void ExportListed(const ExportJob& job, const std::string& prefix, const std::string& shown,
                  const JobSettings& settings, JobOutcome& outcome) {
    BuildListing();
    std::vector<std::pair<std::string, uint8_t>> entries;
    for (int i = 1; i <= EntryCount; ++i) {
        const Text<255> bare = BareName(EntryName[i]);
        entries.emplace_back(std::string(reinterpret_cast<const char*>(bare.ch), bare.len), EntryKind[i]);
    }
    for (const auto& [name, kind] : entries) {
        const std::string path = prefix + "-" + name;
        if (kind == KindFile) {
            ExportTo(shown + "/" + name, Text<255>(name.c_str()),
                     job.out_dir + "/" + path + PictureExtension(settings), settings, outcome);
        } else if (kind == KindDirectory && name != "." && name != "..") {
            ChangeDir(Text<255>(name.c_str()));
            ExportListed(job, path, shown + "/" + name, settings, outcome);
            ChangeDir("..");
        }
    }
}

void RunJob(const ExportJob& job, const JobSettings& settings, JobOutcome& outcome) {
    std::string dosName;
    bool directory = false;
    if (!DosEntryOf(job.host_name, dosName, directory)) {
        // A walk takes what the browser would list; a file named by the user
        // that DOS does not show (a link out of its directory) is an error.
        if (job.by_mask) return;
        outcome.ok = false;
        outcome.lines = job.shown + ": not a file the viewer can open\n";
        return;
    }
    if (directory) {
        if (!settings.recursive) {
            outcome.ok = false;
            outcome.lines = job.shown + ": an art pack (give -r to draw the pieces in it)\n";
            return;
        }
        ChangeDir(Text<255>(dosName.c_str()));
        ExportListed(job, job.out_name, job.shown, settings, outcome);
        ChangeDir("..");
        return;
    }
    if (job.by_mask && !ListedByMasks(dosName)) return;
    ExportTo(job.shown, Text<255>(dosName.c_str()),
             job.out_dir + "/" + job.out_name + PictureExtension(settings), settings, outcome);
}

}  // namespace

void RunJobs(const std::vector<ExportJob>& jobs, const JobSettings& settings,
             const std::function<int()>& next, const std::function<void(int, const JobOutcome&)>& done) {
    ExportHost host;
    int current = next();
    while (current >= 0) {
        if (!jobs[static_cast<size_t>(current)].error.empty()) {
            done(current, JobOutcome{false, jobs[static_cast<size_t>(current)].shown + ": " +
                                                jobs[static_cast<size_t>(current)].error + "\n"});
            current = next();
            continue;
        }
        // One power-on for each run of jobs in one directory: DOS reads the
        // directory once.
        const std::string dir = jobs[static_cast<size_t>(current)].host_dir;
        Settings().drive_root = dir;
        Settings().start_dir = dir;
        JobOutcome outcome;
        const int code = RunPc(host, [&] {
            PrepareExport(settings.options);
            while (current >= 0 && jobs[static_cast<size_t>(current)].error.empty() &&
                   jobs[static_cast<size_t>(current)].host_dir == dir) {
                outcome = JobOutcome();
                RunJob(jobs[static_cast<size_t>(current)], settings, outcome);
                done(current, outcome);
                current = next();
            }
            EndProgram(0);
        });
        if (code != 0 && current >= 0) {
            // A DOS call failed and ended the program, as it would the viewer.
            outcome.ok = false;
            outcome.lines += jobs[static_cast<size_t>(current)].shown + ": cannot be read (run-time error " +
                             std::to_string(code) + ")\n";
            done(current, outcome);
            current = next();
        }
    }
}

bool WriteAtomically(const std::string& path, const std::function<bool(FILE*, std::string&)>& write,
                     std::string& error) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + (dir.back() == '/' ? "" : "/") + "." + base + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    FILE* f = fdopen(fd, "wb");
    bool ok = f != nullptr;
    std::string why;
    try {
        if (ok) ok = write(f, why);
    } catch (...) {
        // The program ended inside the drawing: no half picture stays.
        if (f) std::fclose(f);
        unlink(temp.c_str());
        throw;
    }
    if (ok && std::fflush(f) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok) {
        // As a plain create would leave it: mkstemp's are private.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    if (f == nullptr) {
        close(fd);
    } else if (std::fclose(f) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        why = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        error = "cannot write " + path + (why.empty() ? "" : ": " + why);
    }
    return ok;
}
