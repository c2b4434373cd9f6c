// The runner's script language: what parses, which line an error names, and
// the dumps the commands write while a program runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/headless/script.h"
#include "platform/bios_font.h"
#include "platform/pc.h"
#include "platform/vga_state.h"

namespace fs = std::filesystem;

namespace {

// A parse error is recorded by EXPECT and does not stop the caller, so a test should check the
// size of the returned list before indexing into it.
std::vector<ScriptCommand> Parse(const std::string& text) {
    std::istringstream in(text);
    std::vector<ScriptCommand> commands;
    ScriptError error;
    EXPECT_TRUE(ParseScript(in, commands, error)) << "line " << error.line << ": " << error.message;
    return commands;
}

// Binary mode keeps every byte as dumped. A file that cannot be opened reads as an empty string,
// so the size checks also catch a dump that was never written.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ParseScript, ErrorsNameTheirLine) {
    struct Case {
        const char* script;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"jump 3\n", 1, "unknown command 'jump'"},
        {"frames 2\n\n# fine\nFrames 2\n", 4, "unknown command 'Frames'"},
        {"frames\n", 1, "frames needs a count"},
        {"frames -1\n", 1, "frames needs a count"},
        {"ms 1.5\n", 1, "ms needs a count"},
        {"ms 2147483648\n", 1, "ms needs a count"},
        {"frames 3 4\n", 1, "frames needs a count"},
        {"tap\n", 1, "tap needs a key name"},
        {"ms 1\npress Escape\n", 2, "unknown key 'Escape'"},
        {"release F1\n", 1, "unknown key 'F1'"},
        {"tap Enter Esc\n", 1, "unknown key 'Enter Esc'"},
        {"type\n", 1, "type needs a text"},
        {"type  # only a comment\n", 1, "type needs a text"},
        {"type caf\xc3\xa9\n", 1, "no key types the character 195"},
        {"type tab\there\n", 1, "no key types the character 9"},
        {"shot\n", 1, "shot needs a file name"},
        {"screen #x\n", 1, "screen needs a file name"},
        {"store\n", 1, "store needs a file name"},
        {"ms 1\nms 2\nms 3\nvram\n", 4, "vram needs a file name"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.script);
        std::vector<ScriptCommand> commands;
        ScriptError error;
        EXPECT_FALSE(ParseScript(in, commands, error)) << c.script;
        EXPECT_EQ(error.line, c.line) << c.script;
        // Searching backwards from position 0 can only match at the start, so the message must
        // begin with the expected words but may go on after them.
        EXPECT_EQ(error.message.rfind(c.says, 0), 0u) << c.script << " said: " << error.message;
    }
}

TEST(ParseScript, CommandsCommentsAndTexts) {
    // Fourteen lines give twelve commands: the comment line and the line holding only a carriage
    // return yield none.
    const std::vector<ScriptCommand> c = Parse(
        "# a whole-line comment\n"
        "frames 70   # comment after a blank\n"
        "\r\n"
        "   ms 0\r\n"
        "press LShift\n"
        "release lshift\n"
        "tap Plus\n"
        "tap KpMinus\n"
        "type Hello, World #1  \n"
        "type x#y\n"
        "shot out dir/a#b.png\n"
        "screen s.bin\n"
        "store t.bin\n"
        "vram v.bin\n");
    ASSERT_EQ(c.size(), 12u);
    EXPECT_EQ(c[0].kind, ScriptCommand::Frames);
    EXPECT_EQ(c[0].number, 70);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_EQ(c[1].kind, ScriptCommand::Ms);
    EXPECT_EQ(c[1].number, 0);
    EXPECT_EQ(c[1].line, 4);
    EXPECT_EQ(c[2].kind, ScriptCommand::Press);
    EXPECT_EQ(c[2].key, 0x2A);
    EXPECT_EQ(c[3].kind, ScriptCommand::Release);
    // Key names ignore case, unlike command words: LShift and lshift both give 2Ah.
    EXPECT_EQ(c[3].key, 0x2A);
    EXPECT_EQ(c[4].kind, ScriptCommand::Tap);
    EXPECT_EQ(c[4].key, 0x0D);
    EXPECT_EQ(c[4].ascii, '+');
    EXPECT_EQ(c[5].key, 0x4A);
    EXPECT_EQ(c[6].kind, ScriptCommand::Type);
    // A # after a blank starts a comment and the blanks before it go too; in the next text the #
    // follows a letter and stays.
    EXPECT_EQ(c[6].text, "Hello, World");
    EXPECT_EQ(c[7].text, "x#y");
    EXPECT_EQ(c[8].kind, ScriptCommand::Shot);
    EXPECT_EQ(c[8].text, "out dir/a#b.png");
    EXPECT_EQ(c[9].kind, ScriptCommand::Screen);
    EXPECT_EQ(c[10].kind, ScriptCommand::Store);
    EXPECT_EQ(c[10].text, "t.bin");
    EXPECT_EQ(c[11].kind, ScriptCommand::Vram);
}

