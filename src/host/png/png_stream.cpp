// PNG writing: the rows kept as the file stores them (no row filters), one
// zlib stream made by libdeflate, which on text art is about a third faster
// than zlib and writes smaller files, and the few chunks around it.
#include "host/png/png_stream.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "host/scale.h"

namespace {

// Most of a batch's time is spent compressing. On text art levels 2 to 4 run
// about as fast as each other and faster than level 1 (its matches are
// short); 4 gives the smallest files of them.
constexpr int kDeflateLevel = 4;

// Kept from one picture to the next, so that a batch of pieces faults its
// memory in once: the rows of the picture being made, the compressed stream.
struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    uint8_t* Reserve(size_t need) {
        if (need > capacity) {
            bytes = std::make_unique_for_overwrite<uint8_t[]>(need);
            capacity = need;
        }
        return bytes.get();
    }
};
Buffer RowBuffer, OutBuffer;

// Native row of 4-bit pixels to one of a byte each.
void UnpackRow(const uint8_t* packed, int width, uint8_t* out) {
    for (int x = 0; x < width; ++x)
        out[x] = static_cast<uint8_t>(x & 1 ? packed[x >> 1] & 15 : packed[x >> 1] >> 4);
}

void ScaleAcross(const PngPicture& p, const uint8_t* row, uint8_t* out) {
    std::memset(out, 0, p.stride - 1);
    const int n = p.shape.scale;
    for (int x = 0, o = 0; x < p.shape.width; ++x)
        for (int k = 0; k < n; ++k, ++o) out[o >> 1] |= static_cast<uint8_t>(row[x] << ((o & 1) ? 0 : 4));
}

void WidenRow(const PngPicture& p, const uint8_t* row, std::vector<uint32_t>& out) {
    const int n = p.shape.scale;
    for (int x = 0, o = 0; x < p.shape.width; ++x)
        for (int k = 0; k < n; ++k) out[static_cast<size_t>(o++)] = p.palette[row[x] & 15];
}

// The next stored row: its filter byte (0, none) and where its pixels go.
uint8_t* NewRow(PngPicture& p) {
    uint8_t* row = p.rows + static_cast<size_t>(p.rows_out++) * p.stride;
    row[0] = 0;
    return row + 1;
}

void PutRgb(PngPicture& p, const uint32_t* px) {
    uint8_t* out = NewRow(p);
    for (int x = 0; x < p.out_width; ++x) {
        *out++ = static_cast<uint8_t>(px[x] >> 16);
        *out++ = static_cast<uint8_t>(px[x] >> 8);
        *out++ = static_cast<uint8_t>(px[x]);
    }
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.insert(out.end(), b, b + 4);
}

// One chunk: length, type, data, and the CRC of type and data.
bool WriteChunk(FILE* f, const char type[5], const uint8_t* data, size_t size) {
    std::vector<uint8_t> head;
    Put32(head, static_cast<uint32_t>(size));
    head.insert(head.end(), type, type + 4);
    uint32_t crc = libdeflate_crc32(0, type, 4);
    if (size > 0) crc = libdeflate_crc32(crc, data, size);  // a null buffer would restart it
    std::vector<uint8_t> tail;
    Put32(tail, crc);
    return std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fwrite(tail.data(), 1, 4, f) == 4;
}

}  // namespace

void PngOutputSize(const PngShape& shape, int& width, int& height) {
    width = shape.width * shape.scale;
    height = shape.height * shape.scale;
    if (shape.aspect_num > 0)
        height =
            static_cast<int>((int64_t{height} * shape.aspect_num + shape.aspect_den / 2) / shape.aspect_den);
}

void PngBegin(PngPicture& p, const PngShape& shape, const uint32_t palette[16]) {
    p = PngPicture();
    p.shape = shape;
    std::memcpy(p.palette, palette, sizeof p.palette);
    PngOutputSize(shape, p.out_width, p.out_height);
    if (shape.aspect_num > 0) {
        p.stride = 1 + static_cast<size_t>(p.out_width) * 3;
        p.prescale = PrescaleFactor(shape.height, p.out_height, 0);
        for (auto& r : p.rgb) r.assign(static_cast<size_t>(p.out_width), 0);
    } else {
        p.stride = 1 + (static_cast<size_t>(p.out_width) + 1) / 2;
    }
    p.unpacked.resize(static_cast<size_t>(shape.width));
    p.rows = RowBuffer.Reserve(p.stride * static_cast<size_t>(p.out_height));
}

void PngRows(PngPicture& p, const uint8_t* rows, size_t stride, int count) {
    for (int r = 0; r < count; ++r, rows += stride) {
        const int newest = p.rows_in++;
        if (p.shape.aspect_num == 0 && p.shape.scale == 1) {
            std::memcpy(NewRow(p), rows, p.stride - 1);
            continue;
        }
        UnpackRow(rows, p.shape.width, p.unpacked.data());
        if (p.shape.aspect_num == 0) {
            uint8_t* first = NewRow(p);
            ScaleAcross(p, p.unpacked.data(), first);
            for (int k = 1; k < p.shape.scale; ++k) std::memcpy(NewRow(p), first, p.stride - 1);
            continue;
        }
        // Keep the last two native rows: every output row mixes two
        // neighbours, and the taps only move down.
        std::swap(p.rgb[0], p.rgb[1]);
        WidenRow(p, p.unpacked.data(), p.rgb[1]);
        while (p.rows_out < p.out_height) {
            const ScaleTap t = TapAt(p.rows_out, p.shape.height, p.out_height, p.prescale);
            if (static_cast<int>(t.b) > newest) break;
            const uint32_t* a = p.rgb[static_cast<int>(t.a) == newest ? 1 : 0].data();
            if (t.w == 0) {
                PutRgb(p, a);
                continue;
            }
            MixRows(p.rgb[2].data(), a, p.rgb[1].data(), p.out_width, t.w);
            PutRgb(p, p.rgb[2].data());
        }
    }
}

bool PngWrite(const PngPicture& p, FILE* file, std::string& error) {
    static libdeflate_compressor* compressor = libdeflate_alloc_compressor(kDeflateLevel);
    if (!compressor) {
        error = "out of memory";
        return false;
    }
    const size_t size = p.stride * static_cast<size_t>(p.rows_out);
    const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
    uint8_t* data = OutBuffer.Reserve(bound);
    const size_t packed = libdeflate_zlib_compress(compressor, p.rows, size, data, bound);

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(p.out_width));
    Put32(header, static_cast<uint32_t>(p.out_height));
    const bool rgb = p.shape.aspect_num > 0;
    header.push_back(rgb ? 8 : 4);           // bit depth
    header.push_back(rgb ? 2 : 3);           // colour type: RGB, or palette
    header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, no interlace
    uint8_t plte[16 * 3];
    for (int i = 0; i < 16; ++i) {
        plte[3 * i] = static_cast<uint8_t>(p.palette[i] >> 16);
        plte[3 * i + 1] = static_cast<uint8_t>(p.palette[i] >> 8);
        plte[3 * i + 2] = static_cast<uint8_t>(p.palette[i]);
    }
    const bool ok = std::fwrite(kSignature, 1, 8, file) == 8 &&
                    WriteChunk(file, "IHDR", header.data(), header.size()) &&
                    (rgb || WriteChunk(file, "PLTE", plte, sizeof plte)) &&
                    WriteChunk(file, "IDAT", data, packed) && WriteChunk(file, "IEND", nullptr, 0);
    if (!ok) error = std::strerror(errno);
    return ok;
}
