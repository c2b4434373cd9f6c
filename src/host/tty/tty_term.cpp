// Terminal modes and signals. Everything a signal handler touches is a plain
// global set up before the handlers go in, and the handlers use only
// async-signal-safe calls (write, tcsetattr, dup2, read, lseek, raise).
#include "host/tty/tty_term.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace {

int InFd = -1, OutFd = -1;
termios SavedModes;
char RestoreBytes[256];
volatile sig_atomic_t RestoreLength = 0;
volatile sig_atomic_t Open = 0;
volatile sig_atomic_t QuitSignal = 0;
volatile sig_atomic_t Resized = 0;
int WakePipe[2] = {-1, -1};
// Standard error goes to a memory file while the screen is taken, so that a
// run-time error report or a crash message is not lost with the alternate
// screen; it is written out after the terminal is back.
int HeldError = -1, SavedError = -1;

constexpr int QuitSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int HandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// What the signals did before the run, given back with the terminal.
struct sigaction Previous[sizeof HandledSignals / sizeof HandledSignals[0]];

void Wake() {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(WakePipe[1], &b, 1);
    errno = saved;
}

void ReleaseError() {
    if (HeldError < 0) return;
    dup2(SavedError, STDERR_FILENO);
    lseek(HeldError, 0, SEEK_SET);
    char buffer[512];
    for (;;) {
        const ssize_t n = read(HeldError, buffer, sizeof buffer);
        if (n <= 0) break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(STDERR_FILENO, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += w;
        }
    }
    close(HeldError);
    close(SavedError);
    HeldError = SavedError = -1;
}

// Async-signal-safe: the terminal back as it was.
void RestoreNow() {
    if (!Open) return;
    Open = 0;
    size_t done = 0;
    const size_t length = static_cast<size_t>(RestoreLength);
    while (done < length) {
        const ssize_t w = write(OutFd, RestoreBytes + done, length - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    // Unread input (late replies, keys) is dropped with the modes put back,
    // so none of it reaches the shell.
    tcsetattr(InFd, TCSAFLUSH, &SavedModes);
    ReleaseError();
}

void OnQuitSignal(int) {
    QuitSignal = 1;
    Wake();
}

void OnResize(int) {
    Resized = 1;
    Wake();
}

// The handler is reset to the default on entry; the signal raised again
// after the terminal is back ends the process as it would have (core dump
// and all).
void OnCrash(int sig) {
    RestoreNow();
    raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

}  // namespace

bool TermOpen(int in_fd, int out_fd, std::string& error) {
    if (tcgetattr(in_fd, &SavedModes) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return false;
    }
    InFd = in_fd;
    OutFd = out_fd;
    if (WakePipe[0] < 0) {
        if (pipe(WakePipe) != 0) {
            error = std::string("cannot make a pipe: ") + std::strerror(errno);
            return false;
        }
        for (int fd : WakePipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    termios raw = SavedModes;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    RestoreLength = 0;
    QuitSignal = 0;
    Resized = 0;
    if (isatty(STDERR_FILENO)) {
        HeldError = memfd_create("tarnview-stderr", MFD_CLOEXEC);
        SavedError = HeldError >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3) : -1;
        if (HeldError >= 0 && SavedError >= 0) {
            dup2(HeldError, STDERR_FILENO);
        } else {
            if (HeldError >= 0) close(HeldError);
            HeldError = SavedError = -1;
        }
    }
    Open = 1;
    for (size_t i = 0; i < sizeof HandledSignals / sizeof HandledSignals[0]; ++i)
        sigaction(HandledSignals[i], nullptr, &Previous[i]);
    for (int sig : QuitSignals) Handle(sig, OnQuitSignal, 0);
    Handle(SIGWINCH, OnResize, SA_RESTART);
    for (int sig : CrashSignals) Handle(sig, OnCrash, SA_RESETHAND);
    // A parent may have left these blocked (the window viewer blocks its
    // ending signals before it hands over to this one).
    sigset_t mine;
    sigemptyset(&mine);
    for (int sig : QuitSignals) sigaddset(&mine, sig);
    for (int sig : CrashSignals) sigaddset(&mine, sig);
    sigaddset(&mine, SIGWINCH);
    sigprocmask(SIG_UNBLOCK, &mine, nullptr);

    if (tcsetattr(in_fd, TCSANOW, &raw) != 0) {
        error = std::string("cannot make the terminal's input raw: ") + std::strerror(errno);
        TermClose();
        return false;
    }
    return true;
}

void TermSetRestoreBytes(const std::string& bytes) {
    // The handlers may read the buffer at any moment: it is never longer
    // than the length they see.
    RestoreLength = 0;
    const size_t n = bytes.size() < sizeof RestoreBytes ? bytes.size() : sizeof RestoreBytes;
    std::memcpy(RestoreBytes, bytes.data(), n);
    RestoreLength = static_cast<sig_atomic_t>(n);
}

void TermClose() {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    if (Open)
        for (size_t i = 0; i < sizeof HandledSignals / sizeof HandledSignals[0]; ++i)
            sigaction(HandledSignals[i], &Previous[i], nullptr);
    RestoreNow();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

int TermWakeFd() { return WakePipe[0]; }

bool TermTakeQuitSignal() {
    char buffer[64];
    while (read(WakePipe[0], buffer, sizeof buffer) > 0) {
    }
    if (!QuitSignal) return false;
    QuitSignal = 0;
    return true;
}

bool TermTakeResize() {
    if (!Resized) return false;
    Resized = 0;
    return true;
}

bool TermSize(int fd, int& cols, int& rows, int& px_w, int& px_h) {
    winsize ws;
    std::memset(&ws, 0, sizeof ws);
    if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    px_w = ws.ws_xpixel;
    px_h = ws.ws_ypixel;
    return true;
}

bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t w = write(fd, bytes, count);
        if (w > 0) {
            bytes += w;
            count -= static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}
