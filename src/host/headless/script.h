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
// store; the host library does not); false when the file cannot be written.
using StoreDumper = bool (*)(const std::string& path);

// Puts the commands into the host's script, the dumps as checkpoints.
void ScheduleScript(HeadlessHost& host, const std::vector<ScriptCommand>& commands, StoreDumper store);

// The 4000 bytes of the text screen: character and attribute of each cell.
bool WriteScreenDump(const std::string& path);
// The four 64 KB planes, plane 0 first.
bool WriteVramDump(const std::string& path);
// Writes bytes to a file; false with a message on standard error on failure.
bool WriteFileBytes(const std::string& path, const void* bytes, size_t size);
