// Archives made in memory for the tests with libarchive's writer: ZIP and 7z
// with files, directories and links, and a stored LHA archive laid out by
// hand (libarchive has no LHA writer).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace archive_test {

struct Member {
    enum Kind { File, Dir, Link };
    std::string path;
    std::string data;
    Kind kind;
    std::string target;  // of a link
    time_t time;
    Member(std::string p, std::string d, Kind k = File, std::string t = {}, time_t when = 1000000000)  // 2001-09-09
        : path(std::move(p)), data(std::move(d)), kind(k), target(std::move(t)), time(when) {}
};

inline la_ssize_t Append(archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
}

// The archive of `members` in a libarchive write format ("zip", "7zip"),
// with format options such as "zip:compression=store".
inline std::string Make(const std::vector<Member>& members, const char* format = "zip",
                        const char* options = nullptr) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_by_name(a, format);
    archive_write_set_bytes_in_last_block(a, 1);  // no padding after the archive
    if (options) archive_write_set_options(a, options);
    archive_write_open(a, &out, nullptr, Append, nullptr);
    for (const Member& m : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, m.path.c_str());
        archive_entry_set_mtime(e, m.time, 0);
        if (m.kind == Member::Dir) {
            archive_entry_set_filetype(e, AE_IFDIR);
            archive_entry_set_perm(e, 0755);
        } else if (m.kind == Member::Link) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_perm(e, 0777);
            archive_entry_set_symlink(e, m.target.c_str());
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
        }
        archive_write_header(a, e);
        if (m.kind == Member::File && !m.data.empty()) archive_write_data(a, m.data.data(), m.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// CRC-16 of LHA (polynomial 8005h, reflected, starting at 0).
inline uint16_t Crc16(const std::string& s) {
    uint16_t crc = 0;
    for (unsigned char c : s) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = crc & 1 ? static_cast<uint16_t>(crc >> 1 ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// An LHA archive of stored (-lh0-) level-0 members, as old DOS packers wrote
// them: DOS time stamps, names with backslashes.
inline std::string MakeLha(const std::vector<Member>& members) {
    std::string out;
    auto le = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    };
    for (const Member& m : members) {
        std::string h = "-lh0-";
        le(h, static_cast<uint32_t>(m.data.size()), 4);
        le(h, static_cast<uint32_t>(m.data.size()), 4);
        le(h, (16u << 25 | 1u << 21 | 1u << 16) | (12u << 11), 4);  // 1996-01-01 12:00
        h += '\x20';  // attribute: archive
        h += '\x00';  // header level 0
        h += static_cast<char>(m.path.size());
        h += m.path;
        le(h, Crc16(m.data), 2);
        uint8_t sum = 0;
        for (unsigned char c : h) sum = static_cast<uint8_t>(sum + c);
        out += static_cast<char>(h.size());
        out += static_cast<char>(sum);
        out += h;
        out += m.data;
    }
    out += '\x00';
    return out;
}

}  // namespace archive_test
