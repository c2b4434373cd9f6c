/*
 * Picks how the window is drawn and starts SDL's video. Whether SDL's renderer is worth using is
 * found out in a forked child, which makes one and writes two lines about it to a pipe; the parent
 * gathers them without blocking, parses them, reaps the child and weighs the result against the
 * user's setting. The pipe and the process belong to a ProbeChild, whose pid of -1 means there is
 * nothing to read, kill or wait for, so each step may be called on it at any time.
 */
#include "host/sdl/video_choice.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

const char RendererSettingError[] = "TARNVIEW_RENDERER must be auto, software or accelerated";

// Takes null as well, which getenv gives for an unset variable. On false, `setting` is left as it
// was.
bool ParseRendererSetting(const char* value, RendererSetting& setting) {
    if (value == nullptr || value[0] == '\0' || std::strcmp(value, "auto") == 0) {
        setting = RendererSetting::Auto;
    } else if (std::strcmp(value, "software") == 0) {
        setting = RendererSetting::Software;
    } else if (std::strcmp(value, "accelerated") == 0) {
        setting = RendererSetting::Accelerated;
    } else {
        return false;
    }
    return true;
}

// A substring is enough, because the driver puts versions and vector widths around the name; case
// matters.
bool IsCpuRasteriser(const std::string& gl_renderer) {
    // "llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer"
    // (the classic swrast).
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (gl_renderer.find(name) != std::string::npos) return true;
    return false;
}

DrawPath ChooseDrawPath(RendererSetting setting, const RendererProbe& probe) {
    switch (setting) {
    case RendererSetting::Software: return DrawPath::Surface;
    case RendererSetting::Accelerated: return DrawPath::Renderer;
    case RendererSetting::Auto: break;
    }
    // The accelerated flag alone does not settle it: SDL sets it for its OpenGL renderers even
    // when Mesa rasterises on the CPU. Flags of 10 with "llvmpipe (LLVM 15.0.6, 256 bits)"
    // therefore still give the surface, as does a probe that made nothing.
    const bool accelerated = probe.made && (probe.flags & SDL_RENDERER_ACCELERATED) != 0 &&
                             (probe.flags & SDL_RENDERER_SOFTWARE) == 0 && !IsCpuRasteriser(probe.gl_renderer);
    return accelerated ? DrawPath::Renderer : DrawPath::Surface;
}

namespace {

// In the child: "FLAGS NAME\nGL_RENDERER\n", or nothing.
std::string ProbeLine() {
    std::string error;
    if (!StartVideo(error)) return "";
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    if (window == nullptr) return "";
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_RendererInfo info;
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) return "";
    std::string line = std::to_string(info.flags) + " " + info.name + "\n";
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    // A renderer without OpenGL has no current context; its second line then stays empty but is
    // still ended below, since the reader waits for two newlines.
    if (SDL_GL_GetCurrentContext() != nullptr) {
        const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const unsigned char* s = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
        if (s != nullptr) line += reinterpret_cast<const char*>(s);
    }
    return line + "\n";
}

}  // namespace

ProbeChild StartRendererProbe() {
    ProbeChild child;
    int fds[2];
    if (pipe(fds) != 0) return child;
    child.pid = fork();
    if (child.pid == 0) {
        close(fds[0]);
        const std::string line = ProbeLine();
        size_t at = 0;
        while (at < line.size()) {
            // A pipe may take only part of the line, so the rest is offered again from `at`.
            const ssize_t n = write(fds[1], line.data() + at, line.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        // No exit handlers: they belong to the parent's libraries.
        _exit(0);
    }
    // The parent must drop its copy of the write end, or a child that exits without an answer
    // would never show up as end of file in ProbeEnded.
    close(fds[1]);
    if (child.pid < 0) {
        close(fds[0]);
        return child;
    }
    child.fd = fds[0];
    return child;
}

bool ProbeEnded(ProbeChild& child, int wait_ms) {
    if (child.pid < 0) return true;
    auto whole = [&] { return std::count(child.answer.begin(), child.answer.end(), '\n') == 2; };
    pollfd p{child.fd, POLLIN, 0};
    // What arrives is kept in `answer` between calls, so a half-received answer is completed by a
    // later one. With a wait of 0 this only drains what is already there.
    while (!whole() && poll(&p, 1, wait_ms) > 0) {
        char buf[256];
        const ssize_t n = read(child.fd, buf, sizeof buf);
        if (n <= 0) return true;  // it said nothing more, or nothing at all
        child.answer.append(buf, static_cast<size_t>(n));
    }
    return whole();
}

RendererProbe FinishRendererProbe(ProbeChild& child) {
    RendererProbe probe;
    if (child.pid < 0) return probe;
    const bool ended = ProbeEnded(child, 0);
    close(child.fd);
    if (!ended) kill(child.pid, SIGKILL);
    // Reaps the child, so that no zombie is left; after the kill this wait is short.
    waitpid(child.pid, nullptr, 0);
    // Copied before the reset below wipes it. The reset makes a second call return at once with
    // nothing made.
    const std::string text = ended ? child.answer : "";
    child = ProbeChild{};
    const size_t space = text.find(' '), line_end = text.find('\n');
    if (space == std::string::npos || line_end == std::string::npos || space > line_end) return probe;
    const size_t gl_end = text.find('\n', line_end + 1);
    if (gl_end == std::string::npos) return probe;
    probe.made = true;
    probe.flags = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    // In "10 opengl\n" the space is at 2 and the line end at 9, so the name is the 6 characters
    // from 3; strtoul above stopped at the space.
    probe.name = text.substr(space + 1, line_end - space - 1);
    probe.gl_renderer = text.substr(line_end + 1, gl_end - line_end - 1);
    return probe;
}

// SDL ends its search for a video driver with ones that draw nowhere, so
// without a display it would run a viewer that nobody sees. Unless a driver is
// asked for by name (SDL_VIDEODRIVER), only drivers that show a window count.
bool StartVideo(std::string& error) {
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        error = SDL_GetError();
        return false;
    }
    // Wayland's client library reaches its socket through XDG_RUNTIME_DIR
    // unless WAYLAND_DISPLAY is a path, and complains on standard error when
    // it cannot: without either, there is no Wayland display to try.
    const char* runtime_dir = getenv("XDG_RUNTIME_DIR");
    const char* wayland_display = getenv("WAYLAND_DISPLAY");
    const bool wayland_reachable = runtime_dir != nullptr || (wayland_display != nullptr && wayland_display[0] == '/');
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (name == "wayland" && !wayland_reachable) continue;
        // The hint limits SDL to this one driver, so a failure can be reported under its name. It
        // stays set for the driver that starts.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (!error.empty()) error += "; ";
        error += name + ": " + SDL_GetError();
    }
    if (error.empty()) error = "no video driver";
    return false;
}
