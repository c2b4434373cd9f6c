// Build-time generator of the video BIOS's fonts: rasterises the PC ROM fonts
// of Debian's fonts-pc package at their native 16 pixels with FreeType,
// monochrome and unhinted, so every font pixel lands on one cell dot.
//
//   fontgen <Px_IBM_VGA8.ttf> <Px_IBM_VGA9.ttf> <out.cpp>
//
// The first file is the VGA's 8x16 font, the second the same font as the
// 9-dot text mode shows it. A glyph whose first eight columns differ between
// the two has a 9-dot alternate, which the BIOS puts in plane 2 for the text
// mode; the alternate is those eight columns. Code page 437 is mapped to the
// fonts' code points with the table the hosts use. Anything unexpected (a
// missing glyph, ink outside the cell, a ninth column that breaks the card's
// rule) fails the build rather than producing a font that is quietly wrong.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace {

constexpr int CellHeight = 16;

// One glyph as rows of up to nine dots, bit 8 the leftmost column.
struct Rows9 {
    uint16_t row[CellHeight] = {};
};

std::string Hex(unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", code);
    return text;
}

// Rasterises all 256 glyphs of one font, `width` dots wide.
bool Rasterise(FT_Library library, const char* path, int width, Rows9 (&font)[256]) {
    FT_Face face;
    if (FT_New_Face(library, path, 0, &face) != 0) {
        std::fprintf(stderr, "fontgen: %s cannot be read as a font\n", path);
        return false;
    }
    bool ok = FT_Set_Pixel_Sizes(face, 0, CellHeight) == 0;
    const long ascender = face->size->metrics.ascender >> 6;
    if (ok && ascender - (face->size->metrics.descender >> 6) != CellHeight) ok = false;
    if (!ok) std::fprintf(stderr, "fontgen: %s is not a 16-pixel cell font\n", path);

    for (unsigned code = 0; ok && code < 256; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, Cp437ToUnicode[code]);
        const std::string what = std::string(path) + ": glyph " + Hex(code);
        if (index == 0) {
            std::fprintf(stderr, "fontgen: %s (U+%04X) is missing\n", what.c_str(),
                         unsigned(Cp437ToUnicode[code]));
            ok = false;
            break;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO) != 0 ||
            face->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_MONO || face->glyph->advance.x != width * 64) {
            std::fprintf(stderr, "fontgen: %s does not render as a %d-dot cell\n", what.c_str(), width);
            ok = false;
            break;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int top = static_cast<int>(ascender) - face->glyph->bitmap_top;
        const int left = face->glyph->bitmap_left;
        for (unsigned y = 0; ok && y < bitmap.rows; ++y) {
            for (unsigned x = 0; x < bitmap.width; ++x) {
                if (!(bitmap.buffer[y * static_cast<unsigned>(bitmap.pitch) + x / 8] >> (7 - x % 8) & 1))
                    continue;
                const int row = top + static_cast<int>(y), column = left + static_cast<int>(x);
                if (row < 0 || row >= CellHeight || column < 0 || column >= width) {
                    std::fprintf(stderr, "fontgen: %s has ink outside its cell\n", what.c_str());
                    ok = false;
                    break;
                }
                font[code].row[row] = static_cast<uint16_t>(font[code].row[row] | 1 << (8 - column));
            }
        }
    }
    FT_Done_Face(face);
    return ok;
}

int Fail(const char* why) {
    std::fprintf(stderr, "fontgen: %s\n", why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen <Px_IBM_VGA8.ttf> <Px_IBM_VGA9.ttf> <out.cpp>\n");
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return Fail("FreeType cannot be started");
    static Rows9 font8[256], font9[256];
    const bool read = Rasterise(library, argv[1], 8, font8) && Rasterise(library, argv[2], 9, font9);
    FT_Done_FreeType(library);
    if (!read) return 1;

    // The card's ninth column: blank, or the eighth repeated for the line
    // graphics C0h-DFh. The 9-dot font must show exactly that.
    for (int code = 0; code < 256; ++code) {
        const bool repeats = code >= 0xC0 && code <= 0xDF;
        for (int r = 0; r < CellHeight; ++r) {
            const uint16_t row = font9[code].row[r];
            if ((row & 1) != (repeats ? row >> 1 & 1 : 0))
                return Fail((std::string(argv[2]) + ": the ninth column of " + Hex(unsigned(code)) +
                             " is not the card's")
                                .c_str());
        }
    }

    std::FILE* out = std::fopen(argv[3], "w");
    if (!out) return Fail("the output cannot be written");
    std::fprintf(out,
                 "// Generated by tools/fontgen.cpp from Px_IBM_VGA8.ttf and Px_IBM_VGA9.ttf of\n"
                 "// The Ultimate Oldschool PC Font Pack by VileR, CC BY-SA 4.0 (see assets/font).\n");
    std::fprintf(out, "#include \"platform/bios_font.h\"\n\n");
    std::fprintf(out, "const uint8_t BiosFont[256][16] = {\n");
    for (int code = 0; code < 256; ++code) {
        std::fprintf(out, "    {");
        for (int r = 0; r < CellHeight; ++r)
            std::fprintf(out, "0x%02X%s", font8[code].row[r] >> 1, r < CellHeight - 1 ? ", " : "");
        std::fprintf(out, "},  // %02Xh\n", code);
    }
    std::fprintf(out, "};\n\nconst BiosGlyph BiosNineDotAlternates[] = {\n");
    int alternates = 0;
    for (int code = 0; code < 256; ++code) {
        bool differs = false;
        for (int r = 0; r < CellHeight; ++r)
            differs |= (font8[code].row[r] >> 1) != (font9[code].row[r] >> 1);
        if (!differs) continue;
        std::fprintf(out, "    {0x%02X, {", code);
        for (int r = 0; r < CellHeight; ++r)
            std::fprintf(out, "0x%02X%s", font9[code].row[r] >> 1, r < CellHeight - 1 ? ", " : "");
        std::fprintf(out, "}},\n");
        ++alternates;
    }
    std::fprintf(out, "};\n\nconst int BiosNineDotAlternateCount = %d;\n", alternates);
    if (std::fclose(out) != 0) return Fail("the output cannot be written");
    return 0;
}
