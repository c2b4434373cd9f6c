// Pictures as PNG files, through libpng: kept apart from the scan-out so that
// a host without libpng (the web page) links the scan-out alone.
#include "host/png_file.h"

#include <png.h>

#include <cstdio>

#include "host/output_file.h"

// Packs the picture's 32-bit pixels into RGB bytes, then has libpng's simplified API encode them
// to an opened file; the second overload turns the error string into a line on standard error.
bool WritePng(const std::string& path, const Picture& picture, std::string& error) {
    std::vector<uint8_t> rgb(picture.pixels.size() * 3);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // The top byte is dropped: 0x00FF8040 is stored as FF, 80, 40.
        rgb[3 * i] = static_cast<uint8_t>(picture.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(picture.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(picture.pixels[i]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    std::FILE* file = OpenOutputFile(path, error);
    if (file == nullptr) return false;
    // A row stride of 0 means rows packed at width * 3 bytes, so `pixels` must hold at least width
    // * height entries.
    if (!png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr)) {
        error = image.message;
        std::fclose(file);
        return false;
    }
    // Success also depends on the close.
    return CloseOutputFile(file, error);
}

bool WritePng(const std::string& path, const Picture& picture) {
    std::string error;
    if (WritePng(path, picture, error)) return true;
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
}
