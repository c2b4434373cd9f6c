// DOS 8.3 names for host directory entries.
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters a short name may hold besides letters and digits. Bytes 80h-FFh
// are legal on DOS too, but host names are UTF-8, which has no code page 437
// meaning, so they never count as short-name characters here.
bool IsShortChar(char c) {
    c = Upper(c);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'()-@^_{}~`", c) != nullptr && c != '\0';
}

Name83 Blank() {
    Name83 n;
    std::memset(n.c, ' ', sizeof n.c);
    return n;
}

// The host name in stored form when it already is a valid 8.3 name.
bool ValidShortName(const std::string& host, Name83& out) {
    if (host.empty() || host.size() > 12) return false;
    const size_t dot = host.find('.');
    const size_t baseLen = dot == std::string::npos ? host.size() : dot;
    const size_t extLen = dot == std::string::npos ? 0 : host.size() - dot - 1;
    if (baseLen < 1 || baseLen > 8) return false;
    if (dot != std::string::npos && (extLen < 1 || extLen > 3)) return false;
    out = Blank();
    for (size_t i = 0; i < baseLen; ++i) {
        if (!IsShortChar(host[i])) return false;
        out.c[i] = Upper(host[i]);
    }
    for (size_t i = 0; i < extLen; ++i) {
        const char c = host[dot + 1 + i];
        if (!IsShortChar(c)) return false;
        out.c[8 + i] = Upper(c);
    }
    return true;
}

// The characters of host[begin, end) as a short name may hold them, VFAT's
// way: blanks and dots dropped, one "_" for every character a short name
// cannot hold (one per UTF-8 sequence, so an accented letter is one "_").
std::string Cleaned(const std::string& host, size_t begin, size_t end) {
    std::string out;
    for (size_t i = begin; i < end; ++i) {
        const unsigned char b = static_cast<unsigned char>(host[i]);
        if (b >= 0xC0) {
            out += '_';
            while (i + 1 < end && (static_cast<unsigned char>(host[i + 1]) & 0xC0) == 0x80) ++i;
        } else if (b == ' ' || b == '.') {
            continue;
        } else if (b < 0x80 && IsShortChar(static_cast<char>(b))) {
            out += Upper(static_cast<char>(b));
        } else {
            out += '_';
        }
    }
    return out;
}

int Digits(unsigned n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

std::string Key(const Name83& n) { return std::string(n.c, sizeof n.c); }

}  // namespace

std::string ShownName(const Name83& name) {
    std::string s;
    for (int i = 0; i < 8 && name.c[i] != ' '; ++i) s += name.c[i];
    if (name.c[8] != ' ') {
        s += '.';
        for (int i = 8; i < 11 && name.c[i] != ' '; ++i) s += name.c[i];
    }
    return s;
}

std::vector<Name83> ShortNames(ShortNameBook& book, const std::vector<std::string>& hostNames) {
    const size_t n = hostNames.size();
    std::vector<Name83> names(n, Blank());
    std::vector<bool> known(n), valid(n);
    std::unordered_map<std::string, int> validCount;
    for (size_t i = 0; i < n; ++i) {
        const auto it = book.given.find(hostNames[i]);
        known[i] = it != book.given.end();
        if (known[i]) {
            names[i] = it->second;
            continue;
        }
        valid[i] = ValidShortName(hostNames[i], names[i]);
        if (valid[i]) ++validCount[Key(names[i])];
    }
    // Every kept name is reserved before any alias is made, so an alias never
    // takes a name that a later host entry keeps.
    std::vector<bool> kept(n);
    for (size_t i = 0; i < n; ++i) {
        kept[i] = known[i] || (valid[i] && validCount[Key(names[i])] == 1 && book.taken.insert(Key(names[i])).second);
        if (kept[i] && !known[i]) book.given.emplace(hostNames[i], names[i]);
    }
    for (size_t i = 0; i < n; ++i) {
        if (kept[i]) continue;
        const std::string& host = hostNames[i];
        size_t begin = 0, end = host.size();
        while (begin < end && host[begin] == '.') ++begin;
        while (end > begin && host[end - 1] == '.') --end;
        size_t dot = host.rfind('.', end == 0 ? 0 : end - 1);
        if (dot == std::string::npos || dot < begin) dot = end;
        const std::string base = Cleaned(host, begin, dot);
        const std::string ext = dot < end ? Cleaned(host, dot + 1, end).substr(0, 3) : std::string();
        const std::string key = base.substr(0, 6) + '.' + ext;
        // The taken set only grows, so the search for the next free tail of a
        // stem starts where the last one ended.
        unsigned& tail = book.nextTail.try_emplace(key, 1u).first->second;
        // A directory holds far fewer than ten million entries, so the tail
        // always fits the eight base characters.
        for (;; ++tail) {
            const std::string number = std::to_string(tail);
            const size_t keep = std::min(base.size(), static_cast<size_t>(7 - Digits(tail)));
            const std::string stem = base.substr(0, keep) + '~' + number;
            Name83 alias = Blank();
            std::memcpy(alias.c, stem.data(), stem.size());
            std::memcpy(alias.c + 8, ext.data(), ext.size());
            if (book.taken.insert(Key(alias)).second) {
                names[i] = alias;
                book.given.emplace(host, alias);
                ++tail;
                break;
            }
        }
    }
    return names;
}

std::vector<Name83> ShortNames(const std::vector<std::string>& hostNames) {
    ShortNameBook book;
    return ShortNames(book, hostNames);
}

ShortNameBook& BookOf(const std::string& directory) {
    static std::unordered_map<std::string, ShortNameBook> books;
    return books[directory];
}

bool PackName(const char* text, size_t length, Name83& out) {
    while (length > 0 && text[length - 1] == ' ') --length;
    out = Blank();
    size_t i = 0, pos = 0;
    for (; i < length && text[i] != '.'; ++i) {
        if (text[i] == '*' || text[i] == '?') return false;
        if (pos < 8) out.c[pos++] = Upper(text[i]);
    }
    if (pos == 0) return false;
    if (i < length) {
        pos = 0;
        for (++i; i < length; ++i) {
            if (text[i] == '.' || text[i] == '*' || text[i] == '?') return false;
            if (pos < 3) out.c[8 + pos++] = Upper(text[i]);
        }
    }
    return true;
}

Name83 SearchTemplate(const char* text, size_t length) {
    Name83 t = Blank();
    size_t pos = 0, fieldEnd = 8;
    for (size_t i = 0; i < length; ++i) {
        const char c = Upper(text[i]);
        if (c == '.') {
            if (fieldEnd == 8) {
                pos = 8;
                fieldEnd = 11;
            }
        } else if (c == '*') {
            while (pos < fieldEnd) t.c[pos++] = '?';
        } else if (pos < fieldEnd) {
            t.c[pos++] = c;
        }
    }
    return t;
}

bool TemplateMatches(const Name83& pattern, const Name83& name) {
    for (int i = 0; i < 11; ++i)
        if (pattern.c[i] != '?' && pattern.c[i] != name.c[i]) return false;
    return true;
}
