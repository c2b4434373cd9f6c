// The terminal host. One thread: the PC runs on it, and its waits are polls
// of the terminal's input with the time left, so an idle program sleeps in
// the kernel until a key, a signal or its next moment comes.
#include "host/tty/tty_host.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/scanout.h"
#include "host/tty/tty_draw.h"
#include "host/tty/tty_keys.h"
#include "host/tty/tty_term.h"
#include "platform/host_interface.h"
#include "platform/vga_state.h"

namespace {

// The terminal has this long to answer the start-up queries.
constexpr uint64_t QueryTimeoutUs = 250000;
// Input is looked at this often while the program runs without waiting.
constexpr uint64_t InputCheckUs = 1000;
// The keyboard protocol's flags pushed at start: keys told apart from text,
// event types (press, repeat, release), and every key as a sequence, so that
// Enter and the letters report their releases too.
constexpr int KeyboardFlags = 1 | 2 | 8;

TermInput Input;
TermScreen Screen;
TermFrame Frame;
Picture Scan;
std::string Out;

uint64_t SteadyUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

bool ColourTermSaysTrueColour() {
    const char* v = std::getenv("COLORTERM");
    return v != nullptr && (std::strcmp(v, "truecolor") == 0 || std::strcmp(v, "24bit") == 0);
}

class TtyHost : public Host {
public:
    TtyHost(int in_fd, int out_fd) : in_(in_fd), out_(out_fd), start_(SteadyUs()) {}

    bool Start(std::string& error);
    bool true_colour() const { return caps_.true_colour; }

    uint64_t NowUs() override { return SteadyUs() - start_; }
    void WaitUntil(uint64_t t) override;
    bool NextEvent(HostEvent& ev) override;
    void Present() override;
    void Restore() override { TermClose(); }

private:
    uint64_t RefreshUs() const { return static_cast<uint64_t>(1e6 / RefreshRate()); }
    // The host time from which a typed key's make may go: FramePhaseUs after
    // the start of the display frame, as first seen at `now`.
    uint64_t PhaseEnd(uint64_t now);
    // Bytes already waiting are read before a sequence is taken as cut short.
    void TakeTimeoutsAfterReading(uint64_t& now);
    // Waits at most `timeout_us` for input or a signal and takes what came.
    void Poll(uint64_t timeout_us);
    void TakeSignals();
    void Send();
    void ReadSize();
    // Hands the restore bytes to the terminal module: the way back, with the
    // cursor style once this run has set one.
    void SetRestoreBytes();

    const int in_, out_;
    const uint64_t start_;
    uint64_t last_check_ = 0;
    bool gone_ = false;  // the terminal cannot be written to any more
    bool drawn_ = false;  // the PC has presented a frame
    uint64_t frame_ = UINT64_MAX;  // the display frame last seen, and when
    uint64_t frame_seen_ = 0;
    TermCaps caps_;
    std::string restore_;  // the way back up to the cursor style
    bool style_set_ = false;  // a cursor style has been sent
};

uint64_t TtyHost::PhaseEnd(uint64_t now) {
    const uint64_t frame = DisplayFrame();
    if (frame != frame_) {
        frame_ = frame;
        frame_seen_ = now;
    }
    return frame_seen_ + FramePhaseUs;
}

void TtyHost::TakeTimeoutsAfterReading(uint64_t& now) {
    if (Input.pending_count == 0 || now - Input.pending_since < EscTimeoutUs) return;
    // A thread that was kept from running may find the rest of a sequence
    // waiting: it belongs to what came before, not after a timeout.
    Poll(0);
    now = NowUs();
    TakeTimeouts(Input, now);
}

void TtyHost::ReadSize() {
    int cols = 0, rows = 0, px_w = 0, px_h = 0;
    if (!TermSize(out_, cols, rows, px_w, px_h)) return;
    Screen.cols = cols;
    Screen.rows = rows;
    Screen.known = false;
    // The cell's pixels from the window's, when the terminal tells them
    // there and not in its reply.
    if (Input.replies.cell_w <= 0 && px_w > 0 && px_h > 0) {
        caps_.cell_w = px_w / cols;
        caps_.cell_h = px_h / rows;
    }
}

bool TtyHost::Start(std::string& error) {
    if (!TermOpen(in_, out_, error)) return false;
    Input = TermInput();
    Screen = TermScreen();
    ReadSize();
    if (Screen.cols == 0) {
        TermClose();
        error = "the terminal does not tell its size";
        return false;
    }
    const bool colour_term = ColourTermSaysTrueColour();
    // The queries go to the alternate screen, where anything a terminal
    // prints of one it does not know is cleared with the first picture. The
    // device attributes come last: every terminal answers them, so their
    // reply ends the wait for the others.
    std::string queries = "\x1b[?1049h\x1b[?25l\x1b[?u\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t";
    if (!colour_term) queries += "\x1b[48;2;1;2;3m\x1bP$qm\x1b\\\x1b[0m";
    // The cursor style as found, to be given back.
    queries += "\x1bP$q q\x1b\\\x1b[c";
    TermSetRestoreBytes("\x1b[0m\x1b[?25h\x1b[?1049l");
    if (!WriteAll(out_, queries.data(), queries.size())) {
        TermClose();
        error = "the terminal cannot be written to";
        return false;
    }
    const uint64_t until = NowUs() + QueryTimeoutUs;
    while (!Input.replies.attributes && !Input.quit) {
        const uint64_t now = NowUs();
        if (now >= until) break;
        Poll(until - now);
        TakeSignals();
    }

    caps_.true_colour = colour_term || Input.replies.true_colour;
    caps_.kitty_graphics = Input.replies.kitty_graphics;
    caps_.sixel = Input.replies.sixel;
    if (Input.replies.cell_w > 0 && Input.replies.cell_h > 0) {
        caps_.cell_w = Input.replies.cell_w;
        caps_.cell_h = Input.replies.cell_h;
    }
    restore_ = "\x1b[?2026l\x1b[0m\x1b[r";
    std::string modes;
    if (Input.replies.keyboard_flags >= 0) {
        // Focus reports too: a terminal that loses the focus reports no
        // releases of the keys held then.
        modes = "\x1b[>" + std::to_string(KeyboardFlags) + "u\x1b[?1004h";
        Input.key_events = true;
        // The protocol's flags belong to the screen they were pushed on:
        // popped before the alternate screen is left.
        restore_ += "\x1b[?1004l\x1b[<u";
    }
    if (caps_.kitty_graphics) restore_ += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
    // The way back is known before the modes that it undoes are set.
    SetRestoreBytes();
    WriteAll(out_, modes.data(), modes.size());
    return true;
}

void TtyHost::SetRestoreBytes() {
    std::string bytes = restore_;
    if (style_set_) {
        // The style as the terminal told it; one that did not tell gets the
        // form that means its own default (to xterm 0 is a blinking block,
        // but xterm tells).
        const int found = Input.replies.cursor_style;
        bytes += "\x1b[" + std::to_string(found >= 0 ? found : 0) + " q";
    }
    bytes += "\x1b[?25h\x1b[?1049l";
    TermSetRestoreBytes(bytes);
}

void TtyHost::Poll(uint64_t timeout_us) {
    pollfd fds[2] = {{in_, POLLIN, 0}, {TermWakeFd(), POLLIN, 0}};
    timespec ts;
    ts.tv_sec = static_cast<time_t>(timeout_us / 1000000);
    ts.tv_nsec = static_cast<long>(timeout_us % 1000000 * 1000);
    const int n = ppoll(fds, 2, &ts, nullptr);
    if (n <= 0) return;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        uint8_t buffer[4096];
        const ssize_t got = read(in_, buffer, sizeof buffer);
        if (got > 0) {
            TakeBytes(Input, buffer, static_cast<int>(got), NowUs());
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal is gone (hung up, closed): the program ends as
            // when a window is closed.
            QueueQuit(Input);
        }
    }
}

