// Bounded length-prefixed texts, as the program's run-time library keeps them:
// at most Max characters (Max <= 255), storing a longer text keeps its start,
// comparison is byte by byte as unsigned values with no case folding.
#pragma once

#include <cstdint>
#include <cstring>

template <int Max>
struct Text {
    static_assert(Max >= 0 && Max <= 255);
    uint8_t len = 0;
    uint8_t ch[Max > 0 ? Max : 1] = {};

    Text() = default;
    Text(const char* s) { Assign(s); }  // NOLINT: implicit on purpose, like a literal
    template <int M>
    Text(const Text<M>& t) {  // NOLINT
        Assign(t.ch, t.len);
    }

    void Assign(const uint8_t* p, int n) {
        len = static_cast<uint8_t>(n < Max ? n : Max);
        if (len > 0) std::memmove(ch, p, len);
    }
    void Assign(const char* s) { Assign(reinterpret_cast<const uint8_t*>(s), static_cast<int>(std::strlen(s))); }

    // Appends one character; it is dropped when the text is full.
    void Append(uint8_t c) {
        if (len < Max) ch[len++] = c;
    }
    template <int M>
    void Append(const Text<M>& t) {
        for (int i = 0; i < t.len; ++i) Append(t.ch[i]);
    }
    void Append(const char* s) {
        while (*s) Append(static_cast<uint8_t>(*s++));
    }

    // The text and a zero byte, as DOS takes a name; `out` holds Max + 1 bytes.
    void CopyZ(uint8_t* out) const {
        if (len > 0) std::memcpy(out, ch, len);
        out[len] = 0;
    }

    // Character i counted from 1, as the program counts.
    uint8_t At(int i) const { return ch[i - 1]; }
    bool Empty() const { return len == 0; }
    void Clear() { len = 0; }
};

// Byte order of two texts: the lower byte at the first difference is smaller,
// and a text that is the beginning of another is the smaller.
template <int A, int B>
bool TextLess(const Text<A>& a, const Text<B>& b) {
    int n = a.len < b.len ? a.len : b.len;
    for (int i = 0; i < n; ++i)
        if (a.ch[i] != b.ch[i]) return a.ch[i] < b.ch[i];
    return a.len < b.len;
}

template <int A, int B>
bool TextEqual(const Text<A>& a, const Text<B>& b) {
    return a.len == b.len && (a.len == 0 || std::memcmp(a.ch, b.ch, a.len) == 0);
}

template <int A>
bool TextEqual(const Text<A>& a, const char* s) {
    return TextEqual(a, Text<255>(s));
}
