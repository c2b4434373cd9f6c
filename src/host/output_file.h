// Files the tools write (screenshots, dumps): only a regular file or a new
// one, opened without ever waiting, so that a name that is a FIFO, a device
// or a directory fails at once with a reason instead of blocking or writing
// where it should not.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Opens `path` for writing from its start (an existing file is cut to
// nothing); nullptr with the reason in `error`.
std::FILE* OpenOutputFile(const std::string& path, std::string& error);

// Flushes and closes a file from OpenOutputFile; false with the reason when
// anything written to it did not reach the file.
bool CloseOutputFile(std::FILE* file, std::string& error);

// Writes `size` bytes as the whole of `path`; false with the reason.
bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, std::string& error);
