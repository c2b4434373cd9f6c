// The scripted runner's command language (frames, ms, press, release, tap,
// type, shot, screen, store, vram; "#" comments), its parser, and the dumps of
// text memory and video planes it writes.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"

struct ScriptCommand {
    enum Kind { Frames, Ms, Press, Release, Tap, Type, Shot, Screen, Store, Vram } kind = Frames;
    int line = 0;
    int number = 0;      // frames, ms
    uint16_t key = 0;    // press, release, tap
    uint8_t ascii = 0;   // the character the host reports with the key
    std::string text;    // type: the text; shot, screen, store, vram: the file
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Reads the whole script; false with the first error (and its line) when a
// line is not a valid command, so that nothing runs.
bool ParseScript(std::istream& in, std::vector<ScriptCommand>& commands, ScriptError& error);

// Writes the stored document for `store` (the runner links the program's line
// store; the host library does not); false with the reason when the file
// cannot be written.
using StoreDumper = bool (*)(const std::string& path, std::string& error);

// Puts the commands into the host's script, the dumps as checkpoints (texts
// move into the host). A dump that cannot be written ends the program at
// once, with "SCRIPT:LINE: COMMAND FILE: reason" in `failure`, which must
// outlive the run.
void ScheduleScript(HeadlessHost& host, std::vector<ScriptCommand> commands, StoreDumper store,
                    const std::string& script_name, std::string& failure);

// The 4000 bytes of the text screen: character and attribute of each cell.
bool WriteScreenDump(const std::string& path, std::string& error);
// The four 64 KB planes, plane 0 first.
bool WriteVramDump(const std::string& path, std::string& error);
