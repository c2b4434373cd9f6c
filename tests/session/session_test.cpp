// Whole runs of the program on the headless host: start, browse, load, view,
// back, change directory, quit; each run from power-on on a fixture directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/line_store.h"
#include "host/headless/headless_host.h"
#include "main/main_program.h"
#include "platform/host_interface.h"
#include "platform/pc.h"
#include "platform/vga_state.h"
#include "session/session_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace session_test;

// Key codes as a 101-key keyboard sends them (grey keys with E0).
constexpr uint16_t kEsc = 0x01, kEnter = 0x1C, kDown = 0xE050, kEnd = 0xE04F;

// Binary mode keeps CR LF pairs and the 1Ah byte exactly as given. The temporary stream closes at
// the end of the statement, so the file is complete on return.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

class Session : public ::testing::Test {
protected:
    // Builds the fixture tree in a directory of its own, then points the drive root and start
    // directory at it. This must happen before RunPc.
    void SetUp() override {
        char tmpl[] = "/tmp/tarn-session-XXXXXX";
        // mkdtemp writes the generated name over the X's, so it needs a writable array, not a
        // string literal.
        root_ = mkdtemp(tmpl);
        fs::create_directory(root_ / "ART");
        fs::create_directory(root_ / "ART" / "SUB");
        // The 128-byte SAUCE record has to be the last thing in the file, after the 1Ah that ends
        // the text.
        WriteFile(root_ / "ART" / "HELLO.ANS",
                  "\x1b[1;33mHello\x1b[0m art\r\n" + std::string("\x1a") + SauceRecord("Hello title", "Ann Author"));
        WriteFile(root_ / "ART" / "CODES.PCB", "@X1EYellow on blue\r\n");
        WriteFile(root_ / "ART" / "NOTE.TXT", "plain text\r\n");
        std::string tall;
        // 1200 lines, so that the cut to 1000 has something to remove.
        for (int i = 1; i <= 1200; ++i) tall += "line " + std::to_string(i) + "\r\n";
        WriteFile(root_ / "ART" / "TALL.ASC", tall);
        // Copied before the two changes below, so that TearDown puts back the values from before
        // this test.
        saved_ = Settings();
        Settings().drive_root = root_.string();
        Settings().start_dir = (root_ / "ART").string();
    }
    void TearDown() override {
        Settings() = saved_;
        fs::remove_all(root_);
    }
    // Listing of ART: [-C-], ., .., SUB, CODES.PCB, HELLO.ANS, NOTE.TXT, TALL.ASC.
    static constexpr int kRowSub = 14, kRowCodes = 15, kRowHello = 16, kRowTall = 18;

    fs::path root_;
    PcSettings saved_;
};

TEST_F(Session, EscInTheFirstScreenSignsOff) {
    // The host calls only queue a script; RunPc plays it. Code inside At therefore runs in the
    // middle of the program, code after RunPc on the screen it left behind.
    HeadlessHost host;
    host.Frames(2);
    host.At([] { EXPECT_EQ(Trimmed(ScreenRow(1)).find("C:\\ART"), 36u) << ScreenRow(1); });
    host.Tap(kEsc);
    // Leaves time for the sign-off to finish. If the script ran out first, RunPc would return 255
    // instead of 0.
    host.Ms(4000);
    int code = RunPc(host, RunMain);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ScreenRow(1).substr(0, 29), "\xfe Tarnwick ANSI Viewer v. 1.1");
    EXPECT_EQ(ScreenAttr(1, 1), 0x08);
    EXPECT_EQ(Trimmed(ScreenRow(2)), "\xfe made in Tarnwick, 2026");
    EXPECT_EQ(Trimmed(ScreenRow(3)), "");
}

TEST_F(Session, WindowsLineOnlyUnderWindows) {
    Settings().windows_answer = 3;
    HeadlessHost host;
    host.Frames(2);
    host.Tap(kEsc);
    host.Ms(4000);
    EXPECT_EQ(RunPc(host, RunMain), 0);
    // The Windows line takes row 2, where the plain run above has its "made in" line.
    EXPECT_EQ(ScreenRow(2).substr(0, 18), "\xfe Windows Suxx :( ");
}

