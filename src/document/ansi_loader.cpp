// The ANSI loader's byte step, sequence interpreter and colour state.
#include "document/ansi_loader.h"

#include "document/line_store.h"

namespace {

// The number rule in full.
int16_t RuleNumber(const uint8_t* s, int n) {
    int i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t v = 0;
    if (i < n && s[i] == '$') {
        if (++i == n) return 0;
        for (; i < n; ++i) {
            const uint8_t c = s[i];
            uint8_t d;
            if (c >= '0' && c <= '9')
                d = static_cast<uint8_t>(c - '0');
            else if (c >= 'A' && c <= 'F')
                d = static_cast<uint8_t>(c - 'A' + 10);
            else if (c >= 'a' && c <= 'f')
                d = static_cast<uint8_t>(c - 'a' + 10);
            else
                return 0;
            v = v * 16 + d;
            if (v > 0xFFFFFFFFu) return 0;
        }
    } else {
        if (i == n) return 0;
        for (; i < n; ++i) {
            const uint8_t c = s[i];
            if (c < '0' || c > '9') return 0;
            v = v * 10 + (c - '0');
            if (v > 2147483648u) return 0;
        }
        if (!negative && v > 2147483647u) return 0;
    }
    uint32_t u = static_cast<uint32_t>(v);
    if (negative) u = 0u - u;
    return static_cast<int16_t>(static_cast<uint16_t>(u));
}

// Nearly every parameter is one to four plain digits, whose value needs none
// of the rule's other cases; those go the long way.
inline int16_t NumberOf(const uint8_t* s, int n) {
    if (n < 1 || n > 4) return RuleNumber(s, n);
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned d = s[i] - unsigned{'0'};
        if (d > 9) return RuleNumber(s, n);
        v = v * 10 + static_cast<int>(d);
    }
    return static_cast<int16_t>(v);
}

// The parameter of a list that starts at `start`: up to the next ";", or for
// the last one up to the character before the end, the command.
struct Field {
    int start, length;
    bool last;
};

Field FieldAt(const uint8_t* chars, int count, int start) {
    int end = start;
    while (end < count && chars[end] != ';') ++end;
    if (end < count) return {start, end - start, false};
    const int length = count - 1 - start;
    return {start, length > 0 ? length : 0, true};
}

uint8_t AnsiChunk[10000 + 16];  // room for the loads of PlaceRun past a run

// What one load carries besides the cursor and the line count: the colour
// state behind its attribute, the saved position and the sequence the
// byte-by-byte path is collecting. The cursor and the line count live in the
// locals of the step over a run of bytes, so that ordinary bytes never wait on
// memory; a sequence gets and gives back the cursor by value.
struct AnsiLoad {
    int16_t foreground = 7;
    int16_t background = 0;
    bool bold = false;
    bool blink = false;
    bool haveSaved = false;
    int16_t savedRow = 1;
    int16_t savedColumn = 1;
    bool inSequence = false;
    int sequenceLen = 0;
    uint8_t sequence[255] = {};  // the escape and what follows it, up to the ending character
};

// What a byte means inside a sequence: an ending character, or one that only
// the byte-by-byte path handles there (line ends, Ctrl-Z, a new escape).
enum : uint8_t { SeqBody, SeqEnder, SeqByByte };
constexpr struct SequenceClassTable {
    uint8_t of[256] = {};
    constexpr SequenceClassTable() {
        for (uint8_t c : SequenceEnders) of[c] = SeqEnder;
        of[10] = of[13] = of[26] = of[27] = SeqByByte;
    }
} SequenceClass;

#ifdef __SSE2__
// Lanes of the bytes that are digits, ";" or "[", of which parameter lists are made.
inline __m128i ParameterLanes(__m128i v) {
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    return _mm_or_si128(
        digit, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), _mm_cmpeq_epi8(v, _mm_set1_epi8('['))));
}

// Lanes of line ends, Ctrl-Z and escapes.
inline __m128i ControlLanes(__m128i v) {
    return _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(10)), _mm_cmpeq_epi8(v, _mm_set1_epi8(13))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(26)), _mm_cmpeq_epi8(v, _mm_set1_epi8(27))));
}
#endif

// The first byte from p on that is not a digit, ";" or "[", or end.
inline const uint8_t* SkipParameters(const uint8_t* p, const uint8_t* end) {
#ifdef __SSE2__
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(ParameterLanes(v))) & 0xFFFF;
        if (other != 0) return p + std::countr_zero(other);
    }
