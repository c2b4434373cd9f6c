// Runs a built program as a shell would, in a directory of the test's, and
// gives back its exit code and what it printed.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace program_run {

struct Outcome {
    int code = -1;
    std::string out, err;
};

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `command` runs in `dir` with its standard output and error caught there
// (out.txt, err.txt); it gives its own standard input.
inline Outcome RunIn(const std::filesystem::path& dir, const std::string& command) {
    const std::string cmd = "cd '" + dir.string() + "' && " + command + " > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    Outcome o;
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadAll(dir / "out.txt");
    o.err = ReadAll(dir / "err.txt");
    return o;
}

}  // namespace program_run
