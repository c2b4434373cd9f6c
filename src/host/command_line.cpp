// One reading of the command line for every program, and the viewers'
// machine options.
#include "host/command_line.h"

#include <cstdio>
#include <filesystem>

#include "platform/host_interface.h"

namespace fs = std::filesystem;

// Turns argv into options and operands by a program's syntax table, then turns the viewer's
// options into machine settings. ParseCommandLine comes first, and the program goes on only when
// it answers kRunProgram; any other answer is the exit code for main. ApplyMachineOptions then
// reads the filled CommandLine through Has and Value and resolves the paths. It writes Settings()
// only after its last check, so a rejected path leaves the settings as they were.
const CommandOption kIceOption = {"--ice", nullptr, "iCE colours: bright backgrounds in place of blink"};
const CommandOption kRootOption = {"--root", "DIR", "show DIR as drive C: (default: /)"};

namespace {

const CommandOption kHelpOption = {"--help", nullptr, "show this help and exit"};
const CommandOption kVersionOption = {"--version", nullptr, "show the version and exit"};

std::string UsageLine(const CommandSyntax& syntax) {
    std::string usage = std::string("usage: ") + syntax.program;
    for (const CommandOption& o : syntax.options) {
        usage += std::string(" [") + o.name;
        if (o.value != nullptr) usage += std::string(" ") + o.value;
        usage += "]";
    }
    if (syntax.operands[0] != '\0') usage += std::string(" ") + syntax.operands;
    return usage;
}

void PrintHelp(const CommandSyntax& syntax) {
    std::string text = UsageLine(syntax) + "\n" + syntax.summary + "\n\noptions:\n";
    auto add = [&text](const CommandOption& o) {
        std::string left = std::string("  ") + o.name;
        if (o.value != nullptr) left += std::string(" ") + o.value;
        // Pads the left column to 16 characters, and two more blanks follow: "  --ice" is 7 long
        // and gets 9. A longer left part is not cut; it pushes its own help text to the right.
        if (left.size() < 16) left.resize(16, ' ');
        text += left + "  " + o.help + "\n";
    };
    for (const CommandOption& o : syntax.options) add(o);
    add(kHelpOption);
    add(kVersionOption);
    if (syntax.details[0] != '\0') text += std::string("\n") + syntax.details;
    std::fputs(text.c_str(), stdout);
}

int UsageError(const CommandSyntax& syntax, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n%s\n", syntax.program, message.c_str(), UsageLine(syntax).c_str());
    return kUsageExit;
}

// A directory named on the command line, made absolute with its links
// resolved; false when it is none.
bool CanonicalDirectory(const std::string& name, fs::path& out) {
    std::error_code ec;
    out = fs::canonical(name, ec);
    return !ec && fs::is_directory(out, ec);
}

// Compares whole components, not text, so /home/ab is not inside /home/a, while the root counts as
// inside itself. Both paths must be canonical, because a ".." or a link would be compared by its
// name.
bool Inside(const fs::path& dir, const fs::path& root) {
    auto d = dir.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++d) {
        if (d == dir.end() || *d != *r) return false;
    }
    return true;
}

}  // namespace

CommandSyntax ViewerSyntax(const char* program, const char* summary, const char* details) {
    return {program, "[DIR | FILE]", summary, {kIceOption, kRootOption}, 0, 1, "", details};
}

bool CommandLine::Has(const char* name) const {
    for (const auto& [n, v] : options)
        if (n == name) return true;
    return false;
}

std::string CommandLine::Value(const char* name, const std::string& fallback) const {
    // The fallback serves only when the option is absent. "--root=" stores an empty value, and
    // that empty value is returned, not the fallback.
    std::string value = fallback;
    for (const auto& [n, v] : options)
        if (n == name) value = v;
    return value;
}

