// Shared pieces of the browser tests: a temporary directory mapped as drive C:,
// art files with SAUCE records, and runs of program code on the headless host.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/headless/headless_host.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/text.h"

namespace browser_test {

namespace fs = std::filesystem;

// Key codes as a 101-key keyboard sends them (grey keys with E0).
constexpr uint16_t kEsc = 0x01, kEnter = 0x1C, kDown = 0xE050, kUp = 0xE048, kPgDn = 0xE051,
                   kPgUp = 0xE049, kEnd = 0xE04F, kHome = 0xE047;

// A 128-byte record with the given identification, title and author fields.
inline std::string Sauce(const std::string& title, const std::string& author, const std::string& id = "SAUCE") {
    std::string r(128, ' ');
    r.replace(0, id.size(), id);
    r.replace(5, 2, "00");
    r.replace(7, title.size(), title);
    r.replace(42, author.size(), author);
    return r;
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ScreenText(int row, int column, int count) {
    std::string s;
    for (int c = column; c < column + count; ++c)
        s += static_cast<char>(ReadByte(0xB800, static_cast<uint16_t>(((row - 1) * 80 + c - 1) * 2)));
    return s;
}

inline uint8_t ScreenAttr(int row, int column) {
    return ReadByte(0xB800, static_cast<uint16_t>(((row - 1) * 80 + column - 1) * 2 + 1));
}

template <int Max>
std::string Str(const Text<Max>& t) {
    return std::string(reinterpret_cast<const char*>(t.ch), t.len);
}

// The current directory of the current drive as DOS reports it.
inline std::string CurrentDosDir() {
    uint8_t path[64] = {};
    Regs r;
    r.ax = 0x4700;
    r.data = path;
    Interrupt(0x21, r);
    return reinterpret_cast<char*>(path);
}

inline uint8_t CurrentDrive() {
    Regs r;
    r.ax = 0x1900;
    Interrupt(0x21, r);
    return r.al();
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarn-browser-XXXXXX";
        root_ = mkdtemp(tmpl);
        saved_ = Settings();
        Settings().drive_root = root_.string();
        Settings().start_dir = root_.string();
    }
    void TearDown() override {
        Settings() = saved_;
        fs::remove_all(root_);
    }
    // Starts the program in a host directory below the root.
    void StartIn(const fs::path& dir) { Settings().start_dir = dir.string(); }

    // Runs program code on a fresh PC with a script of keys; the script ends
    // with a long wait so that code that never waits is not cut short.
    int RunOnPc(const std::function<void()>& program, const std::function<void(HeadlessHost&)>& script = {}) {
        HeadlessHost host;
        host.Frames(1);
        if (script) script(host);
        host.Ms(3600 * 1000);
        return RunPc(host, program);
    }

    fs::path root_;
    PcSettings saved_;
};

}  // namespace browser_test
