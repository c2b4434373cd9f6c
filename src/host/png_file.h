// Screenshots of the scan-out's picture.
#pragma once

#include <string>

#include "host/scanout.h"

// Writes the picture as an RGB PNG to a regular or new file (see
// output_file.h); false with the reason in `error`, or on standard error.
bool WritePng(const std::string& path, const Picture& picture, std::string& error);
bool WritePng(const std::string& path, const Picture& picture);