int ParseCommandLine(const CommandSyntax& syntax, int argc, const char* const* argv, CommandLine& line) {
    line = CommandLine();
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" and an empty argument are operands; tarnview-run relies on the first to read
        // its script from standard input.
        if (options_end || arg == "-" || arg.empty() || arg[0] != '-') {
            // Tested before the push, so the count never passes the maximum and equality is
            // enough.
            if (line.operands.size() == syntax.max_operands) return UsageError(syntax, "unexpected argument '" + arg + "'");
            line.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        const size_t equals = arg.find('=');
        // Without "=", find gives npos and substr takes the whole argument. Only the first "="
        // splits: "--root=/a=b" gives "--root" and "/a=b".
        const std::string name = arg.substr(0, equals);
        // Acts as soon as it is reached: "--help --bogus" prints the help, while "--bogus --help"
        // fails on the unknown option.
        if (name == kHelpOption.name || name == kVersionOption.name) {
            if (equals != std::string::npos) return UsageError(syntax, "option '" + name + "' takes no value");
            if (name == kHelpOption.name) {
                PrintHelp(syntax);
            } else {
                std::printf("%s (Tarnwick ANSI Viewer) %s\n", syntax.program, TARN_VERSION);
            }
            return 0;
        }
        const CommandOption* option = nullptr;
        for (const CommandOption& o : syntax.options)
            if (name == o.name) option = &o;
        if (option == nullptr) return UsageError(syntax, "unknown option '" + name + "'");
        std::string value;
        if (option->value == nullptr) {
            if (equals != std::string::npos) return UsageError(syntax, "option '" + name + "' takes no value");
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
            // Takes the next argument whatever it looks like, so "--root --ice" names a directory
            // "--ice" and switches nothing on. Advancing i keeps the loop from reading the value
            // again as an argument.
            value = argv[++i];
        } else {
            return UsageError(syntax, "option '" + name + "' needs " + option->value);
        }
        line.options.emplace_back(name, value);
    }
    // Checked after the loop, so that --help and --version work without the required operands.
    if (line.operands.size() < syntax.min_operands) return UsageError(syntax, syntax.missing);
    return kRunProgram;
}

int CommandLineError(const CommandSyntax& syntax, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", syntax.program, message.c_str());
    return kUsageExit;
}

std::optional<std::string> FirstOperand(const CommandLine& line) {
    if (line.operands.empty()) return std::nullopt;
    return line.operands[0];
}

int ApplyMachineOptions(const CommandSyntax& syntax, const CommandLine& line, const std::optional<std::string>& given,
                        const char* start_what) {
    const std::string root = line.Value(kRootOption.name, "/");
    fs::path root_dir;
    if (!CanonicalDirectory(root, root_dir)) return CommandLineError(syntax, "--root " + root + ": not a directory");
    // Stays empty when no start was given; the checks for existence and for lying inside the root
    // are then not run.
    std::string start_dir;
    if (given) {
        const std::string& start = *given;
        const std::string what = start_what[0] != '\0' ? std::string(start_what) + " " + start : start;
        std::error_code ec;
        const fs::file_status status = fs::status(start, ec);
        // A missing name may show as an error or just as a status of "not found". The fixed text
        // serves the second case, where ec has no message to give.
        if (ec || !fs::exists(status)) {
            return CommandLineError(syntax, what + ": " + (ec ? ec.message() : "No such file or directory"));
        }
        // A file opens the browser in its own directory: the one holding the
        // name given, not the target of a link.
        const fs::path named = fs::is_directory(status) ? fs::path(start) : fs::absolute(start).parent_path();
        fs::path dir;
        if (!CanonicalDirectory(named.string(), dir)) return CommandLineError(syntax, what + ": not a directory");
        if (!Inside(dir, root_dir)) {
            return CommandLineError(syntax, "start directory " + dir.string() + " is not inside the root " +
                                              root_dir.string());
        }
        start_dir = dir.string();
    }
    Settings().drive_root = root_dir.string();
    Settings().start_dir = start_dir;
    Settings().ice_colours = line.Has(kIceOption.name);
    return kRunProgram;
}
