// The ANSI loader's byte step, sequence interpreter and colour state.
#include "document/ansi_loader.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// Room after a chunk for the 64-byte looks and the 16-byte loads of PlaceRun
// past the end of a run.
uint8_t AnsiChunk[10000 + 64];

// The colour state behind the attribute in one word: the foreground in bits
// 0-3, the background in bits 4-7, bold in bit 8 and blink in bit 9.
using Colours = uint16_t;
constexpr Colours ColoursAtStart = 7;  // light grey on black

// What one load carries besides the cursor and the line count: the colours,
// the saved position and the sequence the byte-by-byte path is collecting. The
// cursor, the line count and the colours live in locals of the bulk step, so
// that it works in registers; a sequence gets and gives back the cursor by value.
struct AnsiLoad {
    Colours colours = ColoursAtStart;
    bool haveSaved = false;
    int16_t savedRow = 1;
    int16_t savedColumn = 1;
    bool inSequence = false;
    int sequenceLen = 0;
    // The bytes at the start of the next run that a sequence begun in this
    // one took with it.
    uint32_t taken = 0;
    uint8_t sequence[255] = {};  // the escape and what follows it, up to the ending character
};

// Whether a byte ends a sequence.
constexpr struct EnderTable {
    bool of[256] = {};
    constexpr EnderTable() {
        for (uint8_t c : SequenceEnders) of[c] = true;
    }
} IsEnder;

int16_t CountOf(const uint8_t* chars, int count) { return count == 0 ? 1 : NumberOf(chars, count); }

// What one parameter of a colour setting does, as a table over the values
// 0-99 (99 and every value past it do nothing), so that taking one needs no
// branch on its value: the bits of the colours it keeps, those it takes from
// the colours with foreground and background swapped, and those it sets.
struct alignas(8) ColourEffect {
    uint16_t keep = 0xFFFF, swapped = 0, set = 0;
};

constexpr uint16_t ForegroundBits = 0x0F, BackgroundBits = 0xF0, BoldBit = 0x100, BlinkBit = 0x200;

constexpr ColourEffect EffectOf(int v) {
    ColourEffect e;
    if (v == 0) {
        e.keep = 0;
        e.set = 7;
    } else if (v == 1) {
        e.set = BoldBit;
    } else if (v == 4 || v == 7) {
        e.keep = BoldBit | BlinkBit;
        e.swapped = ForegroundBits | BackgroundBits;
    } else if (v == 5) {
        e.set = BlinkBit;
    } else if (v == 8) {
        e.keep = static_cast<uint16_t>(~ForegroundBits);
        e.swapped = ForegroundBits;
    } else if (v >= 30 && v <= 37) {
        e.keep = static_cast<uint16_t>(~ForegroundBits);
        e.set = static_cast<uint16_t>(AnsiColourMap[v - 30]);
    } else if (v >= 40 && v <= 47) {
        e.keep = static_cast<uint16_t>(~BackgroundBits);
        e.set = static_cast<uint16_t>(AnsiColourMap[v - 40] << 4);
    }
    return e;
}

constexpr struct ColourEffectTable {
    ColourEffect of[100] = {};
    constexpr ColourEffectTable() {
        for (int v = 0; v < 100; ++v) of[v] = EffectOf(v);
    }
} ColourEffects;

// One parameter of 0-99, then the bold bit that the foreground keeps (bit 3).
inline void ApplyColour(Colours& c, unsigned v) {
    const ColourEffect& e = ColourEffects.of[v];
    const unsigned swapped = (c & ForegroundBits) << 4 | (c & BackgroundBits) >> 4;
    unsigned next = (c & e.keep) | (swapped & e.swapped) | e.set;
    next |= next >> 5 & 8;
    c = static_cast<Colours>(next);
}

// Every parameter ends with a new attribute; the last one stays. Both colours
// are below 16, so the sum needs no wrap.
constexpr int16_t AttributeOf(Colours c) {
    return static_cast<int16_t>((c & 0xFF) + (c >> 2 & 0x80));
}

// For each of the 1024 colour words: the word with the bold bit given to the
// foreground, and its attribute, the last step of a colour setting in one look-up.
struct FinishedColours {
    Colours colours;
    int16_t attribute;
};
constexpr struct FinishedColoursTable {
    FinishedColours of[1024] = {};
    constexpr FinishedColoursTable() {
        for (unsigned c = 0; c < 1024; ++c) {
            const Colours bold = static_cast<Colours>(c | (c >> 5 & 8));
            of[c] = {bold, AttributeOf(bold)};
        }
    }
} Finished;

