// Screenshots of the scan-out's picture.
#pragma once

#include <string>

#include "host/scanout.h"

// Writes the picture as an RGB PNG; false with a message on standard error
// when the file cannot be written.
bool WritePng(const std::string& path, const Picture& picture);
