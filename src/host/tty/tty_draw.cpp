// Frames of the emulated screen as terminal output. Colours are kept as RGB
// throughout and turned into 24-bit SGR or into the nearest of the 16 ANSI
// colours only when written, so both kinds of terminal compare frames alike.
#include "host/tty/tty_draw.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// The colours after SGR 0: the terminal's own, equal to no RGB colour.
constexpr uint32_t DefaultColour = 0xFF000000u;
// A cell whose contents are unknown: equal to no frame's cell.
constexpr TermCell UnknownCell = {0xFFFFFFFFu, DefaultColour, DefaultColour};
constexpr uint32_t FullBlock = 0x2588, UpperHalfBlock = 0x2580, LowerHalfBlock = 0x2584;
constexpr uint32_t LeftHalfBlock = 0x258C, RightHalfBlock = 0x2590;

// ---- Bytes ----------------------------------------------------------------------

void AppendNumber(std::string& out, uint32_t n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) out += digits[--count];
}

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// ---- Colours --------------------------------------------------------------------

uint32_t DacRgb(const VgaState& v, uint8_t index) {
    auto widen = [](uint8_t x) {
        x &= 0x3F;
        return static_cast<uint32_t>(x << 2 | x >> 4);
    };
    return widen(v.dac[index][0]) << 16 | widen(v.dac[index][1]) << 8 | widen(v.dac[index][2]);
}

// A text colour through the attribute controller's palette and colour select
// to the DAC, as the card shows it.
uint32_t TextColour(const VgaState& v, uint8_t index) {
    const uint8_t palette = v.ac[index & 0x0F] & 0x3F;
    const uint8_t select = v.ac[0x14];
    const uint8_t high = static_cast<uint8_t>((select & 0x0C) << 4);
    const uint8_t dac = (v.ac[0x10] & 0x80) ? static_cast<uint8_t>(high | (select & 0x03) << 4 | (palette & 0x0F))
                                             : static_cast<uint8_t>(high | palette);
    return DacRgb(v, dac);
}

// The 16 colours of the BIOS palette, in the PC's order.
constexpr uint32_t kVgaColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// The ANSI number of each PC colour (the two orders differ in red and blue).
constexpr uint8_t kAnsiOfVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int NearestVgaColour(uint32_t rgb) {
    int best = 0;
    int best_distance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const int dr = static_cast<int>(rgb >> 16 & 0xFF) - static_cast<int>(kVgaColours[i] >> 16 & 0xFF);
        const int dg = static_cast<int>(rgb >> 8 & 0xFF) - static_cast<int>(kVgaColours[i] >> 8 & 0xFF);
        const int db = static_cast<int>(rgb & 0xFF) - static_cast<int>(kVgaColours[i] & 0xFF);
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_distance) {
            best_distance = d;
            best = i;
        }
    }
    return best;
}

void AppendColour(std::string& out, const TermCaps& caps, uint32_t rgb, bool background) {
    if (caps.true_colour) {
        out += background ? "48;2;" : "38;2;";
        AppendNumber(out, rgb >> 16 & 0xFF);
        out += ';';
        AppendNumber(out, rgb >> 8 & 0xFF);
        out += ';';
        AppendNumber(out, rgb & 0xFF);
        return;
    }
    const int i = NearestVgaColour(rgb);
    const uint32_t base = (i & 8) ? (background ? 100u : 90u) : (background ? 40u : 30u);
    AppendNumber(out, base + kAnsiOfVga[i & 7]);
}

// ---- Frames ---------------------------------------------------------------------

bool IsBlank(uint32_t ch) { return ch == 0x20 || ch == 0xA0; }

// A blank shows no foreground: blanks are kept with the foreground equal to
// the background, so that two blanks of different ink compare equal.
//
// Block glyphs of an outline font may fall a fraction of a pixel short of
// their cell, and the background then shows as a grid of thin lines (xterm
// with -fa leaves the top pixel row of the full and the upper half block
// blended with the background, mlterm the right column of any block). The
// cell's own background always fills it: the full block goes out as a blank
// in its colour, a half block in one colour as a blank too, and the upper
// half as the lower half with the colours swapped, which does reach the
// bottom edge. The left and right halves have no such way out and stay
// glyphs.
TermCell MakeCell(uint32_t ch, uint32_t fg, uint32_t bg) {
    if (ch - UpperHalfBlock <= RightHalfBlock - UpperHalfBlock) {
        if (ch == FullBlock) return TermCell{0x20, fg, fg};
        const bool half = ch == UpperHalfBlock || ch == LowerHalfBlock || ch == LeftHalfBlock || ch == RightHalfBlock;
        if (half && fg == bg) return TermCell{0x20, bg, bg};
        if (ch == UpperHalfBlock) return TermCell{LowerHalfBlock, bg, fg};
    }
    return IsBlank(ch) ? TermCell{ch, bg, bg} : TermCell{ch, fg, bg};
}

