// DOS 8.3 names for host directory entries.
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/cp437.h"

namespace {

// Upper case in code page 437, as DOS and a VFAT volume with that OEM code
// page have it: ASCII letters, and the accented letters whose capitals the
// code page holds. The others (a, e with other accents, y with diaeresis...)
// stay as they are.
char Upper(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 'a' + 'A');
    static constexpr unsigned char kPairs[][2] = {{0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
                                                  {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (const auto& p : kPairs)
        if (b == p[0]) return static_cast<char>(p[1]);
    return c;
}

// Characters a short name may hold: letters, digits, the punctuation DOS
// allows, and bytes 80h-FFh of the code page.
bool IsShortChar(char c) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    c = Upper(c);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'()-@^_{}~`", c) != nullptr && c != '\0';
}

// Stands for a character that a short name cannot hold in any form: it
// becomes "_", and makes the name lossy.
constexpr char kNoChar = '\x01';

// The code point of the UTF-8 sequence at s[i], moving i past it; false for
// a byte that starts no valid sequence (overlong forms and surrogates too).
bool NextCodePoint(const std::string& s, size_t& i, char32_t& c) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t extra;
    if (b < 0x80)
        extra = 0;
    else if (b >= 0xC2 && b <= 0xDF)
        extra = 1;
    else if (b >= 0xE0 && b <= 0xEF)
        extra = 2;
    else if (b >= 0xF0 && b <= 0xF4)
        extra = 3;
    else
        return false;
    if (s.size() - i <= extra) return false;
    c = extra == 0 ? b : b & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return false;
        c = c << 6 | (t & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += extra + 1;
    return true;
}

// The code page 437 byte (80h-FFh) of a Unicode character, 0 when it has none.
unsigned char OemByte(char32_t c) {
    static const std::unordered_map<char32_t, unsigned char> table = [] {
        std::unordered_map<char32_t, unsigned char> t;
        for (int b = 0x80; b <= 0xFF; ++b) t.emplace(Cp437ToUnicode[b], static_cast<unsigned char>(b));
        return t;
    }();
    const auto it = table.find(c);
    return it == table.end() ? 0 : it->second;
}

// A host name one byte per character, as DOS could hold it: ASCII as it is,
// other characters as their code page 437 bytes, kNoChar where the code page
// has none. A name that is not valid UTF-8 has no meaning in the code page:
// each of its bytes 80h-FFh (each lead byte with the bytes that follow it) is
// kNoChar.
std::string OemForm(const std::string& host) {
    std::string oem;
    oem.reserve(host.size());
    size_t i = 0;
    char32_t c;
    while (i < host.size() && NextCodePoint(host, i, c)) {
        const unsigned char b = c < 0x80 ? static_cast<unsigned char>(c) : OemByte(c);
        oem += b ? static_cast<char>(b) : kNoChar;
    }
    if (i == host.size()) return oem;
    oem.clear();
    for (i = 0; i < host.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(host[i]);
        if (b < 0x80) {
            oem += static_cast<char>(b);
            continue;
        }
        oem += kNoChar;
        if (b >= 0xC0)
            while (i + 1 < host.size() && (static_cast<unsigned char>(host[i + 1]) & 0xC0) == 0x80) ++i;
    }
    return oem;
}

Name83 Blank() {
    Name83 n;
    std::memset(n.c, ' ', sizeof n.c);
    return n;
}

// The name (in OemForm) in stored form when it already is a valid 8.3 name.
bool ValidShortName(const std::string& name, Name83& out) {
    if (name.empty() || name.size() > 12) return false;
    const size_t dot = name.find('.');
    const size_t baseLen = dot == std::string::npos ? name.size() : dot;
    const size_t extLen = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (baseLen < 1 || baseLen > 8) return false;
    if (dot != std::string::npos && (extLen < 1 || extLen > 3)) return false;
    out = Blank();
    for (size_t i = 0; i < baseLen; ++i) {
        if (!IsShortChar(name[i])) return false;
        out.c[i] = Upper(name[i]);
    }
    for (size_t i = 0; i < extLen; ++i) {
        const char c = name[dot + 1 + i];
        if (!IsShortChar(c)) return false;
        out.c[8 + i] = Upper(c);
    }
    return true;
}

// The characters of name[begin, end) (in OemForm) as a short name may hold
// them, VFAT's way: blanks and dots dropped, "_" for every character a short
// name cannot hold.
std::string Cleaned(const std::string& name, size_t begin, size_t end) {
    std::string out;
    for (size_t i = begin; i < end; ++i) {
        const char c = name[i];
        if (c == ' ' || c == '.') continue;
        out += IsShortChar(c) ? Upper(c) : '_';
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
        valid[i] = ValidShortName(OemForm(hostNames[i]), names[i]);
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
        const std::string host = OemForm(hostNames[i]);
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
                book.given.emplace(hostNames[i], alias);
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
