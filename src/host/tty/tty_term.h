// The terminal for the length of a run: raw input, signal handling, standard
// error held back while the screen is taken, and the way back to the
// terminal's own state on every end, from a signal handler too.
#pragma once

#include <cstddef>
#include <string>

// Saves the terminal modes of `in_fd` and makes its input raw, takes the
// ending, resize and crash signals, and holds back what is written to
// standard error until TermClose. `out_fd` gets the restore bytes.
bool TermOpen(int in_fd, int out_fd, std::string& error);
// The bytes that give the screen back (pop the keyboard protocol, leave the
// alternate screen...), written at TermClose or by a signal handler.
void TermSetRestoreBytes(const std::string& bytes);
// Writes the restore bytes, puts the saved modes back and lets standard error
// through with what it held. Once only; later calls do nothing.
void TermClose();

// A descriptor that becomes readable when a signal has come.
int TermWakeFd();
// Empties the wake descriptor; true when SIGTERM, SIGHUP or SIGINT came.
bool TermTakeQuitSignal();
// True once after each SIGWINCH.
bool TermTakeResize();

// The terminal's size in cells and pixels (pixels 0 when it does not say).
bool TermSize(int fd, int& cols, int& rows, int& px_w, int& px_h);
// Writes all of it; false when the terminal is gone.
bool WriteAll(int fd, const char* bytes, size_t count);