// ---- Output ---------------------------------------------------------------------

struct Writer {
    TermScreen& s;
    const TermCaps& caps;
    std::string& out;

    void MoveTo(int row, int col) {
        if (s.cur_row == row && s.cur_col == col) return;
        if (s.cur_row == row && s.cur_col >= 0 && col > s.cur_col && col - s.cur_col <= 9) {
            out += "\x1b[";
            AppendNumber(out, static_cast<uint32_t>(col - s.cur_col));
            out += 'C';
        } else {
            out += "\x1b[";
            AppendNumber(out, static_cast<uint32_t>(row + 1));
            out += ';';
            AppendNumber(out, static_cast<uint32_t>(col + 1));
            out += 'H';
        }
        s.cur_row = row;
        s.cur_col = col;
    }

    void ResetColours() {
        if (s.fg == DefaultColour && s.bg == DefaultColour) return;
        out += "\x1b[0m";
        s.fg = s.bg = DefaultColour;
    }

    void Colours(uint32_t fg, uint32_t bg, bool need_fg) {
        const bool set_fg = need_fg && s.fg != fg;
        const bool set_bg = s.bg != bg;
        if (!set_fg && !set_bg) return;
        out += "\x1b[";
        if (set_fg) AppendColour(out, caps, fg, false);
        if (set_fg && set_bg) out += ';';
        if (set_bg) AppendColour(out, caps, bg, true);
        out += 'm';
        if (set_fg) s.fg = fg;
        s.bg = bg;
    }

    // One cell at the cursor, which moves on (and past the last column
    // stands in the pending wrap, a position not to count on).
    void Cell(const TermCell& c) {
        Colours(c.fg, c.bg, !IsBlank(c.ch));
        AppendUtf8(out, c.ch);
        ++s.cur_col;
        if (s.cur_col >= s.cols) s.cur_col = -1;
    }

    void Clear() {
        ResetColours();
        if (s.kitty_image) {
            out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
            s.kitty_image = false;
        }
        out += "\x1b[2J";
        for (int r = 0; r < MaxAreaRows; ++r)
            for (int c = 0; c < AreaColumns; ++c) s.cells[r][c] = UnknownCell;
        s.cur_row = s.cur_col = -1;
        s.image.width = s.image.height = 0;
        s.image.pixels.clear();
    }
};

// ---- Cells: scroll and changed cells --------------------------------------------

uint64_t RowHash(const TermCell* row) {
    uint64_t h = 1469598103934665603ull;
    for (int c = 0; c < AreaColumns; ++c) {
        h = (h ^ row[c].ch) * 1099511628211ull;
        h = (h ^ row[c].fg) * 1099511628211ull;
        h = (h ^ row[c].bg) * 1099511628211ull;
    }
    return h;
}

