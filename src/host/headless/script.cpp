// The runner's script: parsing every line before anything runs, then turning
// the commands into host steps and checkpoints.
#include "host/headless/script.h"

#include <climits>

#include "host/output_file.h"
#include "host/png_file.h"
#include "platform/vga_state.h"

namespace {

// Checks a whole script before any of it runs, then queues it on a HeadlessHost. ParseScript
// strips each line of its comment and outer blanks, passes what is left to ParseLine and stops at
// the first bad one. ScheduleScript turns the commands into host steps in the same order. The dump
// commands become At callbacks, so they read the machine when the script reaches them, not when
// they are queued. The first dump to fail records its message and drops the rest of the script.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A "#" at the start of a line or after a blank starts a comment, so that a
// typed text or a file name may still hold one ("type #1").
std::string WithoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || IsSpace(line[i - 1]))) return line.substr(0, i);
    return line;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool ParseCount(const std::string& s, int& out) {
    // Ten digits keep v at 9,999,999,999 or less, so the sum below cannot overflow a long long and
    // INT_MAX can be tested once at the end. Leading zeros count towards the ten.
    if (s.empty() || s.size() > 10) return false;
    long long v = 0;
    for (char c : s) {
        // Signs are refused too, so no negative count reaches the host, which casts it to an
        // unsigned number.
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

struct CommandName {
    const char* name;
    ScriptCommand::Kind kind;
};
constexpr CommandName kCommands[] = {
    {"frames", ScriptCommand::Frames}, {"ms", ScriptCommand::Ms},         {"press", ScriptCommand::Press},
    {"release", ScriptCommand::Release}, {"tap", ScriptCommand::Tap},     {"type", ScriptCommand::Type},
    {"shot", ScriptCommand::Shot},     {"screen", ScriptCommand::Screen}, {"store", ScriptCommand::Store},
    {"vram", ScriptCommand::Vram},
};

// One non-empty line to a command; the message says what is wrong.
bool ParseLine(const std::string& line, ScriptCommand& cmd, std::string& message) {
    // Expects a line without leading blanks, as ParseScript passes it. "type  a  b" gives the word
    // "type" and the argument "a  b": inner blanks are kept.
    size_t split = 0;
    while (split < line.size() && !IsSpace(line[split])) ++split;
    const std::string word = line.substr(0, split);
    const std::string arg = Trim(line.substr(split));
    const CommandName* found = nullptr;
    for (const CommandName& c : kCommands)
        if (word == c.name) found = &c;
    if (!found) {
        message = "unknown command '" + word + "'";
        return false;
    }
    cmd.kind = found->kind;
    switch (cmd.kind) {
    case ScriptCommand::Frames:
    case ScriptCommand::Ms:
        if (!ParseCount(arg, cmd.number)) {
            message = word + " needs a count from 0 to " + std::to_string(INT_MAX) + ", not '" + arg + "'";
            return false;
        }
        return true;
    case ScriptCommand::Press:
    case ScriptCommand::Release:
    case ScriptCommand::Tap:
        if (!KeyByName(arg, cmd.key, cmd.ascii)) {
            message = arg.empty() ? word + " needs a key name" : "unknown key '" + arg + "'";
            return false;
        }
        return true;
    case ScriptCommand::Type:
        if (arg.empty()) {
            message = "type needs a text";
            return false;
        }
        // Checked here because HeadlessHost::Type skips a character that has no key without a
        // word.
        for (char c : arg) {
            uint16_t key;
            bool shifted;
            if (!KeyForChar(c, key, shifted)) {
                // The cast reports a byte of 0xE4 as 228; where char is signed it would read -28.
                message = "no key types the character " + std::to_string(static_cast<unsigned char>(c));
                return false;
            }
        }
        cmd.text = arg;
        return true;
    case ScriptCommand::Shot:
    case ScriptCommand::Screen:
    case ScriptCommand::Store:
    case ScriptCommand::Vram:
        if (arg.empty()) {
            message = word + " needs a file name";
            return false;
        }
        cmd.text = arg;
        return true;
    }
    return false;
}

}  // namespace

bool ParseScript(std::istream& in, std::vector<ScriptCommand>& commands, ScriptError& error) {
    commands.clear();
    std::string raw;
    // Blank and comment lines count too, since continue still runs the increment; the number
    // therefore matches the line in the file.
    for (int number = 1; std::getline(in, raw); ++number) {
        const std::string line = Trim(WithoutComment(raw));
        if (line.empty()) continue;
        ScriptCommand cmd;
        cmd.line = number;
        if (!ParseLine(line, cmd, error.message)) {
            error.line = number;
            return false;
        }
        commands.push_back(std::move(cmd));
    }
    return true;
}

bool WriteScreenDump(const std::string& path, std::string& error) {
    // Odd/even addressing keeps cell n's character in plane 0 and its
    // attribute in plane 1, both at offset 2n.
    uint8_t screen[4000];
    for (int cell = 0; cell < 2000; ++cell) {
        // Cell 81 reads offset 162 in both planes and fills bytes 162 and 163 of the dump.
        screen[2 * cell] = Vga().planes[0][2 * cell];
        screen[2 * cell + 1] = Vga().planes[1][2 * cell];
    }
    return WriteOutputFile(path, screen, sizeof screen, error);
}

bool WriteVramDump(const std::string& path, std::string& error) {
    // Relies on planes being an array, so that sizeof covers all of its bytes; for a pointer it
    // would give only the pointer's size.
    return WriteOutputFile(path, Vga().planes, sizeof Vga().planes, error);
}

namespace {

bool WriteShot(const std::string& path, std::string& error) {
    Picture picture;
    ScanOut(picture);
    return WritePng(path, picture, error);
}

}  // namespace

void ScheduleScript(HeadlessHost& host, std::vector<ScriptCommand> commands, StoreDumper store,
                    const std::string& script_name, std::string& failure) {
    for (ScriptCommand& c : commands) {
        // Stays null for the commands that the switch hands to the host directly; a non-null dump
        // marks those that need a callback.
        StoreDumper dump = nullptr;
        const char* word = "";
        switch (c.kind) {
        case ScriptCommand::Frames: host.Frames(c.number); break;
        case ScriptCommand::Ms: host.Ms(c.number); break;
        case ScriptCommand::Press: host.Press(c.key, c.ascii); break;
        case ScriptCommand::Release: host.Release(c.key); break;
        case ScriptCommand::Tap: host.Tap(c.key, c.ascii); break;
        case ScriptCommand::Type: host.Type(std::move(c.text)); break;
        case ScriptCommand::Shot:
            dump = WriteShot;
            word = "shot";
            break;
        case ScriptCommand::Screen:
            dump = WriteScreenDump;
            word = "screen";
            break;
        case ScriptCommand::Store:
            dump = store;
            word = "store";
            break;
        case ScriptCommand::Vram:
            dump = WriteVramDump;
            word = "vram";
            break;
        }
        if (dump == nullptr) continue;
        // The callback runs long after this function has returned and `commands` is gone, so it
        // owns its line, path and script name. host and failure are held by reference and must
        // outlive the run.
        host.At([&host, &failure, script_name, dump, word, line = c.line, path = std::move(c.text)] {
            std::string error;
            if (dump(path, error)) return;
            failure = script_name + ":" + std::to_string(line) + ": " + word + " " + path + ": " + error;
            // Clearing the queue from inside a step works because the host takes the call out of
            // the queue before running it. With the rest dropped, no later dump can overwrite
            // `failure`.
            host.EndNow();
        });
    }
}