TEST_F(Session, OpensAFileAndComesBackToTheSameEntry) {
    HeadlessHost host;
    host.Frames(2);
    // Entry 1 stands on row 11 and starts highlighted, so row 16 is entry 6 and takes 5 Downs.
    for (int i = 0; i < kRowHello - 11; ++i) host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(3);
    host.At([] {
        EXPECT_EQ(Vga().mode, 0x03);
        EXPECT_EQ(ScreenRow(1).substr(0, 9), "Hello art");
        // ESC[1;33m is bright yellow on black, attribute 14.
        EXPECT_EQ(ScreenAttr(1, 1), 14);
        // The file has one line of text, yet the count is a full screen of 25.
        EXPECT_EQ(LineCount, 25);
        EXPECT_TRUE(TextEqual(Selection, "HELLO.ANS   "));
    });
    host.Tap(kEsc);
    host.Frames(3);
    host.At([] {
        // Same entry highlighted; the listing was not read again, so no
        // directory line stands on row 1.
        EXPECT_EQ(ScreenRow(kRowHello).substr(9, 12), "HELLO.ANS   ");
        // ScreenAttr counts columns from 1 and substr from 0: column 10 here is offset 9 above.
        EXPECT_EQ(ScreenAttr(kRowHello, 10), 13);
        EXPECT_EQ(ScreenRow(kRowHello).substr(31, 11), "Hello title");
        EXPECT_EQ(Trimmed(ScreenRow(1)), "");
        EXPECT_EQ(ListCursor, kRowHello - 10);
    });
    host.Tap(kEsc);
    host.Ms(4000);
    EXPECT_EQ(RunPc(host, RunMain), 0);
}

TEST_F(Session, PcbGoesToTheColourCodeLoaderInEveryMode) {
    for (int mode = 1; mode <= 3; ++mode) {
        HeadlessHost host;
        host.Frames(2);
        // The browser starts in mode 1 and each + moves one mode on, so mode 3 takes two.
        for (int m = 1; m < mode; ++m) host.Type("+");
        for (int i = 0; i < kRowCodes - 11; ++i) host.Tap(kDown);
        host.Tap(kEnter);
        host.Frames(3);
        host.At([mode] {
            EXPECT_EQ(Vga().mode, mode == 1 ? 0x03 : mode == 2 ? 0x13 : 0x12);
            // A stored line alternates character and attribute. A 'Y' first, with 1Eh beside it,
            // shows that @X1E was taken as a colour and not kept as text.
            const uint8_t* line = StoreLine(0);
            EXPECT_EQ(line[0], 'Y');
            EXPECT_EQ(line[1], 0x1E);
        });
        host.Tap(kEsc);
        host.Frames(3);
        host.At([] { EXPECT_EQ(Vga().mode, 0x03); });
        host.Tap(kEsc);
        host.Ms(4000);
        EXPECT_EQ(RunPc(host, RunMain), 0) << "mode " << mode;
    }
}

// The views look at the key-down table once a frame: a tapped Esc, at any
// moment of a frame, is seen once and returns to the browser.
TEST_F(Session, ATappedEscInEveryViewAtAnyPhaseReturnsToTheBrowser) {
    for (int mode = 1; mode <= 3; ++mode) {
        // At 60 Hz a frame lasts about 16.7 ms, so offsets 0 to 16 ms step through a whole one.
        for (int phase = 0; phase < 17; ++phase) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << phase << " ms into the view");
            HeadlessHost host;
            host.Frames(2);
            for (int m = 1; m < mode; ++m) host.Type("+");
            for (int i = 0; i < kRowHello - 11; ++i) host.Tap(kDown);
            host.Tap(kEnter);
            host.Frames(3);
            host.Ms(phase);
            host.Tap(kEsc);
            host.Frames(3);
            bool back = false;
            // Only recorded here and checked after the run. A missed Esc would leave the view up,
            // and back would stay false.
            host.At([&back] { back = Vga().mode == 0x03 && ScreenRow(kRowHello).substr(9, 9) == "HELLO.ANS"; });
            host.Tap(kEsc);
            host.Ms(4000);
            EXPECT_EQ(RunPc(host, RunMain), 0);
            EXPECT_TRUE(back);
        }
    }
}

