// tarnview-run as a user calls it: its arguments, its script errors, and a
// whole run from power-on to the sign-off with every dump.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/program_run.h"

namespace fs = std::filesystem;

namespace {

// Each test starts the built runner as a separate process and judges it only from outside: exit
// code, the two output streams and the files it leaves. The fixture gives every test its own
// temporary directory holding one small ANSI file under root/art. Run stores the script there and
// feeds it in as standard input, so a "-" argument means that script. The shell changes into the
// directory first, so the relative dump names in the scripts land there, where the tests read them
// back and TearDown deletes them.
const fs::path kRunner = fs::path(TARN_BINARY_DIR) / "tarnview-run";

using namespace program_run;

class Runner : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does, with dir_ empty.
        if (!fs::exists(kRunner)) GTEST_SKIP() << "tarnview-run is not built";
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/tarn-runner-XXXXXX";
        dir_ = mkdtemp(tmpl);
        fs::create_directories(dir_ / "root" / "art");
        std::ofstream(dir_ / "root" / "art" / "HELLO.ANS", std::ios::binary) << "\x1b[1;33mHello\x1b[0m\r\n";
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs the runner in the temporary directory with a script given on
    // standard input.
    Outcome Run(const std::string& args, const std::string& script) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before the shell opens it.
        std::ofstream(dir_ / "script.txt") << script;
        // Only the runner's path is quoted. The shell splits args into words, so one string can
        // carry several arguments, but a path within it must hold no spaces.
        return RunIn(dir_, "'" + kRunner.string() + "' " + args + " < script.txt");
    }

    fs::path dir_;
};

TEST_F(Runner, ScriptErrorNamesItsLineAndRunsNothing) {
    const Outcome o = Run("-", "shot first.png\nframes 2\ntap Escape\nms 10\n");
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("<stdin>:3: unknown key 'Escape'"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(dir_ / "first.png")) << "nothing ran";
    EXPECT_EQ(o.out, "");
}

TEST_F(Runner, BadArgumentsExitWithTwo) {
    const std::string root = (dir_ / "root").string();
    fs::create_directory(dir_ / "scripts");
    // Opening a fifo for reading blocks while it has no writer, so a runner that simply opened it
    // would hang here instead of failing.
    mkfifo((dir_ / "fifo").c_str(), 0600);
    const struct {
        std::string args;
        std::string says;
    } cases[] = {
        {"", "tarnview-run: no script given\nusage: tarnview-run [--ice] [--root DIR] [--start DIR] SCRIPT\n"},
        {"--root", "tarnview-run: option '--root' needs DIR\nusage: "},
        {"--root " + root + "/nowhere -", "tarnview-run: --root " + root + "/nowhere: not a directory\n"},
        {"--start " + root + "/nowhere -", "tarnview-run: --start " + root + "/nowhere: No such file or directory\n"},
        {"--root " + root + "/art --start " + root + " -", "is not inside the root"},
        {"--root " + root + " --start /tmp -", "is not inside the root"},
        {"--root " + root + " --start " + root + " missing.txt",
         "tarnview-run: cannot read the script missing.txt: No such file or directory\n"},
        {"scripts", "tarnview-run: cannot read the script scripts: not a regular file\n"},
        {"fifo", "tarnview-run: cannot read the script fifo: not a regular file\n"},
        {"--root " + root + " - extra", "tarnview-run: unexpected argument 'extra'\nusage: "},
        {"--verbose -", "tarnview-run: unknown option '--verbose'\nusage: "},
        {"--ice=yes -", "tarnview-run: option '--ice' takes no value\nusage: "},
    };
    for (const auto& c : cases) {
        // The script is valid, so an exit code of 2 can only come from the arguments.
        const Outcome o = Run(c.args, "ms 1\n");
        EXPECT_EQ(o.code, 2) << c.args;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.args << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args << ": nothing ran";
    }
}

TEST_F(Runner, HelpAndVersionGoToStandardOutput) {
    Outcome o = Run("--help", "");
    EXPECT_EQ(o.code, 0);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(o.out.rfind("usage: tarnview-run [--ice] [--root DIR] [--start DIR] SCRIPT\n", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("shot FILE.png"), std::string::npos);
    EXPECT_EQ(o.err, "");
    o = Run("--version", "");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "tarnview-run (Tarnwick ANSI Viewer) 1.1\n");
}

