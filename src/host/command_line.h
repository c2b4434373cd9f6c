// The command lines of the viewer's programs, read one way for all of them:
// options (--name VALUE or --name=VALUE), operands, "--" before operands that
// start with a dash, --help and --version. Then the machine settings that the
// viewers' options give.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct CommandOption {
    const char* name;   // "--root"
    const char* value;  // what it takes, as --help shows it ("DIR"); nullptr for a switch
    const char* help;   // one line of --help
};

// --ice and --root DIR, as every program that runs the viewer takes them.
extern const CommandOption kIceOption;
extern const CommandOption kRootOption;

struct CommandSyntax {
    const char* program;   // "tarnview"
    const char* operands;  // the usage line's operands: "[DIR | FILE]"
    const char* summary;   // what the program does, first in --help
    std::vector<CommandOption> options;  // --help and --version come with every program
    size_t min_operands = 0;
    size_t max_operands = 0;
    const char* missing = "";  // the error when fewer operands are given
    const char* details = "";  // the rest of --help, after the options
};

struct CommandLine {
    std::vector<std::pair<std::string, std::string>> options;  // name and value ("" for a switch), as given
    std::vector<std::string> operands;

    bool Has(const char* name) const;
    // The value given last for the option, or `fallback`.
    std::string Value(const char* name, const std::string& fallback = {}) const;
};

// The command line of a program that shows the viewer:
// PROGRAM [--ice] [--root DIR] [DIR | FILE].
CommandSyntax ViewerSyntax(const char* program, const char* summary, const char* details);

// ParseCommandLine's answer when the program is to run.
constexpr int kRunProgram = -1;
// The exit code of every bad command line, option value or path.
constexpr int kUsageExit = 2;

// Reads argv[1..argc). kRunProgram with `line` filled when the program is to
// run; otherwise the exit code main returns: 0 after --help or --version on
// standard output, kUsageExit after one line naming the fault and the usage
// line on standard error.
int ParseCommandLine(const CommandSyntax& syntax, int argc, const char* const* argv, CommandLine& line);

// A fault found after parsing (a path, a value): "PROGRAM: MESSAGE" on
// standard error; returns kUsageExit.
int CommandLineError(const CommandSyntax& syntax, const std::string& message);

// Sets the machine from a viewer's command line: drive C: from --root (the
// file system's root without it), the directory current at power-on from
// `start` (a directory or a file; none: the working directory, or the root
// when that lies outside it), iCE colours from --ice. `start_what` names the
// start in messages ("" for an operand, "--start" for that option).
// kRunProgram, or kUsageExit after one line naming the fault.
int ApplyMachineOptions(const CommandSyntax& syntax, const CommandLine& line, const std::optional<std::string>& start,
                        const char* start_what = "");
// The viewers' start operand: the first, if one was given.
std::optional<std::string> FirstOperand(const CommandLine& line);
