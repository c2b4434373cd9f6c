// A small terminal for the tests: it takes the subset of sequences that the
// terminal host may send, keeps the grid of characters and colours, and
// fails the test on anything else (an unknown sequence, a control byte, a
// write that would wrap or scroll the screen).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Bytes enter through Feed, which decodes UTF-8 text for Put and hands each Esc to Escape. Both
// work on shared state: the cursor, the current colours, the scroll region and a pending-wrap
// flag. Input outside the accepted set is recorded as a test failure, and parsing usually goes on
// after it, so one bad sequence can produce several failures. Nothing partial is kept between
// calls, so a sequence or multi-byte character must arrive whole within one Feed.
struct VtCell {
    char32_t ch = U' ';
    uint32_t fg = Default;
    uint32_t bg = Default;
    // Lies above the 24-bit RGB range, so an unset colour stays distinct from an explicit black,
    // 0x000000.
    static constexpr uint32_t Default = 0xFF000000u;
};

class VtModel {
public:
    VtModel(int cols, int rows)
        : cols_(cols), rows_(rows), grid_(static_cast<size_t>(cols * rows)), bottom_(rows - 1) {}

    int cols() const { return cols_; }
    int rows() const { return rows_; }
    // Zero-based and without a bounds check; a column past the edge would read a cell of the
    // following row.
    const VtCell& At(int row, int col) const { return grid_[static_cast<size_t>(row * cols_ + col)]; }
    bool cursor_visible() const { return cursor_visible_; }
    int cursor_row() const { return row_; }
    int cursor_col() const { return col_; }
    int cursor_style() const { return cursor_style_; }
    int cells_written() const { return written_; }
    int scrolls() const { return scrolls_; }
    const std::vector<std::string>& apc() const { return apc_; }
    const std::vector<std::string>& dcs() const { return dcs_; }
    // Clears only what was counted or collected. Grid, cursor, colours and scroll region stay, so
    // a test can measure the next update against the screen already drawn.
    void ResetCounts() {
        written_ = 0;
        scrolls_ = 0;
        apc_.clear();
        dcs_.clear();
    }

    // The text of one row, blanks as spaces.
    std::string RowText(int row) const {
        std::string s;
        for (int c = 0; c < cols_; ++c) {
            const char32_t ch = At(row, c).ch;
            // Each cell gives exactly one char, '?' for anything beyond ASCII, so an index into
            // the string is also the column.
            s += ch < 0x80 ? static_cast<char>(ch) : '?';
        }
        return s;
    }

    void Feed(const std::string& bytes) {
        size_t i = 0;
        while (i < bytes.size()) {
            const uint8_t b = static_cast<uint8_t>(bytes[i]);
            if (b == 0x1B) {
                // Escape returns the index just past what it consumed, which is always beyond i,
                // so the loop cannot stall even on a bad sequence.
                i = Escape(bytes, i);
                continue;
            }
            if (b < 0x20 || b == 0x7F) {
                ADD_FAILURE() << "control byte " << int(b) << " at " << i;
                ++i;
                continue;
            }
            char32_t c = b;
            // The lead byte gives the number of continuation bytes, and the mask keeps its payload
            // bits. For E2 94 80, extra is 2, E2 & 0F gives 2, and the loop makes 0x94 and then
            // 0x2500.
            int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
            if (b >= 0x80 && b < 0xC0) ADD_FAILURE() << "stray UTF-8 continuation byte at " << i;
            if (extra > 0) c = b & (0x3F >> extra);
            ++i;
            for (; extra > 0; --extra, ++i) {
                if (i >= bytes.size() || (static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80) {
                    ADD_FAILURE() << "broken UTF-8 at " << i;
                    return;
                }
                c = c << 6 | (static_cast<uint8_t>(bytes[i]) & 0x3F);
            }
            Put(c);
        }
    }

private:
    void Put(char32_t c) {
        if (wrap_pending_ || row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= cols_) {
            ADD_FAILURE() << "a character written where it would wrap or fall off the screen";
            return;
        }
        VtCell& cell = grid_[static_cast<size_t>(row_ * cols_ + col_)];
        cell.ch = c;
        cell.fg = fg_;
        cell.bg = bg_;
        ++written_;
        // Filling the last column leaves the cursor there with the flag set. A row can thus be
        // written to its edge, even the bottom right cell; only a further character without a
        // cursor move fails.
        if (col_ == cols_ - 1)
            wrap_pending_ = true;
        else
            ++col_;
    }

    // A blank line in the current background, as erase and scroll make it.
    void BlankRow(int row) {
        for (int c = 0; c < cols_; ++c) grid_[static_cast<size_t>(row * cols_ + c)] = VtCell{U' ', fg_, bg_};
    }

    static uint32_t AnsiColour(int ansi, bool bright) {
        static const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                          0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                          0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
        // ANSI numbers red as 1 and blue as 4, the VGA palette the reverse. SGR 31 becomes entry
        // 4, 0xAA0000, and SGR 91 entry 12, 0xFF5555.
        static const int kVgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return kVga[kVgaOfAnsi[ansi] + (bright ? 8 : 0)];
    }

    void Sgr(const std::vector<int>& p) {
        if (p.empty()) {
            fg_ = bg_ = VtCell::Default;
            return;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            const int v = p[i];
            if (v == 0) {
                fg_ = bg_ = VtCell::Default;
            } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
                const uint32_t rgb = static_cast<uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
                (v == 38 ? fg_ : bg_) = rgb;
                // Steps over the mode and the three components, which would otherwise be read as
                // codes of their own: a 0 among them would reset both colours.
                i += 4;
            } else if (v >= 30 && v <= 37) {
                fg_ = AnsiColour(v - 30, false);
            } else if (v >= 90 && v <= 97) {
                fg_ = AnsiColour(v - 90, true);
            } else if (v >= 40 && v <= 47) {
                bg_ = AnsiColour(v - 40, false);
            } else if (v >= 100 && v <= 107) {
                bg_ = AnsiColour(v - 100, true);
            } else {
                ADD_FAILURE() << "unexpected SGR " << v;
            }
        }
    }

