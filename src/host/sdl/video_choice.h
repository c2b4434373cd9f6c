// What the window is drawn with, chosen before it opens: the video driver,
// and either SDL's renderer or the window's own surface filled here by the
// CPU. A renderer that is a CPU rasteriser behind OpenGL (Mesa's llvmpipe on
// a machine without a graphics card, a virtual machine, a remote X display)
// costs many times what the surface does, in CPU, memory and threads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// TARNVIEW_RENDERER: auto (also unset or empty), software or accelerated.
enum class RendererSetting { Auto, Software, Accelerated };
enum class DrawPath { Surface, Renderer };

// False for any value but the three.
bool ParseRendererSetting(const char* value, RendererSetting& setting);
// The one line for a value that is none of them.
extern const char RendererSettingError[];

// The renderer SDL picks by itself on this display.
struct RendererProbe {
    bool made = false;       // any renderer could be made
    std::string name;        // SDL's name for it: "opengl", "opengles2", "software"
    uint32_t flags = 0;      // SDL_RendererFlags
    std::string gl_renderer; // GL_RENDERER of the OpenGL ones
};

// Mesa's rasterisers that run on the CPU, by their GL_RENDERER.
bool IsCpuRasteriser(const std::string& gl_renderer);
// The surface unless the setting asks for the renderer, or it is left to us
// and SDL's renderer draws on a graphics card.
DrawPath ChooseDrawPath(RendererSetting setting, const RendererProbe& probe);

// The probe runs in a child process of its own, beside the window's start:
// an OpenGL context on a CPU rasteriser alone leaves some 60 MB and a thread
// per core behind in the process that made it, and takes about 100 ms.
struct ProbeChild {
    pid_t pid = -1;  // -1: none running
    int fd = -1;
    std::string answer;
};
ProbeChild StartRendererProbe();
// Takes what the child has said, waiting at most `wait_ms`; true once it has
// said all (or there is none).
bool ProbeEnded(ProbeChild& child, int wait_ms);
// Its answer, nothing made unless it has ended; a child still running is
// killed.
RendererProbe FinishRendererProbe(ProbeChild& child);

// Starts SDL's video on a driver that shows a window; false with the reasons.
bool StartVideo(std::string& error);
