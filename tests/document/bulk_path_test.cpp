// The loaders take runs of bytes in bulk; every store byte, the line count, the
// cursor, the spinner and the DOS calls must come out as when each byte goes
// through the one-byte rule alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "document/load_harness.h"

namespace {

std::string Repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

// n ordinary characters that differ from cell to cell, so that a cell written
// at the wrong column shows; PCB text must leave out "@".
std::string Text(size_t n, int salt = 0) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(' ' + (i * 7 + static_cast<size_t>(salt)) % 95);
        if (c == '@') c = '#';
        s += c;
    }
    return s;
}

// Reproducible mixes of the bytes that matter to the loaders.
std::string Mix(uint32_t seed, size_t size) {
    static const char* const pieces[] = {
        "\x1b[",
        "m",
        "H",
        "f",
        "A",
        "B",
        "C",
        "D",
        "J",
        "s",
        "u",
        "h",
        "K",
        ";",
        "0",
        "1",
        "3",
        "7",
        "9",
        "33",
        "44",
        "\x1b[0;1;33m",
        "\x1b[12;70H",
        "\x1b[80C",
        "\x1b[999B",
        "\x1b[0;0H",
        "\x1b[32767;1H",
        "\x1b[1;32767H",
        "\x1b[-5;-5H",
        "\x1b[999B\x1b[80C",
        "\x1b[900;5H\x1b[0m\x1b[H",
        "\x1b[$7FFFm",
        "\x1b[ 1;+2m",
        "\x1b[1:33m",
        "\x1b[12 m",
        "\x1b[123456m",
        "\x1b[2J",
        "\x1b",
        "\r",
        "\n",
        "\r\n",
        "@",
        "@X1F",
        "@X",
        "x@y",
        "@@X0F",
        "\x0e",
        "\xdb\xdb\xb0",
        "\t",
        " ",
    };
    constexpr size_t pieceCount = sizeof pieces / sizeof pieces[0];
    uint32_t s = seed;
    auto next = [&s](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    };
    std::string doc;
    while (doc.size() < size) {
        if (next(3) == 0)
            doc += Text(1 + next(120), static_cast<int>(next(95)));
        else
            doc += pieces[next(pieceCount)];
    }
    doc.resize(size);
    return doc;
}

void ExpectSameOutcome(const LoadOutcome& bulk, const LoadOutcome& ref, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(bulk.exit_code, ref.exit_code);
    ASSERT_EQ(bulk.loaded, ref.loaded);
    EXPECT_EQ(bulk.line_count, ref.line_count);
    EXPECT_EQ(bulk.cursor.row, ref.cursor.row);
    EXPECT_EQ(bulk.cursor.column, ref.cursor.column);
    EXPECT_EQ(bulk.cursor.attribute, ref.cursor.attribute);
    for (int b = 1; b <= 4; ++b) {
        ASSERT_EQ(bulk.blocks[b].size(), ref.blocks[b].size());
        for (size_t i = 0; i < ref.blocks[b].size(); ++i)
            ASSERT_EQ(bulk.blocks[b][i], ref.blocks[b][i])
                << "block " << b << " row " << (b - 1) * 250 + static_cast<int>(i / 160) + 1 << " byte "
                << i % 160;
    }
    EXPECT_EQ(bulk.spinner_char, ref.spinner_char);
    EXPECT_EQ(bulk.spinner_attr, ref.spinner_attr);
    EXPECT_EQ(bulk.console_column, ref.console_column);
    EXPECT_EQ(bulk.console_row, ref.console_row);
    EXPECT_EQ(bulk.console_attr, ref.console_attr);
    EXPECT_EQ(bulk.dos_reads, ref.dos_reads);
}

struct Doc {
    const char* what;
    std::string bytes;
    int16_t first_row = 1;  // the store's window
};

void ExpectBulkMatchesByteByByte(Loader bulk, Loader ref, const Doc& d) {
    LoadHarness h;
    StoreFirstRow = d.first_row;
    const LoadOutcome a = h.Load(bulk, d.bytes);
    const LoadOutcome b = h.Load(ref, d.bytes);
    StoreFirstRow = 1;
    ExpectSameOutcome(a, b, std::string(d.what) + " (window from row " + std::to_string(d.first_row) + ")");
}