// A frame that is the shown picture moved up or down by whole rows goes out
// as a scroll of the area's rows and the rows that came in: a one-line scroll
// of a screen full of colour is one row of cells instead of 25.
void ScrollIfMoved(Writer& w, const TermFrame& f) {
    TermScreen& s = w.s;
    const int h = s.area_rows;
    uint64_t shown[MaxAreaRows], wanted[MaxAreaRows];
    for (int r = 0; r < h; ++r) {
        shown[r] = RowHash(s.cells[r]);
        wanted[r] = RowHash(f.cells[r]);
    }
    int same = 0;
    for (int r = 0; r < h; ++r) same += shown[r] == wanted[r];
    int best = same, best_shift = 0;
    for (int k = 1; k < h; ++k) {
        int up = 0, down = 0;
        for (int r = 0; r + k < h; ++r) {
            up += wanted[r] == shown[r + k];
            down += wanted[r + k] == shown[r];
        }
        if (up > best) {
            best = up;
            best_shift = k;
        }
        if (down > best) {
            best = down;
            best_shift = -k;
        }
    }
    // A scroll costs a few sequences and the rows it brings in: it is worth
    // it only when it saves rows.
    if (best_shift == 0 || best < same + 2) return;
    const int k = best_shift > 0 ? best_shift : -best_shift;
    // New rows come in blank in the current background: the default one,
    // and they are written afresh anyway.
    w.ResetColours();
    w.out += "\x1b[";
    AppendNumber(w.out, static_cast<uint32_t>(s.top + 1));
    w.out += ';';
    AppendNumber(w.out, static_cast<uint32_t>(s.top + h));
    w.out += "r\x1b[";
    AppendNumber(w.out, static_cast<uint32_t>(k));
    w.out += best_shift > 0 ? 'S' : 'T';
    w.out += "\x1b[r";
    s.cur_row = s.cur_col = -1;
    if (best_shift > 0) {
        std::memmove(s.cells[0], s.cells[k], sizeof(TermCell) * AreaColumns * static_cast<size_t>(h - k));
        for (int r = h - k; r < h; ++r)
            for (int c = 0; c < AreaColumns; ++c) s.cells[r][c] = UnknownCell;
    } else {
        std::memmove(s.cells[k], s.cells[0], sizeof(TermCell) * AreaColumns * static_cast<size_t>(h - k));
        for (int r = 0; r < k; ++r)
            for (int c = 0; c < AreaColumns; ++c) s.cells[r][c] = UnknownCell;
    }
}

// Rewrites the cells that differ. Runs of changes a few unchanged cells
// apart are written as one, which is shorter than moving the cursor.
void WriteChangedCells(Writer& w, const TermFrame& f) {
    TermScreen& s = w.s;
    constexpr int MaxGap = 3;
    for (int r = 0; r < s.area_rows; ++r) {
        const TermCell* want = f.cells[r];
        TermCell* shown = s.cells[r];
        int c = 0;
        while (c < AreaColumns) {
            if (shown[c] == want[c]) {
                ++c;
                continue;
            }
            int end = c + 1;
            for (;;) {
                int next = end;
                while (next < AreaColumns && shown[next] == want[next] && next - end < MaxGap + 1) ++next;
                if (next < AreaColumns && next - end <= MaxGap && !(shown[next] == want[next])) {
                    end = next + 1;
                    continue;
                }
                break;
            }
            w.MoveTo(s.top + r, s.left + c);
            for (int k = c; k < end; ++k) {
                w.Cell(want[k]);
                shown[k] = want[k];
            }
            c = end;
        }
    }
}

// ---- Images ---------------------------------------------------------------------

void AppendBase64(std::string& out, const uint8_t* p, size_t n) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8 | p[i + 2];
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    if (i + 1 == n) {
        const uint32_t v = static_cast<uint32_t>(p[i]) << 16;
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == n) {
        const uint32_t v = static_cast<uint32_t>(p[i]) << 16 | static_cast<uint32_t>(p[i + 1]) << 8;
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += '=';
    }
}

// Where the picture goes in the 80x25 area: 4:3 when the cell's pixel size
// is known, the whole area otherwise.
struct Placement {
    int row = 0, col = 0;    // within the area
    int cols = AreaColumns, rows = TextRows;
    int px_w = 0, px_h = 0;  // pixels, when the cell size is known
};

Placement PlaceImage(const TermScreen& s, const TermCaps& caps, bool keep_last_row_free) {
    Placement p;
    // A sixel image that reaches the terminal's last row would scroll the
    // screen when the cursor steps below it.
    const int rows = keep_last_row_free && s.top + TextRows >= s.rows ? TextRows - 1 : TextRows;
    p.rows = rows;
    if (caps.cell_w <= 0 || caps.cell_h <= 0) return p;
    const int box_w = AreaColumns * caps.cell_w, box_h = rows * caps.cell_h;
    if (box_w * 3 > box_h * 4) {
        p.px_h = box_h;
        p.px_w = box_h * 4 / 3;
    } else {
        p.px_w = box_w;
        p.px_h = box_w * 3 / 4;
    }
    p.cols = (p.px_w + caps.cell_w - 1) / caps.cell_w;
    p.rows = (p.px_h + caps.cell_h - 1) / caps.cell_h;
    p.col = (AreaColumns - p.cols) / 2;
    p.row = (rows - p.rows) / 2;
    return p;
}

