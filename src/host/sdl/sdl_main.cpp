// tarnview: the viewer in a window, starting in the directory given or the
// one it is started from.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/command_line.h"
#include "host/scanout.h"
#include "host/sdl/sdl_host.h"
#include "main/main_program.h"

int main(int argc, char** argv) {
    const CommandSyntax syntax = ViewerSyntax(
        "tarnview",
        "View ANSI, PCBoard and plain-text art in a window, with the browser in DIR or in\n"
        "FILE's directory (default: the working directory).",
        "Alt+I turns iCE colours on or off, Alt+Enter full screen. Without a window, in a\n"
        "terminal, it continues as tarnview-tty. See tarnview(1).\n");
    CommandLine line;
    if (const int code = ParseCommandLine(syntax, argc, argv, line); code != kRunProgram) return code;
    if (const int code = ApplyMachineOptions(syntax, line, FirstOperand(line)); code != kRunProgram) return code;

    // SIGINT and SIGTERM are taken by one thread of their own, which ends the
    // program as closing the window does; every other thread keeps them
    // blocked, so they never land in the middle of the PC or of SDL.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::thread([ending] {
        int sig = 0;
        if (sigwait(&ending, &sig) == 0) CloseWindowProgram();
    }).detach();

    RendererSetting renderer;
    if (!ParseRendererSetting(getenv("TARNVIEW_RENDERER"), renderer)) {
        std::fprintf(stderr, "tarnview: %s\n", RendererSettingError);
        return 2;
    }
    std::string error;
    const int code = RunInWindow(RunMain, renderer, error);
    if (code < 0) {
        // Without a window, a terminal still shows the viewer: tarnview-tty,
        // which is installed beside this program, takes over the process with
        // the same command line.
        if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
            std::fprintf(stderr, "tarnview: no window can be opened (%s); showing the viewer in this terminal\n",
                         error.c_str());
            char self[4096];
            const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
            std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
            path = path.substr(0, path.rfind('/') + 1) + "tarnview-tty";
            std::vector<char*> args(argv, argv + argc + 1);
            args[0] = const_cast<char*>("tarnview-tty");
            execv(path.c_str(), args.data());
            std::fprintf(stderr, "tarnview: %s cannot be started\n", path.c_str());
        }
        std::fprintf(stderr,
                     "tarnview: no window can be opened (%s); run it in a desktop session, or point DISPLAY "
                     "(X11) or WAYLAND_DISPLAY (Wayland) at a running display\n",
                     error.c_str());
        return 1;
    }
    const std::string text = FinalScreenText(isatty(STDOUT_FILENO) == 1);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return code;
}
