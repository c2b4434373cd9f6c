// Animated GIF writing through giflib.
#include "host/png/gif_stream.h"

#include <cstring>

namespace {

// Hands giflib's output to the FILE that EGifOpen stored as UserData. A short count from fwrite
// goes back as it is, which is how giflib learns that a write failed.
int WriteToFile(GifFileType* gif, const GifByteType* bytes, int n) {
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(n), static_cast<FILE*>(gif->UserData)));
}

// Keeps the reason in the movie and returns false, so that a caller can fail in one statement.
// GifErrorString gives null for a code it does not know, hence the fallback text.
bool Failed(GifMovie& m, int code) {
    m.error = GifErrorString(code) ? GifErrorString(code) : "GIF error";
    return false;
}

}  // namespace

bool GifBegin(GifMovie& m, FILE* file, int width, int height, int scale, const uint32_t palette[16]) {
    m.file = file;
    m.width = width;
    m.height = height;
    m.scale = scale;
    // Multiplied in 64 bits so that a long piece cannot overflow int. At scale 8 a height of 8191
    // gives 65528 and passes, while 8192 gives 65536 and is refused; gif is then still null, which
    // GifEnd relies on.
    if (static_cast<int64_t>(height) * scale > GifLargestSide) {
        m.error = "too tall for a GIF";
        return false;
    }
    m.line.resize(static_cast<size_t>(width) * scale);
    int code = 0;
    m.gif = EGifOpen(file, WriteToFile, &code);
    if (!m.gif) return Failed(m, code);
    EGifSetGifVersion(m.gif, true);
    ColorMapObject* map = GifMakeMapObject(16, nullptr);
    if (!map) return Failed(m, E_GIF_ERR_NOT_ENOUGH_MEM);
    for (int i = 0; i < 16; ++i) {
        // Palette entries hold red, green and blue from bit 16 down, and the cast keeps the low
        // byte: 0xAA5500 gives AA, 55, 00.
        map->Colors[i].Red = static_cast<GifByteType>(palette[i] >> 16);
        map->Colors[i].Green = static_cast<GifByteType>(palette[i] >> 8);
        map->Colors[i].Blue = static_cast<GifByteType>(palette[i]);
    }
    const int put = EGifPutScreenDesc(m.gif, width * scale, height * scale, 4, 0, map);
    // giflib keeps its own copy of the map, so this one is freed whether or not the call
    // succeeded.
    GifFreeMapObject(map);
    if (put != GIF_OK) return Failed(m, m.gif->Error);
    // The application extension that makes viewers loop the frames.
    static const char kLoop[] = "NETSCAPE2.0";
    static const GifByteType kForever[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(m.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(m.gif, 11, kLoop) != GIF_OK ||
        EGifPutExtensionBlock(m.gif, 3, kForever) != GIF_OK || EGifPutExtensionTrailer(m.gif) != GIF_OK)
        return Failed(m, m.gif->Error);
    return true;
}

// Call it after GifBegin, then pass exactly `height` rows through GifRows before the next frame or
// GifEnd.
bool GifFrame(GifMovie& m, int delayCs) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delayCs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(m.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_OK ||
        EGifPutImageDesc(m.gif, 0, 0, m.width * m.scale, m.height * m.scale, false, nullptr) != GIF_OK)
        return Failed(m, m.gif->Error);
    return true;
}

bool GifRows(GifMovie& m, const uint8_t* rows, size_t stride, int count) {
    for (int r = 0; r < count; ++r, rows += stride) {
        for (int x = 0, o = 0; x < m.width; ++x) {
            // Even pixels take the high nibble, odd ones the low: byte 0x1F at scale 2 becomes 1,
            // 1, 15, 15, and the finished line is then written twice.
            const uint8_t c = static_cast<uint8_t>(x & 1 ? rows[x >> 1] & 15 : rows[x >> 1] >> 4);
            for (int k = 0; k < m.scale; ++k) m.line[static_cast<size_t>(o++)] = c;
        }
        for (int k = 0; k < m.scale; ++k)
            if (EGifPutLine(m.gif, m.line.data(), static_cast<int>(m.line.size())) != GIF_OK)
                return Failed(m, m.gif->Error);
    }
    return true;
}

bool GifEnd(GifMovie& m) {
    // Null after a GifBegin that was refused early; the message already in m.error stays. The FILE
    // is left open for its owner.
    if (!m.gif) return false;
    int code = 0;
    const bool ok = EGifCloseFile(m.gif, &code) == GIF_OK;
    m.gif = nullptr;
    return ok || Failed(m, code);
}
