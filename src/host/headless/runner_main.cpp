// tarnview-run: runs the whole viewer from power-on on the headless host,
// driven by a script of key events, waits and dumps.
//   tarnview-run [--root HOSTDIR] [--start HOSTDIR] SCRIPT     (SCRIPT or - for standard input)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "host/scanout.h"
#include "main/main_program.h"
#include "platform/host_interface.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;

int Usage(const char* why) {
    std::fprintf(stderr, "tarnview-run: %s\n", why);
    std::fprintf(stderr,
                 "usage: tarnview-run [--root HOSTDIR] [--start HOSTDIR] SCRIPT\n"
                 "  SCRIPT: a file, or - for standard input; one command a line, # starts a comment:\n"
                 "    frames N | ms N | press KEY | release KEY | tap KEY | type TEXT\n"
                 "    shot FILE.png | screen FILE.bin | store FILE.bin | vram FILE.bin\n"
                 "  KEY: Esc Enter Up Down PgUp PgDn Home End Plus Minus KpPlus KpMinus LShift LCtrl\n"
                 "       Break A-Z 0-9\n");
    return kUsageError;
}

// LineCount as a 16-bit little-endian number, then the 1000 stored lines.
bool WriteStoreDump(const std::string& path) {
    std::vector<uint8_t> bytes(2 + 1000 * StoreLineBytes, 0);
    const uint16_t count = static_cast<uint16_t>(LineCount);
    bytes[0] = static_cast<uint8_t>(count);
    bytes[1] = static_cast<uint8_t>(count >> 8);
    for (int line = 0; line < 1000; ++line) {
        // Before the store is allocated and after it is released the lines
        // read as zeros.
        if (!LineStore[line / StoreLinesPerBlock + 1]) continue;
        const uint8_t* from = StoreLine(static_cast<int16_t>(line));
        std::copy(from, from + StoreLineBytes, bytes.begin() + 2 + line * StoreLineBytes);
    }
    return WriteFileBytes(path, bytes.data(), bytes.size());
}

// The directory a name stands for, or an empty path when it is none.
fs::path Directory(const std::string& name) {
    std::error_code ec;
    fs::path p = fs::canonical(name, ec);
    if (ec || !fs::is_directory(p, ec)) return {};
    return p;
}

bool Inside(const fs::path& dir, const fs::path& root) {
    auto d = dir.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++d) {
        if (d == dir.end() || *d != *r) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = "/", start, script;
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" || arg == "--start") {
            if (i + 1 >= argc) return Usage((arg + " needs a directory").c_str());
            (arg == "--root" ? root : start) = argv[++i];
        } else if (!haveScript && (arg == "-" || arg.empty() || arg[0] != '-')) {
            script = arg;
            haveScript = true;
        } else {
            return Usage(("unexpected argument '" + arg + "'").c_str());
        }
    }
    if (!haveScript) return Usage("no script given");

    const fs::path rootDir = Directory(root);
    if (rootDir.empty()) return Usage(("--root " + root + ": not a directory").c_str());
    if (start.empty()) start = fs::current_path().string();
    const fs::path startDir = Directory(start);
    if (startDir.empty()) return Usage(("--start " + start + ": not a directory").c_str());
    if (!Inside(startDir, rootDir))
        return Usage(("start directory " + startDir.string() + " is not inside the root " + rootDir.string()).c_str());

    std::vector<ScriptCommand> commands;
    ScriptError error;
    bool parsed;
    if (script == "-") {
        parsed = ParseScript(std::cin, commands, error);
    } else {
        std::ifstream in(script);
        if (!in) return Usage(("cannot read the script " + script).c_str());
        parsed = ParseScript(in, commands, error);
    }
    if (!parsed) {
        std::fprintf(stderr, "%s:%d: %s\n", script == "-" ? "<stdin>" : script.c_str(), error.line,
                     error.message.c_str());
        return kUsageError;
    }

    Settings().drive_root = rootDir.string();
    Settings().start_dir = startDir.string();
    HeadlessHost host;
    ScheduleScript(host, commands, WriteStoreDump);
    const int code = RunPc(host, RunMain);
    std::fputs(FinalScreenText(isatty(STDOUT_FILENO)).c_str(), stdout);
    std::fflush(stdout);
    return code;
}
