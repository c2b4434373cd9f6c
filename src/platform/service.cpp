// Service points: where the outside world gets into the PC. Host events become
// keys, the typematic repeats, keyboard interrupts are delivered and frames
// presented; a program that only polls sleeps until its answer could change.
#include "platform/machine.h"

namespace {

uint64_t PresentedFrame = 0;
uint64_t PresentedPhase = 0;
// Counts what happened (writes, events, interrupts) so that a poll can tell
// that nothing did since the previous poll of its kind.
uint64_t Changes = 0;
uint64_t PollChanges[PollKinds];
uint64_t PollDeadline[PollKinds];

constexpr uint64_t IdleCapUs = 1000000;

// The cursor blinks every 8 frames and blinking characters every 16; both
// matter only while they can be seen.
uint64_t BlinkPhase(uint64_t frame) {
    return frame / 8;
}

bool BlinkVisible() {
    if (VgaCard.mode != 0x03) return false;
    if (!(VgaCard.crtc_cursor_start & 0x20) && VgaCard.cursor_address < 2000) return true;
    if (!(VgaCard.ac[0x10] & 0x08)) return false;
    for (int cell = 0; cell < 2000; ++cell)
        if (VgaCard.planes[1][cell * 2] & 0x80) return true;
    return false;
}

void NoteChanges() {
    if (Touched) {
        ++Changes;
        Touched = false;
    }
}

void PresentIfDue(Host* host, uint64_t now) {
    const uint64_t frame = FrameAt(now);
    if (frame == PresentedFrame) return;
    if (!VideoDirty && !(BlinkPhase(frame) != PresentedPhase && BlinkVisible())) return;
    VideoDirty = false;
    PresentedFrame = frame;
    PresentedPhase = BlinkPhase(frame);
    host->Present();
}

// The next moment at which the platform itself has something to do: a
// typematic repeat, or a frame to present.
uint64_t NextPlatformMoment(uint64_t now) {
    uint64_t next = KeyboardNextRepeat();
    const uint64_t frame = FrameAt(now);
    if (VideoDirty) {
        const uint64_t t = FrameStart(frame + 1);
        if (t < next) next = t;
    }
    if (BlinkVisible()) {
        const uint64_t t = FrameStart((BlinkPhase(frame) + 1) * 8);
        if (t < next) next = t;
    }
    return next;
}

// One sleep of the host until `t` or the platform's next moment, whichever
// comes first (or an event), then a service point.
void SleepUntil(Host* host, uint64_t t) {
    const uint64_t now = ElapsedUs();
    const uint64_t moment = NextPlatformMoment(now);
    if (moment < t) t = moment;
    if (t > now) host->WaitUntil(HostTime(t));
    ServicePoint();
}

}  // namespace

void ServiceReset() {
    PresentedFrame = FrameAt(0);
    PresentedPhase = BlinkPhase(PresentedFrame);
    Changes = 0;
    for (int i = 0; i < PollKinds; ++i) {
        PollChanges[i] = UINT64_MAX;
        PollDeadline[i] = 0;
    }
}

void ServicePoint() {
    Host* host = CurrentHost();
    if (host != nullptr) {
        HostEvent ev;
        while (host->NextEvent(ev)) {
            if (ev.kind == HostEvent::Quit) EndProgram(255);
            KeyboardHostEvent(ev, ElapsedUs());
            ++Changes;
        }
        KeyboardTypematic(ElapsedUs());
    }
    if (DeliverKeyboardInterrupts()) ++Changes;
    if (host != nullptr) PresentIfDue(host, ElapsedUs());
}

void PollBegin(PollKind kind) {
    ServicePoint();
    Host* host = CurrentHost();
    if (host == nullptr) return;
    const uint64_t now = ElapsedUs();
    if (VideoDirty && FrameAt(now) == PresentedFrame) {
        // The picture changed since it was last shown: no polling loop may run
        // ahead of the display, so this poll waits for the next refresh.
        SleepUntil(host, FrameStart(PresentedFrame + 1));
        return;
    }
    NoteChanges();
    if (PollChanges[kind] == Changes && now < PollDeadline[kind]) SleepUntil(host, PollDeadline[kind]);
}

void PollEnd(PollKind kind, bool answer_changes_now) {
    NoteChanges();
    const uint64_t now = ElapsedUs();
    uint64_t deadline = now;
    if (!answer_changes_now) {
        const uint64_t frame_start = FrameStart(FrameAt(now));
        const uint64_t edge = now < frame_start + RetraceUs ? frame_start + RetraceUs : FrameStart(FrameAt(now) + 1);
        const uint64_t tick = NextTickAfter(now);
        deadline = edge < tick ? edge : tick;
    }
    PollChanges[kind] = Changes;
    PollDeadline[kind] = deadline;
}

void WaitForKeyEvent() {
    Host* host = CurrentHost();
    // Without a host no key can ever come: the same as a closed window.
    if (host == nullptr) EndProgram(255);
    SleepUntil(host, ElapsedUs() + IdleCapUs);
}

void WaitUntilElapsed(uint64_t t) {
    Host* host = CurrentHost();
    ServicePoint();
    if (host == nullptr) return;
    while (ElapsedUs() < t) SleepUntil(host, t);
}