TEST_F(Session, LongDocumentsAreCutTo1000LinesInEveryMode) {
    for (int mode = 1; mode <= 3; ++mode) {
        HeadlessHost host;
        host.Frames(2);
        for (int m = 1; m < mode; ++m) host.Type("+");
        for (int i = 0; i < kRowTall - 11; ++i) host.Tap(kDown);
        host.Tap(kEnter);
        host.Frames(2);
        host.Tap(kEnd);
        host.Frames(3);
        host.At([mode] {
            EXPECT_EQ(LineCount, 1000) << "mode " << mode;
            // Only mode 1 shows the document in text memory, where ScreenRow can read it.
            if (mode == 1) {
                EXPECT_EQ(Trimmed(ScreenRow(25)), "line 1000");
            }
        });
        host.Tap(kEsc);
        host.Frames(2);
        host.Tap(kEsc);
        host.Ms(4000);
        EXPECT_EQ(RunPc(host, RunMain), 0);
    }
}

TEST_F(Session, DirectoryChangesRebuildTheListingAndStartDirComesBack) {
    HeadlessHost host;
    host.Frames(2);
    for (int i = 0; i < kRowSub - 11; ++i) host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(3);
    host.At([] {
        EXPECT_EQ(Trimmed(ScreenRow(1)).find("C:\\ART\\SUB"), 34u);
        EXPECT_EQ(ListCursor, 1);
        // DOS gives the directory without drive or leading backslash, so the root reads as an
        // empty string.
        EXPECT_EQ(CurrentDosDir(), "ART\\SUB");
    });
    // Up to the root through "..", twice.
    host.Tap(kDown);
    // A new listing starts on entry 1, the drive, followed by . and .., so two Downs reach the
    // parent.
    host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(2);
    host.Tap(kDown);
    host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(3);
    host.At([] {
        EXPECT_EQ(CurrentDosDir(), "");
        EXPECT_EQ(Trimmed(ScreenRow(1)).substr(38), "C:\\");
    });
    host.Tap(kEsc);
    host.Ms(4000);
    EXPECT_EQ(RunPc(host, RunMain), 0);
    // The program went to the root, so ART here means it changed back to its start directory
    // before ending.
    EXPECT_EQ(CurrentDosDir(), "ART");
}

TEST_F(Session, EnterOnTheDriveSelectsItAndKeepsItsDirectory) {
    HeadlessHost host;
    host.Frames(2);
    for (int i = 0; i < kRowSub - 11; ++i) host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(2);
    // No Down is needed, because entering SUB put the cursor back on entry 1.
    host.Tap(kEnter);  // [-C-], the first entry
    host.Frames(3);
    host.At([] {
        EXPECT_EQ(CurrentDosDir(), "ART\\SUB");
        EXPECT_EQ(Trimmed(ScreenRow(1)).find("C:\\ART\\SUB"), 34u);
        EXPECT_EQ(ListCursor, 1);
        EXPECT_EQ(ScreenAttr(11, 10), 13);
    });
    host.Tap(kEsc);
    host.Ms(4000);
    EXPECT_EQ(RunPc(host, RunMain), 0);
}

TEST_F(Session, AFileGoneBeforeItIsOpenedEndsWithItsError) {
    HeadlessHost host;
    host.Frames(2);
    for (int i = 0; i < kRowHello - 11; ++i) host.Tap(kDown);
    // Runs after the listing was read, so the entry can still be chosen although its file is gone.
    host.At([this] { fs::remove(root_ / "ART" / "HELLO.ANS"); });
    host.Tap(kEnter);
    host.Frames(3);
    // The program ends by itself, without an Esc, and its exit code equals DOS error 2, file not
    // found.
    EXPECT_EQ(RunPc(host, RunMain), 2);
}

TEST_F(Session, StartDirGoneAtTheEndIsAnIoErrorAfterTheSignOff) {
    HeadlessHost host;
    host.Frames(2);
    for (int i = 0; i < kRowSub - 11; ++i) host.Tap(kDown);
    host.Tap(kEnter);
    host.Frames(2);
    host.At([this] {
        // The program is in SUB at this point. Renaming its parent leaves C:\ART, the directory to
        // return to, without a match on disk.
        fs::rename(root_ / "ART", root_ / "MOVED");
    });
    host.Tap(kEsc);
    host.Ms(4000);
    EXPECT_EQ(RunPc(host, RunMain), 3);
    // The sign-off is on screen despite exit code 3, so it was written before the change back
    // failed.
    EXPECT_EQ(ScreenRow(1).substr(0, 29), "\xfe Tarnwick ANSI Viewer v. 1.1");
}

TEST_F(Session, AScriptThatEndsWhileTheProgramRunsClosesIt) {
    HeadlessHost host;
    // No key is sent, so the browser is still waiting when the script runs out.
    host.Frames(5);
    EXPECT_EQ(RunPc(host, RunMain), 255);
}

}  // namespace
