// Service points: where the outside world gets into the PC. Host events become
// keys, the typematic repeats, keyboard interrupts are delivered and frames
// presented; a program that only polls sleeps until its answer could change.
#include "platform/machine.h"

namespace {

uint64_t PresentedFrame = 0;
// A change of the picture not shown yet, and the frames of the last change
// and of the last look at the retrace.
bool ShowPending = false;
uint64_t LastChangeFrame = UINT64_MAX;
uint64_t LastStatusFrame = UINT64_MAX;
// Counts what happened (writes, events, interrupts) so that a poll can tell
// that nothing did since the previous poll of its kind.
uint64_t Changes = 0;
uint64_t PollChanges[PollKinds];
uint64_t PollDeadline[PollKinds];
int PollRepeats[PollKinds];
// Tick polls so far, and their number at the last keyboard poll.
uint64_t TickPolls = 0;
uint64_t TickPollsAtKeyPoll = 0;

constexpr uint64_t IdleCapUs = 1000000;

// Long calls since power-on: every 64th is a service point, at the same
// places in every run of a program.
unsigned LongCalls = 0;

// For hosts that sleep through steady frames: when the program last acted
// (wrote to memory or a port, called the BIOS), from when it can have seen
// the last key going down or up (the next frame: it may have looked at its
// keys already in this one), when it last read a new tick count it may wait
// on, when it last acted on one (read it again in that frame, for a stamp),
// and when it last read any tick count.
uint64_t ActAt = 0;
uint64_t KeyAt = 0;
uint64_t FreshTickAt = 0;
uint64_t NewTickAt = 0;
uint64_t TickPollAt = 0;
uint64_t TickSeen = 0;  // the end of the tick the program last read
// After its last act or key, a loop that reads the tick count is taken to
// wait on it for this long (eight ticks); then it has been seen to ignore it.
constexpr uint64_t TickWatchUs = 8 * 54925;

// Frames between changes of what blinks on the screen: the cursor turns every
// 8 frames, blinking characters every 16; 0 when nothing that blinks can be
// seen.
uint64_t BlinkPeriod() {
    if (VgaCard.mode != 0x03) return 0;
    if (!(VgaCard.crtc_cursor_start & 0x20) && VgaCard.cursor_address < 2000) return 8;
    if (!(VgaCard.ac[0x10] & 0x08)) return 0;
    for (int cell = 0; cell < 2000; ++cell)
        if (VgaCard.planes[1][cell * 2] & 0x80) return 16;
    return 0;
}

bool IsTickPoll(PollKind kind) { return kind >= PollTick0 && kind <= PollTick3; }

void NoteChanges() {
    if (Touched) {
        ++Changes;
        Touched = false;
        ActAt = ElapsedUs();
    }
}

// The first service point after a change of the picture notes its frame.
void NoteVideoChange(uint64_t now) {
    if (!VideoDirty) return;
    VideoDirty = false;
    ShowPending = true;
    LastChangeFrame = FrameAt(now);
}

void PresentIfDue(Host* host, uint64_t now) {
    const uint64_t frame = FrameAt(now);
    if (frame == PresentedFrame) return;
    if (!ShowPending) {
        const uint64_t period = BlinkPeriod();
        if (period == 0 || frame / period == PresentedFrame / period) return;
    }
    ShowPending = false;
    PresentedFrame = frame;
    host->Present();
}

// The start of the first frame that begins at or after t.
uint64_t FrameStartFrom(uint64_t t) {
    const uint64_t frame = FrameAt(t);
    return FrameStart(frame) == t ? t : FrameStart(frame + 1);
}

// The next moment at which the platform itself has something to do: a
// typematic repeat, or a frame to present. A loop in a steady wait for the
// retrace looks at its keys only after the retrace: a repeat can wait for it.
uint64_t NextPlatformMoment(uint64_t now, bool steady_retrace) {
    uint64_t next = KeyboardNextRepeat();
    if (steady_retrace && next != UINT64_MAX) next = FrameStartFrom(next);
    const uint64_t frame = FrameAt(now);
    if (VideoDirty || ShowPending) {
        const uint64_t t = FrameStart(frame + 1);
        if (t < next) next = t;
    }
    if (const uint64_t period = BlinkPeriod()) {
        const uint64_t t = FrameStart((frame / period + 1) * period);
        if (t < next) next = t;
    }
    return next;
}

void Service(bool first_look_in_frame);

// One sleep of the host until `t` or the platform's next moment, whichever
// comes first (or an event), then a service point. An event that ends a
// steady loop's wait for the retrace in a frame it slept into leaves that
// frame's retrace unanswered: the loop would have run that frame, unchanged,
// before the event on a host that wakes at every retrace, and sees the event
// at the next retrace there too.
void SleepUntil(Host* host, uint64_t t, bool steady_retrace = false) {
    const uint64_t now = ElapsedUs();
    const uint64_t moment = NextPlatformMoment(now, steady_retrace);
    if (moment < t) t = moment;
    if (t > now) host->WaitUntil(HostTime(t));
    const uint64_t woke = ElapsedUs();
    bool runs_in_this_frame = now < FrameStart(FrameAt(woke));
    if (steady_retrace && runs_in_this_frame && woke < t) {
        TakeRetraceAsSeen(woke);
        runs_in_this_frame = false;
    }
    Service(runs_in_this_frame);
}

// A frame loop is steady when nothing new has come since the frame began: no
// key going down or up, no new tick count acted on, no act of its own.
// Whatever the viewers make of an input shows in the frame after they saw it,
// so nothing they have seen can still change the picture.
bool SteadyFrame(uint64_t now) {
    const uint64_t begun = FrameStart(FrameAt(now));
    return KeyAt < begun && NewTickAt < begun && ActAt < begun;
}

// Whether a loop that reads the tick count may be waiting on it: while a key
// is held (the viewers step a held page key every few ticks) or for a while
// after its last act or key.
bool WaitsOnTicks(uint64_t now) {
    const uint64_t last = ActAt > KeyAt ? ActAt : KeyAt;
    return KeyboardKeyHeld() || now < last + TickWatchUs;
}

// When a steady frame loop is woken: at the first retrace after the next tick
// when it may be waiting on one (it read the tick count in this frame or the
// one before), where it reads that tick as it would on a host that wakes at
// every retrace; else after IdleCapUs.
uint64_t SteadyWake(uint64_t now) {
    const uint64_t frame = FrameAt(now);
    const bool reads_ticks = TickPollAt >= FrameStart(frame > 0 ? frame - 1 : 0);
    return reads_ticks && WaitsOnTicks(now) ? FrameStartFrom(NextTickAfter(now)) : now + IdleCapUs;
}

// Whether a poll is a steady loop's wait for the next retrace to begin.
bool SteadyRetraceWait(PollKind kind, uint64_t now) {
    return kind == PollStatus && PollDeadline[kind] == FrameStart(FrameAt(now) + 1) && SteadyFrame(now);
}

// Where a host that sleeps through steady frames ends a polling sleep. A
// steady loop's wait for the next retrace to begin sleeps through the retraces
// that cannot change what it shows, until a key, the retrace after a tick it
// may wait on or a frame to present (a blink phase), and the retrace is
// answered there, as one the host woke late for; a tick read that is ignored
// sleeps a second.
uint64_t SteadySleepEnd(PollKind kind, uint64_t now) {
    if (SteadyRetraceWait(kind, now)) return SteadyWake(now);
    if (kind != PollStatus && kind != PollKey && !WaitsOnTicks(now)) return now + IdleCapUs;
    return PollDeadline[kind];
}

}  // namespace