#endif
    for (; p < end; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == ';' || *p == '[')) break;
    return p;
}

int16_t CountOf(const uint8_t* chars, int count) { return count == 0 ? 1 : NumberOf(chars, count); }

// What one parameter of a colour setting does, as a table over the values
// 0-47 (every other value does nothing), so that taking one needs no branch on
// its value: each colour is what it was, the other colour or a given one,
// picked by masks of all or no bits.
struct ColourEffect {
    int16_t foregroundKeep = -1, foregroundFromBackground = 0, foreground = 0;
    int16_t backgroundKeep = -1, backgroundFromForeground = 0, background = 0;
    bool boldKeep = true, boldSet = false, blinkKeep = true, blinkSet = false;
};

constexpr ColourEffect EffectOf(int v) {
    ColourEffect e;
    if (v == 0) {
        e.foregroundKeep = e.backgroundKeep = 0;
        e.foreground = 7;
        e.boldKeep = e.blinkKeep = false;
    } else if (v == 1) {
        e.boldSet = true;
    } else if (v == 4 || v == 7) {
        e.foregroundKeep = e.backgroundKeep = 0;
        e.foregroundFromBackground = e.backgroundFromForeground = -1;
    } else if (v == 5) {
        e.blinkSet = true;
    } else if (v == 8) {
        e.foregroundKeep = 0;
        e.foregroundFromBackground = -1;
    } else if (v >= 30 && v <= 37) {
        e.foregroundKeep = 0;
        e.foreground = AnsiColourMap[v - 30];
    } else if (v >= 40 && v <= 47) {
        e.backgroundKeep = 0;
        e.background = AnsiColourMap[v - 40];
    }
    return e;
}

constexpr struct ColourEffectTable {
    ColourEffect of[49] = {};  // entry 48: any other value
    constexpr ColourEffectTable() {
        for (int v = 0; v < 49; ++v) of[v] = EffectOf(v);
    }
} ColourEffects;

// The colour state of a load while a colour setting runs.
struct Colours {
    int16_t foreground, background;
    bool bold, blink;
};

inline Colours ColoursOf(const AnsiLoad& s) {
    return {s.foreground, s.background, s.bold, s.blink};
}

inline void StoreColours(AnsiLoad& s, const Colours& c) {
    s.foreground = c.foreground;
    s.background = c.background;
    s.bold = c.bold;
    s.blink = c.blink;
}

// One parameter, then the bold bit that the foreground keeps.
inline void ApplyColour(Colours& c, int16_t v) {
    const ColourEffect& e = ColourEffects.of[static_cast<uint16_t>(v) < 48 ? v : 48];
    const int16_t f = c.foreground, b = c.background;
    c.foreground =
        static_cast<int16_t>((f & e.foregroundKeep) | (b & e.foregroundFromBackground) | e.foreground);
    c.background =
        static_cast<int16_t>((b & e.backgroundKeep) | (f & e.backgroundFromForeground) | e.background);
    c.bold = (c.bold & e.boldKeep) | e.boldSet;
    c.blink = (c.blink & e.blinkKeep) | e.blinkSet;
    c.foreground = static_cast<int16_t>(c.foreground | c.bold << 3);
}

// Every parameter ends with a new attribute; the last one stays.
inline int16_t AttributeOf(const Colours& c) {
    return Wrap16(c.background * 16 + c.foreground + (c.blink ? 128 : 0));
}

// The list is the parameter text and its m.
int16_t SetColours(AnsiLoad& s, const uint8_t* list, int length) {
    // The parameters as NthParam gives them, taken in one pass: each one up to
    // its ";", the last one up to the m. Plain digits are added up on the way;
    // any other text takes the number rule.
    Colours c = ColoursOf(s);
    int start = 0;
    unsigned digits = 0;
    bool plain = true;
    for (int i = 0; i < length; ++i) {
        const uint8_t ch = list[i];
        if (ch != ';' && i != length - 1) {
            const unsigned d = ch - unsigned{'0'};
            plain = plain && d <= 9;
            digits = digits * 10 + d;
            continue;
        }
        const int n = i - start;
        ApplyColour(c, plain && n <= 4 ? static_cast<int16_t>(digits) : NumberOf(list + start, n));
        start = i + 1;
        digits = 0;
        plain = true;
    }
    StoreColours(s, c);
    return AttributeOf(c);
}