// The values of a colour setting's parameters in turn, each 0-99 (99 for any
// other): the list is the parameter text and its m, split as NthParam splits
// it, each parameter up to its ";", the last one up to the m. Plain digits are
// added up on the way; any other text takes the number rule.
template <typename Take>
void ForEachColourValue(const uint8_t* list, int length, Take take) {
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
        const int16_t v = plain && n <= 4 ? static_cast<int16_t>(digits) : NumberOf(list + start, n);
        take(static_cast<uint16_t>(v) < 100 ? static_cast<unsigned>(v) : 99u);
        start = i + 1;
        digits = 0;
        plain = true;
    }
}

void SetColours(Colours& c, const uint8_t* list, int length) {
    ForEachColourValue(list, length, [&c](unsigned v) { ApplyColour(c, v); });
}

// A cursor move as one rule: each coordinate is kept or dropped, moved by an
// amount with the machine's 16-bit wrap, then held within bounds.
struct Move {
    int16_t rowKeep = -1, rowMin = INT16_MIN;
    int16_t columnKeep = -1, columnMin = INT16_MIN, columnMax = INT16_MAX;
    int32_t rowBy = 0, columnBy = 0;
};

inline TextCursor ApplyMove(const Move& m, TextCursor cur) {
    cur.row = std::max(Wrap16((cur.row & m.rowKeep) + m.rowBy), m.rowMin);
    cur.column = std::clamp(Wrap16((cur.column & m.columnKeep) + m.columnBy), m.columnMin, m.columnMax);
    return cur;
}

// The move of a cursor command (A, B, C, D, H, f or J) with its parameter
// text; false for any other command.
bool MoveOf(uint8_t command, const uint8_t* params, int paramLen, Move& m) {
    switch (command) {
        case 'H':
        case 'f': {
            int semi = 0;
            while (semi < paramLen && params[semi] != ';') ++semi;
            m.rowKeep = m.columnKeep = 0;
            if (semi < paramLen) {
                m.rowBy = CountOf(params, semi);
                m.columnBy = CountOf(params + semi + 1, paramLen - semi - 1);
            } else {
                m.rowBy = CountOf(params, paramLen);
                m.columnBy = 1;
            }
            return true;
        }
        case 'A':
            m.rowBy = -CountOf(params, paramLen);
            m.rowMin = 1;
            return true;
        case 'B':
            m.rowBy = CountOf(params, paramLen);
            return true;
        case 'C':
            m.columnBy = CountOf(params, paramLen);
            m.columnMax = 80;
            return true;
        case 'D':
            m.columnBy = -CountOf(params, paramLen);
            m.columnMin = 1;
            return true;
        case 'J':
            m.rowKeep = m.columnKeep = 0;
            m.rowBy = m.columnBy = 1;
            return true;
        default:
            return false;
    }
}

// What a sequence of up to 16 characters after its "[" does, worked out once
// and found again by those characters: art uses a few hundred different
// sequences over and over.
enum : uint8_t { RunsInFull, SetsColours, SwapsColours, Moves, SavesCursor, RestoresCursor, NotEnded };
struct ShortSequence {
    // The characters, the first in the low byte of the first word, zeros
    // after the command. No sequence has this first key: its first
    // character, not being a digit or ";", would be its command.
    uint64_t key[2] = {~uint64_t{0}, 0};
    uint8_t kind = RunsInFull;
    // A colour setting makes the colours (colours & keep) | set. Without a
    // swap of foreground and background (4, 7 or 8) after its last 0, that is
    // all but giving the foreground the bold bit once: each such parameter
    // keeps bit 3 only where it keeps bold, so the bit that ApplyColour adds
    // after each one comes out the same at the end. With one (SwapsColours),
    // keep and set stand for the last 0 or nothing, and the values after it
    // follow one by one.
    Colours keep = 0xFFFF, set = 0;
    uint8_t steps = 0;
    uint8_t values[6] = {};
    Move move;
};

