// The main program's own rules: the loader chosen by the extension, and what it
// asks of the machine before the first browser screen and around a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "main/main_program.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/trace.h"

namespace fs = std::filesystem;

namespace {

TEST(ExtensionOf, CutsTheThreeCharactersAfterTheFirstDot) {
    struct Case {
        const char* name;
        const char* ext;
    } cases[] = {
        {"ART.PCB     ", "PCB"}, {"ART.PCX     ", "PCX"}, {"ART.ANS     ", "ANS"}, {"A.PC        ", "PC "},
        {"README      ", "REA"}, {"PCB", "PCB"},          {"ART.", ""},             {"A.B.PCB", "B.P"},
        {"X.pcb", "pcb"},        {"", ""},
    };
    for (const Case& c : cases) {
        const Text<3> ext = ExtensionOf(Text<255>(c.name));
        EXPECT_TRUE(TextEqual(ext, c.ext)) << '"' << c.name << '"';
    }
}

class MainRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarn-main-XXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directory(root_ / "SUB");
        // The same bytes as a PCB file and as a PCX file: only PCB reads codes.
        std::ofstream(root_ / "CODE.PCB", std::ios::binary) << "@X1EA";
        std::ofstream(root_ / "CODE.PCX", std::ios::binary) << "@X1EA";
        saved_ = Settings();
        Settings().drive_root = root_.string();
        Settings().start_dir = root_.string();
    }
    void TearDown() override {
        Settings() = saved_;
        fs::remove_all(root_);
    }
    fs::path root_;
    PcSettings saved_;
};

// Listing of the root: [-C-], SUB, CODE.PCB, CODE.PCX.
TEST_F(MainRun, OnlyThePcbExtensionGoesToTheColourCodeLoader) {
    std::vector<std::string> first_cells;
    HeadlessHost host;
    host.Frames(2);
    for (int down : {2, 1}) {
        for (int i = 0; i < down; ++i) host.Tap(0xE050);
        host.Tap(0x1C);
        host.Frames(3);
        host.At([&] {
            const uint8_t* line = StoreLine(0);
            first_cells.push_back(std::string(reinterpret_cast<const char*>(line), 2));
        });
        host.Tap(0x01);
        host.Frames(3);
    }
    host.Tap(0x01);
    host.Ms(4000);
    EXPECT_EQ(RunPc(host, RunMain), 0);
    EXPECT_EQ(first_cells, (std::vector<std::string>{"A\x1e", "@\x07"}));
}

// The program starts on the mode it finds, hides the cursor once per pass
// through the cycle, and a directory change does not hide it again.
TEST_F(MainRun, NoModeSetBeforeTheBrowserAndOneHideCursorPerPass) {
    std::vector<TraceEntry> before_browser, after_dir_change;
    HeadlessHost host;
    host.Frames(2);
    host.At([&] {
        before_browser = TraceStop();
        TraceStart();
    });
    host.Tap(0xE050);  // SUB
    host.Tap(0x1C);
    host.Frames(3);
    host.At([&] { after_dir_change = TraceStop(); });
    host.Tap(0x01);
    host.Ms(4000);
    EXPECT_EQ(RunPc(host,
                    [] {
                        TraceStart();
                        RunMain();
                    }),
              0);
    auto count = [](const std::vector<TraceEntry>& t, uint16_t ax) {
        return std::count_if(t.begin(), t.end(), [ax](const TraceEntry& e) {
            return e.kind == TraceEntry::Int && e.where == 0x10 && e.value == ax;
        });
    };
    auto mode_sets = [](const std::vector<TraceEntry>& t) {
        return std::count_if(t.begin(), t.end(), [](const TraceEntry& e) {
            return e.kind == TraceEntry::Int && e.where == 0x10 && (e.value >> 8) == 0x00;
        });
    };
    EXPECT_EQ(mode_sets(before_browser), 0);
    EXPECT_EQ(count(before_browser, 0x0100), 1);  // HideCursor, CX = FFFFh
    EXPECT_EQ(count(after_dir_change, 0x0100), 0);
    EXPECT_EQ(mode_sets(after_dir_change), 0);
}

}  // namespace