// SetColours for a list of one- and two-digit parameters, the form art nearly
// always uses, without a test of every character; false, with nothing
// changed, for any other list.
inline bool QuickColours(AnsiLoad& s, const uint8_t* list, int length, int16_t& attribute) {
    Colours c = ColoursOf(s);
    const uint8_t* q = list;
    const uint8_t* const command = list + length - 1;
    for (;;) {
        const unsigned d0 = *q - unsigned{'0'};
        if (d0 > 9) return false;
        const unsigned d1 = q[1] - unsigned{'0'};  // q[1] is at most the m
        const bool two = d1 <= 9;
        ApplyColour(c, static_cast<int16_t>(two ? d0 * 10 + d1 : d0));
        q += two ? 2 : 1;
        if (q == command) break;
        if (*q != ';') return false;
        ++q;
    }
    StoreColours(s, c);
    attribute = AttributeOf(c);
    return true;
}

// `sequence` is the escape and the characters kept after it, at most 255.
TextCursor RunSequence(AnsiLoad& s, const uint8_t* sequence, int length, TextCursor cur) {
    if (length < 2 || sequence[1] != '[') return cur;
    // A sequence cut at 255 characters keeps no ending character as its last
    // one, and no command below matches anything else.
    const uint8_t command = sequence[length - 1];
    const uint8_t* params = sequence + 2;
    const int paramLen = length - 3;
    switch (command) {
        case 'H':
        case 'f': {
            int semi = 0;
            while (semi < paramLen && params[semi] != ';') ++semi;
            if (semi < paramLen) {
                cur.row = CountOf(params, semi);
                cur.column = CountOf(params + semi + 1, paramLen - semi - 1);
            } else {
                cur.row = CountOf(params, paramLen);
                cur.column = 1;
            }
            break;
        }
        case 'A':
            cur.row = Wrap16(cur.row - CountOf(params, paramLen));
            if (cur.row < 1) cur.row = 1;
            break;
        case 'B':
            cur.row = Wrap16(cur.row + CountOf(params, paramLen));
            break;
        case 'C':
            cur.column = Wrap16(cur.column + CountOf(params, paramLen));
            if (cur.column > 80) cur.column = 80;
            break;
        case 'D':
            cur.column = Wrap16(cur.column - CountOf(params, paramLen));
            if (cur.column < 1) cur.column = 1;
            break;
        case 'J':
            cur.row = 1;
            cur.column = 1;
            break;
        case 's':
            s.haveSaved = true;
            s.savedRow = cur.row;
            s.savedColumn = cur.column;
            break;
        case 'u':
            // With no save earlier in this load the cursor stays where it is.
            if (s.haveSaved) {
                cur.row = s.savedRow;
                cur.column = s.savedColumn;
            }
            break;
        case 'm':
            cur.attribute = SetColours(s, params, length - 2);
            break;
        default:
            break;
    }
    return cur;
}

}  // namespace

int16_t ParamNumber(const uint8_t* chars, int count) { return NumberOf(chars, count); }

int16_t CountSemicolons(const uint8_t* chars, int count) {
    int16_t n = 0;
    for (int i = 0; i < count; ++i)
        if (chars[i] == ';') ++n;
    return n;
}

// Skips k - 1 parameters, or as many as there are before the last one.
int16_t NthParam(const uint8_t* chars, int count, int16_t k) {
    int start = 0;
    for (int16_t j = 1; j != k; ++j) {
        const Field f = FieldAt(chars, count, start);
        if (f.last) break;
        start = f.start + f.length + 1;
    }
    const Field f = FieldAt(chars, count, start);
    return NumberOf(chars + f.start, f.length);
}