void TtyHost::TakeSignals() {
    if (TermTakeQuitSignal()) QueueQuit(Input);
    if (TermTakeResize()) {
        ReadSize();
        // A new size is drawn at once, from the card as it is now.
        if (drawn_) Present();
    }
}

void TtyHost::WaitUntil(uint64_t t) {
    for (;;) {
        TakeSignals();
        uint64_t now = NowUs();
        TakeTimeoutsAfterReading(now);
        const uint64_t next = NextInputMoment(Input, RefreshUs(), PhaseEnd(now));
        if (next <= now || now >= t) return;
        Poll((next < t ? next : t) - now);
        last_check_ = NowUs();
    }
}

bool TtyHost::NextEvent(HostEvent& ev) {
    uint64_t now = NowUs();
    if (now - last_check_ >= InputCheckUs) {
        Poll(0);
        TakeSignals();
        last_check_ = now = NowUs();
    }
    TakeTimeoutsAfterReading(now);
    return TakeEvent(Input, now, RefreshUs(), PhaseEnd(now), ev);
}

void TtyHost::Present() {
    drawn_ = true;
    if (gone_) return;
    const VgaState& v = Vga();
    if ((v.gc[6] & 0x01) == 0) {
        TextFrame(v, DisplayFrame(), Frame);
    } else {
        ScanOut(Scan);
        if (caps_.kitty_graphics || (caps_.sixel && caps_.cell_w > 0 && caps_.cell_h > 0))
            ImageFrame(Scan, Frame);
        else
            HalfBlockFrame(Scan, Screen.rows, Frame);
    }
    Out.clear();
    DrawFrame(Screen, Frame, caps_, Out);
    if (!style_set_ && Screen.cursor_style >= 0) {
        style_set_ = true;
        SetRestoreBytes();
    }
    Send();
}

void TtyHost::Send() {
    if (Out.empty()) return;
    if (!WriteAll(out_, Out.data(), Out.size())) {
        gone_ = true;
        QueueQuit(Input);
    }
}

}  // namespace

int RunInTerminal(int in_fd, int out_fd, const std::function<void()>& program, std::string& error) {
    if (!isatty(in_fd) || !isatty(out_fd)) {
        error = "standard input and output must be a terminal";
        return -1;
    }
    TtyHost host(in_fd, out_fd);
    if (!host.Start(error)) return -1;
    const int code = RunPc(host, program);
    // The final screen in the colours the terminal takes: 24-bit or none.
    const std::string text = FinalScreenText(host.true_colour());
    WriteAll(out_fd, text.data(), text.size());
    return code;
}
