// The exporter's work list and how one worker gets through it: every input
// file (or art pack) is one job, run on the emulated PC with drive C: mapped
// to the job's host directory, where DOS finds the file under the same 8.3
// name the browser would show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/png/png_export.h"

struct ExportJob {
    std::string shown;      // the input as named on the command line, for messages
    std::string host_dir;   // the canonical directory the file lies in
    std::string host_name;  // its name there
    std::string out_dir;    // where its PNG (or a pack's PNGs) go; empty with to_stdout
    std::string out_name;   // the PNG's name, or the prefix of a pack's
    bool by_mask = false;   // found by -r: skipped unless the browser's masks list it
    std::string error;      // found wrong before any drawing
};

struct JobSettings {
    ExportOptions options;
    bool recursive = false;  // art packs are walked
    bool to_stdout = false;
};

// What came of one job: failure lines (empty when all was written) and notes.
struct JobOutcome {
    bool ok = true;
    std::string lines;
};

// Runs the jobs that `next` hands out (it returns -1 when none are left), in
// order of asking, and reports each to `done`. One PC serves a run of jobs
// in the same directory.
void RunJobs(const std::vector<ExportJob>& jobs, const JobSettings& settings,
             const std::function<int()>& next, const std::function<void(int, const JobOutcome&)>& done);

// Writes a file through a temporary name in the same directory, renamed over
// `path` only when `write` succeeded; false with the reason.
bool WriteAtomically(const std::string& path, const std::function<bool(FILE*, std::string&)>& write,
                     std::string& error);