void ServiceReset() {
    PresentedFrame = FrameAt(0);
    ShowPending = true;
    LastChangeFrame = UINT64_MAX;
    LastStatusFrame = UINT64_MAX;
    Changes = 0;
    for (int i = 0; i < PollKinds; ++i) {
        PollChanges[i] = UINT64_MAX;
        PollDeadline[i] = 0;
        PollRepeats[i] = 0;
    }
    TickPolls = TickPollsAtKeyPoll = 0;
    ActAt = KeyAt = FreshTickAt = NewTickAt = TickPollAt = TickSeen = 0;
    LongCalls = 0;
}

namespace {

// A service point; `first_look_in_frame` when the program has slept since
// before this frame began and runs now, so that it sees input in this frame.
void Service(bool first_look_in_frame) {
    Host* host = CurrentHost();
    NoteChanges();
    // Host events and keys going down or up are news to a frame loop. A
    // repeat of the key already down changes nothing in a table of keys
    // down, and a program that takes its keys from the BIOS acts when it
    // reads one: it is input, but no news.
    bool input = false, news = false;
    if (host != nullptr) {
        HostEvent ev;
        while (host->NextEvent(ev)) {
            if (ev.kind == HostEvent::Quit) EndProgram(255);
            if (ev.kind == HostEvent::IceToggle)
                BiosToggleIce();
            else
                KeyboardHostEvent(ev, ElapsedUs());
            input = news = true;
        }
        KeyboardTypematic(ElapsedUs());
    }
    const Delivered delivered = DeliverKeyboardInterrupts();
    if (delivered != DeliveredNothing) input = true;
    if (delivered == DeliveredKeys) news = true;
    if (input) {
        // What the interrupt handlers wrote is part of the input, not an act
        // of the program's own.
        ++Changes;
        Touched = false;
    }
    if (news) {
        const uint64_t frame = FrameAt(ElapsedUs());
        KeyAt = FrameStart(first_look_in_frame ? frame : frame + 1);
    }
    if (host != nullptr) {
        const uint64_t now = ElapsedUs();
        NoteVideoChange(now);
        PresentIfDue(host, now);
    }
}

}  // namespace

