// Pictures written as PNG and read back with libpng; the final text screen a
// host prints when the program ends.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/png_file.h"
#include "platform/console.h"
#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

// The step between pixels changes red, green and blue alike, so swapped channels or shifted rows
// show up. A width of 7 makes rows of 21 bytes, which would also expose padding between rows.
TEST(WritePng, RoundTripKeepsEveryPixel) {
    char tmpl[] = "/tmp/tarn-png-XXXXXX";
    // mkdtemp replaces the X's in place, so the template must be a writable array and not a string
    // literal.
    const fs::path dir = mkdtemp(tmpl);
    Picture pic;
    pic.width = 7;
    pic.height = 3;
    for (int i = 0; i < pic.width * pic.height; ++i)
        pic.pixels.push_back(static_cast<uint32_t>(i * 0x0B1D37 + 0x102030) & 0xFFFFFF);
    const std::string path = (dir / "round.png").string();
    ASSERT_TRUE(WritePng(path, pic));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 7u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << "the picture is opaque RGB";
    // Set between the two libpng calls: the first fills in the file's own format, and both
    // PNG_IMAGE_SIZE and the second call go by the value left here.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
        const uint32_t back = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
        EXPECT_EQ(back, pic.pixels[i]) << "pixel " << i;
    }
    fs::remove_all(dir);
}

// The directory does not exist, so the file cannot be created, and the writer must return false.
TEST(WritePng, UnwritablePathIsReported) {
    Picture pic;
    pic.width = pic.height = 1;
    pic.pixels = {0};
    EXPECT_FALSE(WritePng("/nonexistent-tarn-dir/x.png", pic));
}

TEST(Cp437ToUnicode, PicturesLettersAndLines) {
    struct Case {
        uint8_t code;
        char32_t unicode;
    };
    const Case cases[] = {{0x01, U'☺'}, {0x0F, U'☼'}, {0x1F, U'▼'}, {0x20, U' '}, {'A', U'A'},  {0x7F, U'⌂'},
                          {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xE1, U'ß'},
                          {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}};
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode[c.code], c.unicode) << std::hex << int(c.code);
}

class FinalScreen : public ::testing::Test {
protected:
    // The reset comes first, so that the console starts on a fresh machine and no text or mode
    // from an earlier test remains.
    void SetUp() override {
        PcReset();
        ConsoleStart();
        ClearScreen();
    }
};

// Blanks are cut at the end of a row and kept inside it: "first   " loses three, while the one
// before the face stays. The empty second row still gives its newline.
TEST_F(FinalScreen, RowsDownToTheCursorWithTrailingBlanksCut) {
    SetTextColor(7);
    WriteText("first   ");
    EndLine();
    EndLine();
    // Passed with a length as raw code page bytes; 0x01 has to come out as a face, not act as a
    // control code.
    const uint8_t art[] = {0xC9, 0xCD, 0xBB, ' ', 0x01, 0xB0, 0xFE};
    WriteText(art, sizeof art);
    EndLine();
    WriteText("at the cursor");
    EXPECT_EQ(FinalScreenText(false), "first\n\n╔═╗ ☺░■\nat the cursor\n");
    EndLine();
    // An empty cursor row adds nothing: the shell's prompt goes there.
    EXPECT_EQ(FinalScreenText(false), "first\n\n╔═╗ ☺░■\nat the cursor\n");
}

// A code is written where the colours change, not for each character: "ab" shares one, and "c"
// gets its own. Colour 14 on 1 becomes 255,255,85 on 0,0,170.
TEST_F(FinalScreen, ColourRunsAsTrueColourCodesWithAResetPerLine) {
    SetTextColor(14);
    SetTextBackground(1);
    WriteText("ab");
    SetTextColor(8);
    SetTextBackground(0);
    WriteText("c");
    EndLine();
    SetTextColor(0x8C);  // blinking light red: the blink bit is not a colour
    WriteText("x");
    EndLine();
    EXPECT_EQ(FinalScreenText(true),
              "\x1b[38;2;255;255;85;48;2;0;0;170mab\x1b[38;2;85;85;85;48;2;0;0;0mc\x1b[0m\n"
              "\x1b[38;2;255;85;85;48;2;0;0;0mx\x1b[0m\n");
}

TEST_F(FinalScreen, NothingFromAGraphicsMode) {
    WriteText("text");
    // AH = 0 asks the video BIOS to set a mode and AL = 13h picks 320x200 graphics, after which
    // there is no text screen to print.
    Regs r;
    r.ax = 0x0013;
    Interrupt(0x10, r);
    EXPECT_EQ(FinalScreenText(false), "");
}

}  // namespace