// Text that runs on past column 80, row 250, row 1000 and 16-bit rows and
// columns, cut into lines of every length near 80, with the runs crossing the
// spinner's 500-byte marks and both chunk sizes.
std::vector<Doc> TextDocs() {
    std::vector<Doc> docs = {
        {"one long run over 1250 rows", Text(100000)},
        {"lines of 78 to 82 characters", Repeat(Text(78) + "\r\n" + Text(79, 1) + "\r\n" + Text(80, 2) +
                                                    "\r\n" + Text(81, 3) + "\r\n" + Text(82, 4) + "\n",
                                                300)},
        {"runs ending just before and after the chunk edges",
         Text(999) + "\r" + Text(9999) + "\r\n" + Text(10001)},
        {"rows wrap past 32767", Repeat(Text(70) + "\r", 33000) + Text(200)},
        {"blank rows and lone line feeds", Repeat("\r\r\n\n" + Text(3), 2000)},
    };
    for (int16_t first : {2, 250, 251, 1001})
        docs.push_back(
            {"lines through a moved window", Repeat(Text(40) + "\r\n" + Text(120, 5) + "\r\n", 900), first});
    return docs;
}

TEST(BulkPath, AnsiTextMatchesByteByByte) {
    for (const Doc& d : TextDocs()) ExpectBulkMatchesByteByByte(Loader::Ansi, Loader::AnsiByteByByte, d);
}

TEST(BulkPath, PcbTextMatchesByteByByte) {
    for (const Doc& d : TextDocs()) ExpectBulkMatchesByteByByte(Loader::Pcb, Loader::PcbByteByByte, d);
}

// A piece of text, then a sequence that starts k bytes before a 500-byte mark
// or a chunk edge, so that it is read in place, split across the edge, or
// holds a line end, an escape or is left open; then more text, or the end of
// the file.
TEST(BulkPath, AnsiSequencesAtTheEdgesMatchByteByByte) {
    const std::string sequences[] = {
        "\x1b[1;33m",
        "\x1b[1000;75H",
        "\x1b[250;78f",
        "\x1b[s\x1b[5A",
        "\x1b[u",
        "\x1b[0;1;5;7;4;8;38m",
        "\x1b[3\r4m",
        "\x1b[1\n;44m",
        "\x1b[12\x1b[31m",
        "\x1bxyz hello",
        "\x1b[" + std::string(248, '0') + "1;33m",
        "\x1b[" + std::string(249, '0') + "1;33m",
        "\x1b[" + std::string(300, '1') + "m",
        "\x1b[1;-32768H",
        "\x1b[1;32767H",
        "\x1b[900;80Hx\x1b[H",
        "\x1b[900;5H\x1b[0m\x1b[H",
        std::string("\x1b[\0" "5m", 5),
        std::string("\x1b[1;\0" "7C", 7),
    };
    for (const std::string& seq : sequences) {
        for (size_t edge : {500u, 1000u, 10000u}) {
            for (size_t before = 1; before <= seq.size() + 1;
                 before += before < 8 || before + 2 > seq.size() ? 1 : seq.size() / 4) {
                for (const std::string& after : {Text(200, 9) + "\r\n" + Text(90, 3), std::string()})
                    ExpectBulkMatchesByteByByte(Loader::Ansi, Loader::AnsiByteByByte,
                                                {"sequence at an edge", Text(edge - before) + seq + after});
            }
        }
    }
}

// After a line end, a character, a short sequence and a long one whose end
// falls about 64 bytes on, near the end of the first run of bytes: the long
// one ends just inside, at or just past the end of what the bulk path looks at
// in one go, and of the run.
TEST(BulkPath, AnsiLongSequencesNearTheEndOfARunMatchByteByByte) {
    for (size_t lead = 428; lead <= 440; ++lead) {
        for (size_t params = 56; params <= 62; ++params) {
            const std::string bytes =
                Text(lead) + "\rx\x1b[1m\x1b[" + Repeat("1;", 40).substr(0, params) + "m" + Text(100, 4);
            ExpectBulkMatchesByteByByte(Loader::Ansi, Loader::AnsiByteByByte,
                                        {"long sequence near a run's end", bytes});
        }
    }
}

