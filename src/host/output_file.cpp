// Output files: regular or new, opened without blocking.
#include "host/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* const kNotRegular = "not a regular file";

}  // namespace

std::FILE* OpenOutputFile(const std::string& path, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = kNotRegular;
        return nullptr;
    }
    // O_NONBLOCK: a FIFO that appeared since the look above fails (no
    // reader) or opens at once instead of waiting for one; O_TRUNC waits
    // until the file is known to be regular.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno == ENXIO ? kNotRegular : std::strerror(errno);
        return nullptr;
    }
    if (fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = kNotRegular;
    } else if (ftruncate(fd, 0) != 0) {
        error = std::strerror(errno);
    } else if (std::FILE* file = fdopen(fd, "wb")) {
        return file;
    } else {
        error = std::strerror(errno);
    }
    close(fd);
    return nullptr;
}

bool CloseOutputFile(std::FILE* file, std::string& error) {
    const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    if (written && closed) return true;
    error = std::strerror(!written ? (write_error != 0 ? write_error : EIO) : errno);
    return false;
}

bool WriteOutputFile(const std::string& path, const void* bytes, size_t size, std::string& error) {
    std::FILE* file = OpenOutputFile(path, error);
    if (file == nullptr) return false;
    std::fwrite(bytes, 1, size, file);
    return CloseOutputFile(file, error);
}