ShortSequence WorkOut(const uint64_t (&key)[2], const uint8_t* list, int length) {
    ShortSequence q;
    q.key[0] = key[0];
    q.key[1] = key[1];
    const uint8_t command = list[length - 1];
    if (!IsEnder.of[command]) {  // the sequence goes on past it, byte by byte
        q.kind = NotEnded;
    } else if (MoveOf(command, list, length - 1, q.move)) {
        q.kind = Moves;
    } else if (command == 's' || command == 'u') {  // whatever their parameters
        q.kind = command == 's' ? SavesCursor : RestoresCursor;
    } else if (command == 'm') {
        q.kind = SetsColours;
        bool reset = false, swaps = false;
        ForEachColourValue(list, length, [&](unsigned v) {
            const ColourEffect& e = ColourEffects.of[v];
            if (v == 0) {
                reset = true;
                swaps = false;
                q.steps = 0;
            } else if (v != 99) {  // 99 does nothing
                swaps = swaps || e.swapped != 0;
                if (q.steps < 6) q.values[q.steps] = static_cast<uint8_t>(v);
                ++q.steps;
            }
            q.keep &= e.keep;
            q.set = static_cast<Colours>((q.set & e.keep) | e.set);
        });
        if (swaps) {
            q.kind = q.steps <= 6 ? SwapsColours : RunsInFull;
            q.keep = reset ? 0 : 0xFFFF;
            q.set = reset ? ColoursAtStart : 0;
        }
    }
    return q;
}

ShortSequence ShortSequences[512];
constexpr uint64_t KeyMasks[9] = {0,
                                  0xFF,
                                  0xFFFF,
                                  0xFFFFFF,
                                  0xFFFFFFFF,
                                  0xFFFFFFFFFF,
                                  0xFFFFFFFFFFFF,
                                  0xFFFFFFFFFFFFFF,
                                  0xFFFFFFFFFFFFFFFF};

