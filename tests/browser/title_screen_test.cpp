// The title picture table and the generator that makes it from ANSI source.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "browser/title_screen.h"
#include "browser_fixture.h"

namespace browser_test {
namespace {

bool Blank(const uint8_t* cell) {
    return (cell[0] == 0x20 || cell[0] == 0) && (cell[1] == 0x00 || cell[1] == 0x07);
}

// Row 1 carries the directory line and the lanes carry the entries; a row
// without an entry must show them empty.
TEST(TitleScreen, LeavesRowOneAndTheLanesBlank) {
    for (int column = 1; column <= 80; ++column) EXPECT_TRUE(Blank(TitleScreen + (column - 1) * 2)) << column;
    for (int row = 11; row <= 22; ++row)
        for (auto [first, last] : {std::pair{10, 21}, {32, 47}, {54, 67}})
            for (int column = first; column <= last; ++column)
                EXPECT_TRUE(Blank(TitleScreen + ((row - 1) * 80 + column - 1) * 2)) << row << "," << column;
    int drawn = 0;
    for (int i = 0; i < 3680; i += 2) drawn += !Blank(TitleScreen + i);
    EXPECT_GT(drawn, 500);  // the logo and the frame
}

class TitleGen : public BrowserTest {
protected:
    // Runs the generator on the given source; the exit code, and the table
    // it wrote as numbers.
    int Generate(const std::string& source, std::vector<int>& table) {
        WriteFile(root_ / "t.ans", source);
        const std::string cmd = std::string(TARN_BINARY_DIR) + "/titlegen " + (root_ / "t.ans").string() + " " +
                                (root_ / "t.cpp").string() + " 2>/dev/null";
        const int status = std::system(cmd.c_str());
        table.clear();
        std::ifstream in(root_ / "t.cpp");
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str().substr(text.str().find('{') + 1);
        int value = -1;
        for (char ch : body) {
            if (ch >= '0' && ch <= '9') {
                value = (value < 0 ? 0 : value * 10) + (ch - '0');
            } else if (value >= 0) {
                table.push_back(value);
                value = -1;
            }
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static int Cell(const std::vector<int>& table, int row, int column, int byte) {
        return table[((row - 1) * 80 + column - 1) * 2 + byte];
    }
};

TEST_F(TitleGen, InterpretsMovesColoursAndWrap) {
    std::vector<int> table;
    const std::string source = "\r\n\x1b[2;5HA\x1b[1;31mB\x1b[0;5;44mC\x1b[0m\x1b[3;80HW\x1b[33mX\r\n"
                               "\x1b[5;10f\x1b[2A\x1b[3CY\x1b[2B\x1b[D\x1b[1DZ\x1a\x1b[1;1Hnot drawn";
    ASSERT_EQ(Generate(source, table), 0);
    ASSERT_EQ(table.size(), 3680u);
    EXPECT_EQ(Cell(table, 2, 5, 0), 'A');
    EXPECT_EQ(Cell(table, 2, 5, 1), 0x07);
    EXPECT_EQ(Cell(table, 2, 6, 1), 0x0C);
    EXPECT_EQ(Cell(table, 2, 7, 1), 0x97);
    EXPECT_EQ(Cell(table, 3, 80, 0), 'W');
    EXPECT_EQ(Cell(table, 4, 1, 0), 'X');  // the 81st character starts the next row
    EXPECT_EQ(Cell(table, 4, 1, 1), 0x06);
    EXPECT_EQ(Cell(table, 3, 13, 0), 'Y');
    EXPECT_EQ(Cell(table, 5, 12, 0), 'Z');
    EXPECT_EQ(Cell(table, 1, 1, 0), ' ');  // nothing after Ctrl-Z
}

TEST_F(TitleGen, RefusesPicturesTheBrowserCannotUse) {
    struct Case {
        const char* what;
        std::string source;
    };
    const Case cases[] = {
        {"drawn on row 1", "x"},
        {"coloured blank on row 1", "\x1b[44m "},
        {"drawn in the name lane", "\x1b[11;10H#"},
        {"drawn in the title lane", "\x1b[22;47H#"},
        {"drawn in the author lane", "\x1b[15;54H#"},
        {"below row 23", "\x1b[24;1H#"},
        {"unknown sequence", "\x1b[2J"},
        {"unknown colour", "\x1b[38m"},
        {"escape without bracket", "\r\n\x1b" "7"},
        {"unfinished sequence", "\r\n\x1b[12"},
    };
    std::vector<int> table;
    for (const Case& c : cases) EXPECT_EQ(Generate(c.source, table), 1) << c.what;
    // Around the lanes the picture may draw.
    EXPECT_EQ(Generate("\x1b[11;9H#\x1b[11;22H#\x1b[22;53H#\x1b[22;68H#\x1b[23;1H#", table), 0);
}

}  // namespace
}  // namespace browser_test
