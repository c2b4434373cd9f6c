// tarnview-tty: the viewer in the terminal it is started from, starting in
// the directory given or the one it is started from.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/command_line.h"
#include "host/tty/tty_host.h"
#include "main/main_program.h"

int main(int argc, char** argv) {
    const CommandSyntax syntax = ViewerSyntax(
        "tarnview-tty",
        "View ANSI, PCBoard and plain-text art in this terminal (at least 80x25), with the\n"
        "browser in DIR or in FILE's directory (default: the working directory).",
        "Alt+I turns iCE colours on or off. Ctrl+C is Ctrl+Break; twice within a second\n"
        "ends the viewer. See tarnview(1).\n");
    CommandLine line;
    if (const int code = ParseCommandLine(syntax, argc, argv, line); code != kRunProgram) return code;
    if (const int code = ApplyMachineOptions(syntax, line, FirstOperand(line)); code != kRunProgram) return code;

    std::string error;
    const int code = RunInTerminal(STDIN_FILENO, STDOUT_FILENO, RunMain, error);
    if (code < 0) {
        std::fprintf(stderr, "tarnview-tty: %s\n", error.c_str());
        return 1;
    }
    return code;
}
