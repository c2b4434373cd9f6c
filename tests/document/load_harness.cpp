// The loaders' test harness: a temporary drive, a headless PC, a load, a record.
#include "document/load_harness.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "document/ansi_loader.h"
#include "document/pcb_loader.h"
#include "host/headless/headless_host.h"
#include "platform/console.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/trace.h"

namespace fs = std::filesystem;

// Only zero bytes are cut from the end: blanks the file wrote stay, and so does a zero between two
// characters. It needs a recorded load, because Char() indexes the blocks unchecked and they are
// empty until then.
std::string LoadOutcome::Row(int r) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += static_cast<char>(Char(r, c));
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

// A block's 250 rows of 160 bytes end at offset 40000, so nothing a loader stores in a row may
// reach the bytes after it. Empty blocks pass as well, so a caller checks loaded first.
bool LoadOutcome::TailsZero() const {
    for (int b = 1; b <= 4; ++b)
        for (size_t i = 40000; i < blocks[b].size(); ++i)
            if (blocks[b][i] != 0) return false;
    return true;
}

bool LoadOutcome::AllZero() const {
    for (int b = 1; b <= 4; ++b)
        for (uint8_t v : blocks[b])
            if (v != 0) return false;
    return true;
}

LoadHarness::LoadHarness() {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char templ[] = "/tmp/tarn_doc_XXXXXX";
    dir_ = mkdtemp(templ);
    saved_root_ = Settings().drive_root;
    saved_start_ = Settings().start_dir;
}

LoadHarness::~LoadHarness() {
    Settings().drive_root = saved_root_;
    Settings().start_dir = saved_start_;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void LoadHarness::Write(const std::string& dos_name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a load opens the file. Binary mode keeps CR, LF and Ctrl-Z as given.
    std::ofstream(fs::path(dir_) / dos_name, std::ios::binary) << bytes;
}

int LoadHarness::Program(const std::function<void()>& program) {
    Settings().drive_root = dir_;
    Settings().start_dir = dir_;
    HeadlessHost host;
    host.Ms(1 << 30);  // the script outlasts the program: nothing closes the window
    return RunPc(host, program);
}

LoadOutcome LoadHarness::Run(Loader loader, const std::string& name, const std::function<void()>& before) {
    LoadOutcome out;
    Text<255> listed(name.c_str());
    while (listed.len < 12) listed.Append(' ');
    // Called inside the program, and only after a loader returns. If the load ends the program
    // instead, loaded stays false and the blocks stay empty.
    auto record = [&] {
        out.loaded = true;
        out.line_count = LineCount;
        out.cursor = Cursor;
        for (int b = 1; b <= 4; ++b) out.blocks[b].assign(LineStore[b], LineStore[b] + StoreBlockSize);
        // Row 24 has index 23, so 23 * 80 cells of two bytes give offset 3680 for the character
        // and 3681 for its attribute.
        const uint16_t spinner = (23 * 80) * 2;
        out.spinner_char = ReadByte(0xB800, spinner);
        out.spinner_attr = ReadByte(0xB800, spinner + 1);
        out.console_column = CursorColumn();
        out.console_row = CursorRow();
        out.console_attr = TextAttribute();
    };
    // Interrupt 0x21 is DOS, with the function number in the high byte of the value: 0x3D opens,
    // 0x3F reads, 0x3E closes.
    auto count = [&](const std::vector<TraceEntry>& trace) {
        for (const TraceEntry& e : trace) {
            if (e.kind != TraceEntry::Int || e.where != 0x21) continue;
            if (e.value >> 8 == 0x3D) ++out.dos_opens;
            if (e.value >> 8 == 0x3F) ++out.dos_reads;
            if (e.value >> 8 == 0x3E) ++out.dos_closes;
        }
    };
    out.exit_code = Program([&] {
        ConsoleStart();
        AllocStore();
        SetTextBackground(1);
        SetTextColor(7);
        MoveCursor(1, 24);
        for (int c = 0; c < 80; ++c) WriteChar(' ');
        // Runs ahead of TraceStart, so the DOS calls of earlier loads stay out of the counts.
        if (before) before();
        TraceStart();
        try {
            switch (loader) {
                case Loader::Ansi:
                    LoadAnsi(listed);
                    break;
                case Loader::Pcb:
                    LoadPcb(listed);
                    break;
                case Loader::AnsiByteByByte:
                    LoadAnsiByteByByte(listed);
                    break;
                case Loader::PcbByteByByte:
                    LoadPcbByteByByte(listed);
                    break;
            }
        } catch (const ProgramEnd&) {
            // The calls made up to the program's end still count; the rethrow then lets the end
            // travel on out of the program.
            count(TraceStop());
            throw;
        }
        count(TraceStop());
        record();
    });
    return out;
}

LoadOutcome LoadHarness::Load(Loader loader, const std::string& bytes) {
    const bool ansi = loader == Loader::Ansi || loader == Loader::AnsiByteByByte;
    const std::string name = ansi ? "DOC.ANS" : "DOC.PCB";
    Write(name, bytes);
    return Run(loader, name);
}