void ServicePoint() {
    Service(false);
}

void NoteRetraceEdge() {
    ++Changes;
}

void LongCallPoint() {
    if (++LongCalls % 64 == 0) ServicePoint();
}

void PollBegin(PollKind kind) {
    ServicePoint();
    Host* host = CurrentHost();
    if (host == nullptr) return;
    NoteChanges();
    const uint64_t now = ElapsedUs();
    const uint64_t frame = FrameAt(now);
    if (kind != PollStatus && LastChangeFrame == frame && LastStatusFrame != frame) {
        // The loop changed the picture in this frame and polls the tick count
        // or the keyboard: it waits for the next refresh, which shows the
        // change, so that no such loop runs ahead of the display. (A loop
        // that looked at the retrace in this frame is paced by the retrace.)
        // It goes on when the refresh has begun, after the retrace pulse;
        // keys that come meanwhile do not end this wait.
        const uint64_t resume = FrameStart(frame + 1) + RetraceUs;
        while (ElapsedUs() < resume) SleepUntil(host, resume);
        PollRepeats[kind] = 0;
        return;
    }
    // The same answer twice with nothing in between: the program is only
    // polling, so the third poll sleeps until the answer can change. (The
    // first repeat is still answered at once: it may end another loop.) A
    // loop that steps on a tick reads the same count twice more as it steps,
    // for its stamp and to test the stamp, before it draws the step: the
    // tick count sleeps only at its fourth read.
    if (PollChanges[kind] == Changes && now < PollDeadline[kind]) {
        if (++PollRepeats[kind] >= (IsTickPoll(kind) ? 3 : 2)) {
            if (host->SleepsThroughSteadyFrames())
                SleepUntil(host, SteadySleepEnd(kind, now), SteadyRetraceWait(kind, now));
            else
                SleepUntil(host, PollDeadline[kind]);
            PollRepeats[kind] = 0;
        }
    } else {
        PollRepeats[kind] = 0;
    }
}

void PollEnd(PollKind kind, bool answer_changes_now) {
    NoteChanges();
    const uint64_t now = ElapsedUs();
    uint64_t deadline = now;
    if (answer_changes_now) {
        // The next poll may already get another answer.
    } else if (kind == PollStatus) {
        // The next retrace edge: the end of this retrace or the next start.
        const uint64_t frame_start = FrameStart(FrameAt(now));
        deadline = now < frame_start + RetraceUs ? frame_start + RetraceUs : FrameStart(FrameAt(now) + 1);
    } else if (kind == PollKey && TickPolls == TickPollsAtKeyPoll) {
        // A key can come at any moment, and the sleep ends at once for it; a
        // loop that reads no tick count between its keyboard polls has
        // nothing else to wait for.
        deadline = now + IdleCapUs;
    } else {
        // Tick reads change at the next tick; so may the answer of a loop
        // that times its keyboard polls with the tick count.
        deadline = NextTickAfter(now);
    }
    if (kind == PollKey) TickPollsAtKeyPoll = TickPolls;
    if (IsTickPoll(kind)) {
        ++TickPolls;
        TickPollAt = now;
        // A new count is news only to a loop that may be waiting on it, and
        // only once it acts on it: a loop that steps on a tick takes the
        // count again, as the stamp of its step, in the frame it read it.
        if (WaitsOnTicks(now)) {
            if (deadline != TickSeen)
                FreshTickAt = now;
            else if (FrameAt(FreshTickAt) == FrameAt(now))
                NewTickAt = now;
        }
        TickSeen = deadline;
    }
    PollChanges[kind] = Changes;
    PollDeadline[kind] = deadline;
    if (kind == PollStatus) LastStatusFrame = FrameAt(now);
}

void WaitForKeyEvent() {
    Host* host = CurrentHost();
    // Without a host no key can ever come: the same as a closed window.
    if (host == nullptr) EndProgram(255);
    SleepUntil(host, ElapsedUs() + IdleCapUs);
}

void WaitUntilElapsed(uint64_t t) {
    Touched = true;  // a program that waits is not spinning on a poll
    Host* host = CurrentHost();
    ServicePoint();
    if (host == nullptr) return;
    while (ElapsedUs() < t) SleepUntil(host, t);
}