// A dump that cannot be written ends the run there with its line named and
// exit 2; the program is ended first (its final screen is printed), and
// nothing after the failed line runs. None of these may block.
TEST_F(Runner, ADumpThatCannotBeWrittenEndsTheRunWithTwo) {
    const std::string root = (dir_ / "root").string();
    fs::create_directory(dir_ / "taken");
    // With no reader, a plain open of this fifo for writing would block as well.
    mkfifo((dir_ / "fifo.bin").c_str(), 0600);
    const struct {
        std::string command;
        std::string says;
    } cases[] = {
        {"shot nowhere/a.png", "shot nowhere/a.png: No such file or directory"},
        {"shot taken", "shot taken: not a regular file"},
        {"screen fifo.bin", "screen fifo.bin: not a regular file"},
        {"vram /dev/null", "vram /dev/null: not a regular file"},
        {"store taken", "store taken: not a regular file"},
    };
    for (const auto& c : cases) {
        const Outcome o = Run("--root " + root + " --start " + root + "/art -",
                              "frames 5\n" + c.command + "\nshot after.png\ntap Esc\nms 5000\n");
        EXPECT_EQ(o.code, 2) << c.command;
        EXPECT_EQ(o.err, "tarnview-run: <stdin>:2: " + c.says + "\n") << c.command;
        EXPECT_NE(o.out.find("HELLO.ANS"), std::string::npos) << c.command << ": the browser's final screen";
        EXPECT_FALSE(fs::exists(dir_ / "after.png")) << c.command;
    }
    // An existing regular file is written over from its start.
    std::ofstream(dir_ / "old.bin") << std::string(10000, 'x');
    const Outcome o = Run("--root " + root + " -", "frames 2\nscreen old.bin\n");
    EXPECT_EQ(o.code, 255) << o.err;
    // 80 x 25 cells of 2 bytes make 4000; without truncation the file would keep its old 10000.
    EXPECT_EQ(ReadAll(dir_ / "old.bin").size(), 4000u);
}

TEST_F(Runner, WholeRunWritesEveryDumpAndPrintsTheFinalScreen) {
    const std::string root = (dir_ / "root").string();
    const Outcome o = Run("--root " + root + " --start " + root + "/art -",
                          "frames 10\n"
                          "shot browser.png\n"
                          "screen screen.bin\n"
                          "store store.bin\n"
                          "vram vram.bin\n"
                          "tap Esc\n"
                          "ms 5000\n");
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(ReadAll(dir_ / "screen.bin").size(), 4000u);
    // Four planes of 64 KiB, 262144 bytes in all.
    EXPECT_EQ(ReadAll(dir_ / "vram.bin").size(), 4u * 65536);
    const std::string store = ReadAll(dir_ / "store.bin");
    // A 2-byte line count, then 1000 lines of 80 cells at 2 bytes each: 160002 bytes.
    ASSERT_EQ(store.size(), 2u + 1000 * 160);
    EXPECT_EQ(store.substr(0, 2), std::string(2, '\0')) << "nothing loaded yet";
    const std::string png = ReadAll(dir_ / "browser.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The 8-byte signature and the IHDR chunk's length and type fill bytes 0-15, so width and
    // height follow as big-endian words: 02D0h is 720, 0190h is 400. The explicit length keeps the
    // zero bytes in the expected string.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\xd0\0\0\x01\x90", 8)) << "720 x 400";
    // The sign-off lines stay readable after the run, as UTF-8 without colour
    // when standard output is not a terminal.
    EXPECT_EQ(o.out.rfind("\xe2\x96\xa0 ", 0), 0u) << o.out;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
}

TEST_F(Runner, LoadedDocumentInTheStoreDump) {
    // One Esc ends a run from the browser; this script opens a file, so it needs a second one to
    // get out.
    const std::string root = (dir_ / "root").string();
    // Down from the directory row to the file, open it, and dump the store
    // while it is shown.
    const Outcome o = Run("--root " + root + " --start " + root + "/art -",
                          "frames 5\n"
                          "store before.bin\n"
                          "tap End\n"
                          "frames 2\n"
                          "tap Enter\n"
                          "frames 30\n"
                          "store store.bin\n"
                          "tap Esc\nframes 5\ntap Esc\nms 5000\n");
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string store = ReadAll(dir_ / "store.bin");
    // This must stop the test on a short file, since the count bytes are indexed directly below.
    ASSERT_EQ(store.size(), 2u + 1000 * 160);
    // One line loaded; the text viewer raises LineCount to a screenful.
    EXPECT_EQ(static_cast<uint8_t>(store[0]) | static_cast<uint8_t>(store[1]) << 8, 25);
    // Cells start after the count, character first and then attribute. The file's 1;33 is bold
    // yellow, which becomes 0Eh.
    EXPECT_EQ(store.substr(2, 2), "H\x0e");
    // The "o" of Hello is in column 4, so its cell lies 4 x 2 = 8 bytes after the first.
    EXPECT_EQ(store.substr(2 + 8, 2), "o\x0e");
}

}  // namespace