// A script runs against a small program that fills the screen and then only
// polls the retrace; the dumps land in a temporary directory.
TEST(ScheduleScript, DumpsWriteTheScreenPlanesPictureAndStore) {
    // mkdtemp replaces the six X's in place, so this must be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/tarn-script-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const std::string d = dir.string() + "/";
    // Static storage lets the callback below use the list without a capture; clearing it keeps a
    // repeated run from seeing old paths.
    static std::vector<std::string> stores;
    stores.clear();
    HeadlessHost host;
    std::string failure;
    // The commands are only queued here and run during RunPc, so failure must stay alive until
    // that returns. The callback just records the path, so no t.bin is written.
    ScheduleScript(host,
                   Parse("frames 2\nscreen " + d + "s.bin\nvram " + d + "v.bin\nshot " + d + "p.png\nstore " + d +
                         "t.bin\nms 20\n"),
                   [](const std::string& path, std::string&) {
                       stores.push_back(path);
                       return true;
                   },
                   "look.txt", failure);
    RunPc(host, [] {
        // 80 x 25 cells. The values wrap at 256, so cell 37 gets character 259 - 256 = 3.
        for (int cell = 0; cell < 2000; ++cell) {
            WriteByte(0xB800, static_cast<uint16_t>(2 * cell), static_cast<uint8_t>(cell * 7));
            WriteByte(0xB800, static_cast<uint16_t>(2 * cell + 1), static_cast<uint8_t>(cell / 3));
        }
        for (;;) PortIn(0x3DA);
    });

    const std::string screen = ReadAll(dir / "s.bin");
    ASSERT_EQ(screen.size(), 4000u);
    for (int cell = 0; cell < 2000; ++cell) {
        ASSERT_EQ(static_cast<uint8_t>(screen[2 * cell]), static_cast<uint8_t>(cell * 7)) << cell;
        ASSERT_EQ(static_cast<uint8_t>(screen[2 * cell + 1]), static_cast<uint8_t>(cell / 3)) << cell;
    }
    const std::string vram = ReadAll(dir / "v.bin");
    ASSERT_EQ(vram.size(), 4u * 65536);
    // Both bytes of a cell lie at offset 2 * cell in their own plane: cell 5 has character 5 * 7 =
    // 35 at offset 10 of plane 0, cell 9 has attribute 9 / 3 = 3 at offset 18 of plane 1.
    EXPECT_EQ(static_cast<uint8_t>(vram[2 * 5]), 35) << "plane 0 holds the characters";
    EXPECT_EQ(static_cast<uint8_t>(vram[65536 + 2 * 9]), 3) << "plane 1 the attributes";
    // Each glyph has a 32-byte slot of which 16 rows are compared; 'A' is 65, so its slot starts
    // at 2080.
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(static_cast<uint8_t>(vram[2 * 65536 + 'A' * 32 + row]), BiosFont[uint8_t{'A'}][row])
            << "plane 2 the font";
    // A PNG file starts with the byte 89h, then these three letters.
    EXPECT_EQ(ReadAll(dir / "p.png").substr(1, 3), "PNG");
    EXPECT_EQ(stores, (std::vector<std::string>{d + "t.bin"}));
    EXPECT_EQ(failure, "");
    fs::remove_all(dir);
}

// A dump that cannot be written ends the program at once: nothing after it
// runs, and the failure names the script's line, the command and the file.
TEST(ScheduleScript, ADumpThatCannotBeWrittenEndsTheRun) {
    char tmpl[] = "/tmp/tarn-script-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const std::string d = dir.string();
    HeadlessHost host;
    std::string failure;
    // The screen dump is aimed at the directory itself, which exists but cannot be written as a
    // file. No store command is used, so the callback can be null.
    ScheduleScript(host, Parse("frames 2\nscreen " + d + "\nms 60000\nvram " + d + "/v.bin\n"), nullptr,
                   "look.txt", failure);
    const int code = RunPc(host, [] {
        for (;;) PortIn(0x3DA);
    });
    EXPECT_EQ(code, 255);
    EXPECT_EQ(failure, "look.txt:2: screen " + d + ": not a regular file");
    // Only the two frames pass before the failure; the 60000 ms wait would take the clock far
    // beyond this one second.
    EXPECT_LT(host.NowUs(), 1000000u) << "the wait after it did not run";
    EXPECT_FALSE(fs::exists(dir / "v.bin"));
    fs::remove_all(dir);
}

}  // namespace