inline uint64_t Word(const uint8_t* bytes) {
    uint64_t w;
    std::memcpy(&w, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// The sequence whose characters after "[" are the length (1-16) at list.
// Reads 16 bytes.
inline const ShortSequence& ShortSequenceAt(const uint8_t* list, int length) {
    uint64_t key[2];
    if (length <= 8) {
        key[0] = Word(list) & KeyMasks[length];
        key[1] = 0;
    } else {
        key[0] = Word(list);
        key[1] = Word(list + 8) & KeyMasks[length - 8];
    }
    ShortSequence& q = ShortSequences[((key[0] ^ key[1]) * 0x9E3779B97F4A7C15u) >> 55];
    if (q.key[0] != key[0] || q.key[1] != key[1]) q = WorkOut(key, list, length);
    return q;
}

const ShortSequence LongSequence;  // more than 16 characters: the full rule

inline void SaveCursor(AnsiLoad& s, TextCursor cur) {
    s.haveSaved = true;
    s.savedRow = cur.row;
    s.savedColumn = cur.column;
}

// With no save earlier in this load the cursor stays where it is.
inline TextCursor RestoredCursor(const AnsiLoad& s, TextCursor cur) {
    if (s.haveSaved) {
        cur.row = s.savedRow;
        cur.column = s.savedColumn;
    }
    return cur;
}

// `sequence` is the escape and the characters kept after it, at most 255.
// Only a colour setting touches the colours.
TextCursor RunSequence(AnsiLoad& s, const uint8_t* sequence, int length, TextCursor cur) {
    if (length < 2 || sequence[1] != '[') return cur;
    // A sequence cut at 255 characters keeps no ending character as its last
    // one, and no command below matches anything else.
    const uint8_t command = sequence[length - 1];
    const uint8_t* params = sequence + 2;
    const int paramLen = length - 3;
    Move move;
    if (MoveOf(command, params, paramLen, move)) return ApplyMove(move, cur);
    switch (command) {
        case 's':
            SaveCursor(s, cur);
            break;
        case 'u':
            cur = RestoredCursor(s, cur);
            break;
        case 'm':
            SetColours(s.colours, params, length - 2);
            cur.attribute = AttributeOf(s.colours);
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
    if (s.inSequence && IsEnder.of[c]) {
        s.inSequence = false;
        cursor = RunSequence(s, s.sequence, s.sequenceLen, cursor);
    }
    return false;
}

// The bulk path, from p up to end or to the first byte it leaves to the byte
// step: runs of ordinary characters, line ends, and sequences of an escape,
// "[", digits and ";" and an ending character that start before end and end
// before chunkEnd, all found from looks at 64 bytes at a time. Art is mostly a
// few characters, then such a sequence, and again. Returns where it stopped:
// end or just past a sequence that crosses it, Ctrl-Z, or an escape whose
// sequence is of another form, crosses chunkEnd or is longer than a look.
const uint8_t* TakeInBulk(AnsiLoad& s, TextCursor& cursorOut, int16_t& lineCountOut, const uint8_t* p,
                          const uint8_t* const end, const uint8_t* const chunkEnd) {
    TextCursor cursor = cursorOut;
    int16_t lineCount = lineCountOut;
    Colours colours = s.colours;
    const StoreView store;
    while (p < end) {
        const uint8_t* const base = p;
        const int avail = end - p < 64 ? static_cast<int>(end - p) : 64;
        const int readable = chunkEnd - p < 64 ? static_cast<int>(chunkEnd - p) : 64;
        const Look look = LookAt(base, 27);
        const uint64_t controls = RunEndsWithin(look.ends | look.stops, avail);
        // No digit or ";" lies past the chunk's end.
        const uint64_t params = readable == 64 ? look.params : look.params & ((uint64_t{1} << readable) - 1);
        if (controls == 0) {  // plain text: the whole run at once
            const uint8_t* const e = FindRunEnd(base + 64, end, 27);
            PlaceRun(cursor, lineCount, p, static_cast<uint32_t>(e - p));
            p = e;
            continue;
        }
        for (int at = 0; at < avail; at = static_cast<int>(p - base)) {
            const int run = TakeLookRun(cursor, lineCount, store, p, controls, at);
            const uint8_t* const e = p + run;
            if (at + run >= avail) {  // the end of the look or of the bytes
                p = e;
                break;
            }
            if (*e != 27) {
                if (*e == 26) {
                    p = e;
                    goto stop;
                }
                if (*e == 13) NewLine(cursor);
                p = e + 1;
                continue;
            }
            // The first character after "[" that is no digit or ";" is the
            // last of the sequence: past the look, or past the chunk's end,
            // when there is none before.
            const int last = at + run + 2 + std::countr_zero(~params >> (at + run) >> 2);
            const uint8_t* const command = base + last;
            const uint8_t* const list = e + 2;
            const int length = static_cast<int>(command + 1 - list);
            const ShortSequence* q = &LongSequence;
            if (last >= readable || e[1] != '[' ||
                (length <= 16 ? (q = &ShortSequenceAt(list, length))->kind == NotEnded
                              : !IsEnder.of[*command])) {
                p = e;
                // A sequence cut by the end of the look is looked at again
                // from its escape; any other goes byte by byte.
                if (e == base || readable < 64) goto stop;
                break;
            }
            // Each byte of the sequence sees the cursor as it stands.
            UpdateLineCount(cursor, lineCount);
            if (q->kind == SetsColours) {
                const FinishedColours& f = Finished.of[(colours & q->keep) | q->set];
                colours = f.colours;
                cursor.attribute = f.attribute;
            } else if (q->kind == Moves) {
                cursor = ApplyMove(q->move, cursor);
            } else if (q->kind == SwapsColours) {
                colours = static_cast<Colours>((colours & q->keep) | q->set);
                for (int i = 0; i < q->steps; ++i) ApplyColour(colours, q->values[i]);
                cursor.attribute = AttributeOf(colours);
            } else if (q->kind == SavesCursor) {
                SaveCursor(s, cursor);
            } else if (q->kind == RestoresCursor) {
                cursor = RestoredCursor(s, cursor);
            } else if (*command == 'm') {
                SetColours(colours, list, length);
                cursor.attribute = AttributeOf(colours);
            } else {
                // The colours, which this leaves alone, are in the locals.
                cursor = RunSequence(s, e, length + 2, cursor);
            }
            p = command + 1;
        }
    }
stop:
    cursorOut = cursor;
    lineCountOut = lineCount;
    s.colours = colours;
    return p;
}

// A run of bytes: what the bulk path takes, and the rest byte by byte.
bool AnsiRunStep(AnsiLoad& s, TextCursor& cursor, int16_t& lineCount, const uint8_t* p, uint32_t count,
                 const uint8_t* chunkEnd) {
    const uint8_t* const end = p + count;
    p += s.taken;
    s.taken = 0;
    while (p < end) {
        if (!s.inSequence) {
            p = TakeInBulk(s, cursor, lineCount, p, end, chunkEnd);
            if (p >= end) {
                s.taken = static_cast<uint32_t>(p - end);
                break;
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
    ScanFile(name, AnsiChunk, 10000, OpenCheckAtOnce, [&](const uint8_t* bytes, uint32_t count,
                                                          const uint8_t* chunkEnd) {
        if (InBulk) return AnsiRunStep(s, cursor, lineCount, bytes, count, chunkEnd);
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