    size_t Escape(const std::string& s, size_t i) {
        if (i + 1 >= s.size()) {
            ADD_FAILURE() << "lone Esc at the end";
            return s.size();
        }
        const char kind = s[i + 1];
        if (kind == '_' || kind == 'P') {
            const size_t end = s.find("\x1b\\", i + 2);
            if (end == std::string::npos) {
                ADD_FAILURE() << "unterminated string sequence";
                return s.size();
            }
            (kind == '_' ? apc_ : dcs_).push_back(s.substr(i + 2, end - i - 2));
            return end + 2;
        }
        if (kind != '[') {
            ADD_FAILURE() << "unexpected Esc " << kind;
            return i + 2;
        }
        size_t j = i + 2;
        bool private_mode = false;
        if (j < s.size() && s[j] == '?') {
            private_mode = true;
            ++j;
        }
        std::vector<int> p;
        // -1 means no digit seen yet, which tells an omitted parameter from a written 0 while
        // parsing.
        int v = -1;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
            if (s[j] == ';') {
                p.push_back(v < 0 ? 0 : v);
                v = -1;
            } else {
                v = (v < 0 ? 0 : v * 10) + (s[j] - '0');
            }
            ++j;
        }
        // An omitted last parameter counts as 0 once a semicolon was seen: "5;" gives {5, 0}. With
        // no parameters at all the list stays empty.
        if (v >= 0 || !p.empty()) p.push_back(v < 0 ? 0 : v);
        std::string intermediate;
        while (j < s.size() && s[j] == ' ') intermediate += s[j++];
        if (j >= s.size()) {
            ADD_FAILURE() << "unterminated CSI";
            return s.size();
        }
        const char final = s[j];
        // Missing and zero parameters both take the fallback, so "H", "0;0H" and "1;1H" all mean
        // the top left cell.
        auto arg = [&](size_t k, int fallback) { return k < p.size() && p[k] != 0 ? p[k] : fallback; };
        if (private_mode) {
            const bool set = final == 'h';
            if (final != 'h' && final != 'l') ADD_FAILURE() << "unexpected private CSI " << final;
            // Mode 2026 is accepted but changes nothing in the model.
            if (arg(0, 0) == 25) cursor_visible_ = set;
            else if (arg(0, 0) != 2026) ADD_FAILURE() << "unexpected private mode " << arg(0, 0);
            return j + 1;
        }
        if (intermediate == " " && final == 'q') {
            cursor_style_ = arg(0, 0);
            return j + 1;
        }
        if (!intermediate.empty()) ADD_FAILURE() << "unexpected intermediate in CSI " << final;
        switch (final) {
        case 'H':
            // Positions arrive one-based: "5;10H" gives row 4, column 9. An off-screen target is
            // not reported here but by Put, when a character is written there.
            row_ = arg(0, 1) - 1;
            col_ = arg(1, 1) - 1;
            wrap_pending_ = false;
            break;
        case 'C':
            col_ += arg(0, 1);
            // Moving right stops at the last column instead of failing.
            if (col_ >= cols_) col_ = cols_ - 1;
            wrap_pending_ = false;
            break;
        case 'J':
            if (arg(0, 0) != 2) ADD_FAILURE() << "only whole-screen erase expected";
            for (int r = 0; r < rows_; ++r) BlankRow(r);
            break;
        case 'm': Sgr(p); break;
        case 'r':
            // The region is kept as zero-based, inclusive rows, and defaults to the whole screen.
            // Setting it also homes the cursor, so the sender must position again before writing.
            top_ = arg(0, 1) - 1;
            bottom_ = arg(1, rows_) - 1;
            row_ = col_ = 0;
            wrap_pending_ = false;
            break;
        case 'S':
        case 'T': {
            const int n = arg(0, 1);
            // Counts sequences, not lines: a scroll by 3 adds 1.
            ++scrolls_;
            for (int k = 0; k < n; ++k) {
                if (final == 'S') {
                    // Copies from the top down so that each row is read before it is overwritten;
                    // scrolling down needs the opposite order. Rows outside the region stay
                    // untouched.
                    for (int r = top_; r < bottom_; ++r)
                        for (int c = 0; c < cols_; ++c)
                            grid_[static_cast<size_t>(r * cols_ + c)] = grid_[static_cast<size_t>((r + 1) * cols_ + c)];
                    BlankRow(bottom_);
                } else {
                    for (int r = bottom_; r > top_; --r)
                        for (int c = 0; c < cols_; ++c)
                            grid_[static_cast<size_t>(r * cols_ + c)] = grid_[static_cast<size_t>((r - 1) * cols_ + c)];
                    BlankRow(top_);
                }
            }
            break;
        }
        default: ADD_FAILURE() << "unexpected CSI " << final;
        }
        return j + 1;
    }

    int cols_, rows_;
    std::vector<VtCell> grid_;
    int row_ = 0, col_ = 0;
    bool wrap_pending_ = false;
    int top_ = 0;
    int bottom_;
    uint32_t fg_ = VtCell::Default, bg_ = VtCell::Default;
    bool cursor_visible_ = true;
    int cursor_style_ = 0;
    // Counts characters stored by Put; cells changed by erasing or scrolling are not included.
    int written_ = 0;
    int scrolls_ = 0;
    std::vector<std::string> apc_, dcs_;
};
