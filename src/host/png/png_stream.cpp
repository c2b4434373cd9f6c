// Row-by-row PNG writing through libpng, with the whole-multiple and aspect
// steps of the window's scaling applied on the way.
#include "host/png/png_stream.h"

#include <csetjmp>
#include <cstring>

#include "host/scale.h"

namespace {

// Text art is long runs of a few byte patterns: the fastest zlib level with
// no row filters compresses it about as well as the slower settings do, at a
// fraction of their time.
constexpr int kZlibLevel = 1;

void OnError(png_structp png, png_const_charp message) {
    auto* s = static_cast<PngStream*>(png_get_error_ptr(png));
    s->error = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void PackRow(PngStream& s, const uint8_t* row) {
    const int n = s.shape.scale;
    uint8_t* out = s.packed.data();
    if (n == 1) {
        const int w = s.shape.width;
        for (int x = 0; x + 1 < w; x += 2) *out++ = static_cast<uint8_t>(row[x] << 4 | row[x + 1]);
        if (w & 1) *out = static_cast<uint8_t>(row[w - 1] << 4);
        return;
    }
    std::memset(out, 0, s.packed.size());
    for (int x = 0, o = 0; x < s.shape.width; ++x)
        for (int k = 0; k < n; ++k, ++o) out[o >> 1] |= static_cast<uint8_t>(row[x] << ((o & 1) ? 0 : 4));
}

void WidenRow(const PngStream& s, const uint8_t* row, std::vector<uint32_t>& out) {
    const int n = s.shape.scale;
    for (int x = 0, o = 0; x < s.shape.width; ++x)
        for (int k = 0; k < n; ++k) out[static_cast<size_t>(o++)] = s.palette[row[x] & 15];
}

void WriteRgb(PngStream& s, const uint32_t* px) {
    uint8_t* out = s.packed.data();
    for (int x = 0; x < s.out_width; ++x) {
        *out++ = static_cast<uint8_t>(px[x] >> 16);
        *out++ = static_cast<uint8_t>(px[x] >> 8);
        *out++ = static_cast<uint8_t>(px[x]);
    }
    png_write_row(s.png, s.packed.data());
}

// The calls that can fail through libpng's error jump live in functions of
// their own that the jump leaves from, with no locals to lose.
void WriteHeader(PngStream& s) {
    png_set_compression_level(s.png, kZlibLevel);
    png_set_filter(s.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    const auto w = static_cast<png_uint_32>(s.out_width), h = static_cast<png_uint_32>(s.out_height);
    if (s.shape.aspect_num > 0) {
        png_set_IHDR(s.png, s.info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
    } else {
        png_color colours[16];
        for (int i = 0; i < 16; ++i) {
            colours[i].red = static_cast<png_byte>(s.palette[i] >> 16);
            colours[i].green = static_cast<png_byte>(s.palette[i] >> 8);
            colours[i].blue = static_cast<png_byte>(s.palette[i]);
        }
        png_set_IHDR(s.png, s.info, w, h, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
        png_set_PLTE(s.png, s.info, colours, 16);
    }
    png_write_info(s.png, s.info);
}

void WriteRows(PngStream& s, const uint8_t* rows, int count) {
    for (int r = 0; r < count; ++r, rows += s.shape.width) {
        if (s.shape.aspect_num == 0) {
            PackRow(s, rows);
            for (int k = 0; k < s.shape.scale; ++k) png_write_row(s.png, s.packed.data());
            ++s.rows_in;
            continue;
        }
        // Keep the last two native rows: every output row mixes two
        // neighbours, and the taps only move down.
        std::swap(s.rgb[0], s.rgb[1]);
        WidenRow(s, rows, s.rgb[1]);
        const int newest = s.rows_in++;
        for (; s.rows_out < s.out_height; ++s.rows_out) {
            const ScaleTap t = TapAt(s.rows_out, s.shape.height, s.out_height, s.prescale);
            if (static_cast<int>(t.b) > newest) break;
            const uint32_t* a = s.rgb[static_cast<int>(t.a) == newest ? 1 : 0].data();
            if (t.w == 0) {
                WriteRgb(s, a);
                continue;
            }
            MixRows(s.rgb[2].data(), a, s.rgb[1].data(), s.out_width, t.w);
            WriteRgb(s, s.rgb[2].data());
        }
    }
}

}  // namespace

void PngOutputSize(const PngShape& shape, int& width, int& height) {
    width = shape.width * shape.scale;
    height = shape.height * shape.scale;
    if (shape.aspect_num > 0)
        height = static_cast<int>((int64_t{height} * shape.aspect_num + shape.aspect_den / 2) / shape.aspect_den);
}

bool PngBegin(PngStream& s, FILE* file, const PngShape& shape, const uint32_t palette[16]) {
    s.shape = shape;
    std::memcpy(s.palette, palette, sizeof s.palette);
    PngOutputSize(shape, s.out_width, s.out_height);
    if (shape.aspect_num > 0) {
        s.packed.assign(static_cast<size_t>(s.out_width) * 3, 0);
        s.prescale = PrescaleFactor(shape.height, s.out_height, 0);
        for (auto& r : s.rgb) r.assign(static_cast<size_t>(s.out_width), 0);
    } else {
        s.packed.assign((static_cast<size_t>(s.out_width) + 1) / 2, 0);
    }
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
    if (s.png) s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info) {
        s.error = "out of memory";
        s.failed = true;
        return false;
    }
    if (setjmp(png_jmpbuf(s.png))) {
        s.failed = true;
        return false;
    }
    png_init_io(s.png, file);
    WriteHeader(s);
    return true;
}

bool PngRows(PngStream& s, const uint8_t* rows, int count) {
    if (s.failed) return false;
    if (setjmp(png_jmpbuf(s.png))) {
        s.failed = true;
        return false;
    }
    WriteRows(s, rows, count);
    return true;
}

bool PngEnd(PngStream& s) {
    if (s.failed) return false;
    if (setjmp(png_jmpbuf(s.png))) {
        s.failed = true;
        return false;
    }
    png_write_end(s.png, nullptr);
    return true;
}

void PngDiscard(PngStream& s) {
    if (s.png) png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
    s.png = nullptr;
    s.info = nullptr;
}
