// Build-time generator of the title picture: interprets the ANSI source of the
// picture onto 23 rows of 80 cells and writes them as the TitleScreen table.
//
//   titlegen <title.ans> <out.cpp>
//
// The interpreter is deliberately strict, since the picture is ours: a
// sequence or colour it does not know, or a character placed below row 23,
// fails the build instead of being guessed at. So does a picture that draws
// on row 1 (the directory line goes there) or into the three lanes of the
// list (columns 10-21, 32-47 and 54-67 of rows 11-22), which must show empty
// where the listing has no entry.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int Columns = 80;
constexpr int Rows = 23;

uint8_t Picture[Rows][Columns][2];

// ANSI colour number to PC colour number.
constexpr int ColourMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Lane {
    int first, last;
};
constexpr Lane Lanes[3] = {{10, 21}, {32, 47}, {54, 67}};

int Fail(const std::string& what) {
    std::fprintf(stderr, "titlegen: %s\n", what.c_str());
    return 1;
}

bool BlankCell(int row, int column) {
    const uint8_t ch = Picture[row - 1][column - 1][0];
    const uint8_t attr = Picture[row - 1][column - 1][1];
    return (ch == 0x20 || ch == 0x00) && (attr == 0x00 || attr == 0x07);
}

// Parses "n;m;..." into numbers; an empty parameter counts as -1 (absent).
bool Params(const std::string& text, std::vector<int>& out) {
    out.clear();
    int value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 9999) return false;
        } else if (c == ';') {
            out.push_back(value);
            value = -1;
        } else {
            return false;
        }
    }
    out.push_back(value);
    return true;
}

struct Pen {
    int row = 1, column = 1;
    int fg = 7, bg = 0;
    bool bold = false, blink = false;
    uint8_t Attribute() const {
        return static_cast<uint8_t>(bg * 16 + (bold ? fg | 8 : fg) + (blink ? 128 : 0));
    }
};

// Runs one CSI sequence; false with a message for anything outside the set
// the picture may use.
bool RunSequence(Pen& pen, const std::string& params, char command, std::string& error) {
    std::vector<int> p;
    if (!Params(params, p)) {
        error = "bad parameters \"" + params + "\"";
        return false;
    }
    auto count = [&](size_t i) { return i < p.size() && p[i] >= 0 ? p[i] : 1; };
    switch (command) {
    case 'H':
    case 'f':
        pen.row = count(0);
        pen.column = count(1);
        return true;
    case 'A':
        pen.row = pen.row - count(0) < 1 ? 1 : pen.row - count(0);
        return true;
    case 'B':
        pen.row += count(0);
        return true;
    case 'C':
        pen.column = pen.column + count(0) > Columns ? Columns : pen.column + count(0);
        return true;
    case 'D':
        pen.column = pen.column - count(0) < 1 ? 1 : pen.column - count(0);
        return true;
    case 'm':
        for (int v : p) {
            if (v <= 0) {
                pen = Pen{pen.row, pen.column};
            } else if (v == 1) {
                pen.bold = true;
            } else if (v == 5) {
                pen.blink = true;
            } else if (v == 22) {
                pen.bold = false;
            } else if (v == 25) {
                pen.blink = false;
            } else if (v >= 30 && v <= 37) {
                pen.fg = ColourMap[v - 30];
            } else if (v == 39) {
                pen.fg = 7;
            } else if (v >= 40 && v <= 47) {
                pen.bg = ColourMap[v - 40];
            } else if (v == 49) {
                pen.bg = 0;
            } else {
                error = "colour setting " + std::to_string(v) + " is not used in the picture";
                return false;
            }
        }
        return true;
    default:
        error = std::string("sequence ending in '") + command + "' is not used in the picture";
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Fail("usage: titlegen <title.ans> <out.cpp>");
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return Fail(std::string("cannot read ") + argv[1]);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    for (auto& row : Picture)
        for (auto& cell : row) {
            cell[0] = 0x20;
            cell[1] = 0x07;
        }

    Pen pen;
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        const std::string where = "byte " + std::to_string(i);
        if (c == 0x1A) break;  // end of the text; a SAUCE record may follow
        if (c == 0x1B) {
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return Fail(where + ": escape without '['");
            size_t j = i + 2;
            while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
            if (j >= bytes.size()) return Fail(where + ": unfinished sequence");
            std::string error;
            if (!RunSequence(pen, bytes.substr(i + 2, j - i - 2), bytes[j], error)) return Fail(where + ": " + error);
            i = j + 1;
            continue;
        }
        ++i;
        if (c == '\r') {
            pen.column = 1;
            continue;
        }
        if (c == '\n') {
            ++pen.row;
            continue;
        }
        if (pen.row > Rows || pen.column > Columns)
            return Fail(where + ": character at row " + std::to_string(pen.row) + ", column " +
                        std::to_string(pen.column) + " lies outside the 80x23 picture");
        Picture[pen.row - 1][pen.column - 1][0] = c;
        Picture[pen.row - 1][pen.column - 1][1] = pen.Attribute();
        if (++pen.column > Columns) {
            pen.column = 1;
            ++pen.row;
        }
    }

    for (int column = 1; column <= Columns; ++column)
        if (!BlankCell(1, column))
            return Fail("row 1 must stay blank for the directory line; column " + std::to_string(column) +
                        " is drawn");
    for (int row = 11; row <= 22; ++row)
        for (const Lane& lane : Lanes)
            for (int column = lane.first; column <= lane.last; ++column)
                if (!BlankCell(row, column))
                    return Fail("the list lanes must stay blank; row " + std::to_string(row) + ", column " +
                                std::to_string(column) + " is drawn");

    std::ofstream out(argv[2], std::ios::binary);
    if (!out) return Fail(std::string("cannot write ") + argv[2]);
    out << "// Generated by titlegen from assets/title/title.ans; edit the picture, not this file.\n"
           "#include \"browser/title_screen.h\"\n\n"
           "const uint8_t TitleScreen[3680] = {\n";
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            if (column % 8 == 0) out << "   ";
            char cell[16];
            std::snprintf(cell, sizeof cell, " %u,%u,", Picture[row][column][0], Picture[row][column][1]);
            out << cell;
            if (column % 8 == 7) out << "\n";
        }
    }
    out << "};\n";
    out.close();
    if (!out) return Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