// Colour settings and moves that the bulk path works out once and finds again
// by their characters, each taken from cursors and colours of every kind:
// bold, blink, swapped colours, rows and columns at the edges.
TEST(BulkPath, AnsiWorkedOutSequencesMatchByteByByte) {
    const char* const starts[] = {"",           "\x1b[1;5;46m", "\x1b[7m",     "\x1b[1;7m",  "\x1b[8;1m",
                                  "\x1b[12;75H", "\x1b[1;80H",   "\x1b[900;3H", "\x1b[40000B"};
    const char* const sequences[] = {
        "\x1b[m",          "\x1b[;m",           "\x1b[0m",          "\x1b[1m",
        "\x1b[5m",         "\x1b[4m",           "\x1b[7m",          "\x1b[8m",
        "\x1b[1;4m",       "\x1b[33;7m",        "\x1b[7;0;44m",     "\x1b[0;7;1m",
        "\x1b[5;8;4;31m",  "\x1b[4;99;8m",      "\x1b[99m",         "\x1b[100m",
        "\x1b[0031m",      "\x1b[65536m",       "\x1b[65537m",      "\x1b[4294967296m",
        "\x1b[30;31;32;33m", "\x1b[1;2;3;4;5;6;7;8m", "\x1b[1;2;3;4;5;6;7;80m", "\x1b[12345678901234567m",
        "\x1b[C",          "\x1b[0C",           "\x1b[79C",         "\x1b[32767C",
        "\x1b[65535C",     "\x1b[1;2C",         "\x1b[D",           "\x1b[5D",
        "\x1b[99999D",     "\x1b[A",            "\x1b[40000A",      "\x1b[B",
        "\x1b[3B",         "\x1b[65535B",       "\x1b[H",           "\x1b[;H",
        "\x1b[5;H",        "\x1b[;5H",          "\x1b[7;9;11H",     "\x1b[12;40f",
        "\x1b[2J",         "\x1b[5J",           "\x1b[s",           "\x1b[u",
        "\x1b[5h",         "\x1b[?7h",
    };
    for (const char* start : starts)
        for (const char* seq : sequences)
            ExpectBulkMatchesByteByByte(
                Loader::Ansi, Loader::AnsiByteByByte,
                {"worked-out sequence", std::string(start) + "ab" + seq + "cd" + seq + "e\r\n" + Text(30)});
}

// More different sequences than the bulk path keeps worked out, twice over,
// so that each is worked out again after others took its place.
TEST(BulkPath, AnsiManyDifferentSequencesMatchByteByByte) {
    std::string part;
    for (int row = 1; row <= 30; ++row)
        for (int column = 1; column <= 80; column += 3)
            part += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" + Text(2, row) +
                    "\x1b[" + std::to_string(row % 2) + ";" + std::to_string(30 + column % 8) + ";" +
                    std::to_string(40 + row % 8) + "m";
    ExpectBulkMatchesByteByByte(Loader::Ansi, Loader::AnsiByteByByte, {"many sequences", part + part});
}

TEST(BulkPath, PcbCodesAtTheEdgesMatchByteByByte) {
    const std::string codes[] = {"@X1F", "@@X0F", "@X0\r\nF", "@X\r1E", "@xyz", "@X8F\x1a"};
    for (const std::string& code : codes) {
        for (size_t edge : {64u, 500u, 563u, 1000u, 2000u}) {
            for (size_t before = 1; before <= code.size() + 1; ++before) {
                const std::string bytes = Text(edge - before) + code + Text(100, 9) + "\r\n" + Text(90, 3);
                ExpectBulkMatchesByteByByte(Loader::Pcb, Loader::PcbByteByByte, {"code at an edge", bytes});
            }
        }
    }
}

// Mixes of sequences, codes, line ends and text, Ctrl-Z near the end of some.
TEST(BulkPath, MixedDocumentsMatchByteByByte) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::string bytes = Mix(seed, 30000 + seed * 1000);
        if (seed % 4 == 0) bytes[bytes.size() - 777] = '\x1a';
        for (int16_t first : {1, 301}) {
            const Doc d{"mix", bytes, first};
            ExpectBulkMatchesByteByByte(Loader::Ansi, Loader::AnsiByteByByte, d);
            ExpectBulkMatchesByteByByte(Loader::Pcb, Loader::PcbByteByByte, d);
        }
    }
}

}  // namespace
