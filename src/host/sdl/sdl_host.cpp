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
#include "host/sdl/video_choice.h"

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
    {
        // Only the window's thread clears fresh_: a picture it has not taken
        // is replaced, so this one is told against nothing.
        std::lock_guard<std::mutex> lock(mutex_);
        if (fresh_) taken_.valid = false;
    }
    ScanOutRepeats(work_, taken_, work_repeats_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(work_, ready_);
        std::swap(work_repeats_, ready_repeats_);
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

bool SdlHost::TakePicture(Picture& out, RowRepeats& repeats) {
    wake_pending_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fresh_) return false;
    std::swap(out, ready_);
    repeats = ready_repeats_;
    fresh_ = false;
    return true;
}

void SetRefreshWatch(std::function<void()> watch) { RefreshWatch = std::move(watch); }

void CloseWindowProgram() {
    CloseRequested = true;
    std::lock_guard<std::mutex> lock(OpenMutex);
    if (OpenWakeEvent != 0) PushEventOfType(OpenWakeEvent);
}

int RunInWindow(const std::function<void()>& program, RendererSetting renderer, std::string& error) {
    // Left to us, the window starts on its surface and moves to SDL's renderer
    // if the probe finds a graphics card. The probe starts its own video
    // before ours: it must not share our connection to the display.
    ProbeChild probe;
    if (renderer == RendererSetting::Auto) probe = StartRendererProbe();
    const auto probe_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Signals are the caller's to turn into CloseWindowProgram.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    Display display;
    const DrawPath path = renderer == RendererSetting::Accelerated ? DrawPath::Renderer : DrawPath::Surface;
    if (!StartVideo(error) || !OpenDisplay(display, path, error)) {
        FinishRendererProbe(probe);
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
    RowRepeats repeats;
    std::vector<HostEvent> releases;
    bool quit_posted = false;
    auto post_quit = [&] {
        if (quit_posted) return;
        quit_posted = true;
        host.Post(HostEvent{HostEvent::Quit});
    };
    for (;;) {
        if (CloseRequested.exchange(false)) post_quit();
        if (probe.pid >= 0 && (ProbeEnded(probe, 0) || std::chrono::steady_clock::now() > probe_deadline) &&
            ChooseDrawPath(renderer, FinishRendererProbe(probe)) == DrawPath::Renderer)
            SwitchToRenderer(display);
        SDL_Event e;
        // While the probe runs, its answer is looked for every 10 ms.
        if ((probe.pid >= 0 ? SDL_WaitEventTimeout(&e, 10) : SDL_WaitEvent(&e)) == 0) continue;
        if (e.type == ended_event) break;
        if (e.type == wake_event) {
            if (host.TakePicture(shown, repeats)) ShowPicture(display, shown, &repeats);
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
            shown = LastPicture(display);
            ForgetTextures(display);
            ShowPicture(display, shown);
            break;
        default: break;
        }
    }
    pc.join();
    FinishRendererProbe(probe);
    SDL_StopTextInput();
    {
        std::lock_guard<std::mutex> lock(OpenMutex);
        OpenWakeEvent = 0;
    }
    CloseDisplay(display);
    SDL_Quit();
    return code;
}
