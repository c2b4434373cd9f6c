// Command lines: a table of a viewer's command lines and what each gives
// (the machine's root, start directory and iCE setting, the exit code, the
// lines printed), then the three built programs' answers to the lines every
// one of them shares.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/program_run.h"
#include "platform/host_interface.h"

namespace fs = std::filesystem;

namespace {

const CommandSyntax kViewer = ViewerSyntax("viewer", "Views art.", "");
// The one usage line, expected whole after each bad option or surplus argument and as the start of
// the help.
const char kUsage[] = "usage: viewer [--ice] [--root DIR] [DIR | FILE]\n";

// Gives each test its own small tree: root/art with X.ANS and a link, and root/other with the
// link's target. The tests change the process-wide Settings(), so these are saved before and put
// back after.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarn-cmdline-XXXXXX";
        // The cases compare paths as strings, so the base is made canonical first; with a symbolic
        // link in the temporary path, the same directory could have two spellings.
        dir_ = fs::canonical(mkdtemp(tmpl));
        fs::create_directories(dir_ / "root" / "art");
        fs::create_directories(dir_ / "root" / "other");
        std::ofstream(dir_ / "root" / "art" / "X.ANS") << "x";
        std::ofstream(dir_ / "root" / "other" / "Y.ANS") << "y";
        // The link and its target lie in different directories, so the start directory shows
        // whether the link's own place was used or the target's.
        fs::create_symlink(dir_ / "root" / "other" / "Y.ANS", dir_ / "root" / "art" / "LINK.ANS");
        saved_ = Settings();
    }
    void TearDown() override {
        Settings() = saved_;
        fs::remove_all(dir_);
    }
    fs::path dir_;
    PcSettings saved_;
};

// Each row goes through parsing and, if that says to run, through ApplyMachineOptions, all within
// this process. A row states the exit code, the printed text and, for a line that runs, the
// settings it must leave.
TEST_F(CommandLineTest, ViewerLinesAndWhatTheyGive) {
    const std::string root = (dir_ / "root").string(), art = root + "/art";
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out, err;
        std::string root, start;  // the machine's, when the program runs
        bool ice = false;
    };
    // Rows that stop with a code leave root and start empty, as these are not compared then. After
    // "--" a word is an operand even if it looks like an option, so "--ice" there is looked up as
    // a file. "--help" answers before the unknown option behind it is reported.
    const Case cases[] = {
        {{}, kRunProgram, "", "", "/", ""},
        {{"--ice"}, kRunProgram, "", "", "/", "", true},
        {{art}, kRunProgram, "", "", "/", art},
        {{art + "/X.ANS"}, kRunProgram, "", "", "/", art},
        // A link opens in the directory that holds the link.
        {{art + "/LINK.ANS"}, kRunProgram, "", "", "/", art},
        {{art + "/../art/./"}, kRunProgram, "", "", "/", art},
        {{"--root", root, art + "/X.ANS", "--ice"}, kRunProgram, "", "", root, art, true},
        {{"--root=" + root, "--", art}, kRunProgram, "", "", root, art},
        {{"--root", root}, kRunProgram, "", "", root, ""},
        {{"--help"}, 0, std::string(kUsage) + "Views art.\n", "", "", ""},
        {{"--help", "--bogus"}, 0, std::string(kUsage) + "Views art.\n", "", "", ""},
        {{"--version"}, 0, "viewer (Tarnwick ANSI Viewer) 1.1\n", "", "", ""},
        {{"--bogus"}, 2, "", "viewer: unknown option '--bogus'\n" + std::string(kUsage), "", ""},
        {{"-x", art}, 2, "", "viewer: unknown option '-x'\n" + std::string(kUsage), "", ""},
        {{"--ice=yes"}, 2, "", "viewer: option '--ice' takes no value\n" + std::string(kUsage), "", ""},
        {{"--version=2"}, 2, "", "viewer: option '--version' takes no value\n" + std::string(kUsage), "", ""},
        {{"--root"}, 2, "", "viewer: option '--root' needs DIR\n" + std::string(kUsage), "", ""},
        {{art, root}, 2, "", "viewer: unexpected argument '" + root + "'\n" + std::string(kUsage), "", ""},
        {{"--", "--ice"}, 2, "", "viewer: --ice: No such file or directory\n", "", ""},
        {{art + "/NONE.ANS"}, 2, "", "viewer: " + art + "/NONE.ANS: No such file or directory\n", "", ""},
        {{art + "/X.ANS/"}, 2, "", "viewer: " + art + "/X.ANS/: Not a directory\n", "", ""},
        {{""}, 2, "", "viewer: : No such file or directory\n", "", ""},
        {{"--root", art + "/X.ANS"}, 2, "", "viewer: --root " + art + "/X.ANS: not a directory\n", "", ""},
        {{"--root", root + "/none"}, 2, "", "viewer: --root " + root + "/none: not a directory\n", "", ""},
        {{"--root", art, root + "/other"}, 2, "",
         "viewer: start directory " + root + "/other is not inside the root " + art + "\n", "", ""},
    };
    for (const Case& c : cases) {
        std::string line_text;
        for (const std::string& a : c.args) line_text += " '" + a + "'";
        SCOPED_TRACE(line_text);
        // Every row starts from default settings, so a root or start directory set by one row
        // can't make the next one pass.
        Settings() = PcSettings();
        Settings().ice_colours = !c.ice;  // every run sets it
        // The pointers refer to the strings inside the case, which outlive both calls. The first
        // entry stands for the program's name, as in main.
        std::vector<const char*> argv = {"viewer"};
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        CommandLine line;
        int code = ParseCommandLine(kViewer, static_cast<int>(argv.size()), argv.data(), line);
        // Only a line that parsed goes on to the machine options, whose own code then replaces the
        // parser's. This is where a missing file or a bad root turns into 2.
        if (code == kRunProgram) code = ApplyMachineOptions(kViewer, line, FirstOperand(line));
        // Pushes text still held in the C buffers into the capture before it is read back.
        std::fflush(stdout);
        std::fflush(stderr);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code);
        // Standard output is compared only as far as the expected text goes, so the help may print
        // more after its first two lines. Standard error below must match in full.
        EXPECT_EQ(out.substr(0, c.out.size()), c.out);
        // An empty expectation would match any output as a prefix, so silence is checked on its
        // own.
        if (c.out.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(err, c.err);
        if (code != kRunProgram) continue;
        EXPECT_EQ(Settings().drive_root, c.root);
        EXPECT_EQ(Settings().start_dir, c.start);
        EXPECT_EQ(Settings().ice_colours, c.ice);
    }
}