void SendKitty(Writer& w, const Picture& pic, const Placement& p) {
    std::vector<uint8_t> rgb(pic.pixels.size() * 3);
    for (size_t i = 0; i < pic.pixels.size(); ++i) {
        rgb[3 * i] = static_cast<uint8_t>(pic.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pic.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pic.pixels[i]);
    }
    uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<uint8_t> packed(packed_size);
    compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()), 1);
    std::string data;
    AppendBase64(data, packed.data(), packed_size);

    if (w.s.kitty_image) w.out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
    w.MoveTo(w.s.top + p.row, w.s.left + p.col);
    constexpr size_t Chunk = 4096;
    for (size_t at = 0; at < data.size() || at == 0; at += Chunk) {
        const bool last = at + Chunk >= data.size();
        w.out += "\x1b_G";
        if (at == 0) {
            w.out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=";
            AppendNumber(w.out, static_cast<uint32_t>(pic.width));
            w.out += ",v=";
            AppendNumber(w.out, static_cast<uint32_t>(pic.height));
            w.out += ",c=";
            AppendNumber(w.out, static_cast<uint32_t>(p.cols));
            w.out += ",r=";
            AppendNumber(w.out, static_cast<uint32_t>(p.rows));
            w.out += ',';
        }
        w.out += last ? "m=0;" : "m=1;";
        w.out.append(data, at, Chunk);
        w.out += "\x1b\\";
    }
    w.s.kitty_image = true;
}

// The picture scaled to the placement's pixels (nearest pixel) as sixels,
// with one colour register per colour it holds.
void SendSixel(Writer& w, const Picture& pic, const Placement& p) {
    const int width = p.px_w;
    const int height = p.px_h - p.px_h % 6;
    if (width <= 0 || height <= 0) return;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> index(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::vector<int> column(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) column[static_cast<size_t>(x)] = x * pic.width / width;
    uint32_t last_colour = 0xFFFFFFFFu;
    uint8_t last_index = 0;
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = pic.pixels.data() + static_cast<size_t>(y * pic.height / height) * static_cast<size_t>(pic.width);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = src[column[static_cast<size_t>(x)]];
            if (c != last_colour) {
                size_t i = 0;
                while (i < palette.size() && palette[i] != c) ++i;
                // The graphics modes show at most 256 colours at once.
                if (i == palette.size()) palette.push_back(c);
                last_colour = c;
                last_index = static_cast<uint8_t>(i);
            }
            index[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = last_index;
        }
    }

    w.MoveTo(w.s.top + p.row, w.s.left + p.col);
    std::string& out = w.out;
    out += "\x1bP0;1q\"1;1;";
    AppendNumber(out, static_cast<uint32_t>(width));
    out += ';';
    AppendNumber(out, static_cast<uint32_t>(height));
    for (size_t i = 0; i < palette.size(); ++i) {
        out += '#';
        AppendNumber(out, static_cast<uint32_t>(i));
        out += ";2;";
        for (int shift = 16; shift >= 0; shift -= 8) {
            AppendNumber(out, ((palette[i] >> shift & 0xFF) * 100 + 127) / 255);
            if (shift > 0) out += ';';
        }
    }
    std::vector<uint8_t> bits(static_cast<size_t>(width));
    std::vector<bool> used(palette.size());
    for (int band = 0; band < height; band += 6) {
        std::fill(used.begin(), used.end(), false);
        for (int y = band; y < band + 6; ++y)
            for (int x = 0; x < width; ++x) used[index[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]] = true;
        bool first = true;
        for (size_t colour = 0; colour < palette.size(); ++colour) {
            if (!used[colour]) continue;
            if (!first) out += '$';
            first = false;
            out += '#';
            AppendNumber(out, static_cast<uint32_t>(colour));
            for (int x = 0; x < width; ++x) {
                uint8_t b = 0;
                for (int dy = 0; dy < 6; ++dy)
                    if (index[static_cast<size_t>(band + dy) * static_cast<size_t>(width) + static_cast<size_t>(x)] == colour) b |= static_cast<uint8_t>(1 << dy);
                bits[static_cast<size_t>(x)] = b;
            }
            for (int x = 0; x < width;) {
                int run = 1;
                while (x + run < width && bits[static_cast<size_t>(x + run)] == bits[static_cast<size_t>(x)]) ++run;
                const char c = static_cast<char>(63 + bits[static_cast<size_t>(x)]);
                if (run >= 4) {
                    out += '!';
                    AppendNumber(out, static_cast<uint32_t>(run));
                    out += c;
                } else {
                    out.append(static_cast<size_t>(run), c);
                }
                x += run;
            }
        }
        out += '-';
    }
    out += "\x1b\\";
    w.s.cur_row = w.s.cur_col = -1;
}

