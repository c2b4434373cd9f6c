// The ANSI loader's byte step, sequence interpreter and colour state.
#include "document/ansi_loader.h"

#include "document/line_store.h"

namespace {

uint8_t AnsiChunk[10000];

// Colour state behind the cursor's attribute.
int16_t Foreground = 7;
int16_t Background = 0;
bool Bold = false;
bool Blink = false;

bool InSequence = false;
Text<255> Sequence;  // the escape and what follows it, up to the ending character

bool HaveSaved = false;
int16_t SavedRow = 1;
int16_t SavedColumn = 1;

constexpr struct EnderTable {
    bool is[256] = {};
    constexpr EnderTable() {
        for (uint8_t c : SequenceEnders) is[c] = true;
    }
} Enders;

int16_t CountOf(const uint8_t* chars, int count) { return count == 0 ? 1 : ParamNumber(chars, count); }

void SetColours(const Text<255>& list) {
    const int16_t count = static_cast<int16_t>(CountSemicolons(list) + 1);
    for (int16_t k = 1; k <= count; ++k) {
        const int16_t v = NthParam(list, k);
        if (v == 0) {
            Bold = false;
            Blink = false;
            Foreground = 7;
            Background = 0;
        } else if (v == 1) {
            Bold = true;
        } else if (v == 4 || v == 7) {
            const int16_t t = Foreground;
            Foreground = Background;
            Background = t;
        } else if (v == 5) {
            Blink = true;
        } else if (v == 8) {
            Foreground = Background;
        } else if (v >= 30 && v <= 37) {
            Foreground = AnsiColourMap[v - 30];
        } else if (v >= 40 && v <= 47) {
            Background = AnsiColourMap[v - 40];
        }
        if (Bold) Foreground = static_cast<int16_t>(Foreground | 8);
        Cursor.attribute = Wrap16(Background * 16 + Foreground + (Blink ? 128 : 0));
    }
}

void RunSequence() {
    if (Sequence.At(2) != '[') return;
    // A sequence cut at 255 characters keeps no ending character as its last
    // one, and no command below matches anything else.
    const uint8_t command = Sequence.At(Sequence.len);
    const uint8_t* params = Sequence.ch + 2;
    const int paramLen = Sequence.len - 3;
    switch (command) {
        case 'H':
        case 'f': {
            int semi = 0;
            while (semi < paramLen && params[semi] != ';') ++semi;
            if (semi < paramLen) {
                Cursor.row = CountOf(params, semi);
                Cursor.column = CountOf(params + semi + 1, paramLen - semi - 1);
            } else {
                Cursor.row = CountOf(params, paramLen);
                Cursor.column = 1;
            }
            break;
        }
        case 'A':
            Cursor.row = Wrap16(Cursor.row - CountOf(params, paramLen));
            if (Cursor.row < 1) Cursor.row = 1;
            break;
        case 'B':
            Cursor.row = Wrap16(Cursor.row + CountOf(params, paramLen));
            break;
        case 'C':
            Cursor.column = Wrap16(Cursor.column + CountOf(params, paramLen));
            if (Cursor.column > 80) Cursor.column = 80;
            break;
        case 'D':
            Cursor.column = Wrap16(Cursor.column - CountOf(params, paramLen));
            if (Cursor.column < 1) Cursor.column = 1;
            break;
        case 'J':
            Cursor.row = 1;
            Cursor.column = 1;
            break;
        case 's':
            HaveSaved = true;
            SavedRow = Cursor.row;
            SavedColumn = Cursor.column;
            break;
        case 'u':
            // With no save earlier in this load the cursor stays where it is.
            if (HaveSaved) {
                Cursor.row = SavedRow;
                Cursor.column = SavedColumn;
            }
            break;
        case 'm': {
            Text<255> list;
            list.Assign(Sequence.ch + 2, Sequence.len - 2);
            SetColours(list);
            break;
        }
        default:
            break;
    }
}

bool AnsiByteStep(uint8_t c) {
    if (c == 13) {
        NewLine();
        return false;
    }
    if (c == 10) return false;
    if (c == 26) return true;
    if (c == 27) {
        InSequence = true;
        Sequence.Clear();
    }
    if (InSequence)
        Sequence.Append(c);
    else
        PlaceChar(c);
    UpdateLineCount();
    if (InSequence && Enders.is[c]) {
        InSequence = false;
        RunSequence();
    }
    return false;
}

}  // namespace

int16_t ParamNumber(const uint8_t* s, int n) {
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

int16_t CountSemicolons(const Text<255>& text) {
    int16_t n = 0;
    for (int i = 0; i < text.len; ++i)
        if (text.ch[i] == ';') ++n;
    return n;
}

int16_t NthParam(const Text<255>& text, int16_t k) {
    // s is text from `start` on; positions count from 1 within s, 0 for none.
    auto firstSemicolon = [&](int start) {
        for (int i = start; i < text.len; ++i)
            if (text.ch[i] == ';') return i - start + 1;
        return 0;
    };
    int start = 0;
    int j = 0;
    for (;;) {
        const int p = firstSemicolon(start);
        ++j;
        if (j == k || p == 0) break;
        start += p;
    }
    int p = firstSemicolon(start);
    if (p == 0) p = text.len - start;
    return ParamNumber(text.ch + start, p > 1 ? p - 1 : 0);
}

void LoadAnsi(const Text<255>& name) {
    ClearStore();
    LineCount = 0;
    Cursor = TextCursor{};  // row 1, column 1, attribute 7
    Foreground = 7;
    Background = 0;
    Bold = false;
    Blink = false;
    InSequence = false;
    Sequence.Clear();
    HaveSaved = false;
    ScanFile(name, AnsiChunk, sizeof AnsiChunk, OpenCheckAtOnce, [](uint8_t c) { return AnsiByteStep(c); });
}
