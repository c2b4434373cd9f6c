// The window host: the PC's thread and the window's thread, and the window's
// event loop.
#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/sdl/display.h"
#include "host/sdl/key_input.h"

namespace {

uint64_t SteadyNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::function<void()> RefreshWatch;

// CloseWindowProgram may come from a signal's thread before, during or after
// the window's life; it only pushes while the event queue is up.
std::atomic<bool> CloseRequested{false};
std::mutex OpenMutex;
uint32_t OpenWakeEvent = 0;  // 0 while no window is open

void PushEventOfType(uint32_t type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    SDL_PushEvent(&e);
}

// The character of the text input that SDL queues right behind a key press,
// taken from the queue; 0 when the press typed nothing.
uint8_t TypedChar() {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1) return 0;
    if (next.type != SDL_TEXTINPUT) return 0;
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
    return LayoutChar(next.text.text);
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
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (!error.empty()) error += "; ";
        error += name + ": " + SDL_GetError();
    }
    if (error.empty()) error = "no video driver";
    return false;
}

const char* WindowTitle(bool ice) { return ice ? "Tarnwick ANSI Viewer (iCE colours)" : "Tarnwick ANSI Viewer"; }

}  // namespace

SdlHost::SdlHost(uint32_t wake_event) : wake_event_(wake_event), start_ns_(SteadyNs()) {}

uint64_t SdlHost::NowUs() { return (SteadyNs() - start_ns_) / 1000; }

void SdlHost::WaitUntil(uint64_t t) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(start_ns_ + t * 1000));
    event_posted_.wait_until(lock, deadline, [this] { return !events_.empty(); });
}

bool SdlHost::NextEvent(HostEvent& ev) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.empty()) return false;
    ev = events_.front();
    events_.pop_front();
    return true;
}

void SdlHost::Present() {
    if (RefreshWatch) RefreshWatch();
    ScanOut(work_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(work_, ready_);
        fresh_ = true;
    }
    if (!wake_pending_.exchange(true)) PushEventOfType(wake_event_);
}

void SdlHost::Post(const HostEvent& ev) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(ev);
    }
    event_posted_.notify_one();
}

bool SdlHost::TakePicture(Picture& out) {
    wake_pending_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fresh_) return false;
    std::swap(out, ready_);
    fresh_ = false;
    return true;
}

void SetRefreshWatch(std::function<void()> watch) { RefreshWatch = std::move(watch); }

void CloseWindowProgram() {
    CloseRequested = true;
    std::lock_guard<std::mutex> lock(OpenMutex);
    if (OpenWakeEvent != 0) PushEventOfType(OpenWakeEvent);
}

int RunInWindow(const std::function<void()>& program, std::string& error) {
    // Signals are the caller's to turn into CloseWindowProgram.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!StartVideo(error)) {
        SDL_Quit();
        return -1;
    }
    Display display;
    if (!OpenDisplay(display, error)) {
        SDL_Quit();
        return -1;
    }
    const uint32_t wake_event = SDL_RegisterEvents(2);
    const uint32_t ended_event = wake_event + 1;
    {
        std::lock_guard<std::mutex> lock(OpenMutex);
        OpenWakeEvent = wake_event;
    }
    // The window's own record of the setting: it flips with every toggle it
    // posts, in the order the PC takes them.
    bool ice = Settings().ice_colours;
    SDL_SetWindowTitle(display.window, WindowTitle(ice));
    SdlHost host(wake_event);
    int code = 0;
    std::thread pc([&] {
        code = RunPc(host, program);
        PushEventOfType(ended_event);
    });

    SDL_StartTextInput();
    KeyInput keys;
    Picture shown;
    std::vector<HostEvent> releases;
    bool quit_posted = false;
    auto post_quit = [&] {
        if (quit_posted) return;
        quit_posted = true;
        host.Post(HostEvent{HostEvent::Quit});
    };
    for (;;) {
        if (CloseRequested.exchange(false)) post_quit();
        SDL_Event e;
        if (SDL_WaitEvent(&e) == 0) continue;
        if (e.type == ended_event) break;
        if (e.type == wake_event) {
            if (host.TakePicture(shown)) ShowPicture(display, shown);
            continue;
        }
        switch (e.type) {
        case SDL_QUIT: post_quit(); break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const uint8_t ascii = e.type == SDL_KEYDOWN && e.key.repeat == 0 ? TypedChar() : 0;
            HostEvent ev;
            switch (TakeKey(keys, e.key, ascii, ev)) {
            case KeyForPc: host.Post(ev); break;
            case KeyFullScreen: ToggleFullScreen(display); break;
            case KeyIceToggle:
                host.Post(HostEvent{HostEvent::IceToggle});
                ice = !ice;
                SDL_SetWindowTitle(display.window, WindowTitle(ice));
                break;
            case KeyIgnored: break;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE: post_quit(); break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                releases.clear();
                ReleaseAllKeys(keys, releases);
                for (const HostEvent& ev : releases) host.Post(ev);
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_EXPOSED: RedrawDisplay(display); break;
            default: break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
            display.scaled_stale = true;
            RedrawDisplay(display);
            break;
        case SDL_RENDER_DEVICE_RESET:
            ForgetTextures(display);
            ShowPicture(display, shown);
            break;
        default: break;
        }
    }
    pc.join();
    SDL_StopTextInput();
    {
        std::lock_guard<std::mutex> lock(OpenMutex);
        OpenWakeEvent = 0;
    }
    CloseDisplay(display);
    SDL_Quit();
    return code;
}