using namespace program_run;

// The built programs, with no terminal and no display: a line that passes
// reaches the point where each needs one (the runner runs its script).
TEST_F(CommandLineTest, EveryProgramAnswersTheSharedLines) {
    const std::string art = (dir_ / "root" / "art").string();
    // The script lies beside root, not in it. The runner must still accept it together with
    // "--root", so its operand is not held to the root as a start directory is.
    std::ofstream(dir_ / "script.txt") << "tap Esc\nms 4000\n";
    // The operand is one the program accepts, and runs_with is the exit code once the command line
    // has passed: 1 where a window or terminal is then lacking, 0 for the runner. A refused line
    // gives 2, which keeps the two failures apart.
    struct Program {
        const char* name;
        std::string operand;  // one that runs
        int runs_with;
        const char* runs_says;  // the start of standard error then
    };
    const Program programs[] = {
        {"tarnview", art, 1, "tarnview: no window can be opened"},
        {"tarnview-tty", art + "/X.ANS", 1, "tarnview-tty: standard input and output must be a terminal\n"},
        {"tarnview-run", (dir_ / "script.txt").string(), 0, ""},
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const fs::path binary = fs::path(TARN_BINARY_DIR) / p.name;
        if (!fs::exists(binary)) continue;  // the window needs SDL2
        // Clearing the display variables and reading from /dev/null makes the outcome the same on
        // a desktop and on a machine without one. The arguments reach the command unquoted, so
        // they may hold several words, but no path in them may contain a blank.
        auto run = [&](const std::string& args) {
            return RunIn(dir_, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 '" +
                                   binary.string() + "' " + args + " < /dev/null");
        };
        const std::string name = p.name;
        Outcome o = run("--help");
        EXPECT_EQ(o.code, 0);
        // rfind with position 0 can match only at the start, so a result of 0 means the text
        // begins with this.
        EXPECT_EQ(o.out.rfind("usage: " + name + " [--ice] [--root DIR] ", 0), 0u) << o.out;
        EXPECT_EQ(o.err, "");
        o = run("--version");
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(o.out, name + " (Tarnwick ANSI Viewer) 1.1\n");
        o = run("--colour " + p.operand);
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.err.rfind(name + ": unknown option '--colour'\nusage: " + name + " [--ice]", 0), 0u) << o.err;
        // Two line ends mean the message and one usage line, with nothing after them.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 2) << o.err;
        EXPECT_EQ(o.out, "");
        // The operand is good here, so the refusal can come only from the root, which names a
        // file.
        o = run("--root " + art + "/X.ANS " + p.operand);
        EXPECT_EQ(o.code, 2);
        EXPECT_EQ(o.err, name + ": --root " + art + "/X.ANS: not a directory\n");
        o = run("--ice --root " + (dir_ / "root").string() + " " + p.operand);
        EXPECT_EQ(o.code, p.runs_with) << o.err;
        EXPECT_EQ(o.err.rfind(p.runs_says, 0), 0u) << o.err;
        // An empty runs_says matches any text above, so for the runner this count is what catches
        // an error message: no line end at all, against exactly one for the others.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), p.runs_says[0] != '\0' ? 1 : 0) << o.err;
    }
}

}  // namespace