// ---- Half blocks ------------------------------------------------------------------

int Brightness(uint32_t rgb) {
    return 299 * static_cast<int>(rgb >> 16 & 0xFF) + 587 * static_cast<int>(rgb >> 8 & 0xFF) +
           114 * static_cast<int>(rgb & 0xFF);
}

// Colour `a` with `a_count` pixels wins over `b` with `b_count`: more pixels,
// on a tie the brighter.
bool Beats(uint32_t a, int a_count, uint32_t b, int b_count) {
    if (a_count != b_count) return a_count > b_count;
    const int da = Brightness(a), db = Brightness(b);
    return da != db ? da > db : a > b;
}

// A run of one colour down a pixel column, from row `start` to the next
// run's start.
struct Run {
    int start;
    uint32_t colour;
};

// A pixel column, as its runs (and one more that starts past its end), shrunk
// to `n` half cells, half cell i standing for rows start[i] to start[i + 1]
// (`window_of` gives each row's).
// A half cell takes the colour most of its rows have, on a tie the brighter.
// That alone loses thin lines, so a run that fills no half cell by itself
// belongs to the half cell that holds most of it, and wins there (the
// longest such run, on a tie the brighter) unless the half cell above or
// below is all of its colour: a sliver of background beside a line is shown
// next to it anyway, the line nowhere else. Light lines and dark ones alike
// stay visible, and a boundary between large areas still falls where most of
// the rows are.
void ShrinkColumn(const Run* runs, int run_count, int n, const int* start, const int* window_of, uint32_t* out) {
    // The colour of the one run that covers a half cell, if one does.
    constexpr uint32_t None = 0xFFFFFFFFu;
    uint32_t all_of[2 * MaxAreaRows];
    // The first half cell that starts in a run starting at row s.
    auto first_inside = [&](int s) { return start[window_of[s]] == s ? window_of[s] : window_of[s] + 1; };
    for (int i = 0; i < n; ++i) all_of[i] = None;
    for (int r = 0; r < run_count; ++r)
        for (int i = first_inside(runs[r].start); i < n && start[i + 1] <= runs[r + 1].start; ++i)
            all_of[i] = runs[r].colour;
    constexpr int MaxColours = 256;
    int r = 0;
    for (int i = 0; i < n; ++i) {
        const int a = start[i], b = start[i + 1];
        while (runs[r + 1].start <= a) ++r;
        if (all_of[i] != None) {
            out[i] = all_of[i];
            continue;
        }
        // The colours in the half cell: rows here, and the longest thin run owned.
        uint32_t colours[MaxColours];
        int rows[MaxColours], thin[MaxColours];
        int distinct = 0;
        for (int k = r; k < run_count && runs[k].start < b && distinct < MaxColours; ++k) {
            const int s = runs[k].start, e = runs[k + 1].start;
            const uint32_t colour = runs[k].colour;
            int j = 0;
            while (j < distinct && colours[j] != colour) ++j;
            if (j == distinct) {
                colours[j] = colour;
                rows[j] = thin[j] = 0;
                ++distinct;
            }
            rows[j] += (e < b ? e : b) - (s > a ? s : a);
            const int first = window_of[s], last = window_of[e - 1], inside = first_inside(s);
            const bool fills = inside <= last && start[inside + 1] <= e;
            // A thin run touches at most two half cells.
            const bool owned = !fills && (start[first + 1] - s >= e - start[last] ? first : last) == i;
            if (owned && e - s > thin[j]) thin[j] = e - s;
        }
        int best_thin = -1, most = 0;
        for (int j = 0; j < distinct; ++j) {
            const bool beside = (i > 0 && all_of[i - 1] == colours[j]) || (i + 1 < n && all_of[i + 1] == colours[j]);
            const bool better = best_thin < 0 || Beats(colours[j], thin[j], colours[best_thin], thin[best_thin]);
            if (thin[j] > 0 && !beside && better) best_thin = j;
            if (j > 0 && Beats(colours[j], rows[j], colours[most], rows[most])) most = j;
        }
        out[i] = colours[best_thin >= 0 ? best_thin : most];
    }
}

