// The window host. The PC runs on a thread of its own and hands every new
// picture to the window's thread, which shows it with vsync: the display's
// refresh never holds up the emulated 70 or 60 Hz retrace, and the window
// stays live while the program waits. Keys come from the physical keys.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "host/scanout.h"
#include "host/sdl/video_choice.h"
#include "platform/host_interface.h"

class SdlHost : public Host {
public:
    // `wake_event`: the SDL event type that tells the window a picture is ready.
    explicit SdlHost(uint32_t wake_event);

    // The PC's thread.
    uint64_t NowUs() override;
    void WaitUntil(uint64_t t) override;
    bool NextEvent(HostEvent& ev) override;
    void Present() override;

    // The window's thread.
    void Post(const HostEvent& ev);
    // Swaps the newest picture into `out`, with the text rows it repeats of
    // the picture taken before it (not scanned out); false when none came.
    bool TakePicture(Picture& out, RowRepeats& repeats);

private:
    const uint32_t wake_event_;
    const uint64_t start_ns_;
    std::mutex mutex_;
    std::condition_variable event_posted_;
    std::deque<HostEvent> events_;
    Picture work_;   // the PC's thread scans out into it
    Picture ready_;  // handed over, not yet taken
    // Rows that repeat rows of the last picture taken are not scanned out.
    TextRecord taken_;
    RowRepeats work_repeats_, ready_repeats_;
    bool fresh_ = false;
    std::atomic<bool> wake_pending_{false};
};

// Runs `program` on the PC shown in a window until it ends, then closes the
// window. Returns the exit code, or -1 with the reason in `error` when no
// window can be opened.
int RunInWindow(const std::function<void()>& program, RendererSetting renderer, std::string& error);

// Ends the program as closing its window does. Safe from any thread at any
// time; before the window is open it takes effect as soon as it is.
void CloseWindowProgram();

// Called on the PC's thread at every display refresh the PC presents, where
// the machine's state may be read and SDL events pushed: scripted runs of the
// window (tests, benchmarks) follow the program with it. Set before
// RunInWindow; an empty function removes it.
void SetRefreshWatch(std::function<void()> watch);
