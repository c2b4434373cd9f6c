// Runs the loaders on generated files in a temporary drive C: and keeps what a
// load leaves behind: the store, LineCount, the text cursor, the spinner cell
// and the DOS calls made.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/line_store.h"

// Each loader in bulk, as the viewer runs it, and byte by byte, the reference.
enum class Loader { Ansi, Pcb, AnsiByteByByte, PcbByteByByte };

struct LoadOutcome {
    int exit_code = -1;  // RunPc's answer: 0 when the load returned
    bool loaded = false;
    int16_t line_count = 0;
    TextCursor cursor;
    std::vector<uint8_t> blocks[5];  // the 64001 bytes of blocks 1 to 4
    uint8_t spinner_char = 0;        // the cell at column 1, row 24
    uint8_t spinner_attr = 0;
    int16_t console_column = 0;
    int16_t console_row = 0;
    uint8_t console_attr = 0;
    int dos_opens = 0, dos_reads = 0, dos_closes = 0;

    // Cell (character, attribute) at row r, column c counted from 1.
    uint8_t Char(int r, int c) const { return blocks[(r - 1) / 250 + 1][((r - 1) % 250) * 160 + (c - 1) * 2]; }
    uint8_t Attr(int r, int c) const { return blocks[(r - 1) / 250 + 1][((r - 1) % 250) * 160 + (c - 1) * 2 + 1]; }
    // The characters of row r up to its last non-zero one.
    std::string Row(int r) const;
    // Every block zero from offset 40000 on.
    bool TailsZero() const;
    // Every byte of every block zero.
    bool AllZero() const;
};

class LoadHarness {
public:
    LoadHarness();
    ~LoadHarness();
    LoadHarness(const LoadHarness&) = delete;
    LoadHarness& operator=(const LoadHarness&) = delete;

    // Writes a file into the drive's current directory.
    void Write(const std::string& dos_name, const std::string& bytes);
    const std::string& dir() const { return dir_; }

    // Powers the PC on, allocates the store, fills the screen row under the
    // spinner with blanks in light grey on blue, runs `before` (more loads),
    // then loads `name` (padded with blanks to 12 as the browser lists it).
    LoadOutcome Run(Loader loader, const std::string& name, const std::function<void()>& before = {});
    // Writes DOC.ANS or DOC.PCB with bytes and loads it.
    LoadOutcome Load(Loader loader, const std::string& bytes);
    // Runs any program on a fresh PC with this drive; returns the exit code.
    int Program(const std::function<void()>& program);

private:
    std::string dir_;
    std::string saved_root_, saved_start_;
};