// ---- The request to enlarge ---------------------------------------------------

void WriteRequest(Writer& w) {
    TermScreen& s = w.s;
    std::string text = "Enlarge the terminal to at least 80x25 (it is ";
    AppendNumber(text, static_cast<uint32_t>(s.cols));
    text += 'x';
    AppendNumber(text, static_cast<uint32_t>(s.rows));
    text += ')';
    if (static_cast<int>(text.size()) > s.cols) text.resize(static_cast<size_t>(s.cols > 0 ? s.cols : 0));
    w.MoveTo(s.rows / 2, (s.cols - static_cast<int>(text.size())) / 2);
    w.out += text;
    s.cur_row = s.cur_col = -1;
}

}  // namespace

void AppendGlyph(std::string& out, uint8_t cp437) { AppendUtf8(out, Cp437ToUnicode[cp437]); }

void TextFrame(const VgaState& v, uint64_t frame, TermFrame& out) {
    out.kind = TermFrame::Cells;
    out.rows = TextRows;
    uint32_t colour[16];
    for (uint8_t i = 0; i < 16; ++i) colour[i] = TextColour(v, i);
    const bool blink_mode = v.ac[0x10] & 0x08;
    // Blinking characters show their glyph in the first 16 of every 32
    // display frames.
    const bool blink_shown = (frame & 16) == 0;
    for (int row = 0; row < TextRows; ++row) {
        for (int col = 0; col < AreaColumns; ++col) {
            const int cell = row * AreaColumns + col;
            const uint8_t ch = v.planes[0][2 * cell];
            const uint8_t attr = v.planes[1][2 * cell];
            uint8_t bg = attr >> 4;
            bool glyph = true;
            if (blink_mode) {
                bg &= 0x07;
                glyph = !(attr & 0x80) || blink_shown;
            }
            out.cells[row][col] = MakeCell(glyph ? Cp437ToUnicode[ch] : 0x20, colour[attr & 0x0F], colour[bg]);
        }
    }
    const uint8_t start = v.crtc_cursor_start & 0x1F, end = v.crtc_cursor_end & 0x1F;
    out.cursor = !(v.crtc_cursor_start & 0x20) && start <= end && v.cursor_address < TextRows * AreaColumns;
    out.cursor_row = v.cursor_address / AreaColumns;
    out.cursor_col = v.cursor_address % AreaColumns;
    // Half the 16 scan lines or more is a block; the BIOS's two lines at the
    // bottom are an underline.
    out.cursor_block = end - start + 1 >= 8;
}

void HalfBlockFrame(const Picture& picture, int rows, TermFrame& out) {
    out.kind = TermFrame::Cells;
    out.cursor = false;
    const int w = picture.width, h = picture.height;
    int r_count = h / 2;
    if (rows < r_count) r_count = rows;
    if (r_count > MaxAreaRows) r_count = MaxAreaRows;
    if (r_count < 0) r_count = 0;
    out.rows = r_count;
    if (r_count == 0) return;
    const int n = 2 * r_count;
    static std::vector<int> window_of;
    static std::vector<Run> runs;
    window_of.resize(static_cast<size_t>(h));
    runs.resize(static_cast<size_t>(AreaColumns * (h + 1)));
    // Column c's runs, and one that starts at h.
    auto column_runs = [&](int c) { return runs.data() + static_cast<size_t>(c) * static_cast<size_t>(h + 1); };
    int start[2 * MaxAreaRows + 1];
    for (int i = 0; i <= n; ++i) start[i] = i * h / n;
    for (int i = 0; i < n; ++i)
        for (int y = start[i]; y < start[i + 1]; ++y) window_of[static_cast<size_t>(y)] = i;
    const int x0 = (w - AreaColumns) / 2;
    uint32_t halves[2 * MaxAreaRows];
    // The runs of all columns, found row by row as the picture lies in memory.
    int run_count[AreaColumns];
    const uint32_t* top = picture.pixels.data() + x0;
    for (int c = 0; c < AreaColumns; ++c) {
        column_runs(c)[0] = Run{0, top[c]};
        run_count[c] = 1;
    }
    for (int y = 1; y < h; ++y) {
        const uint32_t* row = top + static_cast<size_t>(y) * static_cast<size_t>(w);
        const uint32_t* above = row - w;
        if (std::memcmp(row, above, sizeof(uint32_t) * AreaColumns) == 0) continue;
        // Written always, kept only where the colour changes: no branch to mispredict.
        for (int c = 0; c < AreaColumns; ++c) {
            column_runs(c)[run_count[c]] = Run{y, row[c]};
            run_count[c] += row[c] != above[c];
        }
    }
    for (int c = 0; c < AreaColumns; ++c) {
        column_runs(c)[run_count[c]] = Run{h, 0};
        ShrinkColumn(column_runs(c), run_count[c], n, start, window_of.data(), halves);
        for (int r = 0; r < r_count; ++r) out.cells[r][c] = MakeCell(UpperHalfBlock, halves[2 * r], halves[2 * r + 1]);
    }
}

