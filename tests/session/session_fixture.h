// What the whole-program runs read back: a SAUCE record to end a fixture
// file with, rows and attributes of the text screen, the DOS current directory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace session_test {

inline std::string SauceRecord(const std::string& title, const std::string& author) {
    std::string r(128, ' ');
    r.replace(0, 7, "SAUCE00");
    r.replace(7, title.size(), title);
    r.replace(42, author.size(), author);
    return r;
}

// Characters of a text screen row (1-based), as the program left them.
inline std::string ScreenRow(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c)
        s += static_cast<char>(ReadByte(0xB800, static_cast<uint16_t>(((row - 1) * 80 + c) * 2)));
    return s;
}

inline uint8_t ScreenAttr(int row, int column) {
    return ReadByte(0xB800, static_cast<uint16_t>(((row - 1) * 80 + column - 1) * 2 + 1));
}

inline std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

inline std::string CurrentDosDir() {
    uint8_t path[64] = {};
    Regs r;
    r.ax = 0x4700;
    r.data = path;
    Interrupt(0x21, r);
    return reinterpret_cast<char*>(path);
}

}  // namespace session_test
