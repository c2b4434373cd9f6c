// tarnview-tty: the viewer in the terminal it is started from, in the
// directory it is started from.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/tty/tty_host.h"
#include "main/main_program.h"

int main() {
    std::string error;
    const int code = RunInTerminal(STDIN_FILENO, STDOUT_FILENO, RunMain, error);
    if (code < 0) {
        std::fprintf(stderr, "tarnview-tty: %s\n", error.c_str());
        return 1;
    }
    return code;
}
