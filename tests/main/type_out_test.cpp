// The typewriter sign-off on the virtual clock: the colours after each step,
// the pace, the keys it swallows and where it leaves the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "main/type_out.h"
#include "platform/console.h"
#include "platform/host_interface.h"
#include "platform/pc.h"

namespace {

// Foreground colours of the first n cells of row 1.
std::vector<int> RowColours(int n) {
    std::vector<int> c;
    for (int i = 0; i < n; ++i) c.push_back(ReadByte(0xB800, static_cast<uint16_t>(i * 2 + 1)) & 0x0F);
    return c;
}

std::string RowText(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(ReadByte(0xB800, static_cast<uint16_t>(i * 2)));
    return s;
}

// Colour of character j (1-based) on screen after step i, by the trail rule.
int Expected(int i, int j) {
    static const int trail[6] = {11, 9, 1, 9, 11, 15};
    if (j > i - 6) return trail[i - j];
    return 8;
}

struct Case {
    const char* text;
};

class TypeOutSteps : public ::testing::TestWithParam<Case> {};

TEST_P(TypeOutSteps, ColoursAfterEveryStepAndTheFinalLine) {
    const std::string text = GetParam().text;
    const int l = static_cast<int>(text.size());
    HeadlessHost host;
    // Step i (i = 7 .. l + 7) writes at (i - 7) * 100 ms and waits 100 ms.
    host.Ms(50);
    for (int i = 7; i <= l + 7; ++i) {
        host.At([i, l] {
            const std::vector<int> seen = RowColours(l);
            for (int j = 1; j <= l && j <= i; ++j)
                EXPECT_EQ(seen[j - 1], Expected(i, j)) << "step " << i << " char " << j;
            EXPECT_EQ(CursorRow(), 1) << "step " << i;
        });
        host.Ms(100);
    }
    uint64_t end_us = 0;
    const int code = RunPc(host, [&] {
        ClearScreen();
        TypeOut(Text<255>(text.c_str()));
        end_us = host.NowUs();
        EndProgram(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(RowText(l), text);
    for (int c : RowColours(l)) EXPECT_EQ(c, 8);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(TextAttribute() & 0x0F, 8);
    // l + 1 steps of 100 ms each.
    EXPECT_GE(end_us, static_cast<uint64_t>(l + 1) * 100000);
    EXPECT_LT(end_us, static_cast<uint64_t>(l + 1) * 100000 + 20000);
}

INSTANTIATE_TEST_SUITE_P(Texts, TypeOutSteps,
                         ::testing::Values(Case{"abc"}, Case{"seven c"}, Case{"\xfe made in Tarnwick, 2026"},
                                           Case{""}));

TEST(TypeOut, SwallowsAtMostOneCharacterPerStep) {
    HeadlessHost host;
    std::vector<uint16_t> heads;
    // Step k reads its key at k * 100 ms, after its wait; the fourth and
    // last step's read is seen when TypeOut returns.
    for (int step = 1; step <= 3; ++step) {
        host.Ms(step == 1 ? 150 : 100);
        host.At([&] { heads.push_back(ReadWord(0x40, 0x1A)); });
    }
    host.Ms(1000);
    const int code = RunPc(host, [&] {
        ClearScreen();
        // Three key words in the BIOS buffer: 'x', the Down key (0 then its
        // scan code), 'y', then a fourth that must survive.
        const uint16_t words[] = {0x2D78, 0x5000, 0x1579, 0x1F73};
        for (int k = 0; k < 4; ++k) WriteWord(0x40, static_cast<uint16_t>(0x1E + 2 * k), words[k]);
        WriteWord(0x40, 0x1A, 0x1E);
        WriteWord(0x40, 0x1C, 0x26);
        TypeOut("abc");
        heads.push_back(ReadWord(0x40, 0x1A));
        EXPECT_TRUE(KeyWaiting());
        EXPECT_EQ(ReadKey(), 's');
        EXPECT_FALSE(KeyWaiting());
        EndProgram(0);
    });
    EXPECT_EQ(code, 0);
    // After steps 1-4: 'x' taken, the Down key's word taken (its 0 read), its
    // scan code read without taking a word, 'y' taken.
    EXPECT_EQ(heads, (std::vector<uint16_t>{0x20, 0x22, 0x22, 0x24}));
}

}  // namespace
