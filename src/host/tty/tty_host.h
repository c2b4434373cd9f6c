// The terminal host: the emulated PC in any terminal (also over SSH). Its
// screen in the terminal's cells or as an image, its keys from the
// terminal's input, the real clock, and the terminal given back on every end.
#pragma once

#include <functional>
#include <string>

// Runs `program` on the PC shown in the terminal on `in_fd` and `out_fd`
// until it ends, gives the terminal back, and prints the rows of the final
// text screen down to the cursor. Returns the exit code, or -1 with the
// reason in `error` when the descriptors are not a usable terminal.
int RunInTerminal(int in_fd, int out_fd, const std::function<void()>& program, std::string& error);
