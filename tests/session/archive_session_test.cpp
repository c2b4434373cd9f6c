// A whole run through an art pack: the browser lists a ZIP among the
// directories, goes into it, shows its members with their SAUCE columns,
// views one in text mode, leaves it with ".." and ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "browser/browser_screen.h"
#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "main/main_program.h"
#include "platform/archive_fixture.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"
#include "session/session_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace session_test;

// Plays one complete session on a headless host, from the directory listing into a ZIP, through
// the viewer and out again. The fixture builds a temporary drive holding the pack and points the
// global settings at it. The test first queues key taps, waits and At checks on the host; they
// take effect only when RunPc runs RunMain at the end. Each cursor move is counted from where the
// previous step left the cursor, so the order of steps matters.
constexpr uint16_t kEsc = 0x01, kEnter = 0x1C, kDown = 0xE050, kUp = 0xE048;

class ArchiveSession : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarn-session-XXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directory(root_ / "ART");
        // The first name is too long for 8.3 and has a space, which gives HELLOW~1.ANS. The folder
        // has no entry of its own in this list, yet EXTRA must be shown.
        const std::string pack = archive_test::Make({
            {"Hello World.ans", "\x1b[1;33mHello\x1b[0m packed art\r\n\x1a" + SauceRecord("Packed title", "Pat Packer")},
            {"NOTE.TXT", "plain text\r\n"},
            {"extra/INFO.TXT", "info\r\n"},
        });
        std::ofstream(root_ / "ART" / "pack1996.zip", std::ios::binary) << pack;
        // The settings are shared by the whole process; without the restore in TearDown, later
        // tests would start in a directory that has been removed.
        saved_ = Settings();
        Settings().drive_root = root_.string();
        Settings().start_dir = (root_ / "ART").string();
    }
    void TearDown() override {
        Settings() = saved_;
        fs::remove_all(root_);
    }
    // ART:          [-C-], ., .., PACK1996.ZIP
    // PACK1996.ZIP: [-C-], ., .., EXTRA, HELLOW~1.ANS, NOTE.TXT
    static constexpr int kRowPack = 14, kRowDotDot = 13, kRowHello = 15;

    fs::path root_;
    PcSettings saved_;
};

TEST_F(ArchiveSession, EntersAPackViewsAMemberAndLeavesWithDotDot) {
    HeadlessHost host;
    host.Frames(2);
    host.At([] {
        EXPECT_EQ(ScreenRow(kRowPack).substr(9, 12), "PACK1996.ZIP");
        EXPECT_EQ(Trimmed(ScreenRow(kRowPack).substr(31, 16)), "Directory");
    });
    // The list begins at screen row 11, so the pack on row 14 takes 3 taps.
    for (int i = 0; i < kRowPack - 11; ++i) host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(3);
    host.At([] {
        EXPECT_EQ(CurrentDosDir(), "ART\\PACK1996.ZIP");
        EXPECT_EQ(Trimmed(ScreenRow(1)).find("C:\\ART\\PACK1996.ZIP"), 30u) << ScreenRow(1);
        EXPECT_EQ(Trimmed(ScreenRow(14).substr(9, 12)), "EXTRA");
        EXPECT_EQ(ScreenRow(kRowHello).substr(9, 12), "HELLOW~1.ANS");
        EXPECT_EQ(Trimmed(ScreenRow(kRowHello).substr(31, 16)), "Packed title");
        EXPECT_EQ(Trimmed(ScreenRow(kRowHello).substr(53, 14)), "Pat Packer") << ScreenRow(kRowHello);
        EXPECT_EQ(Trimmed(ScreenRow(16).substr(9, 12)), "NOTE.TXT");
        EXPECT_EQ(ListCursor, 1);
    });
    for (int i = 0; i < kRowHello - 11; ++i) host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(3);
    host.At([] {
        EXPECT_EQ(Vga().mode, 0x03);
        EXPECT_EQ(Trimmed(ScreenRow(1)), "Hello packed art");
        // Offset 1 is the attribute of the top left cell: 1;33 is bright plus brown, 8 + 6 = 14.
        EXPECT_EQ(ReadByte(0xB800, 1), 14);
        EXPECT_TRUE(TextEqual(Selection, "HELLOW~1.ANS"));
    });
    host.Tap(kEsc);
    host.Frames(3);
    // The cursor is still on the viewed member after Esc, so ".." is 15 - 13 = 2 rows up.
    for (int i = 0; i < kRowHello - kRowDotDot; ++i) host.Tap(kUp);
    host.Tap(kEnter);
    host.Frames(3);
    host.At([] {
        EXPECT_EQ(CurrentDosDir(), "ART");
        EXPECT_EQ(ScreenRow(kRowPack).substr(9, 12), "PACK1996.ZIP");
    });
    host.Tap(kEsc);
    host.Ms(4000);
    // Esc in the browser ends the program with 0.
    EXPECT_EQ(RunPc(host, RunMain), 0);
    EXPECT_EQ(ScreenRow(1).substr(0, 29), "\xfe Tarnwick ANSI Viewer v. 1.1");
}

}  // namespace
