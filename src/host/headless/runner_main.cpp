// tarnview-run: runs the whole viewer from power-on on the headless host,
// driven by a script of key events, waits and dumps.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "document/line_store.h"
#include "host/command_line.h"
#include "host/headless/headless_host.h"
#include "host/headless/script.h"
#include "host/output_file.h"
#include "host/scanout.h"
#include "main/main_program.h"
#include "platform/host_interface.h"

namespace {

// Runs the viewer from a script and reports through the exit code. main checks the command line,
// applies the machine options, and reads and parses the whole script before it builds the host, so
// a bad path or script line ends the run before the machine starts. The commands are then queued
// on the host, and RunPc runs RunMain against it. A dump that fails leaves its message in
// `failure`, which main looks at after the run.
const CommandOption kStartOption = {"--start", "DIR", "start in DIR, or in a file's directory (default: the working directory)"};

// The two 1s are the least and the most operands; they let main read operands[0] without a check
// of its own.
const CommandSyntax kSyntax = {
    "tarnview-run",
    "SCRIPT",
    "Run the viewer without a window on a virtual clock, from a script of key presses,\n"
    "waits and dumps; SCRIPT is a file, or - for standard input.",
    {kIceOption, kRootOption, kStartOption},
    1,
    1,
    "no script given",
    "script: one command a line, # starts a comment:\n"
    "  frames N | ms N | press KEY | release KEY | tap KEY | type TEXT\n"
    "  shot FILE.png | screen FILE.bin | store FILE.bin | vram FILE.bin\n"
    "KEY: Esc Enter Up Down PgUp PgDn Home End Plus Minus KpPlus KpMinus LShift LCtrl\n"
    "     Break A-Z 0-9\n"
    "Exit status: the viewer's; 2 for a bad command line or script, or a dump that\n"
    "cannot be written. See tarnview(1).\n",
};

// LineCount as a 16-bit little-endian number, then the 1000 stored lines.
bool WriteStoreDump(const std::string& path, std::string& error) {
    // The size is fixed whatever LineCount is: line n starts at byte 2 + n * StoreLineBytes, and
    // lines that are skipped below keep these zeros.
    std::vector<uint8_t> bytes(2 + 1000 * StoreLineBytes, 0);
    const uint16_t count = static_cast<uint16_t>(LineCount);
    // Low byte first: a count of 300 (0x012C) is written as 2C 01.
    bytes[0] = static_cast<uint8_t>(count);
    bytes[1] = static_cast<uint8_t>(count >> 8);
    for (int line = 0; line < 1000; ++line) {
        // Before the store is allocated and after it is released the lines
        // read as zeros.
        if (!LineStore[line / StoreLinesPerBlock + 1]) continue;
        const uint8_t* from = StoreLine(static_cast<int16_t>(line));
        std::copy(from, from + StoreLineBytes, bytes.begin() + 2 + line * StoreLineBytes);
    }
    return WriteOutputFile(path, bytes.data(), bytes.size(), error);
}

// The whole script: standard input for "-", else a regular file that can be
// read (opened without waiting, so a FIFO or device fails at once).
bool ReadScript(const std::string& path, std::string& text, std::string& error) {
    if (path == "-") {
        std::ostringstream all;
        all << std::cin.rdbuf();
        text = all.str();
        if (std::cin.bad()) error = "standard input cannot be read";
        return !std::cin.bad();
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st;
    // Asks about the open descriptor, not the path, so the file checked is the one that is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) error = "not a regular file";
    char buffer[65536];
    for (ssize_t n; ok && (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            // A read interrupted by a signal has failed without harm to the file position, so it
            // is tried again.
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            ok = false;
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    if (const int code = ParseCommandLine(kSyntax, argc, argv, line); code != kRunProgram) return code;
    // Has tells "--start=" from no option at all: the empty value is passed on and checked as a
    // path.
    const std::optional<std::string> start =
        line.Has(kStartOption.name) ? std::optional<std::string>(line.Value(kStartOption.name)) : std::nullopt;
    if (const int code = ApplyMachineOptions(kSyntax, line, start, kStartOption.name); code != kRunProgram) return code;

    const std::string& script = line.operands[0];
    const std::string script_name = script == "-" ? "<stdin>" : script;
    std::string text, error;
    if (!ReadScript(script, text, error)) return CommandLineError(kSyntax, "cannot read the script " + script + ": " + error);
    std::vector<ScriptCommand> commands;
    ScriptError parse_error;
    std::istringstream in(std::move(text));
    if (!ParseScript(in, commands, parse_error)) {
        std::fprintf(stderr, "%s:%d: %s\n", script_name.c_str(), parse_error.line, parse_error.message.c_str());
        return kUsageExit;
    }

    HeadlessHost host;
    std::string failure;
    // Must come before RunPc, since a host with no steps left reports Quit. The queued callbacks
    // keep references to host and failure, so both have to live until RunPc returns.
    ScheduleScript(host, std::move(commands), WriteStoreDump, script_name, failure);
    const int code = RunPc(host, RunMain);
    std::fputs(FinalScreenText(isatty(STDOUT_FILENO)).c_str(), stdout);
    // Flushed so that the screen text comes before the error line when both streams go to the same
    // place.
    std::fflush(stdout);
    // A failed dump overrides the viewer's own exit code.
    if (!failure.empty()) {
        std::fprintf(stderr, "tarnview-run: %s\n", failure.c_str());
        return kUsageExit;
    }
    return code;
}
