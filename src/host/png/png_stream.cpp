// PNG writing: the rows kept as the file stores them (no row filters), one
// zlib stream made by ISA-L's igzip, and the few chunks around it.
#include "host/png/png_stream.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/scale.h"

namespace {

// Most of a batch's time is spent compressing. On text art igzip runs about
// four times as fast as libdeflate or zlib at any level. Its level 0 is
// used: level 1 writes files a sixth smaller, but on some machines it packs
// the same rows to different (valid) bytes now and then, about one picture
// in 3,000 from one run to the next, while level 0 always writes the same.
constexpr int kDeflateLevel = 0;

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
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (size > 0) crc = crc32_z(crc, data, size);
    std::vector<uint8_t> tail;
    Put32(tail, static_cast<uint32_t>(crc));
    return std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) && std::fwrite(tail.data(), 1, 4, f) == 4;
}

// The picture's rows as one zlib stream into OutBuffer; its size, or 0 when
// igzip failed. igzip counts in 32 bits, so a picture of more than a few
// gigabytes goes in by parts.
size_t Compress(const uint8_t* data, size_t size) {
    constexpr size_t kPart = size_t{1} << 30;
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = kDeflateLevel;  // level 0 keeps its match table in the stream itself
    stream.gzip_flag = IGZIP_ZLIB;
    stream.flush = NO_FLUSH;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = 0;
    stream.end_of_stream = size == 0;
    // Enough for nearly any picture; one that packs worse gets a larger
    // buffer and the stream goes on where it stopped.
    size_t capacity = size / 4 + 4096, done = 0, fed = 0;
    uint8_t* out = OutBuffer.Reserve(capacity);
    for (;;) {
        if (stream.avail_in == 0 && fed < size) {
            const size_t part = std::min(kPart, size - fed);
            stream.next_in = const_cast<uint8_t*>(data + fed);
            stream.avail_in = static_cast<uint32_t>(part);
            fed += part;
            stream.end_of_stream = fed == size;
        }
        if (done == capacity) {
            capacity *= 2;
            auto bigger = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            std::memcpy(bigger.get(), out, done);
            OutBuffer.bytes = std::move(bigger);
            OutBuffer.capacity = capacity;
            out = OutBuffer.bytes.get();
        }
        stream.next_out = out + done;
        stream.avail_out = static_cast<uint32_t>(std::min(kPart, capacity - done));
        if (isal_deflate(&stream) != COMP_OK) return 0;
        done = static_cast<size_t>(stream.next_out - out);
        if (stream.internal_state.state == ZSTATE_END) return done;
    }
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
    const size_t packed = Compress(p.rows, p.stride * static_cast<size_t>(p.rows_out));
    if (packed == 0) {
        error = "the picture could not be compressed";
        return false;
    }
    const uint8_t* data = OutBuffer.bytes.get();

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