void ImageFrame(const Picture& picture, TermFrame& out) {
    out.kind = TermFrame::Image;
    out.cursor = false;
    out.rows = 0;
    out.picture.width = picture.width;
    out.picture.height = picture.height;
    out.picture.pixels.assign(picture.pixels.begin(), picture.pixels.end());
}

void DrawFrame(TermScreen& s, const TermFrame& f, const TermCaps& caps, std::string& out) {
    // The changes go to a buffer of their own first: the cursor is hidden
    // around them only when there are any.
    static std::string body;
    body.clear();
    Writer w{s, caps, body};

    TermScreen::Shows shows = f.kind == TermFrame::Image ? TermScreen::Image : TermScreen::Cells;
    if (s.cols < AreaColumns || s.rows < TextRows) shows = TermScreen::Request;
    const int area_rows = shows == TermScreen::Cells ? f.rows : TextRows;
    const int top = (s.rows - area_rows) / 2, left = (s.cols - AreaColumns) / 2;
    const bool fresh = !s.known || s.shows != shows ||
                       (shows != TermScreen::Request && (s.top != top || s.left != left || s.area_rows != area_rows));
    if (fresh) {
        w.Clear();
        s.known = true;
        s.shows = shows;
        s.top = top;
        s.left = left;
        s.area_rows = area_rows;
    }
    switch (shows) {
    case TermScreen::Request:
        // A new size always starts afresh, so the request stands until then.
        if (fresh) WriteRequest(w);
        break;
    case TermScreen::Cells:
        if (!fresh) ScrollIfMoved(w, f);
        WriteChangedCells(w, f);
        break;
    case TermScreen::Image:
        if (s.image.width != f.picture.width || s.image.height != f.picture.height || s.image.pixels != f.picture.pixels) {
            const bool sixel = !caps.kitty_graphics;
            const Placement p = PlaceImage(s, caps, sixel);
            w.ResetColours();
            // A new sixel image covers the old one pixel for pixel.
            if (sixel) {
                SendSixel(w, f.picture, p);
            } else {
                SendKitty(w, f.picture, p);
            }
            s.image.width = f.picture.width;
            s.image.height = f.picture.height;
            s.image.pixels.assign(f.picture.pixels.begin(), f.picture.pixels.end());
        }
        break;
    default: break;
    }
    const bool changed = !body.empty();

    // The hardware cursor last: its shape, its place, shown or hidden.
    const bool cursor = shows == TermScreen::Cells && f.cursor;
    if (cursor) {
        const int style = f.cursor_block ? 1 : 3;  // blinking block, blinking underline
        if (s.cursor_style != style) {
            body += "\x1b[";
            AppendNumber(body, static_cast<uint32_t>(style));
            body += " q";
            s.cursor_style = style;
        }
        w.MoveTo(s.top + f.cursor_row, s.left + f.cursor_col);
    }
    const bool was_shown = s.cursor_shown;
    if (body.empty() && cursor == was_shown) return;

    out += "\x1b[?2026h";
    if (was_shown && changed) out += "\x1b[?25l";
    out += body;
    if (cursor && (changed || !was_shown)) out += "\x1b[?25h";
    if (!cursor && was_shown) out += "\x1b[?25l";
    s.cursor_shown = cursor;
    out += "\x1b[?2026l";
}