namespace {

// One byte by the rule: the reference of the run step below, which hands it
// every byte it does not take in bulk.
inline bool AnsiByteStep(AnsiLoad& s, TextCursor& cursor, int16_t& lineCount, uint8_t c) {
    if (c <= 27) {  // one test keeps the four control bytes off the path of text
        if (c == 13) {
            NewLine(cursor);
            return false;
        }
        if (c == 10) return false;
        if (c == 26) return true;
        if (c == 27) {
            s.inSequence = true;
            s.sequenceLen = 0;
        }
    }
    if (s.inSequence) {
        if (s.sequenceLen < 255) s.sequence[s.sequenceLen++] = c;  // past the 255th: dropped
    } else {
        PlaceChar(cursor, c);
    }
    UpdateLineCount(cursor, lineCount);
    if (s.inSequence && SequenceClass.of[c] == SeqEnder) {
        s.inSequence = false;
        cursor = RunSequence(s, s.sequence, s.sequenceLen, cursor);
    }
    return false;
}

// Runs the sequence from the escape at p to its ending character at last, all
// within the run; returns where the bytes after it start.
inline const uint8_t* RunInPlace(AnsiLoad& s, TextCursor& cursor, int16_t& lineCount, const uint8_t* p,
                                 const uint8_t* last) {
    // Each of its bytes sees the same cursor.
    UpdateLineCount(cursor, lineCount);
    const int length = last + 1 - p < 255 ? static_cast<int>(last + 1 - p) : 255;
    if (!(*last == 'm' && p[1] == '[' && length == last + 1 - p &&
          QuickColours(s, p + 2, length - 2, cursor.attribute)))
        cursor = RunSequence(s, p, length, cursor);
    return last + 1;
}

// A run of bytes in bulk: ordinary characters up to the next control byte at
// once, and a sequence that ends within the run, with no line end, Ctrl-Z or
// escape inside it, read where it lies. Everything else goes byte by byte.
bool AnsiRunStep(AnsiLoad& s, TextCursor& cursor, int16_t& lineCount, const uint8_t* p, uint32_t count) {
    const uint8_t* const end = p + count;
    while (p < end) {
        if (!s.inSequence) {
#ifdef __SSE2__
            // Art is mostly a few characters, then a sequence, and again: the
            // runs and sequences that lie whole within the next 64 bytes are
            // found from one look at them.
            if (end - p >= 64) {
                const uint8_t* const base = p;
                uint64_t controls = 0, params = 0;
                for (int k = 0; k < 4; ++k) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 16 * k));
                    controls |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(ControlLanes(v)))} << 16 * k;
                    params |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(ParameterLanes(v)))} << 16 * k;
                }
                for (int at = 0; at < 62; at = static_cast<int>(p - base)) {
                    const int run = std::countr_zero(controls >> at);
                    if (run >= 63 - at || p[run] != 27) break;
                    // The first byte after the escape that is no parameter character.
                    const uint64_t others =
                        ~(params >> at) & ~((uint64_t{2} << run) - 1) & (~uint64_t{0} >> at);
                    if (others == 0) break;
                    const uint8_t* last = p + std::countr_zero(others);
                    if (SequenceClass.of[*last] != SeqEnder) break;
                    PlaceRun(cursor, lineCount, p, static_cast<uint32_t>(run));
                    p = RunInPlace(s, cursor, lineCount, p + run, last);
                }
                if (p != base) continue;
            }
#endif
            p = PlaceText(cursor, lineCount, p, end, 27);
            if (p == end) break;
            if (*p == 27) {
                const uint8_t* last = SkipParameters(p + 1, end);
                while (last < end && SequenceClass.of[*last] == SeqBody) ++last;
                if (last < end && SequenceClass.of[*last] == SeqEnder) {
                    p = RunInPlace(s, cursor, lineCount, p, last);
                    continue;
                }
            }
        }
        if (AnsiByteStep(s, cursor, lineCount, *p++)) return true;
    }
    return false;
}

template <bool InBulk>
void Load(const Text<255>& name) {
    ClearStore();
    LineCount = 0;
    AnsiLoad s;
    TextCursor cursor;  // row 1, column 1, attribute 7
    int16_t lineCount = 0;
    ScanFile(name, AnsiChunk, 10000, OpenCheckAtOnce, [&](const uint8_t* bytes, uint32_t count) {
        if (InBulk) return AnsiRunStep(s, cursor, lineCount, bytes, count);
        for (uint32_t i = 0; i < count; ++i)
            if (AnsiByteStep(s, cursor, lineCount, bytes[i])) return true;
        return false;
    });
    Cursor = cursor;
    LineCount = lineCount;
}

}  // namespace

void LoadAnsi(const Text<255>& name) {
    Load<true>(name);
}
void LoadAnsiByteByByte(const Text<255>& name) {
    Load<false>(name);
}
